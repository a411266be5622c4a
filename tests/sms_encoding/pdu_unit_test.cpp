/*
 * Tests the gsmpdu helpers that read and write hex PDU text: byte and semi-octet reading, septet
 * packing, UCS-2 and 8-bit text, coding detection and address encoding. The readers take a 1-based
 * character position into the hex text. When that position or the requested length runs past the
 * end, they return zero, an empty result, or what is present, and never read out of range.
 */
#include "sms_encoding/pdu_unit.h"

#include <gtest/gtest.h>

#include <string>

#include "sms_encoding/case_name.h"

namespace tavorel::sms::gsmpdu {
namespace {

TEST(PduUnit, HexToByteIsLenientAndInRange) {
  // Position 3 is 1-based and starts at the third character.
  EXPECT_EQ(HexToByte("00AA", 3), 0xAA);
  EXPECT_EQ(HexToByte("00aa", 3), 0xAA);
  // A non-hex character makes the whole byte 0.
  EXPECT_EQ(HexToByte("0G", 1), 0);
  EXPECT_EQ(HexToByte("0A", 2), 0);  // only one character left
  EXPECT_EQ(HexToByte("0A", 0), 0);
  EXPECT_EQ(HexToByte("", 1), 0);
  EXPECT_EQ(HexToByte("0A", 1000), 0);
}

TEST(PduUnit, SemiOctetToInt) {
  // The nibbles are swapped: 0x42 reads as 24, and 0x80 as 08, which is 8.
  EXPECT_EQ(SemiOctetToInt(0x42), 24);
  EXPECT_EQ(SemiOctetToInt(0x80), 8);
  EXPECT_EQ(SemiOctetToInt(0x99), 99);
}

TEST(PduUnit, SeptetsAsHexText) {
  EXPECT_EQ(PackSeptets(u"hello", 0), "E8329BFD06");
  // Fill 1 shifts every septet up by one bit, as after a 6-octet header.
  EXPECT_EQ(PackSeptets(u"hello", 1), "D06536FB0D");
  // Arguments are position, septet count and fill; position 3 skips the first octet.
  EXPECT_EQ(UnpackSeptets("00E8329BFD06", 3, 5, 0), u"hello");
  EXPECT_EQ(UnpackSeptets("00E8329BFD06", 3, 3, 0), u"hel");
  // A count past the data still returns the septets that are present.
  EXPECT_EQ(UnpackSeptets("E8329BFD06", 1, 100, 0).substr(0, 5), u"hello");
  EXPECT_EQ(UnpackSeptets("E8329BFD06", 50, 100, 0), u"");
  EXPECT_EQ(UnpackSeptets("D06536FB0D", 1, 5, 1), u"hello");
}

TEST(PduUnit, OctetTexts) {
  EXPECT_EQ(HexToUcs2("042F0041", 1), u"\u042FA");
  EXPECT_EQ(HexToUcs2("80042F", 1), u"\u042F");  // a leading 0x80 octet is dropped
  EXPECT_EQ(HexToUcs2("042F00", 1), u"\u042F");
  // HexToBytes maps each octet to one unit; an odd final nibble is ignored.
  EXPECT_EQ(HexToBytes("41E9FF", 1), u"A\u00E9\u00FF");
  EXPECT_EQ(HexToBytes("41E", 1), u"A");
  EXPECT_EQ(Ucs2ToHex(u"\u042FA"), "042F0041");
  // BytesToHex keeps only the low byte of each unit, so € U+20AC becomes AC.
  EXPECT_EQ(BytesToHex(u"A\u00E9\u20AC"), "41E9AC");
}

struct TextCase {
  const char* name;
  std::u16string text;
  bool phone;
  TPduCoding coding;
};

class TextClasses : public testing::TestWithParam<TextCase> {};

TEST_P(TextClasses, PhoneNumberAndCoding) {
  EXPECT_EQ(IsPhoneNumber(GetParam().text), GetParam().phone);
  EXPECT_EQ(DetectCoding(GetParam().text), GetParam().coding);
}

// Empty text counts as a phone number; a plus is allowed only first, and blanks or letters make
// the text a name. é selects 8-bit coding, while € and an emoji select 16-bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextClasses,
    testing::Values(TextCase{"empty", u"", true, TPduCoding::pc7bit},
                    TextCase{"international", u"+351912345678", true, TPduCoding::pc7bit},
                    TextCase{"plus_inside", u"12+3", false, TPduCoding::pc7bit},
                    TextCase{"blank", u"123 45", false, TPduCoding::pc7bit},
                    TextCase{"name", u"Info", false, TPduCoding::pc7bit},
                    TextCase{"latin1", u"caf\u00E9", false, TPduCoding::pc8bit},
                    TextCase{"euro", u"5\u20AC", false, TPduCoding::pc16bit},
                    TextCase{"emoji", u"\U0001F600", false, TPduCoding::pc16bit}),
    test::CaseName());

TEST(PduUnit, EncodeAddress) {
  // The destination length counts digits, 9 here, while the centre length counts octets including
  // the type octet, 1 + 5 = 6.
  EXPECT_EQ(EncodeAddress(u"+123456789", false), "099121436587F9");
  EXPECT_EQ(EncodeAddress(u"123456789", true), "069121436587F9");
  EXPECT_EQ(EncodeAddress(u"", true), "00");
  // An empty destination still carries its type octet; an empty centre is the zero length alone.
  EXPECT_EQ(EncodeAddress(u"", false), "0091");
  EXPECT_EQ(EncodeAddress(u"Info", false).substr(0, 4), "08D0");
}

TEST(PduUnit, DecodeAddress) {
  // Arguments are hex text, 1-based position, length in semi-octets and type; the type decides
  // between swapped digits and packed septets.
  EXPECT_EQ(DecodeAddress("21436587F9", 1, 10, 0x91), u"123456789");
  EXPECT_EQ(DecodeAddress("2143658709", 1, 10, 0x81), u"1234567890");
  EXPECT_EQ(DecodeAddress("2143", 1, 10, 0x91), u"1234");  // length past the text
  // A start past the text gives an empty result.
  EXPECT_EQ(DecodeAddress("2143", 9, 10, 0x91), u"");
  const std::string info = EncodeAddress(u"Info", false);
  EXPECT_EQ(DecodeAddress(info, 5, 8, 0xD0), u"Info");
  // 9 septets are 63 bits, which fit 8 octets, or 16 semi-octets.
  const std::string name = EncodeAddress(u"Tavorel@1", false);  // 9 septets in 8 octets
  EXPECT_EQ(DecodeAddress(name, 5, 16, 0xD1), u"Tavorel@1");
}

}  // namespace
}  // namespace tavorel::sms::gsmpdu
