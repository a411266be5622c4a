/*
 * Parameterised and plain tests pin down the PDU field codecs: the seven-octet time stamp with its
 * signed quarter-hour zone and two-digit year pivot, the relative validity-period octet, the data
 * coding scheme octet written and read two ways, and the user data header with its concatenation
 * and port elements. Octets are written as hex text through FromHex and ToHex, so each expectation
 * reads as the bytes on the wire. Read cases check the raw fields apart from the calendar
 * conversion, which yields no value for an impossible date. Write cases also round-trip whole
 * value ranges.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "sms_encoding/case_name.h"

#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {
namespace {

using platform::CalendarFields;
using testing::HasSubstr;

// Pads the decoded octets into the fixed seven-octet array that ReadTimeStamp takes; a shorter hex
// string leaves the trailing octets zero.
std::array<std::uint8_t, 7> Stamp(std::string_view hex) {
  const Octets octets = FromHex(hex);
  std::array<std::uint8_t, 7> out{};
  std::copy(octets.begin(), octets.end(), out.begin());
  return out;
}

// One time-stamp case. `pivot` goes to TimeStampDateTime to place the two-digit year in a century.
// `when` is empty where the stamp names no real moment. `tz_quarters` is the signed zone in
// quarter hours, so 8 is +2 h and -12 is -3 h.
struct StampCase {
  const char* name;
  std::string hex;
  int pivot;
  std::optional<CalendarFields> when;
  int tz_quarters;
};

class TimeStamps : public testing::TestWithParam<StampCase> {};

TEST_P(TimeStamps, ReadFieldsAndZone) {
  const StampCase& c = GetParam();
  // The zone is checked even in the cases whose date is rejected, so reading the raw fields must
  // not depend on the date being valid.
  const RawTimeStamp raw = ReadTimeStamp(Stamp(c.hex));
  EXPECT_EQ(raw.tz_quarters, c.tz_quarters);
  const auto value = TimeStampDateTime(raw, c.pivot);
  // This is ASSERT rather than EXPECT because dereferencing c.when below is only sound once both
  // sides agree that there is a value.
  ASSERT_EQ(value.has_value(), c.when.has_value());
  if (value) {
    EXPECT_EQ(platform::DecodeDateTime(*value), *c.when);
  }
}

// The pivot cases share one stamp. With pivot 95 the year 93 becomes 2093 and 96 becomes 1996,
// while pivot 90 turns the same 93 into 1993. Each of the last four cases is broken in one field
// (month 13, 30 February, a non-decimal digit, hour 24) and expects no date.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeStamps,
    testing::Values(
        StampCase{"plus_two_hours", "42305101035480", 95, CalendarFields{2024, 3, 15, 10, 30, 45},
                  8},
        StampCase{"minus_three_hours", "42305101035429", 95,
                  CalendarFields{2024, 3, 15, 10, 30, 45}, -12},
        StampCase{"minus_six_hours", "4230510103544A", 95, CalendarFields{2024, 3, 15, 10, 30, 45},
                  -24},
        StampCase{"direct_pivot_93", "39101020000000", 95, CalendarFields{2093, 1, 1, 2, 0, 0}, 0},
        StampCase{"script_pivot_93", "39101020000000", 90, CalendarFields{1993, 1, 1, 2, 0, 0}, 0},
        StampCase{"direct_pivot_96", "69101020000000", 95, CalendarFields{1996, 1, 1, 2, 0, 0}, 0},
        StampCase{"month_13", "42315101035480", 95, std::nullopt, 8},
        StampCase{"february_30", "42200321000000", 95, std::nullopt, 0},
        StampCase{"not_decimal", "4A305101035480", 95, std::nullopt, 8},
        StampCase{"hour_24", "42305142035480", 95, std::nullopt, 8}),
    test::CaseName());

// These use the zones of the read cases above, with the seconds set to 55 so that the octets
// differ from them.
TEST(TimeStamps, WriteRoundTripsWithSignedZone) {
  const CalendarFields when{2024, 3, 15, 10, 30, 55};
  EXPECT_EQ(ToHex(WriteTimeStamp(when, 8)), "42305101035580");
  EXPECT_EQ(ToHex(WriteTimeStamp(when, -12)), "42305101035529");
  // Every quarter from -79 to 79 must survive a write and a read back.
  for (int q = -79; q <= 79; ++q) {
    EXPECT_EQ(ReadTimeStamp(WriteTimeStamp(when, q)).tz_quarters, q);
  }
  EXPECT_THAT([&] { WriteTimeStamp(when, 80); }, testing::Throws<PduError>());
}

// One validity case: a period in days and the TP-VP octet expected for it in the relative format.
struct ValidityCase {
  const char* name;
  double days;
  std::uint8_t octet;
};

class RelativeValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(RelativeValidity, DaysToOctet) {
  EXPECT_EQ(RelativeValidityOctet(GetParam().days), GetParam().octet);
}

// In the relative format, 0x00–0x8F step by 5 minutes, 0x90–0xA7 by 30 minutes, 0xA8–0xC4 by days
// and 0xC5–0xFF by weeks. So 4 days is 0xA8 + 2 = 0xAA, and 35 days is 5 weeks at 0xC5. 1.5 days
// falls between 0xA7 (one day) and 0xA8 (two days) and expects the lower. Periods below 5 minutes
// or negative give 0x00, and anything past 63 weeks gives 0xFF.
INSTANTIATE_TEST_SUITE_P(Cases, RelativeValidity,
                         testing::Values(ValidityCase{"four_days", 4.0, 0xAA},
                                         ValidityCase{"one_and_a_half_days", 1.5, 0xA7},
                                         ValidityCase{"twelve_hours", 0.5, 0x8F},
                                         ValidityCase{"thirty_five_days", 35.0, 0xC5},
                                         ValidityCase{"five_minutes", 5.0 / 1440, 0x00},
                                         ValidityCase{"ten_minutes", 10.0 / 1440, 0x01},
                                         ValidityCase{"below_five_minutes", 1.0 / 1440, 0x00},
                                         ValidityCase{"negative", -3.0, 0x00},
                                         ValidityCase{"above_63_weeks", 1000.0, 0xFF}),
                         test::CaseName());

// RelativeValidityDays is the inverse. Each of the 256 octets converts to days and back to itself,
// so the encoder must land on every step exactly.
TEST(RelativeValidity, EveryOctetRoundTrips) {
  EXPECT_DOUBLE_EQ(RelativeValidityDays(0xAA), 4.0);
  for (int v = 0; v <= 255; ++v) {
    EXPECT_EQ(RelativeValidityOctet(RelativeValidityDays(static_cast<std::uint8_t>(v))), v);
  }
}

// The flash flag selects class 0. In the data-coding group form, GSM 7 and 8-bit become 0xF0 and
// 0xF4. That group has no UCS2 code, so flash UCS2 falls back to the general-group value 0x18 in
// both forms.
TEST(DataCoding, WrittenValues) {
  using enum UserDataCoding;
  const auto group = DcsFlashForm::kDataCodingGroup;
  const auto general = DcsFlashForm::kGeneralGroup;
  EXPECT_EQ(WriteDcs(kGsm7, false, group), 0x00);
  EXPECT_EQ(WriteDcs(kEightBit, false, general), 0x04);
  EXPECT_EQ(WriteDcs(kUcs2, false, group), 0x08);
  EXPECT_EQ(WriteDcs(kGsm7, true, group), 0xF0);
  EXPECT_EQ(WriteDcs(kEightBit, true, group), 0xF4);
  EXPECT_EQ(WriteDcs(kUcs2, true, group), 0x18);
  EXPECT_EQ(WriteDcs(kGsm7, true, general), 0x10);
  EXPECT_EQ(WriteDcs(kEightBit, true, general), 0x14);
  EXPECT_EQ(WriteDcs(kUcs2, true, general), 0x18);
}

// The expected value is rebuilt from the octet's coding groups. Below 0x80, alphabet bits 3–2
// decide, with 0x0C left unclassified. 0x80–0xCF classify nothing. 0xD0–0xDF are GSM 7 and
// 0xE0–0xEF are UCS2. From 0xF0 upward, bit 2 picks 8-bit or GSM 7.
TEST(DataCoding, DirectReadingClassifiesEveryValue) {
  using enum UserDataCoding;
  for (int v = 0; v <= 255; ++v) {
    const auto dcs = static_cast<std::uint8_t>(v);
    std::optional<UserDataCoding> expected;
    if (v < 0x80) {
      const int alphabet = v & 0x0C;
      if (alphabet == 0x00) expected = kGsm7;
      if (alphabet == 0x04) expected = kEightBit;
      if (alphabet == 0x08) expected = kUcs2;
    } else if (v >= 0xD0 && v <= 0xDF) {
      expected = kGsm7;
    } else if (v >= 0xE0 && v <= 0xEF) {
      expected = kUcs2;
    } else if (v >= 0xF0) {
      expected = (v & 0x04) ? kEightBit : kGsm7;
    }
    EXPECT_EQ(DirectDcsCoding(dcs), expected) << v;
  }
  // These are spot checks of the edges. The reserved alphabet 0x0C and the group 0xC0 give no
  // coding. In the 0xF0 group bit 3 plays no part, so 0xF8 and 0xFC read like 0xF0 and 0xF4.
  EXPECT_EQ(DirectDcsCoding(0x0C), std::nullopt);
  EXPECT_EQ(DirectDcsCoding(0xC0), std::nullopt);
  EXPECT_EQ(DirectDcsCoding(0xF8), kGsm7);
  EXPECT_EQ(DirectDcsCoding(0xFC), kEightBit);
}

// The script reading looks at bits 3 and 2 alone. In these cases bit 2 gives 8-bit and bit 3 gives
// UCS2, while 0x0C, with both bits set, comes back as GSM 7.
TEST(DataCoding, ScriptReadingUsesBitsThreeAndTwo) {
  EXPECT_EQ(ScriptDcsCoding(0x00), UserDataCoding::kGsm7);
  EXPECT_EQ(ScriptDcsCoding(0x0C), UserDataCoding::kGsm7);
  EXPECT_EQ(ScriptDcsCoding(0xF4), UserDataCoding::kEightBit);
  EXPECT_EQ(ScriptDcsCoding(0x18), UserDataCoding::kUcs2);
}

// The header length octet counts the element octets after it. One 8-bit concatenation element is
// the IEI, its length and three data octets, so the length is 0x05. Elements are written in the
// order given, and an empty list writes no octets, not even a zero length.
TEST(UserDataHeaders, WriteElementsInOrder) {
  const std::vector<InformationElement> concat{ConcatenationElement(0x2A, 2, 1)};
  EXPECT_EQ(ToHex(WriteUserDataHeader(concat)), "0500032A0201");
  const std::vector<InformationElement> ports{PortElement16(0x1234, 0x00F0),
                                              ConcatenationElement(7, 3, 2)};
  // 0x0B is 11: six octets for the 16-bit port element and five for the concatenation.
  EXPECT_EQ(ToHex(WriteUserDataHeader(ports)),
            "0B0504123400F000030703"
            "02");
  EXPECT_EQ(ToHex(WriteUserDataHeader(std::vector{PortElement8(0x10, 0x20)})), "0404021020");
  EXPECT_EQ(WriteUserDataHeader({}), Octets{});
  // The 16-bit concatenation element carries a two-octet reference, high octet first.
  EXPECT_EQ(ToHex(WriteUserDataHeader(std::vector{Concatenation16Element(0xBEEF, 2, 2)})),
            "060804BEEF0202");
}

// The message text follows the header. header.octets is 12, the length octet plus the 11 it
// announces, so the text starts at that offset.
TEST(UserDataHeaders, ReadBackElementsAndMeanings) {
  const Octets data = FromHex("0B0504123400F0000307030268656C6C6F");
  const UserDataHeader header = ReadUserDataHeader(data, MissingOctets::kThrow);
  EXPECT_EQ(header.octets, 12u);
  ASSERT_EQ(header.elements.size(), 2u);
  const auto ports = PortsOf(header.elements[0]);
  ASSERT_TRUE(ports);
  EXPECT_EQ(ports->destination, 0x1234);
  EXPECT_EQ(ports->source, 0x00F0);
  EXPECT_TRUE(ports->sixteen_bit);
  const auto concat = ConcatenationOf(header.elements[1]);
  ASSERT_TRUE(concat);
  EXPECT_EQ(concat->reference, 7);
  EXPECT_EQ(concat->total, 3);
  EXPECT_EQ(concat->part, 2);
  EXPECT_TRUE(concat->IsValid());
  // Element meanings depend on the data size. A 16-bit concatenation needs four octets, and the
  // short elements below give no value rather than a partial one.
  const auto wide = ConcatenationOf({kIeiConcatenation16, {0xBE, 0xEF, 2, 1}});
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->reference, 0xBEEF);
  EXPECT_FALSE(ConcatenationOf({kIeiConcatenation8, {1, 2}}));
  EXPECT_FALSE(PortsOf({kIeiPorts16, {1, 2}}));
}

// A concatenation is valid only when the total is at least 1 and the part lies between 1 and the
// total.
TEST(UserDataHeaders, ConcatenationValidity) {
  EXPECT_FALSE((Concatenation{1, 2, 0}.IsValid()));
  EXPECT_FALSE((Concatenation{1, 2, 3}.IsValid()));
  EXPECT_FALSE((Concatenation{1, 0, 0}.IsValid()));
  EXPECT_TRUE((Concatenation{1, 1, 1}.IsValid()));
}

struct MalformedHeaderCase {
  const char* name;
  std::string hex;
  const char* error;
};

class MalformedHeaders : public testing::TestWithParam<MalformedHeaderCase> {};

// The strict reader must throw a PduError whose text holds the case's fragment. The lenient reader
// fills missing octets with zeros and must still return a header that counts at least its length
// octet.
TEST_P(MalformedHeaders, StrictThrowsLenientReadsZeros) {
  const Octets data = FromHex(GetParam().hex);
  try {
    ReadUserDataHeader(data, MissingOctets::kThrow);
    ADD_FAILURE() << "accepted";
  } catch (const PduError& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().error));
  }
  const UserDataHeader lenient = ReadUserDataHeader(data, MissingOctets::kReadAsZero);
  EXPECT_GE(lenient.octets, 1u);
}

// 050003 announces five header octets but holds only two. 030005010203 announces three, and the
// element inside them claims five data octets.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedHeaders,
    testing::Values(MalformedHeaderCase{"empty", "", "cannot read the TP-UDH octet 1"},
                    MalformedHeaderCase{"udhl_past_data", "050003", "cannot read"},
                    MalformedHeaderCase{"element_past_udhl", "030005010203", "runs past"}),
    test::CaseName());

}  // namespace
}  // namespace tavorel::sms
