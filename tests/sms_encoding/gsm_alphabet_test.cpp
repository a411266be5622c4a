/*
 * Checks two 7-bit GSM alphabets. The direct codec's set and byte mapping turn Windows-1252 bytes
 * into GSM codes and decode codes back using national single-shift tables. The script codec's
 * UnicodeToGsm7/Gsm7ToUnicode map only default-table and extension characters and pass everything
 * else through unchanged. Parameterised rows cover encoding and decoding, a full 256-byte sweep
 * checks the direct round trip, and ReplaceControlChars is checked for how it names control bytes.
 */
#include "sms_encoding/gsm_alphabet.h"

#include <gtest/gtest.h>

#include <string>

#include "sms_encoding/case_name.h"

namespace tavorel::sms {
namespace {

using enum TNationalLanguageShiftTables;

// Tab, backquote, escape, DEL and national-only letters fall outside the set. An empty text counts
// as in the set but not as Unicode.
TEST(DirectAlphabetSet, MembershipAndUnicode) {
  EXPECT_TRUE(IsGSM7bitDefaultAlphabet(u""));
  EXPECT_TRUE(IsGSM7bitDefaultAlphabet(u"\u0394\u20AC"));  // Greek capital delta and euro
  EXPECT_TRUE(IsGSM7bitDefaultAlphabet(u"hello @\f{}[]~|^\\\r\n"));
  EXPECT_FALSE(IsGSM7bitDefaultAlphabet(u"a\tb"));
  EXPECT_FALSE(IsGSM7bitDefaultAlphabet(u"a`b"));
  EXPECT_FALSE(IsGSM7bitDefaultAlphabet(u"\x1B"));
  EXPECT_FALSE(IsGSM7bitDefaultAlphabet(u"\x7F"));
  EXPECT_FALSE(IsGSM7bitDefaultAlphabet(u"\u00E1"));  // a-acute: national only
  EXPECT_FALSE(IsUnicode(u"\u00E9"));
  EXPECT_TRUE(IsUnicode(u"\u20AC"));
  EXPECT_FALSE(IsUnicode(u""));
}

TEST(DirectAlphabetSet, HoldsEveryDefaultAndExtensionCharacterOnce) {
  const std::u16string& set = GSM7bitDefaultAlphabet();
  // 127 default codes (no escape) + 11 extension characters, CR appearing twice in that order.
  EXPECT_EQ(set.size(), 127u + 11u);
  EXPECT_EQ(set.substr(0, 3), u"@\u00A3$");
  EXPECT_EQ(set.substr(27, 11), u"\f\r^{}\\[~]|\u20AC");
  EXPECT_EQ(set.back(), u'\u00E0');
}

struct EncodeCase {
  const char* name;
  std::string input;  // Windows-1252 bytes
  std::string codes;
};

class DirectEncode : public testing::TestWithParam<EncodeCase> {};

// Both shift tables are the default, so only the default table and its escape pairs apply. A
// character outside them is dropped, not replaced.
TEST_P(DirectEncode, MapsBytesToCodes) {
  EXPECT_EQ(StringToGSM7bitDefaultAlphabet(GetParam().input, stDefault, stDefault),
            GetParam().codes);
}

// Extension characters become escape pairs, so "[x]" gives ESC 0x3C, 'x', ESC 0x3E. Byte 0x80 is
// the Windows-1252 euro and encodes as ESC 0x65.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectEncode,
    testing::Values(
        EncodeCase{"brackets", "[x]", "\x1B\x3Cx\x1B\x3E"}, EncodeCase{"tab_dropped", "a\tb", "ab"},
        EncodeCase{"c_cedilla_small_dropped", "\xE7", ""},
        EncodeCase{"c_cedilla_capital", "\xC7", "\x09"},
        EncodeCase{"default_specials", "@$_\xA4\xA1\xC4\xBF\xE0",
                   std::string("\x00\x02\x11\x24\x40\x5B\x60\x7F", 8)},
        EncodeCase{"extensions", "\f^{}\\|~\x80",
                   "\x1B\x0A\x1B\x14\x1B\x28\x1B\x29\x1B\x2F\x1B\x40\x1B\x3D\x1B\x65"},
        EncodeCase{"dropped_controls_grave_del", std::string("\x00\x01`\x7F\x1B", 5), ""},
        EncodeCase{"line_breaks_kept", "a\r\nb", "a\r\nb"}, EncodeCase{"empty", "", ""}),
    test::CaseName());

struct DecodeCase {
  const char* name;
  std::string codes;
  TNationalLanguageShiftTables single_shift;
  std::u16string text;
};

class DirectDecode : public testing::TestWithParam<DecodeCase> {};

// The locking table stays default and only the single-shift table varies per row.
TEST_P(DirectDecode, MapsCodesToText) {
  EXPECT_EQ(GSM7bitDefaultAlphabetToString(GetParam().codes, stDefault, GetParam().single_shift),
            GetParam().text);
}

// After an escape, the extension table is tried before the national single-shift table, so 1B 40
// gives '|' even under Spanish. With no matching table the pair yields nothing, a trailing escape
// is dropped, escape+CR decodes to CR, and units above 0x7F are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectDecode,
    testing::Values(DecodeCase{"euro",
                               "A\x1B\x65"
                               "B",
                               stDefault, u"A\u20ACB"},
                    DecodeCase{"trailing_escape", "A\x1B", stDefault, u"A"},
                    DecodeCase{"spanish_o_acute", "\x1B\x6F", stSpanish, u"\u00F3"},
                    DecodeCase{"national_needs_table", "\x1B\x6F", stDefault, u""},
                    DecodeCase{"portuguese_phi", "\x1B\x12", stPortuguese, u"\u03A6"},
                    DecodeCase{"turkish_dotless_i", "\x1B\x69", stTurkish, u"\u0131"},
                    DecodeCase{"at_sign", std::string(1, '\0'), stDefault, u"@"},
                    DecodeCase{"high_units_dropped",
                               "A\x80"
                               "B",
                               stDefault, u"AB"},
                    DecodeCase{"escape_cr", "\x1B\x0D", stDefault, u"\r"},
                    DecodeCase{"greek", "\x10\x1A", stDefault, u"\u0394\u039E"},
                    DecodeCase{"unknown_pair", "\x1B\x41", stDefault, u""},
                    DecodeCase{"extension_wins_over_national", "\x1B\x40", stSpanish, u"|"}),
    test::CaseName());

// Bytes that encode to nothing are skipped. Every other byte must decode to the same value as a
// UTF-16 unit, except 0x80, which returns as U+20AC because that is the euro's Windows-1252 byte.
TEST(DirectAlphabet, EveryEncodableByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string codes = StringToGSM7bitDefaultAlphabet(byte);
    if (codes.empty()) continue;
    const std::u16string back = GSM7bitDefaultAlphabetToString(codes);
    ASSERT_EQ(back.size(), 1u) << "byte " << b;
    const char16_t expected = b == 0x80 ? u'\u20AC' : static_cast<char16_t>(b);
    EXPECT_EQ(back[0], expected) << "byte " << b;
  }
}

// Only 0x00 to 0x1F get angle-bracket names; 0x7F is left as it is.
TEST(ReplaceControlChars, NamesControlBytesOnly) {
  EXPECT_EQ(ReplaceControlChars("\r\nOK"), "<CR><LF>OK");
  EXPECT_EQ(ReplaceControlChars(std::string("\x00\x1B\x1F\x7F", 4)), "<NUL><ESC><US>\x7F");
  EXPECT_EQ(ReplaceControlChars("\x09\x0B\x0C"), "<TAB><VT><FF>");
}

TEST(ScriptAlphabet, EncodesPairsThenExtensionsElsePassesThrough) {
  EXPECT_EQ(UnicodeToGsm7(u"A\u20AC"), u"A\x1B\x65");
  EXPECT_EQ(UnicodeToGsm7(u"\u00A4"), u"\x24");
  EXPECT_EQ(UnicodeToGsm7(u"@\u00E0\f"), std::u16string(u"\0\x7F\x1B\x0A", 4));
  EXPECT_EQ(UnicodeToGsm7(u"\t`\u0394\u0416"), u"\t`\u0394\u0416");
}

// Unlike the direct decoder, escape+CR gives nothing here, and a lone 0x12 stays 0x12 instead of
// becoming Greek. An unknown escape pair is dropped whole.
TEST(ScriptAlphabet, DecodesPairsAndExtensionsOnly) {
  EXPECT_EQ(Gsm7ToUnicode(u"\x1B\x65"), u"\u20AC");
  EXPECT_EQ(Gsm7ToUnicode(u"\x12"), u"\x12");
  EXPECT_EQ(Gsm7ToUnicode(u"\x1B\x0D"), u"");
  EXPECT_EQ(Gsm7ToUnicode(u"A\x1B"), u"A");
  EXPECT_EQ(Gsm7ToUnicode(u"\x1B\x41"
                          u"B"),
            u"B");
  EXPECT_EQ(Gsm7ToUnicode(std::u16string(u"\0\x24\x7F", 3)), u"@\u00A4\u00E0");
  EXPECT_EQ(Gsm7ToUnicode(u"\u00E9"), u"\u00E9");  // above 0x7F passes through
}

TEST(ScriptAlphabet, PairAndExtensionCharactersRoundTrip) {
  const std::u16string text =
      u"@\u00A3$\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\u00D8\u00F8"
      u"\u00C5\u00E5_\u00C6\u00E6\u00DF\u00C9\u00A4\u00A1\u00C4\u00D6"
      u"\u00D1\u00DC\u00A7\u00BF\u00E4\u00F6\u00F1\u00FC\u00E0"
      u"\f^{}\\[~]|\u20AC Hello 123\r\n";
  // Every one of these characters has a code, so all output units must be 7-bit.
  const std::u16string codes = UnicodeToGsm7(text);
  for (char16_t unit : codes) EXPECT_LE(unit, 0x7F);
  EXPECT_EQ(Gsm7ToUnicode(codes), text);
}

}  // namespace
}  // namespace tavorel::sms
