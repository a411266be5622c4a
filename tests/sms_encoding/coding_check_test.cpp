// CheckTextCoding: the coding each codec sends a text in, and what the recipient reads.

#include "sms_encoding/coding_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sms_encoding/case_name.h"

namespace tavorel::sms {
namespace {

// One expected change: the character's index in the written text and the UTF-16 units the
// recipient reads in its place. An empty `received` means the character vanished. The defaulted ==
// lets EXPECT_EQ compare whole vectors of these.
struct Change {
  std::size_t index;
  std::u16string received;
  bool operator==(const Change&) const = default;
};

// gtest finds this overload by argument lookup and uses it in failure messages. Only the count of
// received units is printed, not the units themselves.
void PrintTo(const Change& c, std::ostream* out) {
  *out << "character " << c.index << " -> " << c.received.size() << " units";
}

// `coding` is what the caller asks for, with kAuto leaving the choice to CheckTextCoding. `chosen`
// is the coding expected back. `changes` lists only characters the recipient reads differently.
// `beyond_gsm7` holds the indexes the check reports as outside the 7-bit alphabet.
struct CheckCase {
  const char* name;
  SmsCodec codec;
  std::optional<UserDataCoding> coding;
  std::u16string text;
  UserDataCoding chosen;
  std::u16string received;
  std::vector<Change> changes;
  std::vector<std::size_t> beyond_gsm7;  // character indexes
};

// Printing just the row name keeps failure output short; the texts themselves may not print
// legibly.
void PrintTo(const CheckCase& row, std::ostream* out) {
  *out << row.name;
}

constexpr auto kDirect = SmsCodec::kDirect;
constexpr auto kScript = SmsCodec::kScript;
constexpr auto kGsm7 = UserDataCoding::kGsm7;
constexpr auto kEightBit = UserDataCoding::kEightBit;
constexpr auto kUcs2 = UserDataCoding::kUcs2;
// Passing nullopt as the requested coding asks CheckTextCoding to pick one itself.
constexpr std::nullopt_t kAuto = std::nullopt;

class CheckTextCodingCases : public testing::TestWithParam<CheckCase> {};

// Each CharacterChange is reduced to its character index and received units, so rows need not
// spell out whole TextCharacter values. The test also checks that Exact() holds exactly when no
// change is expected.
TEST_P(CheckTextCodingCases, NamesTheCodingAndEveryChange) {
  const CheckCase& c = GetParam();
  const TextCodingCheck check = CheckTextCoding(c.text, c.codec, c.coding);
  EXPECT_EQ(check.coding, c.chosen);
  EXPECT_EQ(check.received, c.received);
  std::vector<Change> changes;
  for (const CharacterChange& change : check.changes) {
    changes.push_back({change.written.index, change.received});
  }
  EXPECT_EQ(changes, c.changes);
  EXPECT_EQ(check.Exact(), c.changes.empty());
  std::vector<std::size_t> beyond;
  for (const TextCharacter& character : check.beyond_gsm7) beyond.push_back(character.index);
  EXPECT_EQ(beyond, c.beyond_gsm7);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CheckTextCodingCases,
    testing::Values(
        CheckCase{"ScriptPlainText",
                  kScript,
                  kAuto,
                  u"hello {x} \u00A4",
                  kEightBit,
                  u"hello {x} \u00A4",
                  {},
                  {10}},
        CheckCase{"ScriptAsciiControlsAndBackquote",
                  kScript,
                  kAuto,
                  u"a\tb`c\u0007\u0010",
                  kGsm7,
                  u"a\u00C7b\u00BFc\u00EC\u0394",
                  {{1, u"\u00C7"}, {3, u"\u00BF"}, {5, u"\u00EC"}, {6, u"\u0394"}},
                  {}},
        CheckCase{"ScriptCjkForcedTo7bit",
                  kScript,
                  kGsm7,
                  u"\u4E2D\u6587\u30C6\u30AD\u30B9\u30C8",
                  kGsm7,
                  u"-\u00ECF-9H",
                  {{0, u"-"}, {1, u"\u00EC"}, {2, u"F"}, {3, u"-"}, {4, u"9"}, {5, u"H"}},
                  {}},
        // U+011B's low 7 bits are the escape: it swallows the next character.
        CheckCase{"ScriptStrayEscapeSwallowsTheNext",
                  kScript,
                  kGsm7,
                  u"a\u011B!b",
                  kGsm7,
                  u"ab",
                  {{1, u""}, {2, u""}},
                  {}},
        CheckCase{"ScriptGreekForcedTo7bit",
                  kScript,
                  kGsm7,
                  u"\u0394",
                  kGsm7,
                  u"\u039B",
                  {{0, u"\u039B"}},
                  {}},
        CheckCase{
            "ScriptLatin1Is8bit", kScript, kAuto, u"na\u00EFve", kEightBit, u"na\u00EFve", {}, {2}},
        CheckCase{"ScriptEuroIsUcs2", kScript, kAuto, u"\u20AC5", kUcs2, u"\u20AC5", {}, {0}},
        CheckCase{"ScriptCyrillicForcedTo8bit",
                  kScript,
                  kEightBit,
                  u"\u042F",
                  kEightBit,
                  u"/",
                  {{0, u"/"}},
                  {}},
        CheckCase{"ScriptSurrogatePairIsUcs2",
                  kScript,
                  kAuto,
                  u"a\U0001F600b",
                  kUcs2,
                  u"a\U0001F600b",
                  {},
                  {1}},
        CheckCase{"DirectCjkForcedTo7bit",
                  kDirect,
                  kGsm7,
                  u"\u4E2D\u6587",
                  kGsm7,
                  u"??",
                  {{0, u"?"}, {1, u"?"}},
                  {}},
        // Greek capitals are in the direct codec's 7-bit set but not in Windows-1252.
        CheckCase{"DirectGreekGoesOutAsQuestionMarks",
                  kDirect,
                  kAuto,
                  u"\u0394\u03A6 ok",
                  kGsm7,
                  u"?? ok",
                  {{0, u"?"}, {1, u"?"}},
                  {}},
        CheckCase{"DirectExtensionCharacters",
                  kDirect,
                  kAuto,
                  u"[\u20AC]\f\r\n",
                  kGsm7,
                  u"[\u20AC]\f\r\n",
                  {},
                  {}},
        CheckCase{"DirectLatin1IsUcs2",
                  kDirect,
                  kAuto,
                  u"na\u00EFve\t",
                  kUcs2,
                  u"na\u00EFve\t",
                  {},
                  {2, 5}},
        CheckCase{"DirectTabDroppedIn7bit",
                  kDirect,
                  kGsm7,
                  u"a\tb\u00E1",
                  kGsm7,
                  u"ab",
                  {{1, u""}, {3, u""}},
                  {}},
        CheckCase{"DirectWindows1252In8bit",
                  kDirect,
                  kEightBit,
                  u"\u20AC\u042F\u00E9",
                  kEightBit,
                  u"\u20AC?\u00E9",
                  {{1, u"?"}},
                  {}},
        CheckCase{"DirectSurrogatePairIn7bit",
                  kDirect,
                  kGsm7,
                  u"a\U0001F600b",
                  kGsm7,
                  u"a?b",
                  {{1, u"?"}},
                  {}},
        CheckCase{"Ucs2CarriesEverything",
                  kDirect,
                  kUcs2,
                  u"\u4E2D\t\U0001F600",
                  kUcs2,
                  u"\u4E2D\t\U0001F600",
                  {},
                  {}},
        CheckCase{"EmptyText", kScript, kAuto, u"", kGsm7, u"", {}, {}}),
    test::CaseName());

TEST(CheckTextCoding, ChangesSayWhereInUnitsAndInCharacters) {
  const TextCodingCheck check = CheckTextCoding(u"\U0001F600\t", SmsCodec::kScript, kGsm7);
  ASSERT_EQ(check.changes.size(), 2u);
  EXPECT_EQ(check.changes[0].written, (TextCharacter{0, 0, u"\U0001F600"}));
  EXPECT_EQ(check.changes[1].written, (TextCharacter{2, 1, u"\t"}));
  EXPECT_EQ(check.changes[1].received, u"\u00C7");
}

}  // namespace
}  // namespace tavorel::sms
