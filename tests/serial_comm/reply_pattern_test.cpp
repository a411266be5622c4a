// The reply recogniser: the restart rule of one pattern, list order, the reset of every
// pattern on a match, and the indexed list against the plain rule.

#include "serial_comm/reply_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/reply_reference.h"

namespace tavorel::serial_comm {
namespace {

// Byte positions at which the pattern reported a match.
std::vector<std::size_t> Matches(const std::string& pattern, const std::string& input) {
  TReplyPattern p(pattern, 0, 1, 0);
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (p.Match(input[i])) at.push_back(i);
  }
  return at;
}

struct RuleCase {
  const char* name;
  std::string pattern;
  std::string input;
  std::vector<std::size_t> matches;
};

TEST(ReplyPatternRule, MatchesOnlyUnderTheRestartRule) {
  const RuleCase cases[] = {
      {"whole pattern", "AAB", "AAB", {2}},
      {"one byte of overlap is kept", "AB", "AAB", {2}},
      {"two bytes of overlap are not", "AAB", "AAAB", {}},
      {"no substring search", "ABAC", "ABABAC", {}},
      {"twice in a row", "OK", "OKOK", {1, 3}},
      {"empty pattern never matches", "", "anything", {}},
      {"one-byte pattern", ">", "a>b>", {1, 3}},
      {"OK line after an echo", "\r\nOK\r\n", "AT\r\r\nOK\r\n", {8}},
      {"blank line before OK", "\r\nOK\r\n", "\r\n\r\nOK\r\n", {7}},
      {"longer answer is not OK", "\r\nOK\r\n", "\r\nOKAY\r\n", {}},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(Matches(c.pattern, c.input), c.matches) << c.name;
  }
}

TEST(ReplyPatternRule, PositionCountsFromOneAndGoesBackAfterAMatch) {
  TReplyPattern p("ABC", 0, 1, 0);
  EXPECT_EQ(p.Reserved(), 1u);
  p.Match('A');
  p.Match('B');
  EXPECT_EQ(p.Reserved(), 3u);
  EXPECT_TRUE(p.Match('C'));
  EXPECT_EQ(p.Reserved(), 1u);
  p.Match('A');
  p.Match('X');  // mismatch, not the first byte
  EXPECT_EQ(p.Reserved(), 1u);
  p.Match('A');
  p.Match('A');  // mismatch, but the first byte
  EXPECT_EQ(p.Reserved(), 2u);
}

ReplyPatternList ListOf(const std::vector<std::string>& patterns) {
  ReplyPatternList list;
  for (const std::string& p : patterns) list.Append(p, std::make_unique<TReplyPattern>(p, 0, 1, 0));
  return list;
}

std::vector<int> Offer(ReplyPatternList& list, const std::string& input) {
  std::vector<int> results;
  for (const char c : input) results.push_back(list.Offer(c));
  return results;
}

TEST(ReplyPatternList, EarlierEntryWinsAndTheLaterOneIsReset) {
  // "AB" completes on B; "B" was never offered that B, and starts over with everything else.
  ReplyPatternList list = ListOf({"AB", "B"});
  EXPECT_EQ(Offer(list, "AB"), (std::vector<int>{-1, 0}));
  EXPECT_EQ(list.At(0).Reserved(), 1u);
  EXPECT_EQ(list.At(1).Reserved(), 1u);
  EXPECT_EQ(Offer(list, "B"), (std::vector<int>{1}));
}

TEST(ReplyPatternList, AMatchResetsPartialMatchesOfEveryEntry) {
  // "ABC" had matched "AB" when "AB" completed; it starts over, so the C completes nothing.
  ReplyPatternList list = ListOf({"ZZ", "AB", "ABC"});
  EXPECT_EQ(Offer(list, "ABC"), (std::vector<int>{-1, 1, -1}));
  // Without a match, partial positions are kept.
  EXPECT_EQ(Offer(list, "A"), (std::vector<int>{-1}));
  EXPECT_EQ(list.At(1).Reserved(), 2u);
  EXPECT_EQ(list.At(2).Reserved(), 2u);
}

TEST(ReplyPatternList, SamePatternTwiceTheFirstWins) {
  ReplyPatternList list = ListOf({"\r\nOK\r\n", "\r\nOK\r\n"});
  EXPECT_EQ(Offer(list, "\r\nOK\r\n").back(), 0);
}

TEST(ReplyPatternList, MoveChangesWhichEntryWins) {
  ReplyPatternList list = ListOf({"\r\nOK\r\n", "\r\nX\r\n\r\nOK\r\n"});
  EXPECT_EQ(Offer(list, "\r\nX\r\n\r\nOK\r\n").back(), 0);
  list.Move(1, 0);
  EXPECT_EQ(list.LineAt(0), "\r\nX\r\n\r\nOK\r\n");
  EXPECT_EQ(Offer(list, "\r\nX\r\n\r\nOK\r\n").back(), 0);
  EXPECT_EQ(list.At(0).Str(), "\r\nX\r\n\r\nOK\r\n");
}

// The indexed list against the plain rule on random streams over a small alphabet, where
// partial matches, overlaps and ties happen all the time.
TEST(ReplyPatternList, AgreesWithThePlainRule) {
  std::mt19937 random(20240315);
  const std::string alphabet = "AB\r\n";
  auto text = [&](std::size_t maxLength) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, maxLength)(random), ' ');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> patterns(1 + random() % 8);
    for (std::string& p : patterns) p = text(5);
    ReplyPatternList list = ListOf(patterns);
    test::ReferenceRecogniser reference(patterns);
    const std::string input = text(400);
    for (std::size_t i = 0; i < input.size(); ++i) {
      ASSERT_EQ(list.Offer(input[i]), reference.Offer(input[i]))
          << "round " << round << " byte " << i;
      for (std::size_t k = 0; k < patterns.size(); ++k) {
        ASSERT_EQ(list.At(k).Reserved(), reference.Position(k)) << "round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace tavorel::serial_comm
