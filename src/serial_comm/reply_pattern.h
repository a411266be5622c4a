#pragma once
// Reply recognition byte by byte. A TReplyPattern is one reply text with its match position; a
// ReplyPatternList holds the patterns in list order and offers every received byte to them.
//
// The rule of one pattern (position p counts from 1):
//   - an empty pattern never matches;
//   - a byte equal to pattern byte p moves p on; past the last byte the pattern reports a match
//     and p goes back to 1;
//   - any other byte sets p to 2 when it equals the first pattern byte, else to 1.
// After a mismatch only a one-byte overlap with the start is kept: this is not a substring
// search ("AAB" is not found in "AAAB"), and the list depends on it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavorel::serial_comm {

class TReplyPattern {
 public:
  TReplyPattern(std::string str, int tag, int order, std::int32_t data)
      : Tag(tag), iOrder(order), Data(data), fStr(std::move(str)) {}

  const std::string& Str() const { return fStr; }
  std::size_t Len() const { return fStr.size(); }
  // 1-based position of the next pattern byte expected; 1 = nothing matched yet.
  std::size_t Reserved() const { return fPos + 1; }
  // Offers one byte under the rule above; true when it completed the pattern. For a pattern on
  // its own: patterns in a list are offered bytes through the list.
  bool Match(char ch);

  int Tag;            // response id
  int iOrder;         // order column
  std::int32_t Data;  // data column

 private:
  friend class ReplyPatternList;
  std::string fStr;
  std::uint32_t fPos = 0;  // bytes matched so far (in a list: as of the list's last look)
};

// Patterns in list order, each with the text it was read from. Offering a byte gives every
// pattern the byte in list order until one completes; that one's position is the result and
// every pattern's match position goes back to 1.
//
// How it is done fast: a pattern's position only ever moves on by one or starts over at 1, so
// the patterns that started on the same byte and kept matching since have all matched the
// same bytes: they sit together at one node of a trie of the patterns (a "cohort"), less the
// few of that subtree that were busy elsewhere when the cohort began. A byte moves each cohort
// one edge down, and starts at most one new cohort; its cost does not grow with the number of
// patterns. The positions of single patterns are worked out when they are looked at.
class ReplyPatternList {
 public:
  struct Entry {
    std::string line;
    std::unique_ptr<TReplyPattern> pattern;
  };

  ReplyPatternList() = default;
  ReplyPatternList(ReplyPatternList&&) = default;
  ReplyPatternList& operator=(ReplyPatternList&&) = default;

  std::size_t Count() const { return entries_.size(); }
  // The pattern at a list position, with its match position brought up to date.
  TReplyPattern& At(std::size_t index);
  const TReplyPattern& At(std::size_t index) const;
  const std::string& LineAt(std::size_t index) const { return entries_.at(index).line; }

  void Append(std::string line, std::unique_ptr<TReplyPattern> pattern);
  // Removes the entry at `from` and inserts it at `to` (both valid positions).
  void Move(std::size_t from, std::size_t to);
  void Clear();

  // The list position of the pattern this byte completed, or -1.
  int Offer(char ch) {
    // Most bytes of a line: nothing under way, and no pattern starts with them.
    if (indexed_ && cohorts_.empty() && rootChild_[static_cast<unsigned char>(ch)] == kNone) {
      return -1;
    }
    return OfferToCohorts(ch);
  }
  // Every match position back to 1.
  void ResetAll();

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Node {
    std::uint32_t depth = 0;
    std::uint32_t lo = 0, hi = 0;  // the patterns through this node: ranks lo .. hi-1
    std::uint32_t edges = 0, edgeCount = 0;
    std::uint32_t terminals = 0, terminalCount = 0;  // patterns ending here
    std::uint32_t firstTerminal = kNone;             // their smallest list position
    char firstByte = 0;
  };
  struct Edge {
    char byte;
    std::uint32_t child;
  };
  struct Terminal {
    std::uint32_t rank;
    std::uint32_t index;  // list position
  };
  // Patterns of the subtree of `node` that started together; `excluded` (ranks, sorted) are
  // the ones of that subtree that are not among them.
  struct Cohort {
    std::uint32_t node;
    std::vector<std::uint32_t> excluded;
  };

  int OfferToCohorts(char ch);
  void Reindex();
  // The match positions of the cohorts written into the patterns.
  void SyncPositions() const;
  std::uint32_t Child(std::uint32_t node, char ch) const;
  // Begins the cohort of the patterns starting at `node` (less startExcluded_).
  void StartCohort(std::uint32_t node, std::uint32_t& winner);

  std::vector<Entry> entries_;
  bool indexed_ = false;
  mutable bool positionsSynced_ = true;
  std::vector<Node> nodes_;  // nodes_[0] is the root
  std::vector<Edge> edges_;
  std::vector<Terminal> terminals_;
  std::vector<std::uint32_t> indexOfRank_;
  std::array<std::uint32_t, 256> rootChild_{};  // the root's edges by byte
  std::vector<Cohort> cohorts_;
  std::vector<std::uint32_t> startExcluded_;
};

}  // namespace tavorel::serial_comm
