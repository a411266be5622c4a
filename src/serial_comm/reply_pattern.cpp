/*
 * Carries out the single-pattern rule and the list's cohort matcher. Reindex lays the patterns out
 * as a flat trie whose depth-first ranks make each subtree one rank range, and it rebuilds the
 * cohorts from the positions stored in the patterns. OfferToCohorts then moves the cohorts one
 * edge per byte. The stored positions go stale while cohorts move. SyncPositions writes them back
 * when a pattern is looked at or the list is edited, and it must run before an edit because
 * Reindex reads them.
 */
#include "serial_comm/reply_pattern.h"

#include <algorithm>
#include <map>

namespace tavorel::serial_comm {
namespace {

// Drops the ranks outside [lo, hi) from a sorted list.
void KeepWithin(std::vector<std::uint32_t>& ranks, std::uint32_t lo, std::uint32_t hi) {
  ranks.erase(std::lower_bound(ranks.begin(), ranks.end(), hi), ranks.end());
  ranks.erase(ranks.begin(), std::lower_bound(ranks.begin(), ranks.end(), lo));
}

bool Contains(const std::vector<std::uint32_t>& sorted, std::uint32_t rank) {
  return std::binary_search(sorted.begin(), sorted.end(), rank);
}

}  // namespace

bool TReplyPattern::Match(char ch) {
  if (fStr.empty()) return false;
  if (fStr[fPos] == ch) {
    if (++fPos < fStr.size()) return false;
    fPos = 0;
    return true;
  }
  // Example: "AAB" fed "AAAB" moves fPos to 1 and then 2. The third A mismatches 'B' but equals
  // the first byte, so fPos becomes 1. B then mismatches the second 'A' and fPos becomes 0, so
  // there is no match.
  fPos = fStr[0] == ch ? 1 : 0;
  return false;  // a one-byte pattern always took the branch above
}

TReplyPattern& ReplyPatternList::At(std::size_t index) {
  if (indexed_ && !positionsSynced_) SyncPositions();
  return *entries_.at(index).pattern;
}

const TReplyPattern& ReplyPatternList::At(std::size_t index) const {
  if (indexed_ && !positionsSynced_) SyncPositions();
  return *entries_.at(index).pattern;
}

void ReplyPatternList::Append(std::string line, std::unique_ptr<TReplyPattern> pattern) {
  // Positions are written into the patterns before the edit because the next Reindex rebuilds the
  // cohorts from them. Clearing indexed_ defers that rebuild to the next Offer.
  if (indexed_ && !positionsSynced_) SyncPositions();
  entries_.push_back({std::move(line), std::move(pattern)});
  indexed_ = false;
}

void ReplyPatternList::Move(std::size_t from, std::size_t to) {
  if (indexed_ && !positionsSynced_) SyncPositions();
  Entry entry = std::move(entries_.at(from));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(from));
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(std::min(to, entries_.size())),
                  std::move(entry));
  indexed_ = false;
}

void ReplyPatternList::Clear() {
  entries_.clear();
  cohorts_.clear();
  indexed_ = false;
  positionsSynced_ = true;
}

void ReplyPatternList::ResetAll() {
  cohorts_.clear();
  if (indexed_) {
    // With the cohorts gone, the next SyncPositions writes 0 into every pattern. Without an index
    // there are no cohorts, so the positions are zeroed at once.
    positionsSynced_ = false;
  } else {
    for (Entry& entry : entries_) entry.pattern->fPos = 0;
  }
}

void ReplyPatternList::SyncPositions() const {
  for (const Entry& entry : entries_) entry.pattern->fPos = 0;
  // A cohort's members are the ranks of its node's subtree less its excluded ranks, and each
  // member has matched exactly as many bytes as the node's depth.
  for (const Cohort& cohort : cohorts_) {
    const Node& node = nodes_[cohort.node];
    for (std::uint32_t rank = node.lo; rank < node.hi; ++rank) {
      if (!Contains(cohort.excluded, rank)) {
        entries_[indexOfRank_[rank]].pattern->fPos = node.depth;
      }
    }
  }
  positionsSynced_ = true;
}

std::uint32_t ReplyPatternList::Child(std::uint32_t node, char ch) const {
  const Node& n = nodes_[node];
  for (std::uint32_t e = n.edges; e < n.edges + n.edgeCount; ++e) {
    if (edges_[e].byte == ch) return edges_[e].child;
  }
  return kNone;
}

// The trie of the patterns, numbered in depth-first order so the patterns through a node have
// consecutive ranks; then the cohorts, from the patterns' positions.
void ReplyPatternList::Reindex() {
  struct Building {
    std::map<char, std::uint32_t> children;
    std::vector<std::uint32_t> ends;  // list positions of the patterns ending here
  };
  std::vector<Building> building(1);
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    std::uint32_t at = 0;
    for (const char c : entries_[i].pattern->fStr) {
      auto [it, added] = building[at].children.try_emplace(c, 0);
      if (added) {
        it->second = static_cast<std::uint32_t>(building.size());
        building.emplace_back();
      }
      at = it->second;
    }
    // An empty pattern ends at the root and gets no rank, so it never joins a cohort and never
    // wins.
    if (at != 0) building[at].ends.push_back(i);
  }

  nodes_.assign(building.size(), Node{});
  edges_.clear();
  terminals_.clear();
  indexOfRank_.clear();
  std::vector<std::uint32_t> rankOfIndex(entries_.size(), kNone);
  std::vector<std::uint32_t> idOf(building.size(), 0);
  // Depth-first without recursion (a pattern may be very long): (building node, its parent's
  // new id, leaving?) on a stack.
  struct Step {
    std::uint32_t node;
    std::uint32_t depth;
    char firstByte;
    bool leaving;
  };
  std::vector<Step> stack{{0, 0, 0, false}};
  std::uint32_t nextId = 0;
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    if (step.leaving) {
      // On leaving, every pattern of the subtree has been ranked, so the node's patterns are ranks
      // lo to hi-1.
      nodes_[idOf[step.node]].hi = static_cast<std::uint32_t>(indexOfRank_.size());
      continue;
    }
    const std::uint32_t id = nextId++;
    idOf[step.node] = id;
    Node& node = nodes_[id];
    node.depth = step.depth;
    node.firstByte = step.firstByte;
    node.lo = static_cast<std::uint32_t>(indexOfRank_.size());
    node.terminals = static_cast<std::uint32_t>(terminals_.size());
    for (const std::uint32_t index : building[step.node].ends) {
      const auto rank = static_cast<std::uint32_t>(indexOfRank_.size());
      rankOfIndex[index] = rank;
      indexOfRank_.push_back(index);
      terminals_.push_back({rank, index});
      node.firstTerminal = std::min(node.firstTerminal, index);
    }
    node.terminalCount = static_cast<std::uint32_t>(terminals_.size()) - node.terminals;
    stack.push_back({step.node, step.depth, step.firstByte, true});
    const auto& children = building[step.node].children;
    // Children are pushed in reverse, so the smallest byte is popped and ranked first. The leaving
    // step pushed beneath them runs after the whole subtree.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      stack.push_back(
          {it->second, step.depth + 1, step.depth == 0 ? it->first : step.firstByte, false});
    }
  }
  // Edges once every node has its id.
  for (std::uint32_t b = 0; b < building.size(); ++b) {
    Node& node = nodes_[idOf[b]];
    node.edges = static_cast<std::uint32_t>(edges_.size());
    for (const auto& [byte, child] : building[b].children) edges_.push_back({byte, idOf[child]});
    node.edgeCount = static_cast<std::uint32_t>(edges_.size()) - node.edges;
  }
  rootChild_.fill(kNone);
  for (std::uint32_t e = nodes_[0].edges; e < nodes_[0].edges + nodes_[0].edgeCount; ++e) {
    rootChild_[static_cast<unsigned char>(edges_[e].byte)] = edges_[e].child;
  }

  std::map<std::uint32_t, std::vector<std::uint32_t>> members;  // node -> ranks at it
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const TReplyPattern& p = *entries_[i].pattern;
    if (p.fPos == 0) continue;
    std::uint32_t at = 0;
    // A pattern that has matched fPos bytes sits at the node of its first fPos bytes. Patterns at
    // the same node matched the same last bytes, so together they form one cohort.
    for (std::uint32_t k = 0; k < p.fPos; ++k) at = Child(at, p.fStr[k]);
    members[at].push_back(rankOfIndex[i]);
  }
  cohorts_.clear();
  for (auto& [node, ranks] : members) {
    std::sort(ranks.begin(), ranks.end());
    Cohort cohort{node, {}};
    // Ranks of the subtree that are not members are excluded, such as a pattern appended with
    // position 0.
    for (std::uint32_t rank = nodes_[node].lo; rank < nodes_[node].hi; ++rank) {
      if (!Contains(ranks, rank)) cohort.excluded.push_back(rank);
    }
    cohorts_.push_back(std::move(cohort));
  }
  indexed_ = true;
  positionsSynced_ = true;
}

void ReplyPatternList::StartCohort(std::uint32_t start, std::uint32_t& winner) {
  if (!startExcluded_.empty()) {
    std::sort(startExcluded_.begin(), startExcluded_.end());
    startExcluded_.erase(std::unique(startExcluded_.begin(), startExcluded_.end()),
                         startExcluded_.end());
  }
  const Node& node = nodes_[start];
  // Every pattern starting with this byte is already under way in another cohort, so no cohort
  // begins.
  if (node.hi - node.lo == startExcluded_.size()) return;
  for (std::uint32_t t = node.terminals; t < node.terminals + node.terminalCount; ++t) {
    if (!Contains(startExcluded_, terminals_[t].rank)) {
      winner = std::min(winner, terminals_[t].index);
    }
  }
  cohorts_.push_back({start, startExcluded_});
}

// Example with patterns 0 "AB" and 1 "AC": 'A' starts a cohort at node A. 'C' moves it to node AC,
// whose only terminal is list position 1, so 1 is returned and the cohorts are cleared. With the
// single pattern "AAB" fed "AAAB": the second 'A' moves the cohort to AA and keeps its member out
// of a new start, so no cohort begins. The third 'A' has no edge from AA, which drops that cohort
// and starts one at A. 'B' has no edge from A, giving -1.
int ReplyPatternList::OfferToCohorts(char ch) {
  if (!indexed_) Reindex();
  const std::uint32_t start = rootChild_[static_cast<unsigned char>(ch)];
  if (cohorts_.empty() && start == kNone) return -1;
  // The cohorts are about to move, so the positions stored in the patterns are stale until
  // SyncPositions.
  positionsSynced_ = false;
  std::uint32_t winner = kNone;
  startExcluded_.clear();
  std::size_t kept = 0;
  for (std::size_t k = 0; k < cohorts_.size(); ++k) {
    Cohort& cohort = cohorts_[k];
    const char family = nodes_[cohort.node].firstByte;
    const std::uint32_t to = Child(cohort.node, ch);
    if (to == kNone) continue;  // every member starts over, or stops
    const Node& node = nodes_[to];
    std::vector<std::uint32_t>& excluded = cohort.excluded;
    // Members that did not follow this edge leave the cohort by falling outside the new subtree.
    // Excluded ranks outside that subtree no longer matter.
    if (!excluded.empty()) KeepWithin(excluded, node.lo, node.hi);
    if (node.hi - node.lo == excluded.size()) continue;  // none of its members went on
    if (excluded.empty()) {
      winner = std::min(winner, node.firstTerminal);
    } else {
      for (std::uint32_t t = node.terminals; t < node.terminals + node.terminalCount; ++t) {
        if (!Contains(excluded, terminals_[t].rank)) winner = std::min(winner, terminals_[t].index);
      }
    }
    // Members that went on are not at the start of the cohort this byte begins.
    if (start != kNone && family == ch) {
      // A cohort whose first byte is this byte lies in the subtree of `start`. Its members that
      // went on are kept out of the new cohort. Members that mismatched are not excluded, so they
      // start over at position 2 as the single-pattern rule says.
      for (std::uint32_t rank = node.lo; rank < node.hi; ++rank) {
        if (!Contains(excluded, rank)) startExcluded_.push_back(rank);
      }
    }
    cohort.node = to;
    if (kept != k) cohorts_[kept] = std::move(cohort);
    ++kept;
  }
  cohorts_.resize(kept);
  if (start != kNone) StartCohort(start, winner);
  if (winner == kNone) return -1;
  // Patterns after the winner in list order never saw the byte, which changes nothing because
  // every position goes back to 1.
  cohorts_.clear();  // a match: every pattern starts over
  return static_cast<int>(winner);
}

}  // namespace tavorel::serial_comm
