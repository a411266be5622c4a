#pragma once
// The reply recogniser's rule written out plainly, as the oracle for the indexed one: every
// pattern is offered the byte in list order until one completes; then all start over.

#include <string>
#include <vector>

#include "serial_comm/reply_pattern.h"

namespace tavorel::test {

class ReferenceRecogniser {
 public:
  explicit ReferenceRecogniser(std::vector<std::string> patterns) : texts_(std::move(patterns)) {
    ResetAll();
  }
  int Offer(char ch) {
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
      if (patterns_[i].Match(ch)) {
        ResetAll();
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  void ResetAll() {
    patterns_.clear();
    for (const std::string& t : texts_) patterns_.emplace_back(t, 0, 1, 0);
  }
  std::size_t Position(std::size_t i) const { return patterns_[i].Reserved(); }

 private:
  std::vector<std::string> texts_;
  std::vector<serial_comm::TReplyPattern> patterns_;
};

}  // namespace tavorel::test
