#include "serial_comm/reply_pattern.h"

#include <algorithm>
#include <limits>

namespace tavorel::serial_comm {

bool TReplyPattern::Match(char ch) {
  if (fStr.empty()) return false;
  if (fStr[fPos] == ch) {
    if (++fPos < fStr.size()) return false;
    fPos = 0;
    return true;
  }
  fPos = fStr[0] == ch ? 1 : 0;
  return false;  // a one-byte pattern always took the branch above
}

void ReplyPatternList::Append(std::string line, std::unique_ptr<TReplyPattern> pattern) {
  entries_.push_back({std::move(line), std::move(pattern)});
  indexed_ = false;
}

void ReplyPatternList::Move(std::size_t from, std::size_t to) {
  Entry entry = std::move(entries_.at(from));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(from));
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(std::min(to, entries_.size())),
                  std::move(entry));
  indexed_ = false;
}

void ReplyPatternList::Clear() {
  entries_.clear();
  indexed_ = false;
}

void ReplyPatternList::ResetAll() {
  for (Entry& entry : entries_) entry.pattern->fPos = 0;
  partial_.clear();
}

void ReplyPatternList::Reindex() {
  startsAt_.fill(0);
  for (const Entry& entry : entries_) {
    if (!entry.pattern->fStr.empty()) {
      ++startsAt_[static_cast<unsigned char>(entry.pattern->fStr[0]) + 1];
    }
  }
  for (std::size_t b = 1; b < startsAt_.size(); ++b) startsAt_[b] += startsAt_[b - 1];
  starters_.assign(startsAt_.back(), 0);
  std::array<std::uint32_t, 256> fill{};
  std::copy(startsAt_.begin(), startsAt_.end() - 1, fill.begin());
  partial_.clear();
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const TReplyPattern& p = *entries_[i].pattern;
    if (p.fStr.empty()) continue;
    starters_[fill[static_cast<unsigned char>(p.fStr[0])]++] = i;
    if (p.fPos != 0) partial_.push_back(i);
  }
  indexed_ = true;
}

int ReplyPatternList::Offer(char ch) {
  if (!indexed_) Reindex();
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t winner = kNone;
  nextPartial_.clear();
  // Patterns at their start that begin with this byte. Those with a partial match are left to
  // the loop below; nothing has moved yet, so a position of 0 still means "at the start".
  const auto b = static_cast<unsigned char>(ch);
  for (std::uint32_t k = startsAt_[b]; k < startsAt_[b + 1]; ++k) {
    const std::uint32_t i = starters_[k];
    TReplyPattern& p = *entries_[i].pattern;
    if (p.fPos != 0) continue;
    if (p.fStr.size() == 1) {
      winner = std::min(winner, i);
    } else {
      p.fPos = 1;
      nextPartial_.push_back(i);
    }
  }
  // Patterns with a partial match: the rule's second and third case.
  for (const std::uint32_t i : partial_) {
    TReplyPattern& p = *entries_[i].pattern;
    if (p.fStr[p.fPos] == ch) {
      if (++p.fPos < p.fStr.size()) {
        nextPartial_.push_back(i);
      } else {
        p.fPos = 0;
        winner = std::min(winner, i);
      }
    } else if (p.fStr[0] == ch) {
      p.fPos = 1;
      nextPartial_.push_back(i);
    } else {
      p.fPos = 0;
    }
  }
  partial_.swap(nextPartial_);
  if (winner == kNone) return -1;
  ResetAll();
  return static_cast<int>(winner);
}

}  // namespace tavorel::serial_comm
