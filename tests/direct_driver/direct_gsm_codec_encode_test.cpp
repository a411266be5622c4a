// StringToPDUSMS and the user-data conversions of the direct driver's codec.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "direct_driver/direct_gsm.h"
#include "sms_encoding/pdu_fields.h"

namespace tavorel::direct_driver {
namespace {

struct SubmitCase {
  const char* name;
  std::u16string phone;
  std::u16string centre;
  std::u16string text;
  TMessageEncoding encoding;
  bool flash;
  std::optional<TUDH> header;
  std::string data;
  std::string length;
};

// Rows print as their name (CTest lists the cases by it).
void PrintTo(const SubmitCase& row, std::ostream* out) {
  *out << row.name;
}

class SubmitCases : public testing::TestWithParam<SubmitCase> {};

TEST_P(SubmitCases, WritesThePdu) {
  const SubmitCase& c = GetParam();
  TDirectGsm gsm;
  const TPDUSMS pdu = gsm.StringToPDUSMS(c.phone, c.centre, c.text, c.encoding, c.flash, c.header);
  EXPECT_EQ(pdu.Data, c.data);
  EXPECT_EQ(pdu.Length, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, SubmitCases,
    testing::Values(
        SubmitCase{"Hello", u"+123456789", u"", u"hello", meAuto, false, std::nullopt,
                   "001100099121436587F90000AA05E8329BFD06", "18"},
        SubmitCase{"HelloPartOneOfTwo", u"+123456789", u"", u"hello", meAuto, false,
                   TUDH(0x2A, 1, 2), "005100099121436587F90000AA0C0500032A0201D06536FB0D", "24"},
        SubmitCase{"CyrillicUcs2", u"+123456789", u"", u"\u042F", meAuto, false, std::nullopt,
                   "001100099121436587F90008AA02042F", "15"},
        SubmitCase{"CentreInternational", u"+123456789", u"+12345", u"hello", meAuto, false,
                   std::nullopt, "04912143F51100099121436587F90000AA05E8329BFD06", "18"},
        SubmitCase{"CentreBlankKeptAsGiven", u"12345", u"12 34", u"A", me7bit, false, std::nullopt,
                   "0481213 F4110005812143F50000AA0141", "12"},
        SubmitCase{"BlankCentreIsNone", u"12345", u"  ", u"A", me7bit, false, std::nullopt,
                   "00110005812143F50000AA0141", "12"},
        SubmitCase{"DoubleZeroIsInternational", u"0012345", u"", u"A", me7bit, false, std::nullopt,
                   "00110005912143F50000AA0141", "12"},
        SubmitCase{"NoPrefixIsUnknown", u"12345", u"", u"A", me7bit, false, std::nullopt,
                   "00110005812143F50000AA0141", "12"},
        // Windows-1252 lacks the Greek capitals: they pass the 7-bit test and go out as '?'.
        SubmitCase{"GreekCapitalsAsQuestionMarks", u"12345", u"", u"\u0394\u03A9", meAuto, false,
                   std::nullopt, "00110005812143F50000AA02BF1F", "13"},
        SubmitCase{"Extension", u"12345", u"", u"[x]", meAuto, false, std::nullopt,
                   "00110005812143F50000AA051B1E7EE303", "16"},
        SubmitCase{"Flash7bit", u"12345", u"", u"A", me7bit, true, std::nullopt,
                   "00110005812143F500F0AA0141", "12"},
        SubmitCase{"Flash8bit", u"12345", u"", u"\u00E9", me8bit, true, std::nullopt,
                   "00110005812143F500F4AA01E9", "12"},
        SubmitCase{"FlashUcs2", u"12345", u"", u"\u20AC", meUCS2, true, std::nullopt,
                   "00110005812143F50018AA0220AC", "13"},
        SubmitCase{"EightBitUnderHeader", u"12345", u"", u"\u00E9", me8bit, false, TUDH(7, 2, 3),
                   "00510005812143F50004AA07050003070302E9", "18"},
        // Beyond the BMP a character is a surrogate pair: two UCS-2 units.
        SubmitCase{"Ucs2SurrogatePair", u"12345", u"", u"\U0001F600", meAuto, false, std::nullopt,
                   "00110005812143F50008AA04D83DDE00", "15"}),
    [](const auto& row) { return std::string(row.param.name); });

// Eight septets fill seven octets; one fill bit after the header needs an eighth.
TEST(StringToPDUSMS, EightSeptetsTakeOneOctetMoreUnderAHeader) {
  TDirectGsm gsm;
  const auto plain = gsm.StringToPDUSMS(u"12345", u"", u"abcdefgh", me7bit, false);
  const auto part = gsm.StringToPDUSMS(u"12345", u"", u"abcdefgh", me7bit, false, TUDH(1, 1, 2));
  EXPECT_EQ(std::stoi(plain.Length), 11 + 7);
  EXPECT_EQ(std::stoi(part.Length), 11 + 6 + 8);
}

// Text sizes at and past what one PDU holds: accepted ones never carry more than 140 octets
// of user data and their TP-UDL matches; the others are refused, never written corrupt.
struct CapacityCase {
  const char* name;
  std::u16string text;
  TMessageEncoding encoding;
  bool header;
  bool fits;
  int udl;  // when it fits
};

// Rows print as their name (CTest lists the cases by it).
void PrintTo(const CapacityCase& row, std::ostream* out) {
  *out << row.name;
}

class CapacityCases : public testing::TestWithParam<CapacityCase> {};

TEST_P(CapacityCases, FitsOrIsRefused) {
  const CapacityCase& c = GetParam();
  TDirectGsm gsm;
  const std::optional<TUDH> header = c.header ? std::optional(TUDH(9, 1, 2)) : std::nullopt;
  if (!c.fits) {
    EXPECT_THROW(gsm.StringToPDUSMS(u"12345", u"", c.text, c.encoding, false, header),
                 sms::PduError);
    return;
  }
  const TPDUSMS pdu = gsm.StringToPDUSMS(u"12345", u"", c.text, c.encoding, false, header);
  // 00 | 11 00 05 81 2143F5 00 dcs AA | udl | ud
  const std::size_t udlAt = 2 + 2 * 10;
  EXPECT_EQ(std::stoi(pdu.Data.substr(udlAt, 2), nullptr, 16), c.udl);
  const std::size_t userDataOctets = (pdu.Data.size() - udlAt - 2) / 2;
  EXPECT_LE(userDataOctets, sms::kMaxUserDataOctets);
  EXPECT_EQ(std::stoul(pdu.Length), 11 + userDataOctets);
}

std::u16string Repeat(std::u16string_view unit, int times) {
  std::u16string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CapacityCases,
    testing::Values(
        CapacityCase{"Septets160", Repeat(u"a", 160), me7bit, false, true, 160},
        CapacityCase{"Septets161", Repeat(u"a", 161), me7bit, false, false, 0},
        CapacityCase{"Septets153UnderHeader", Repeat(u"a", 153), me7bit, true, true, 160},
        CapacityCase{"Septets154UnderHeader", Repeat(u"a", 154), me7bit, true, false, 0},
        // 150 characters, ten of them euro signs of two septets each: 160 septets.
        CapacityCase{"EscapesUpTo160", Repeat(u"a", 140) + Repeat(u"\u20AC", 10), meAuto, false,
                     true, 160},
        CapacityCase{"EscapesPast160", Repeat(u"a", 140) + Repeat(u"\u20AC", 11), meAuto, false,
                     false, 0},
        CapacityCase{"EscapesPast153UnderHeader", Repeat(u"a", 152) + u"{", me7bit, true, false, 0},
        CapacityCase{"Octets140", Repeat(u"x", 140), me8bit, false, true, 140},
        CapacityCase{"Octets141", Repeat(u"x", 141), me8bit, false, false, 0},
        CapacityCase{"Octets134UnderHeader", Repeat(u"x", 134), me8bit, true, true, 140},
        CapacityCase{"Octets135UnderHeader", Repeat(u"x", 135), me8bit, true, false, 0},
        CapacityCase{"Ucs2Units70", Repeat(u"\u042F", 70), meAuto, false, true, 140},
        CapacityCase{"Ucs2Units71", Repeat(u"\u042F", 71), meAuto, false, false, 0},
        CapacityCase{"Ucs2Units67UnderHeader", Repeat(u"\u042F", 67), meUCS2, true, true, 140},
        CapacityCase{"Ucs2Units68UnderHeader", Repeat(u"\u042F", 68), meUCS2, true, false, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StringToPDUSMS, RefusalNamesTheSize) {
  TDirectGsm gsm;
  try {
    gsm.StringToPDUSMS(u"12345", u"", Repeat(u"a", 161), me7bit, false);
    FAIL() << "no error";
  } catch (const sms::PduError& e) {
    EXPECT_STREQ(e.what(), "user data too long: 161 septets, a PDU holds at most 160");
  }
}

// The user-data conversions on their own (raw octets, not hex).
TEST(UserDataConversions, SevenBit) {
  TDirectGsm gsm;
  EXPECT_EQ(gsm.StringToPDU7(""), "");
  EXPECT_EQ(gsm.StringToPDU7("hello"), "\xE8\x32\x9B\xFD\x06");
  // Dropped bytes (TAB) take no septet.
  EXPECT_EQ(gsm.StringToPDU7("a\tb"), gsm.StringToPDU7("ab"));
  // At most 160 codes are packed: 140 octets.
  EXPECT_EQ(gsm.StringToPDU7(std::string(200, 'a')).size(), 140u);
  // "~" is escape + code at codes 160 and 161: no lone escape is left at the end.
  EXPECT_EQ(gsm.StringToPDU7(std::string(159, 'a') + "~"), gsm.StringToPDU7(std::string(159, 'a')));
  EXPECT_EQ(gsm.PDU7ToString(""), u"");
  EXPECT_EQ(gsm.PDU7ToString("\xE8\x32\x9B\xFD\x06"), u"hello");
  // Seven septets leave a zero septet of padding in the last octet: dropped.
  EXPECT_EQ(gsm.PDU7ToString(gsm.StringToPDU7("abcdefg")), u"abcdefg");
  // Eight septets ending in @ (code 0) fill the octets exactly: the @ is taken for padding.
  EXPECT_EQ(gsm.PDU7ToString(gsm.StringToPDU7("abcdefg@")), u"abcdefg");
}

TEST(UserDataConversions, EightBitAndUcs2) {
  TDirectGsm gsm;
  EXPECT_EQ(gsm.StringToPDU8("a\xE9\x80"), "a\xE9\x80");
  EXPECT_EQ(gsm.PDU8ToString("a\xE9\x80"), u"a\u00E9\u20AC");
  EXPECT_EQ(gsm.StringToPDU16(u"A\u20AC"), std::string("\x00\x41\x20\xAC", 4));
  EXPECT_EQ(gsm.PDU16ToString(std::string("\x00\x41\x20\xAC\x05", 5)), u"A\u20AC");
}

TEST(AlphabetMethods, ForwardToTheDirectConverters) {
  TDirectGsm gsm;
  using enum TNationalLanguageShiftTables;
  EXPECT_TRUE(gsm.IsGSM7bitDefaultAlphabet(u"\u0394\u20AC"));
  EXPECT_FALSE(gsm.IsGSM7bitDefaultAlphabet(u"a\tb"));
  EXPECT_TRUE(gsm.IsUnicode(u"\u20AC"));
  EXPECT_FALSE(gsm.IsUnicode(u"\u00E9"));
  EXPECT_EQ(gsm.StringToGSM7bitDefaultAlphabet("[x]", stDefault, stDefault), "\x1B\x3Cx\x1B\x3E");
  EXPECT_EQ(gsm.GSM7bitDefaultAlphabetToString("\x1B\x6F", stDefault, stSpanish), u"\u00F3");
  EXPECT_EQ(gsm.ReplaceControlChars("\r\nOK"), "<CR><LF>OK");
  EXPECT_NE(gsm.GSM7bitDefaultAlphabet().find(u'\u20AC'), std::u16string::npos);
}

}  // namespace
}  // namespace tavorel::direct_driver
