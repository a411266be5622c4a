// Reply text without a modem: the quote-aware splitter, final result lines, the checks on
// operator text, SafeCopy and TryParseInt.
#include "direct_driver/at_reply.h"

#include <gtest/gtest.h>

#include "sms_encoding/case_name.h"

#include <string>
#include <vector>

#include "direct_driver/direct_gsm_types.h"

namespace tavorel::direct_driver {
namespace {

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

class SplitLinesCases : public testing::TestWithParam<SplitCase> {};

// The list starts with "kept" to show that SplitLines appends rather than replaces, and that its
// result counts only the added lines.
TEST_P(SplitLinesCases, CutsAtLineEndsOutsideQuotes) {
  std::vector<std::string> list{"kept"};
  const int added = SplitLines(GetParam().text, list);
  std::vector<std::string> expected{"kept"};
  expected.insert(expected.end(), GetParam().lines.begin(), GetParam().lines.end());
  EXPECT_EQ(list, expected);
  EXPECT_EQ(added, static_cast<int>(GetParam().lines.size()));
}

// Empty lines are dropped, and CR or LF alone ends a line. A line end inside double or single
// quotes stays in the line, and one quote kind does not open inside the other. An unpaired quote
// makes the rest of the text, line ends included, one line.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitLinesCases,
    testing::Values(SplitCase{"empty", "", {}}, SplitCase{"only_line_ends", "\r\n\r\n\n\r", {}},
                    SplitCase{"ok_reply", "\r\nOK\r\n", {"OK"}},
                    SplitCase{"echo_info_ok",
                              "AT+CGMI\r\r\nTAVOREL\r\n\r\nOK\r\n",
                              {"AT+CGMI", "TAVOREL", "OK"}},
                    SplitCase{"no_final_line_end", "A\r\nB", {"A", "B"}},
                    SplitCase{"quoted_line_end_kept",
                              "+CMGR: \"REC\r\nREAD\",\"+1\"\r\nOK\r\n",
                              {"+CMGR: \"REC\r\nREAD\",\"+1\"", "OK"}},
                    SplitCase{"single_quotes_too", "x 'a\rb' y\r\nOK", {"x 'a\rb' y", "OK"}},
                    SplitCase{"other_quote_inside", "\"it's\"\r\nOK", {"\"it's\"", "OK"}},
                    SplitCase{"unpaired_quote_keeps_the_rest",
                              "+CPBR: 1,\"123\r\nOK\r\n",
                              {"+CPBR: 1,\"123\r\nOK\r\n"}}),
    test::CaseName());

struct FinalCase {
  const char* line;
  bool final;
};

class FinalResultCases : public testing::TestWithParam<FinalCase> {};

// OK and ERROR are passed as the caller's words. Matching ignores case and surrounding blanks or
// control characters. Error prefixes take a code or text, and CONNECT takes a rate, but a word
// inside longer text is not final.
TEST_P(FinalResultCases, WholeLinesOnly) {
  EXPECT_EQ(IsFinalResultLine(GetParam().line, "OK", "ERROR"), GetParam().final)
      << '"' << GetParam().line << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FinalResultCases,
    testing::Values(FinalCase{"OK", true}, FinalCase{"ok", true}, FinalCase{" OK ", true},
                    FinalCase{"ERROR", true}, FinalCase{"+CME ERROR: 10", true},
                    FinalCase{"+CME ERROR:49", true}, FinalCase{"+CME ERROR: SIM failure", true},
                    FinalCase{"+CMS ERROR: 500", true}, FinalCase{"NO CARRIER", true},
                    FinalCase{"BUSY", true}, FinalCase{"NO ANSWER", true},
                    FinalCase{"NO DIALTONE", true}, FinalCase{"CONNECT", true},
                    FinalCase{"CONNECT 9600", true}, FinalCase{"COMMAND NOT SUPPORT", true},
                    // Text that holds a final result is not one.
                    FinalCase{"", false}, FinalCase{"BOOK", false}, FinalCase{"BROOKE", false},
                    FinalCase{"AT+CPBW=,\"123\",128,\"BOOK\"", false},
                    FinalCase{"+CPBR: 1,\"5551234\",129,\"ERROR\"", false},
                    FinalCase{"OKAY", false}, FinalCase{"CONNECTED", false},
                    FinalCase{"RING", false}, FinalCase{"+CPIN: READY", false},
                    FinalCase{"^BOOT:91409020,0,0,0,6", false}, FinalCase{"\x01OK\x02", true}));

// OK is final only when the caller names it, and a prompt such as "> " becomes final when passed.
TEST(FinalResult, CallersOwnWordsCount) {
  EXPECT_TRUE(IsFinalResultLine("> ", "> ", ""));
  EXPECT_FALSE(IsFinalResultLine("OK", "READY", "DONE"));  // only the caller's and the standard
}

struct TextCase {
  const char* name;
  std::string value;
  bool accepted;
};

class CommandTextCases : public testing::TestWithParam<TextCase> {};

// Accepted values must not throw. Refused ones must throw EDirectGsmException whose message
// carries the label given as the first argument, and ADD_FAILURE records a value that slipped
// through.
TEST_P(CommandTextCases, RefusesWhatWouldEndTheQuotedText) {
  if (GetParam().accepted) {
    EXPECT_NO_THROW(CheckCommandText("storage name", GetParam().value));
  } else {
    try {
      CheckCommandText("storage name", GetParam().value);
      ADD_FAILURE() << "accepted";
    } catch (const EDirectGsmException& error) {
      EXPECT_STREQ(error.what(),
                   "Invalid storage name: quotes, CR, LF, ';', NUL, Ctrl-Z and ESC are not "
                   "allowed.");
    }
  }
}

// Blanks, digits, '+' and an empty value pass; each refused case carries one forbidden character.
INSTANTIATE_TEST_SUITE_P(
    Values, CommandTextCases,
    testing::Values(TextCase{"plain", "SM", true}, TextCase{"blank_and_digits", "+44 123", true},
                    TextCase{"empty", "", true}, TextCase{"quote", "S\"M", false},
                    TextCase{"cr", "SM\r", false}, TextCase{"lf", "S\nM", false},
                    TextCase{"semicolon", "SM;+CMGD=1,4", false},
                    TextCase{"nul", std::string("S\0M", 3), false},
                    TextCase{"ctrl_z", "SM\x1A", false}, TextCase{"esc", "\x1BSM", false}),
    test::CaseName());

// Only digits pass, at least for 4 and 8 digits. A letter, blank, quote, sign, separator or CR
// throws.
TEST(CheckPin, DigitsOnly) {
  EXPECT_NO_THROW(CheckPin("0000"));
  EXPECT_NO_THROW(CheckPin("12345678"));
  for (const std::string bad : {"12a4", "12 4", "1234\"", "+123", "1;2", "12\r"}) {
    EXPECT_THROW(CheckPin(bad), EDirectGsmException) << bad;
  }
}

// Start is 1-based and count is a length. A start of 0, a count of 0, a range past the end or an
// empty source returns the fallback instead of part of the text.
TEST(SafeCopy, TakesTheRangeOrTheFallback) {
  EXPECT_EQ(SafeCopy("+CMTI: \"SM\",5", 1, 6, "-"), "+CMTI:");
  EXPECT_EQ(SafeCopy("abc", 3, 1, "-"), "c");
  EXPECT_EQ(SafeCopy("abc", 1, 3, "-"), "abc");
  EXPECT_EQ(SafeCopy("abc", 3, 2, "-"), "-");  // past the end
  EXPECT_EQ(SafeCopy("abc", 0, 1, "-"), "-");
  EXPECT_EQ(SafeCopy("abc", 1, 0, "-"), "-");
  EXPECT_EQ(SafeCopy("", 1, 1, "none"), "none");
}

struct IntCase {
  const char* text;
  bool ok;
  int value;
};

class TryParseIntCases : public testing::TestWithParam<IntCase> {};

// The value starts at 12345 to show that a failed parse leaves it untouched.
TEST_P(TryParseIntCases, WholeTextOnly) {
  int value = 12345;
  EXPECT_EQ(TryParseInt(GetParam().text, value), GetParam().ok) << GetParam().text;
  EXPECT_EQ(value, GetParam().ok ? GetParam().value : 12345) << GetParam().text;
}

// Leading blanks are allowed but trailing ones are not. A sign may precede '$' for hex, and
// "$FFFFFFFF" wraps to -1. Decimal overflow and more than 32 hex bits fail, and "0x" is not a hex
// prefix.
INSTANTIATE_TEST_SUITE_P(
    Texts, TryParseIntCases,
    testing::Values(IntCase{"5", true, 5}, IntCase{"  17", true, 17}, IntCase{"-8", true, -8},
                    IntCase{"+04", true, 4}, IntCase{"$1F", true, 31}, IntCase{"$ff", true, 255},
                    IntCase{"-$10", true, -16}, IntCase{"$FFFFFFFF", true, -1},
                    IntCase{"2147483647", true, 2147483647},
                    IntCase{"-2147483648", true, -2147483647 - 1}, IntCase{"2147483648", false, 0},
                    IntCase{"$100000000", false, 0}, IntCase{"", false, 0}, IntCase{" ", false, 0},
                    IntCase{"-", false, 0}, IntCase{"$", false, 0}, IntCase{"5 ", false, 0},
                    IntCase{"5\r\n", false, 0}, IntCase{"1,2", false, 0}, IntCase{"0x10", false, 0},
                    IntCase{"$G", false, 0}));

}  // namespace
}  // namespace tavorel::direct_driver
