/*
 * Exercises TPduSms in both directions. Outgoing messages are built through setters and checked as
 * the hex text that AsPDU returns. Incoming hex goes to SetAsPDU and is read back through getters,
 * and the round-trip tests chain the two directions. SetAutoCutText and SetText decide the parts,
 * then SetPartNumber picks which part AsPDU writes, and SetPartId gives the reference carried in
 * each concatenation header. Settings that change the header, such as ports, must come before
 * SetText, because the part sizes are computed when the text is set. Malformed input must not be
 * read past its end, and on some inputs it must set Error and clear the object.
 */
#include "sms_encoding/pdu_sms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "sms_encoding/case_name.h"

namespace tavorel::sms {
namespace {

using platform::CalendarFields;
using platform::DecodeDateTime;
using platform::EncodeDateTime;
using testing::HasSubstr;

// Reference SMS-SUBMIT for "hello" to +123456789 with the Outgoing defaults and an empty centre
// address; the fixed offsets used below (2, 6, 22, 24, 26) assume this layout.
constexpr std::string_view kHello = "001100099121436587F90000AA05E8329BFD06";
// Incoming SMS-DELIVER that the decoding, letter-case, malformed-input and re-encode tests all
// share.
constexpr std::string_view kDeliver =
    "069121436587F9040A91214365870900004230510103548005E8329BFD06";
// Status report; its first 40 characters also serve as a truncated malformed case.
constexpr std::string_view kStatusReport =
    "069121436587F90605099121436587F9423051010354804230510103558000";

// An outgoing message to +123456789 with the given text, as the script driver fills it.
std::unique_ptr<TPduSms> Outgoing(std::u16string_view text, bool auto_cut = true) {
  auto sms = std::make_unique<TPduSms>(false);
  sms->SetPhone(u"+123456789");
  sms->SetAutoCutText(auto_cut);
  sms->SetText(text);
  return sms;
}

std::u16string Repeat(char16_t ch, std::size_t n) {
  return std::u16string(n, ch);
}

// Characters from offset 26 of a PDU with no centre and a 9-digit destination: TP-UDL, then UD.
std::string_view AfterValidity(std::string_view pdu) {
  // std::string_view::substr throws std::out_of_range when the PDU is shorter than 26 characters,
  // so a short AsPDU result fails the test instead of being read past its end.
  return pdu.substr(26);
}

TEST(TPduSmsEncode, HelloMatchesTheDirectDriver) {
  auto sms = Outgoing(u"hello");
  // The whole PDU is compared, so a change in field order or in any default shows up here.
  EXPECT_EQ(sms->AsPDU(), kHello);
  EXPECT_FALSE(sms->IsEmpty());
  EXPECT_EQ(sms->Coding(), TPduCoding::pc7bit);
  EXPECT_EQ(sms->PartCount(), 1);
  // While the text fits one part, PartMaxLen reports the single-message limit of 160 septets.
  EXPECT_EQ(sms->PartMaxLen(), 160);
}

TEST(TPduSmsEncode, SingleUcs2Character) {
  EXPECT_EQ(Outgoing(u"\u042F")->AsPDU(), "001100099121436587F90008AA02042F");
}

TEST(TPduSmsEncode, TwoHundredSeptetsMakeTwoParts) {
  // 200 septets exceed 160, so the text is cut into parts of 153 septets: 160 less the 7 septets
  // that a 6-octet concatenation header occupies.
  auto sms = Outgoing(Repeat(u'a', 200));
  ASSERT_EQ(sms->PartCount(), 2);
  EXPECT_EQ(sms->PartMaxLen(), 153);
  // Only the low octet of the id reaches the header, so 0x12A appears as 2A.
  sms->SetPartId(0x12A);
  sms->SetPartNumber(1);
  const std::string first = sms->AsPDU();
  // The first TPDU octet differs from kHello's 11 once a user data header is present.
  EXPECT_EQ(first.substr(2, 2), "51");
  EXPECT_EQ(AfterValidity(first).substr(0, 14), "A00500032A0201");
  // 26 characters up to the validity octet, 2 for TP-UDL and 280 hex characters, so part 1 fills
  // the whole user data field.
  EXPECT_EQ(first.size(), 26u + 2 + 280);  // 140 octets of user data
  sms->SetPartNumber(2);
  const std::string second = sms->AsPDU();
  // Part 2 carries the remaining 200 − 153 = 47 septets; in the header only the part number
  // changes.
  EXPECT_EQ(AfterValidity(second).substr(0, 14), "360500032A0202");
}

TEST(TPduSmsEncode, PartCountsAndSizes) {
  // Two parts of 153 hold 306 septets, so 307 need a third.
  EXPECT_EQ(Outgoing(Repeat(u'a', 307))->PartCount(), 3);
  EXPECT_EQ(Outgoing(Repeat(u'a', 160))->PartCount(), 1);
  EXPECT_EQ(Outgoing(Repeat(u'a', 161))->PartCount(), 2);
  // Escape pairs count two septets each.
  EXPECT_EQ(Outgoing(Repeat(u'{', 80))->PartCount(), 1);
  // 81 braces are 162 septets, which is more than 160.
  EXPECT_EQ(Outgoing(Repeat(u'{', 81))->PartCount(), 2);
  auto ucs2 = Outgoing(Repeat(u'\u042F', 71));
  EXPECT_EQ(ucs2->PartCount(), 2);
  // 71 UCS-2 units exceed the single-message count of 70, so they are split into parts of 64
  // units.
  EXPECT_EQ(ucs2->PartMaxLen(), 64);
  auto octets = Outgoing(Repeat(u'\u00E9', 141));
  EXPECT_EQ(octets->Coding(), TPduCoding::pc8bit);
  // é selects 8-bit coding, and parts then hold 140 − 6 = 134 octets.
  EXPECT_EQ(octets->PartMaxLen(), 134);
}

// Each block checks one octet at a fixed offset: 2 is the first TPDU octet, 22 the data coding
// scheme and 24 the relative validity period.
TEST(TPduSmsEncode, FlagsValidityAndCoding) {
  auto confirm = Outgoing(u"x");
  confirm->SetConfirm(true);
  EXPECT_EQ(confirm->AsPDU().substr(2, 2), "31");

  auto none = Outgoing(u"x");
  none->SetTTLType(TPduTTL::ttlNone);
  // Without a validity period the octet at offset 24 is gone and the first octet changes to match.
  EXPECT_EQ(none->AsPDU(), "000100099121436587F900000178");

  auto absolute = std::make_unique<TPduSms>(false);
  absolute->SetPhone(u"+123456789");
  absolute->SetTTLType(TPduTTL::ttlAbs);
  // An absolute validity period takes the place of the one-octet relative period with a
  // seven-octet timestamp built from calendar fields.
  absolute->SetTTLValue(EncodeDateTime({2024, 3, 15, 10, 30, 45}));
  absolute->SetText(u"x");
  EXPECT_EQ(absolute->AsPDU(),
            "001900099121436587F9000042305101035400"
            "0178");

  auto flash_ucs2 = Outgoing(u"\u20AC");
  flash_ucs2->SetAlert(true);
  // The flash mark shares the coding scheme octet, so a UCS-2 alert and a 7-bit alert give
  // different values there.
  EXPECT_EQ(flash_ucs2->AsPDU().substr(22, 2), "18");
  auto flash_7bit = Outgoing(u"x");
  flash_7bit->SetAlert(true);
  EXPECT_EQ(flash_7bit->AsPDU().substr(22, 2), "10");
  EXPECT_EQ(Outgoing(u"\u00E9")->Coding(), TPduCoding::pc8bit);
  EXPECT_EQ(Outgoing(u"\u20AC")->Coding(), TPduCoding::pc16bit);
}

// Each case pairs a validity in days given to SetTTLValue with the two hex characters expected at
// offset 24; name labels the case.
struct ValidityCase {
  const char* name;
  double days;
  const char* octet;
};

class TPduSmsValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(TPduSmsValidity, RelativeOctet) {
  auto sms = std::make_unique<TPduSms>(false);
  sms->SetPhone(u"+123456789");
  // SetTTLType is never called here, so the test relies on the default type writing a relative
  // period at offset 24.
  sms->SetTTLValue(GetParam().days);
  sms->SetText(u"x");
  EXPECT_EQ(sms->AsPDU().substr(24, 2), GetParam().octet);
}

INSTANTIATE_TEST_SUITE_P(Cases, TPduSmsValidity,
                         testing::Values(ValidityCase{"four_days", 4.0, "AA"},
                                         ValidityCase{"one_and_a_half_days", 1.5, "A7"},
                                         ValidityCase{"twelve_hours", 0.5, "8F"},
                                         ValidityCase{"thirty_five_days", 35.0, "C5"}),
                         test::CaseName());

TEST(TPduSmsEncode, AlphanumericDestination) {
  auto sms = std::make_unique<TPduSms>(false);
  sms->SetPhone(u"Info");
  sms->SetText(u"x");
  // A destination that is not a phone number is written as alphanumeric, which changes both the
  // length and the type octet at offset 6.
  EXPECT_EQ(sms->AsPDU().substr(6, 4), "08D0");
}

TEST(TPduSmsEncode, PortsComeBeforeConcatenation) {
  auto sms = std::make_unique<TPduSms>(false);
  sms->SetPhone(u"+123456789");
  sms->SetAutoCutText(true);
  sms->SetPortType(TPduPort::pp16bit);
  sms->SetPortDest(0x1234);
  sms->SetPortSrc(0x00F0);
  sms->SetText(Repeat(u'a', 200));
  ASSERT_EQ(sms->PartCount(), 2);
  // The 16-bit port element and the concatenation element make a 12-octet header, which takes 14
  // septets (96 bits rounded up to 98), leaving 160 − 14 = 146.
  EXPECT_EQ(sms->PartMaxLen(), 146);
  sms->SetPartId(7);
  const std::string pdu = sms->AsPDU();
  EXPECT_EQ(pdu.substr(2, 2), "51");
  // The port element comes before the concatenation element within one header.
  EXPECT_EQ(AfterValidity(pdu).substr(0, 26), "A00B0504123400F00003070201");
}

TEST(TPduSmsEncode, RefusesUserDataThatNoTpduHolds) {
  // Ports chosen after the text: the parts were computed without the port header.
  auto sms = Outgoing(Repeat(u'a', 160));
  // Adding a port header to a full 160-septet part gives the 168 septets named in the error, and
  // AsPDU refuses it with PduError.
  sms->SetPortType(TPduPort::pp16bit);
  try {
    sms->AsPDU();
    ADD_FAILURE() << "accepted";
  } catch (const PduError& e) {
    EXPECT_THAT(e.what(), HasSubstr("user data too long: 168 septets"));
  }
  auto octets = Outgoing(Repeat(u'\u00E9', 140));
  // 140 octets filled a single part, so an 8-bit port header pushes them past the limit as well.
  octets->SetPortType(TPduPort::pp8bit);
  EXPECT_THROW(octets->AsPDU(), PduError);
}

TEST(TPduSmsEncode, RefusesMorePartsThanTheHeaderCounts) {
  auto fits = Outgoing(Repeat(u'a', 255 * 153));
  // 255 × 153 septets is the largest count that the one-octet part count can express.
  EXPECT_EQ(fits->PartCount(), 255);
  fits->SetPartNumber(255);
  // No SetPartId call is made, so the reference is 00; count and number are both FF.
  EXPECT_EQ(AfterValidity(fits->AsPDU()).substr(0, 14), "A005000300FFFF");
  auto sms = Outgoing(Repeat(u'a', 255 * 153 + 1));
  EXPECT_EQ(sms->PartCount(), 256);
  // One septet more makes 256 parts; PartCount reports them, but AsPDU throws because the header
  // cannot count that far.
  EXPECT_THROW(sms->AsPDU(), PduError);
}

TEST(TPduSmsEncode, WithoutAutoCutTheFirstCapacityIsSent) {
  // Without auto cut the text stays one part, and only the 160 septets of the first capacity are
  // sent, filling 140 octets.
  auto sms = Outgoing(Repeat(u'a', 200), false);
  EXPECT_EQ(sms->PartCount(), 1);
  const std::string pdu = sms->AsPDU();
  EXPECT_EQ(AfterValidity(pdu).substr(0, 2), "A0");
  EXPECT_EQ(pdu.size(), 26u + 2 + 280);
}

TEST(TPduSmsDecode, DeliverExample) {
  TPduSms sms(true);
  sms.SetAsPDU(kDeliver);
  EXPECT_FALSE(sms.Error());
  EXPECT_TRUE(sms.Incoming());
  EXPECT_EQ(sms.ServiceCenter(), u"123456789");
  EXPECT_EQ(sms.Phone(), u"1234567890");
  EXPECT_EQ(DecodeDateTime(sms.DateTime()), (CalendarFields{2024, 3, 15, 10, 30, 45}));
  EXPECT_EQ(sms.GMT(), 2);
  EXPECT_EQ(sms.Text(), u"hello");
  EXPECT_EQ(sms.Coding(), TPduCoding::pc7bit);
}

TEST(TPduSmsDecode, StatusReportExample) {
  TPduSms sms(true);
  sms.SetAsPDU(kStatusReport);
  EXPECT_FALSE(sms.Error());
  // Report decodes to the status-report fields; RefId and both timestamps come from the report,
  // not from user data.
  EXPECT_TRUE(sms.Report());
  EXPECT_TRUE(sms.Incoming());
  EXPECT_EQ(sms.RefId(), 5);
  EXPECT_EQ(sms.Phone(), u"123456789");
  EXPECT_EQ(DecodeDateTime(sms.DateTime()), (CalendarFields{2024, 3, 15, 10, 30, 45}));
  EXPECT_EQ(DecodeDateTime(sms.ReportDateTime()), (CalendarFields{2024, 3, 15, 10, 30, 55}));
  EXPECT_EQ(sms.ReportStatus(), 0);
  EXPECT_EQ(sms.GMT(), 2);
  // ReportText uses the recipient and DateTime, not ReportDateTime.
  EXPECT_EQ(sms.ReportText(), u"REPORT: Sms is Delivered to 123456789 at 2024-03-15 10:30:45");
}

TEST(TPduSmsDecode, SubmitReadBack) {
  TPduSms sms(true);
  // A SUBMIT with a concatenation header decodes too: the header gives the id, count and number,
  // and the text after its one fill bit is "hello".
  sms.SetAsPDU("005100099121436587F90000AA0C0500032A0201D06536FB0D");
  EXPECT_FALSE(sms.Error());
  EXPECT_FALSE(sms.Incoming());
  EXPECT_EQ(sms.Phone(), u"123456789");
  EXPECT_EQ(sms.TTLType(), TPduTTL::ttlOffset);
  EXPECT_DOUBLE_EQ(sms.TTLValue(), 4.0);
  EXPECT_EQ(sms.PartId(), 0x2A);
  EXPECT_EQ(sms.PartCount(), 2);
  EXPECT_EQ(sms.PartNumber(), 1);
  EXPECT_EQ(sms.Text(), u"hello");
}

TEST(TPduSmsDecode, ModemQuirks) {
  TPduSms sms(true);
  // A leading blank, an 8-character prefix and a trailing CR LF are stripped before parsing.
  sms.SetAsPDU(std::string(" 000000ff") + std::string(kDeliver) + "\r\n");
  EXPECT_FALSE(sms.Error());
  EXPECT_EQ(sms.Text(), u"hello");
  sms.SetAsPDU("0004099121436587F90008423051010354800480042F00");
  EXPECT_EQ(sms.Coding(), TPduCoding::pc16bit);
  EXPECT_EQ(sms.Text(), u"\u042F");  // the leading 0x80 octet is dropped
}

// Hex is read in either case; letters among the address digits come out upper case.
TEST(TPduSmsDecode, EitherCaseReadsTheSame) {
  // G in the address digits is not a decimal digit; decoding passes it through as a letter.
  const std::string upper =
      "069121436587F9040A912143658GB9000042305101035480"
      "05E8329BFD06";
  std::string lower = upper;
  // The cast to unsigned char keeps std::tolower defined for every char value.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& pdu : {upper, lower}) {
    TPduSms sms(true);
    sms.SetAsPDU(pdu);
    ASSERT_FALSE(sms.Error()) << pdu;
    EXPECT_EQ(sms.ServiceCenter(), u"123456789") << pdu;
    EXPECT_EQ(sms.Phone(), u"123456G89B") << pdu;
    EXPECT_EQ(sms.Text(), u"hello") << pdu;
    EXPECT_EQ(DecodeDateTime(sms.DateTime()).minute, 30) << pdu;
  }
}

// The septet count comes from the useful semi-octets, not the octets: 13 × 4 = 52 bits give 7
// septets, 14 × 4 = 56 give 8, and 7 × 4 = 28 give the 4 of "Info".
TEST(TPduSmsDecode, AlphanumericSenderLengthCountsUsefulSemiOctets) {
  TPduSms sms(true);
  // Seven characters fill seven octets; the network writes 13 useful semi-octets ("0D").
  sms.SetAsPDU("0011000DD0D4B0FD2D2FB3010000AA02E834");
  EXPECT_EQ(sms.Phone(), u"Tavorel");
  sms.SetAsPDU("0011000ED0D4B0FD2D2FB3010000AA02E834");  // 14: an eighth septet, '@'
  EXPECT_EQ(sms.Phone(), u"Tavorel@");
  sms.SetAsPDU("00110007D049B7F90D0000AA02E834");  // "Info" in 7 useful semi-octets
  EXPECT_EQ(sms.Phone(), u"Info");
  EXPECT_EQ(sms.Text(), u"hi");
}

// When error is true, decoding must set Error and clear the object; when it is false, decoding
// only has to finish without reading past the input.
struct MalformedCase {
  const char* name;
  std::string pdu;
  bool error;
};

class TPduSmsMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(TPduSmsMalformed, DecodesWithoutReadingOutOfRange) {
  TPduSms sms(true);
  // Setting text first shows that a failed decode leaves no stale content behind.
  sms.SetText(u"old");
  sms.SetAsPDU(GetParam().pdu);
  EXPECT_EQ(sms.Error(), GetParam().error);
  if (GetParam().error) {
    EXPECT_TRUE(sms.IsEmpty());
    EXPECT_EQ(sms.Text(), u"");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TPduSmsMalformed,
    testing::Values(
        MalformedCase{"empty", "", true}, MalformedCase{"three_chars", "001", true},
        MalformedCase{"only_prefix", "000000FF00", true},
        MalformedCase{"centre_only", "0691", false},
        MalformedCase{"truncated_deliver", std::string(kDeliver.substr(0, 31)), false},
        MalformedCase{"not_hex", "ZZZZZZZZZZZZZZZZZZZZ", false},
        MalformedCase{"centre_past_end", "FF9121", false},
        MalformedCase{"udhl_past_end", "0040099121436587F90000AA10FF0003", false},
        MalformedCase{"element_past_udhl", "0040099121436587F90000AA100300FF01", false},
        MalformedCase{"udl_past_end", "00040A91214365870900004230510103548099E8", false},
        MalformedCase{"report_cut_short", std::string(kStatusReport.substr(0, 40)), false}),
    test::CaseName());

TEST(TPduSmsRoundTrip, DecodedIncomingMessagesEncodeToTheSameText) {
  for (std::string_view pdu : {kDeliver, kStatusReport}) {
    TPduSms sms(true);
    sms.SetAsPDU(pdu);
    ASSERT_FALSE(sms.Error()) << pdu;
    // The same object re-encodes its decoded fields to exactly the input hex.
    EXPECT_EQ(sms.AsPDU(), pdu);
  }
}

struct RoundTripCase {
  const char* name;
  std::u16string text;
  TPduPort port;
  bool alert;
  bool confirm;
};

class TPduSmsRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Every part of one outgoing message is decoded on its own and compared with the settings that
// built it.
TEST_P(TPduSmsRoundTrip, EveryPartDecodesBack) {
  const RoundTripCase& c = GetParam();
  auto sms = std::make_unique<TPduSms>(false);
  sms->SetPhone(u"+351912345678");
  sms->SetAutoCutText(true);
  sms->SetPortType(c.port);
  sms->SetPortDest(2948);
  sms->SetPortSrc(9200);
  sms->SetAlert(c.alert);
  sms->SetConfirm(c.confirm);
  sms->SetText(c.text);
  // 0x1FE checks that only the low octet survives as the part id.
  sms->SetPartId(0x1FE);
  std::u16string joined;
  for (int part = 1; part <= sms->PartCount(); ++part) {
    sms->SetPartNumber(part);
    TPduSms back(true);
    back.SetAsPDU(sms->AsPDU());
    ASSERT_FALSE(back.Error());
    EXPECT_FALSE(back.Incoming());
    // The plus is sent and comes back only through the address type, so Phone has no plus.
    EXPECT_EQ(back.Phone(), u"351912345678");
    EXPECT_EQ(back.Coding(), sms->Coding());
    EXPECT_EQ(back.Alert(), c.alert);
    EXPECT_EQ(back.Confirm(), c.confirm);
    EXPECT_EQ(back.PortType(), c.port);
    if (c.port != TPduPort::ppNone) {
      // An 8-bit port element holds one octet, so only 2948 & 0xFF comes back.
      EXPECT_EQ(back.PortDest(), c.port == TPduPort::pp8bit ? 2948 & 0xFF : 2948);
    }
    if (sms->PartCount() > 1) {
      EXPECT_EQ(back.PartId(), 0xFE);
      EXPECT_EQ(back.PartNumber(), part);
      EXPECT_EQ(back.PartCount(), sms->PartCount());
    }
    joined += back.Text();
  }
  // The part texts joined in order must give the original text, so nothing is lost or split at a
  // boundary.
  EXPECT_EQ(joined, c.text);
}

// The cases cover all three codings, both port widths, flash, confirm, escape and surrogate pairs,
// and empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TPduSmsRoundTrip,
    testing::Values(
        RoundTripCase{"short_7bit", u"Hello {world} \u20AC5 @home", TPduPort::ppNone, false, true},
        RoundTripCase{"long_7bit", Repeat(u'z', 400), TPduPort::ppNone, false, false},
        RoundTripCase{"long_7bit_ports16", Repeat(u'q', 300), TPduPort::pp16bit, true, false},
        RoundTripCase{"ports8_short", u"ping", TPduPort::pp8bit, false, false},
        RoundTripCase{"latin1_long", Repeat(u'\u00E9', 300), TPduPort::ppNone, false, true},
        RoundTripCase{"ucs2_long", Repeat(u'\u042F', 150), TPduPort::ppNone, true, false},
        RoundTripCase{"ucs2_ports8", u"\u0416\u20AC\U0001F600", TPduPort::pp8bit, false, false},
        RoundTripCase{"empty", u"", TPduPort::ppNone, false, false}),
    test::CaseName());

TEST(TPduSms, AssignCopiesTheMessageNotTheParts) {
  auto source = Outgoing(Repeat(u'a', 200));
  source->SetAlert(true);
  source->SetPortType(TPduPort::pp8bit);
  TPduSms copy(false);
  copy.Assign(source.get());
  EXPECT_EQ(copy.Phone(), u"+123456789");
  EXPECT_EQ(copy.Text(), source->Text());
  EXPECT_TRUE(copy.Alert());
  EXPECT_EQ(copy.PortType(), TPduPort::pp8bit);
  EXPECT_EQ(copy.PartCount(), 1);  // AutoCutText is not copied
  // Assign(nullptr) leaves the copy unchanged.
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Phone(), u"+123456789");
}

}  // namespace
}  // namespace tavorel::sms
