/*
 * Checks the shared PDU field layer: hex text reading and writing, the strict and lenient
 * PduCursor reads, the TPDU octet count for AT+CMGS, and swapped semi-octet digits with their two
 * filler rules. It also covers numeric and alphanumeric address fields. ErrorOf turns a thrown
 * PduError into its message, so tests can compare the exact wording that names the failing field
 * and character.
 */
#include "sms_encoding/pdu_fields.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "sms_encoding/case_name.h"

#include "sms_encoding/gsm_alphabet.h"

namespace tavorel::sms {
namespace {

using testing::HasSubstr;

// Returns "" when nothing is thrown. Any exception other than PduError propagates and fails the
// test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const PduError& e) {
    return e.what();
  }
  return "";
}

TEST(HexText, ReadsEitherCaseWritesUpper) {
  EXPECT_EQ(FromHex("0aFf10"), (Octets{0x0A, 0xFF, 0x10}));
  EXPECT_EQ(ToHex(Octets{0x0A, 0xFF, 0x10}), "0AFF10");
  EXPECT_EQ(FromHex(""), Octets{});
}

TEST(HexText, MalformedHexIsAClearError) {
  EXPECT_THAT(ErrorOf([] { FromHex("ABC"); }), HasSubstr("odd number of hex digits"));
  // Character positions in messages are 1-based and point at the start of the bad pair: "G1"
  // begins at index 2, reported as character 3.
  EXPECT_THAT(ErrorOf([] { FromHex("00G1"); }), HasSubstr("character 3 is not hex: \"G1\""));
  EXPECT_THAT(ErrorOf([] { FromHex("0 11"); }), HasSubstr("not hex"));
}

// Every byte value at every place of a longer text, against the one-pair reading.
TEST(HexText, EveryByteAtEveryPlace) {
  const std::string valid = "0123456789abcdefABCDEF0f1e2d3c4b5a69788796A5B4C3D2E1F0";
  const Octets expected = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB,
                           0xCD, 0xEF, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69,
                           0x78, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};
  ASSERT_EQ(FromHex(valid), expected);
  for (std::size_t place = 0; place < valid.size(); ++place) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string text = valid;
      text[place] = static_cast<char>(byte);
      const std::size_t pair = place / 2 * 2;
      const auto octet = HexOctet(text[pair], text[pair + 1]);
      if (octet) {
        Octets changed = expected;
        changed[place / 2] = *octet;
        EXPECT_EQ(FromHex(text), changed) << "byte " << byte << " at " << place;
      } else {
        // The error is built with std::to_string, so a NUL byte in the pair is kept in `error`;
        // c_str() cuts it there to match what().
        const std::string error = "PDU malformed: character " + std::to_string(pair + 1) +
                                  " is not hex: \"" + text.substr(pair, 2) + "\"";
        // what() ends at a NUL byte
        EXPECT_EQ(ErrorOf([&] { FromHex(text); }), error.c_str())
            << "byte " << byte << " at " << place;
      }
    }
  }
}

TEST(PduCursor, StrictReadsNameTheMissingField) {
  PduCursor cursor("0011");
  EXPECT_EQ(cursor.Octet("SMSC length"), 0x00);
  EXPECT_EQ(cursor.Octet("TP-MTI"), 0x11);
  EXPECT_TRUE(cursor.AtEnd());
  // The count in the message is the octets available, 2 here, not the position reached.
  EXPECT_EQ(ErrorOf([&] { cursor.Octet("TP-MR"); }), "PDU too short: 2 octets, cannot read TP-MR");
  PduCursor half("001");
  half.Octet("SMSC length");
  EXPECT_THAT(ErrorOf([&] { half.Octet("TP-MTI"); }), HasSubstr("cannot read TP-MTI"));
  PduCursor bad("00ZZ");
  bad.Octet("SMSC length");
  EXPECT_EQ(ErrorOf([&] { bad.Octet("TP-MTI"); }),
            "PDU malformed: TP-MTI at character 3 is not hex: \"ZZ\"");
  PduCursor few("0102");
  EXPECT_THAT(ErrorOf([&] { few.Take(3, "TP-SCTS"); }), HasSubstr("cannot read TP-SCTS"));
  // The three-octet take fails on a two-octet text, and the position stays at 0.
  EXPECT_EQ(few.Position(), 0u);  // a refused read consumes nothing
}

// A TryOctet on a bad pair still moves past it, to position 2. OctetOr on the single leftover
// digit gives the default and consumes that digit, leaving the cursor at its end. SkipOctets and
// TakeChars clamp to the text instead of throwing.
TEST(PduCursor, LenientReadsGiveDefaultsAndStayInRange) {
  PduCursor cursor("ZZ4");
  EXPECT_EQ(cursor.TryOctet(), std::nullopt);
  EXPECT_EQ(cursor.Position(), 2u);
  EXPECT_EQ(cursor.OctetOr(7), 7);
  EXPECT_TRUE(cursor.AtEnd());
  EXPECT_EQ(cursor.OctetOr(0), 0);
  cursor.SkipOctets(100);
  EXPECT_EQ(cursor.Position(), 3u);
  PduCursor chars("123");
  EXPECT_EQ(chars.TakeChars(2), "12");
  EXPECT_EQ(chars.TakeChars(5), "3");
  EXPECT_EQ(chars.TakeChars(5), "");
}

struct LengthCase {
  const char* name;
  std::string pdu;
  // The second field is the expected length, 0 on rows that set `error`.
  std::size_t length;  // 0 with `error` set for malformed rows
  const char* error;
};

class AtCmgs : public testing::TestWithParam<LengthCase> {};

TEST_P(AtCmgs, CountsTpduOctets) {
  const LengthCase& c = GetParam();
  if (c.error) {
    EXPECT_THAT(ErrorOf([&] { AtCmgsLength(c.pdu); }), HasSubstr(c.error));
  } else {
    EXPECT_EQ(AtCmgsLength(c.pdu), c.length);
  }
}

// The with_centre row "04912143F5110000" has 8 octets, of which the centre field takes its length
// octet plus 4, leaving 3. centre_past_end declares 8 centre octets but only 4 follow, so the
// count fails naming the SMSC address.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtCmgs,
    testing::Values(LengthCase{"hello", "001100099121436587F90000AA05E8329BFD06", 18, nullptr},
                    LengthCase{"concatenated", "005100099121436587F90000AA0C0500032A0201D06536FB0D",
                               24, nullptr},
                    LengthCase{"ucs2", "001100099121436587F90008AA02042F", 15, nullptr},
                    LengthCase{"with_centre", "04912143F5110000", 3, nullptr},
                    LengthCase{"empty", "", 0, "too short"},
                    LengthCase{"centre_past_end", "0891214365", 0, "SMSC address"},
                    LengthCase{"not_hex", "00110X", 0, "not hex"},
                    LengthCase{"odd", "001", 0, "odd number"}),
    test::CaseName());

// Digits are swapped in pairs and an odd count gets an F filler: "1 2" becomes " 1" from the pair
// "1 " and then "F2". Characters are not validated.
TEST(SemiOctets, WritesSwappedPairsWithFiller) {
  EXPECT_EQ(SemiOctetText("123456789"), "21436587F9");
  EXPECT_EQ(SemiOctetText("12"), "21");
  EXPECT_EQ(SemiOctetText(""), "");
  EXPECT_EQ(SemiOctetText("1 2"), " 1F2");  // characters used as given
}

struct DigitsCase {
  const char* name;
  std::string hex;
  std::string skip_high_f;
  std::string stop_at_f;
};

class SemiOctetDigits : public testing::TestWithParam<DigitsCase> {};

TEST_P(SemiOctetDigits, ReadsByEachCodecRule) {
  EXPECT_EQ(DigitsFromSemiOctetText(GetParam().hex, FillerRule::kSkipHighF),
            GetParam().skip_high_f);
  EXPECT_EQ(DigitsFromSemiOctetText(GetParam().hex, FillerRule::kStopAtF), GetParam().stop_at_f);
}

// The filler rules differ only when F appears early. "F12143" gives "1", "12", "34" under
// kSkipHighF, which skips F only in the high nibble. Under kStopAtF the same text gives just "1".
// "1F23" gives "F132" under kSkipHighF, since the F is in the low nibble, and nothing under
// kStopAtF.
INSTANTIATE_TEST_SUITE_P(Cases, SemiOctetDigits,
                         testing::Values(DigitsCase{"odd", "21436587F9", "123456789", "123456789"},
                                         DigitsCase{"even", "2143658709", "1234567890",
                                                    "1234567890"},
                                         DigitsCase{"lower_filler", "21f3", "123", "123"},
                                         DigitsCase{"filler_inside", "F12143", "11234", "1"},
                                         DigitsCase{"low_f", "1F23", "F132", ""},
                                         DigitsCase{"star_hash_letters", "BA", "AB", "AB"},
                                         DigitsCase{"empty", "", "", ""}),
                         test::CaseName());

// The centre length counts octets including the type octet: "12345" takes 3 digit octets plus 1,
// giving 04. A transfer address length counts digits instead, 09 for nine digits. An empty centre
// is a lone "00" with no type octet, while an empty transfer address keeps its type.
TEST(Addresses, WritesNumericFields) {
  EXPECT_EQ(WriteNumericAddress(AddressRole::kServiceCentre, kTypeInternational, "12345"),
            "04912143F5");
  EXPECT_EQ(WriteNumericAddress(AddressRole::kServiceCentre, kTypeInternational, ""), "00");
  EXPECT_EQ(WriteNumericAddress(AddressRole::kTransfer, kTypeInternational, "123456789"),
            "099121436587F9");
  EXPECT_EQ(WriteNumericAddress(AddressRole::kTransfer, kTypeUnknown, "12345"), "05812143F5");
  EXPECT_EQ(WriteNumericAddress(AddressRole::kTransfer, kTypeUnknown, ""), "0081");
}

// The address value is the 7-bit-packed text, with D0 as the type. Reading the field back consumes
// exactly the written text.
TEST(Addresses, AlphanumericIsPackedText) {
  const std::string field = WriteAlphanumericAddress(UnicodeToGsm7(u"Info"));
  EXPECT_EQ(field.substr(0, 4), "08D0");
  PduCursor cursor(field);
  const AddressField read = ReadAddress(cursor, AddressRole::kTransfer, "TP-OA");
  EXPECT_EQ(read.type, kTypeAlphanumeric);
  EXPECT_EQ(UnpackSeptets(FromHex(read.value_hex), 0, 4), "Info");
  EXPECT_TRUE(cursor.AtEnd());
}

// kExactD0 accepts only D0 itself. kTypeOfNumberBits accepts D1 and F0 but not 91.
TEST(Addresses, AlphanumericTypeRules) {
  EXPECT_TRUE(IsAlphanumericType(0xD0, AlphanumericRule::kExactD0));
  EXPECT_FALSE(IsAlphanumericType(0xD1, AlphanumericRule::kExactD0));
  EXPECT_TRUE(IsAlphanumericType(0xD1, AlphanumericRule::kTypeOfNumberBits));
  EXPECT_TRUE(IsAlphanumericType(0xF0, AlphanumericRule::kTypeOfNumberBits));
  EXPECT_FALSE(IsAlphanumericType(0x91, AlphanumericRule::kTypeOfNumberBits));
}

// Centre and transfer fields are read back to back from one cursor, leaving "00" unread. A zero
// centre length gives an empty value and consumes only the length octet. A transfer field whose
// length promises more digits than follow throws, naming the field.
TEST(Addresses, ReadsCentreAndTransferFields) {
  PduCursor cursor("069121436587F90A91214365870900");
  const AddressField centre = ReadAddress(cursor, AddressRole::kServiceCentre, "SMSC");
  EXPECT_EQ(centre.type, 0x91);
  EXPECT_EQ(DigitsFromSemiOctetText(centre.value_hex, FillerRule::kStopAtF), "123456789");
  const AddressField sender = ReadAddress(cursor, AddressRole::kTransfer, "TP-OA");
  EXPECT_EQ(sender.length, 10);
  EXPECT_EQ(DigitsFromSemiOctetText(sender.value_hex, FillerRule::kStopAtF), "1234567890");
  EXPECT_EQ(cursor.Rest(), "00");
  PduCursor none("0011");
  EXPECT_EQ(ReadAddress(none, AddressRole::kServiceCentre, "SMSC").value_hex, "");
  EXPECT_EQ(none.Rest(), "11");
  PduCursor short_value("0B9121");
  EXPECT_THAT(ErrorOf([&] { ReadAddress(short_value, AddressRole::kTransfer, "TP-OA"); }),
              HasSubstr("cannot read TP-OA"));
}

}  // namespace
}  // namespace tavorel::sms
