// The worked SMS-SUBMIT examples composed from the shared field layer alone, the way a codec
// writes them, and the SMS-DELIVER example read back field by field with the strict cursor.

#include <gtest/gtest.h>

#include <string>

#include "sms_encoding/case_name.h"
#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {
namespace {

struct SubmitCase {
  const char* name;
  UserDataCoding coding;
  std::u16string text;  // GSM codes for 7-bit, else characters
  bool concatenated;
  std::string pdu;
  std::size_t at_cmgs;
};

// The first octet flags SUBMIT with a relative validity period, plus UDHI when a concatenation
// header is present. The service-centre field is written empty. TP-UDL is the length that
// WriteGsm7UserData or WriteOctetUserData reports, written just before the packed octets.
std::string ComposeSubmit(const SubmitCase& c) {
  const Octets header = c.concatenated
                            ? WriteUserDataHeader(std::vector{ConcatenationElement(0x2A, 2, 1)})
                            : Octets{};
  const EncodedUserData data = c.coding == UserDataCoding::kGsm7
                                   ? WriteGsm7UserData(header, c.text)
                                   : WriteOctetUserData(header, Ucs2Octets(c.text));
  std::string pdu = WriteNumericAddress(AddressRole::kServiceCentre, kTypeInternational, "");
  AppendHex(pdu,
            static_cast<std::uint8_t>(kMtiSubmit | kVpfRelative | (header.empty() ? 0 : kFoUdhi)));
  AppendHex(pdu, 0x00);  // TP-MR
  pdu += WriteNumericAddress(AddressRole::kTransfer, kTypeInternational, "123456789");
  AppendHex(pdu, 0x00);  // TP-PID
  AppendHex(pdu, WriteDcs(c.coding, false, DcsFlashForm::kDataCodingGroup));
  AppendHex(pdu, kValidityFourDays);
  AppendHex(pdu, data.length);
  return pdu + ToHex(data.octets);
}

class SubmitExamples : public testing::TestWithParam<SubmitCase> {};

TEST_P(SubmitExamples, ComposedFromTheFieldLayer) {
  const std::string pdu = ComposeSubmit(GetParam());
  EXPECT_EQ(pdu, GetParam().pdu);
  // AtCmgsLength counts the octets after the service-centre field. For "hello", 19 octets minus
  // the one-octet empty centre field gives 18.
  EXPECT_EQ(AtCmgsLength(pdu), GetParam().at_cmgs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubmitExamples,
    testing::Values(SubmitCase{"hello", UserDataCoding::kGsm7, u"hello", false,
                               "001100099121436587F90000AA05E8329BFD06", 18},
                    SubmitCase{"hello_part_1_of_2", UserDataCoding::kGsm7, u"hello", true,
                               "005100099121436587F90000AA0C0500032A0201D06536FB0D", 24},
                    SubmitCase{"ucs2_ya", UserDataCoding::kUcs2, u"\u042F", false,
                               "001100099121436587F90008AA02042F", 15}),
    test::CaseName());

// The strict cursor reads each field in order. Any field the text cannot supply throws, so
// reaching AtEnd proves the layout was consumed exactly.
TEST(DeliverExample, ReadFieldByField) {
  PduCursor cursor("069121436587F9040A91214365870900004230510103548005E8329BFD06");
  const AddressField centre = ReadAddress(cursor, AddressRole::kServiceCentre, "SMSC");
  EXPECT_EQ(DigitsFromSemiOctetText(centre.value_hex, FillerRule::kSkipHighF), "123456789");
  const std::uint8_t first = cursor.Octet("TP-MTI");
  EXPECT_EQ(first & kMtiMask, kMtiDeliver);
  const AddressField sender = ReadAddress(cursor, AddressRole::kTransfer, "TP-OA");
  EXPECT_EQ(DigitsFromSemiOctetText(sender.value_hex, FillerRule::kSkipHighF), "1234567890");
  EXPECT_EQ(cursor.Octet("TP-PID"), 0x00);
  EXPECT_EQ(DirectDcsCoding(cursor.Octet("TP-DCS")), UserDataCoding::kGsm7);
  const Octets stamp = cursor.Take(7, "TP-SCTS");
  const RawTimeStamp raw = ReadTimeStamp(std::span<const std::uint8_t, 7>(stamp.data(), 7));
  EXPECT_EQ(raw.tz_quarters, 8);
  // The dereference in the next check relies on this ASSERT stopping the test when the stamp gives
  // no date.
  ASSERT_TRUE(TimeStampDateTime(raw, 95));
  EXPECT_EQ(platform::DecodeDateTime(*TimeStampDateTime(raw, 95)),
            (platform::CalendarFields{2024, 3, 15, 10, 30, 45}));
  const std::uint8_t length = cursor.Octet("TP-UDL");
  // RemainingChars counts hex characters, so halving it takes every octet that is left as user
  // data.
  const Octets user_data = cursor.Take(cursor.RemainingChars() / 2, "TP-UD");
  // No header, so no fill bits; TP-UDL gives the septet count to unpack.
  EXPECT_EQ(UnpackSeptets(user_data, 0, length), "hello");
  EXPECT_TRUE(cursor.AtEnd());
}

}  // namespace
}  // namespace tavorel::sms
