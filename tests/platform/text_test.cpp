/*
 * Checks the text helpers against fixed expected values. Windows-1252 bytes convert to UTF-16 and
 * back, and UTF-8 converts to UTF-16 and back with U+FFFD for invalid input. It also covers the
 * byte offset of the first bad UTF-8 sequence, trimming, and ASCII-only case mapping and
 * comparison. Every expected result is written out literally, so exact output is pinned and not
 * only a round trip.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace tavorel::platform {
namespace {

struct AnsiCase {
  std::string ansi;
  std::u16string wide;
};

class AnsiRoundTrip : public testing::TestWithParam<AnsiCase> {};

// Each pair is checked in both directions, so every case must be an exact inverse. The case with
// an embedded NUL and explicit length 3 shows that conversion follows the length, not a
// terminator.
TEST_P(AnsiRoundTrip, ConvertsBothWays) {
  EXPECT_EQ(AnsiToWide(GetParam().ansi), GetParam().wide);
  EXPECT_EQ(WideToAnsi(GetParam().wide), GetParam().ansi);
}

INSTANTIATE_TEST_SUITE_P(
    Windows1252, AnsiRoundTrip,
    testing::Values(
        AnsiCase{"", u""}, AnsiCase{"Hello @ 123", u"Hello @ 123"},
        AnsiCase{"\x80", u"\u20AC"},                      // euro sign
        AnsiCase{"\x8A\x9A\x9F", u"\u0160\u0161\u0178"},  // S caron, s caron, Y diaeresis
        AnsiCase{"\xE7\xE3o", u"\u00E7\u00E3o"},          // Latin-1 half
        AnsiCase{"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // undefined
        AnsiCase{std::string("a\0b", 3), std::u16string(u"a\0b", 3)}));

// Each unmappable character gives one '?'. A surrogate pair counts as one character, and each lone
// surrogate also yields its own '?'.
TEST(WideToAnsi, UnmappableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(WideToAnsi(u"\u03A9 \u4E2D"), "? ?");              // Greek omega, CJK
  EXPECT_EQ(WideToAnsi(u"x\U0001F600y"), "x?y");               // one pair, one '?'
  EXPECT_EQ(WideToAnsi(std::u16string(u"\xD800z", 2)), "?z");  // lone high surrogate
  EXPECT_EQ(WideToAnsi(std::u16string(u"\xDC00", 1)), "?");    // lone low surrogate
}

TEST(Utf8, RoundTripsEveryPlane) {
  // Covers one-, two-, three- and four-byte UTF-8 forms; the four-byte one comes from a surrogate
  // pair.
  const std::u16string text = u"A\u00E9\u20AC\U0001F600\u4E2D";
  const std::string utf8 = Utf16ToUtf8(text);
  EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE4\xB8\xAD");
  EXPECT_EQ(Utf8ToUtf16(utf8), text);
}

// Each invalid sequence collapses to a single U+FFFD, whatever its byte length.
TEST(Utf8, InvalidInputBecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD");      // overlong
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD");      // cut short at the end
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");  // encoded surrogate
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"\xD800", 1)), "\xEF\xBF\xBD");
}

// Offsets are byte positions of the start of the bad sequence, and npos means all is valid. For
// example, after a valid two-byte é the overlong pair starts at 2.
TEST(Utf8, FirstInvalidSequenceIsFoundByItsOffset) {
  const struct {
    std::string utf8;
    std::size_t offset;
  } cases[] = {
      {"", std::string::npos},
      {"A\xC3\xA9\xF0\x9F\x98\x80", std::string::npos},
      {"\xEF\xBF\xBD", std::string::npos},  // U+FFFD itself is valid
      {"ab\xFF\xFE"
       "cd",
       2},
      {"\xC3\xA9\xC0\xAF", 2},  // overlong
      {"x\xE2\x82", 1},         // cut short at the end
      {"xy\xED\xA0\x80", 2},    // encoded surrogate
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"a\x80", 1},             // stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(FirstInvalidUtf8(c.utf8), c.offset) << c.utf8;
}

// Only blanks and control characters are removed, including NUL in the UTF-16 form. Byte 0xA0 and
// é stay.
TEST(Trim, RemovesBlanksAndControlCharactersOnly) {
  EXPECT_EQ(Trim(std::string_view(" \t\r\n com7 \x01")), "com7");
  EXPECT_EQ(TrimLeft(std::string_view("  a b  ")), "a b  ");
  EXPECT_EQ(TrimRight(std::string_view("  a b  ")), "  a b");
  EXPECT_EQ(Trim(std::string_view("\r\n")), "");
  EXPECT_EQ(Trim(std::string_view("\xA0x\xA0")), "\xA0x\xA0");  // no-break space is kept
  EXPECT_EQ(Trim(std::u16string_view(u"\u0009 \u00E9 \u0000")), u"\u00E9");
}

// Only a-z and A-Z change, and bytes from 0x80 up pass through. SameTextAscii also requires equal
// length.
TEST(CaseMapping, TouchesAsciiLettersOnly) {
  EXPECT_EQ(UpperCaseAscii("+cmti: \"sm\",3 \xE9"), "+CMTI: \"SM\",3 \xE9");
  EXPECT_EQ(LowerCaseAscii("COM3\xC9"), "com3\xC9");
  EXPECT_TRUE(SameTextAscii("Com3", "cOM3"));
  EXPECT_FALSE(SameTextAscii("COM3", "COM31"));
}

}  // namespace
}  // namespace tavorel::platform
