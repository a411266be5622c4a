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
  std::size_t fPos = 0;  // bytes matched so far
};

// Patterns in list order, each with the text it was read from. Offering a byte gives every
// pattern the byte in list order until one completes; that one's position is the result and
// every pattern's match position goes back to 1. Offered bytes cost one step per pattern that
// has a partial match or starts with the byte, not one per pattern.
class ReplyPatternList {
 public:
  struct Entry {
    std::string line;
    std::unique_ptr<TReplyPattern> pattern;
  };

  std::size_t Count() const { return entries_.size(); }
  TReplyPattern& At(std::size_t index) { return *entries_.at(index).pattern; }
  const TReplyPattern& At(std::size_t index) const { return *entries_.at(index).pattern; }
  const std::string& LineAt(std::size_t index) const { return entries_.at(index).line; }

  void Append(std::string line, std::unique_ptr<TReplyPattern> pattern);
  // Removes the entry at `from` and inserts it at `to` (both valid positions).
  void Move(std::size_t from, std::size_t to);
  void Clear();

  // The list position of the pattern this byte completed, or -1.
  int Offer(char ch);
  // Every match position back to 1.
  void ResetAll();

 private:
  void Reindex();

  std::vector<Entry> entries_;
  bool indexed_ = false;
  // Positions of the non-empty patterns grouped by first byte, in list order within a group:
  // starters_[startsAt_[b] .. startsAt_[b + 1]) start with byte b.
  std::array<std::uint32_t, 257> startsAt_{};
  std::vector<std::uint32_t> starters_;
  std::vector<std::uint32_t> partial_;  // positions of patterns with a partial match
  std::vector<std::uint32_t> nextPartial_;
};

}  // namespace tavorel::serial_comm
