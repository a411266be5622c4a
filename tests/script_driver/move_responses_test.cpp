// MoveResponsesTo: a sequence of remove-and-insert steps, not a stable partition.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "script_driver/at_driver.h"

namespace tavorel::script_driver {
namespace {

// Responses named by their text, e.g. "A:0" is the pattern "A" with id 0.
std::unique_ptr<TCustomATDriver> WithResponses(
    const std::vector<std::pair<std::string, int>>& responses) {
  std::string script;
  for (const auto& [text, id] : responses) {
    script += "HKR, Responses, \"" + text + "\", 1, " + std::to_string(id) + "\n";
  }
  auto driver = std::make_unique<TCustomATDriver>();
  driver->LoadFromString(script);
  return driver;
}

std::string Order(const TCustomATDriver& driver) {
  std::string order;
  for (int i = 0; i < driver.ResponseCount(); ++i) order += driver.GetResponse(i).Str();
  return order;
}

TEST(MoveResponsesTo, MovedEntriesEndInReverseOrder) {
  const auto owned = WithResponses({{"A", 0}, {"B", 3}, {"C", 0}, {"D", 109}, {"E", 109}});
  TCustomATDriver& d = *owned;
  d.MoveResponsesTo(109, 1);
  EXPECT_EQ(Order(d), "AEDBC");
  EXPECT_EQ(d.ResponseLine(1), "\"E\", 1, 109");  // the text moves with its entry
}

TEST(MoveResponsesTo, IndexIsNotAdjustedAfterAMove) {
  // Moving to the end: after "A" moves, "B" is at 0 and the loop has passed it.
  const auto owned = WithResponses({{"A", 7}, {"B", 7}, {"C", 0}, {"D", 0}});
  TCustomATDriver& d = *owned;
  d.MoveResponsesTo(7, 3);
  EXPECT_EQ(Order(d), "BCDA");
}

TEST(MoveResponsesTo, NothingMovesForABadTargetOrWhenTheTargetHasTheId) {
  const auto owned = WithResponses({{"A", 0}, {"B", 3}, {"C", 0}});
  TCustomATDriver& d = *owned;
  for (const int target : {-1, 3, 99}) {
    d.MoveResponsesTo(0, target);
    EXPECT_EQ(Order(d), "ABC");
  }
  d.MoveResponsesTo(0, 2);  // C already has id 0
  EXPECT_EQ(Order(d), "ABC");
}

TEST(MoveResponsesTo, TheOrderDecidesWhichOfTwoRepliesEndingTogetherWins) {
  const auto owned = WithResponses({{"<cr><lf>OK<cr><lf>", 0},
                                    {"<cr><lf>ERROR<cr><lf>", 3},
                                    {"<cr><lf>SIEMENS<cr><lf><cr><lf>OK<cr><lf>", 109}});
  TCustomATDriver& d = *owned;
  auto feed = [&d](const std::string& bytes) {
    int last = -1;
    for (const char c : bytes) last = d.IsResponse(c);
    return last;
  };
  const std::string reply = "AT+CGMI\r\r\nSIEMENS\r\n\r\nOK\r\n";
  EXPECT_EQ(d.GetResponse(feed(reply)).Tag, 0);  // OK is earlier in the list
  d.MoveResponsesTo(109, 0);
  EXPECT_EQ(d.GetResponse(feed(reply)).Tag, 109);
}

}  // namespace
}  // namespace tavorel::script_driver
