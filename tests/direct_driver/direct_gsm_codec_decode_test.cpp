// PDUSMSToString of the direct driver's codec: single messages, bad input, and the collection
// of multi-part messages.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "direct_driver/direct_gsm.h"
#include "direct_driver/direct_pdu_reader.h"
#include "platform/clock.h"
#include "sms_encoding/pdu_fields.h"

namespace tavorel::direct_driver {
namespace {

using platform::CalendarFields;

// The result of one PDUSMSToString call.
struct Decoded {
  std::u16string text;
  std::string phone;
  std::string centre;
  // -1 and -1000 are sentinels: a row without a time stamp field expects PDUSMSToString to leave
  // both untouched.
  platform::TDateTime timeStamp = -1;  // -1: left alone
  int timeZone = -1000;
  bool skip = false;
};

// Each call gets fresh outputs, so the returned fields reflect only that call.
Decoded Decode(TDirectGsmCodec& codec, std::string_view pdu) {
  Decoded d;
  d.text = codec.PDUSMSToString(pdu, d.phone, d.centre, d.timeStamp, d.timeZone, d.skip);
  return d;
}

// SMS-DELIVER without a centre from +1234567890, stamped 2024-03-15 10:30:45 at zone `zone`.
// The direct codec does not read TP-UDL; it is written as 00 here.
std::string Deliver(std::string_view dcs, std::string_view userData, bool udhi = false,
                    std::string_view zone = "80", std::string_view sender = "0A912143658709") {
  // The first octet 00 is a zero-length centre, and 44 rather than 04 sets the header-present bit.
  // The next 00 is the protocol identifier, then come the DCS and the semi-octet-swapped stamp
  // 24-03-15 10:30:45. The zone is swapped too: "80" reads as +8 quarter hours, while "29" and
  // "4A" carry the sign bit and read as -12 and -24.
  return std::string("00") + (udhi ? "44" : "04") + std::string(sender) + "00" + std::string(dcs) +
         "423051010354" + std::string(zone) + "00" + std::string(userData);
}

constexpr CalendarFields kStamp{2024, 3, 15, 10, 30, 45, 0};

struct DecodeCase {
  const char* name;
  std::string pdu;
  std::u16string text;
  std::string phone;
  std::string centre;
  std::optional<CalendarFields> stamp;  // nullopt: no time stamp field
  // Quarter hours, as the -12 of the minus-three-hours row shows.
  int zone;
};

// Rows print as their name (CTest lists the cases by it).
void PrintTo(const DecodeCase& row, std::ostream* out) {
  *out << row.name;
}

class DecodeCases : public testing::TestWithParam<DecodeCase> {};

// There are three outcomes. With no stamp field the sentinels must survive. A year of 1899 means
// the decoder wrote 0 to both stamp and zone. Otherwise the stamp is decoded back to calendar
// fields and compared along with the zone. A single message must never leave an entry in the
// container.
TEST_P(DecodeCases, ReadsTheMessage) {
  const DecodeCase& c = GetParam();
  TDirectGsmCodec codec;
  const Decoded d = Decode(codec, c.pdu);
  EXPECT_EQ(d.text, c.text);
  EXPECT_EQ(d.phone, c.phone);
  EXPECT_EQ(d.centre, c.centre);
  EXPECT_FALSE(d.skip);
  if (!c.stamp) {
    EXPECT_EQ(d.timeStamp, -1) << "time stamp written";
    EXPECT_EQ(d.timeZone, -1000);
  } else if (c.stamp->year == 1899) {
    EXPECT_EQ(d.timeStamp, 0);
    EXPECT_EQ(d.timeZone, 0);
  } else {
    EXPECT_EQ(platform::DecodeDateTime(d.timeStamp), *c.stamp);
    EXPECT_EQ(d.timeZone, c.zone);
  }
  EXPECT_EQ(codec.SMSContainer().Count(), 0);
}

// Rows with this stamp expect timeStamp and timeZone to be 0; only its year is looked at.
constexpr CalendarFields kInvalid{1899, 12, 30, 0, 0, 0, 0};

// The two year rows fix the century split: swapped digits 96 give 1996 and 95 give 2095. Month 13
// makes the stamp invalid rather than throwing. A type of 81 gives a number without a plus.
// Lower-case hex, including in the type octet, decodes like upper case. A submit has no stamp, so
// its row expects the sentinels.
INSTANTIATE_TEST_SUITE_P(
    Messages, DecodeCases,
    testing::Values(
        DecodeCase{"StoredSubmit", "001100099121436587F90000AA05E8329BFD06", u"hello", "+123456789",
                   "", std::nullopt, 0},
        DecodeCase{"DeliverThroughCentre",
                   "069121436587F9040A91214365870900004230510103548005E8329BFD06", u"hello",
                   "+1234567890", "+123456789", kStamp, 8},
        DecodeCase{"LowerCaseHex", "069121436587f9040a91214365870900004230510103548005e8329bfd06",
                   u"hello", "+1234567890", "+123456789", kStamp, 8},
        DecodeCase{"ZoneMinusThreeHours", Deliver("00", "C8F71B", false, "29"), u"Hoo",
                   "+1234567890", "", kStamp, -12},
        DecodeCase{"ZoneMinusSixHours", Deliver("00", "C8F71B", false, "4A"), u"Hoo", "+1234567890",
                   "", kStamp, -24},
        DecodeCase{"Year96Is1996",
                   "00040A912143658709000069305101035480"
                   "03C8F71B",
                   u"Hoo", "+1234567890", "", CalendarFields{1996, 3, 15, 10, 30, 45, 0}, 8},
        DecodeCase{"Year95Is2095",
                   "00040A912143658709000059305101035480"
                   "03C8F71B",
                   u"Hoo", "+1234567890", "", CalendarFields{2095, 3, 15, 10, 30, 45, 0}, 8},
        DecodeCase{"MonthThirteenIsNoDate",
                   "00040A912143658709000042315101035480"
                   "03C8F71B",
                   u"Hoo", "+1234567890", "", kInvalid, 0},
        DecodeCase{"UnknownTypeHasNoPlus", Deliver("00", "C8F71B", false, "80", "0A8121436587F0"),
                   u"Hoo", "123456780", "", kStamp, 8},
        DecodeCase{"AlphanumericSender", Deliver("00", "C8F71B", false, "80", "08D049B7F90D"),
                   u"Hoo", "Info", "", kStamp, 8},
        DecodeCase{"AlphanumericLowerCaseType",
                   Deliver("00", "C8F71B", false, "80", "08d049b7f90d"), u"Hoo", "Info", "", kStamp,
                   8},
        DecodeCase{"ExtensionCharacters", Deliver("00", "1B1E7EE303"), u"[x]", "+1234567890", "",
                   kStamp, 8},
        DecodeCase{"Flash7bit", Deliver("F0", "C8F71B"), u"Hoo", "+1234567890", "", kStamp, 8},
        DecodeCase{"Ucs2", Deliver("08", "042F0041"), u"\u042FA", "+1234567890", "", kStamp, 8},
        DecodeCase{"Ucs2Class", Deliver("E8", "042F"), u"\u042F", "+1234567890", "", kStamp, 8},
        DecodeCase{"EightBitWindows1252", Deliver("04", "E980"), u"\u00E9\u20AC", "+1234567890", "",
                   kStamp, 8},
        DecodeCase{"DcsWithoutText", Deliver("0C", "C8F71B"), u"", "+1234567890", "", kStamp, 8},
        // A port element: the header is passed over, its two fill bits removed, no entry made.
        DecodeCase{"PortHeader7bit", Deliver("00", "040402F0F0A0CB6CF61B", true), u"hello",
                   "+1234567890", "", kStamp, 8},
        // Eight septets "abcdefg@" fill seven octets: the final @ is taken for padding.
        DecodeCase{"TrailingAtDropped", Deliver("00", "61F1985C369F01"), u"abcdefg", "+1234567890",
                   "", kStamp, 8},
        // An absolute validity period is read as the time stamp.
        DecodeCase{"SubmitAbsoluteValidity",
                   "0019000781214365F7000042305101035480"
                   "02C120",
                   u"AA", "1234567", "", kStamp, 8},
        // Header fields that are not hex read as 0: no centre, an empty deliver.
        DecodeCase{"NotHexHeaderFields", "ZZ", u"", "", "", kInvalid, 0},
        DecodeCase{"Empty", "", u"", "", "", kInvalid, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// The three inputs fail in different ways: a non-hex character, an odd number of hex digits, and a
// non-hex character after a concatenation header. The throw must come before the part is stored,
// or the container would keep an entry.
TEST(PDUSMSToString, UserDataThatIsNotHexIsAnError) {
  TDirectGsmCodec codec;
  for (const std::string& pdu : {Deliver("00", "E8329BFZ06"), Deliver("00", "E8329BFD0"),
                                 Deliver("08", "0500030702010041ZZ", true)}) {
    EXPECT_THROW(Decode(codec, pdu), sms::PduError) << pdu;
  }
  EXPECT_EQ(codec.SMSContainer().Count(), 0) << "a bad part must not be stored";
}

TEST(PDUSMSToString, ErrorMessageSaysWhereTheHexIsBad) {
  TDirectGsmCodec codec;
  try {
    Decode(codec, Deliver("00", "E8329BFZ06"));
    FAIL() << "no error";
  } catch (const sms::PduError& e) {
    // The position is zero-based within the user data: Z is character 7 of "E8329BFZ06". The
    // quoted pair is the octet that holds it.
    EXPECT_STREQ(e.what(), "PDU user data malformed: character 7 is not hex: \"FZ\"");
  }
}

// ---- Multi-part messages ----

TPDUSMS Part(TDirectGsmCodec& codec, std::u16string_view to, std::u16string_view text, TUDH header,
             TMessageEncoding encoding = me7bit) {
  // Parts are built by the same codec, with an empty centre and the header TUDH(reference, part,
  // count), as the entry checks further down confirm.
  return codec.StringToPDUSMS(to, u"", text, encoding, false, header);
}

// A part that arrives first is stored, reports skip and gives no text. The last missing part gets
// the whole text in part order, and the entry is removed.
TEST(MultiPart, SecondPartFirstThenTheWholeText) {
  TDirectGsmCodec codec;
  const Decoded second = Decode(codec, Part(codec, u"+111", u"world", TUDH(7, 2, 2)).Data);
  EXPECT_TRUE(second.skip);
  EXPECT_EQ(second.text, u"");
  EXPECT_EQ(codec.SMSContainer().Count(), 1);

  const Decoded first = Decode(codec, Part(codec, u"+111", u"hello ", TUDH(7, 1, 2)).Data);
  EXPECT_FALSE(first.skip);
  EXPECT_EQ(first.text, u"hello world");
  EXPECT_EQ(first.phone, "+111");
  EXPECT_EQ(codec.SMSContainer().Count(), 0) << "reference 7 must be released";
}

// The sender is part of the key, so two senders using reference 7 build separate texts.
TEST(MultiPart, TwoSendersWithTheSameReferenceNeverMix) {
  TDirectGsmCodec codec;
  EXPECT_TRUE(Decode(codec, Part(codec, u"+111", u"aa", TUDH(7, 1, 2)).Data).skip);
  EXPECT_TRUE(Decode(codec, Part(codec, u"+222", u"XX", TUDH(7, 1, 2)).Data).skip);
  EXPECT_EQ(Decode(codec, Part(codec, u"+111", u"bb", TUDH(7, 2, 2)).Data).text, u"aabb");
  EXPECT_EQ(Decode(codec, Part(codec, u"+222", u"YY", TUDH(7, 2, 2)).Data).text, u"XXYY");
  EXPECT_EQ(codec.SMSContainer().Count(), 0);
}

// A part count of 3 makes a different key from count 2, so the third part opens a second entry
// instead of completing the first.
TEST(MultiPart, SameReferenceWithAnotherPartCountIsAnotherMessage) {
  TDirectGsmCodec codec;
  Decode(codec, Part(codec, u"+111", u"a", TUDH(7, 1, 2)).Data);
  const Decoded third = Decode(codec, Part(codec, u"+111", u"c", TUDH(7, 3, 3)).Data);
  EXPECT_TRUE(third.skip);
  EXPECT_EQ(codec.SMSContainer().Count(), 2);
}

TEST(MultiPart, InvalidPartNumbersAreSkippedAndNotStored) {
  // Part 0, a part beyond the count, and a count of 0 are each skipped without storing anything.
  for (const TUDH header : {TUDH(7, 0, 2), TUDH(7, 3, 2), TUDH(7, 1, 0)}) {
    TDirectGsmCodec codec;
    const Decoded d = Decode(codec, Part(codec, u"+111", u"x", header).Data);
    EXPECT_TRUE(d.skip);
    EXPECT_EQ(d.text, u"");
    EXPECT_EQ(codec.SMSContainer().Count(), 0);
  }
}

// The repeated part 1 overwrites "xx", so the joined text uses the later copy.
TEST(MultiPart, APartThatArrivesAgainReplacesItsSlot) {
  TDirectGsmCodec codec;
  Decode(codec, Part(codec, u"+111", u"xx", TUDH(9, 1, 2)).Data);
  Decode(codec, Part(codec, u"+111", u"aa", TUDH(9, 1, 2)).Data);
  EXPECT_EQ(Decode(codec, Part(codec, u"+111", u"bb", TUDH(9, 2, 2)).Data).text, u"aabb");
}

// The 8-bit pair arrives as part 2 then part 1 and still joins as "aé". The order comes from part
// numbers, not arrival.
TEST(MultiPart, Ucs2AndEightBitPartsAreJoinedBeforeDecoding) {
  TDirectGsmCodec codec;
  Decode(codec, Part(codec, u"+111", u"\u042F\U0001F600", TUDH(1, 1, 2), meUCS2).Data);
  EXPECT_EQ(Decode(codec, Part(codec, u"+111", u"!", TUDH(1, 2, 2), meUCS2).Data).text,
            u"\u042F\U0001F600!");
  Decode(codec, Part(codec, u"+111", u"\u00E9", TUDH(2, 2, 2), me8bit).Data);
  EXPECT_EQ(Decode(codec, Part(codec, u"+111", u"a", TUDH(2, 1, 2), me8bit).Data).text, u"a\u00E9");
}

// 153 'a's fill a seven-bit part carrying a concatenation header, and "{end}" needs escape
// characters. Nothing may be lost at the part boundary.
TEST(MultiPart, FullSizedSevenBitParts) {
  TDirectGsmCodec codec;
  const std::u16string first(153, u'a');
  const std::u16string second = u"{end}";
  Decode(codec, Part(codec, u"+111", first, TUDH(3, 1, 2)).Data);
  EXPECT_EQ(Decode(codec, Part(codec, u"+111", second, TUDH(3, 2, 2)).Data).text, first + second);
}

// Element 08 carries a two-octet reference; elements before or after the concatenation element
// are passed over, never read as text.
TEST(MultiPart, HeaderLayouts) {
  struct Layout {
    const char* name;
    std::string part1;
    std::string part2;
  };
  // Each header starts with its length octet. Reference16 is element 08 with length 04, reference
  // 1234, count 02 and part number. The other two put a port element (05 or 04) before or after
  // element 00 (03 07 02 0n).
  const Layout layouts[] = {
      {"Reference16", "06080412340201", "06080412340202"},
      {"PortsFirst", "0B05040B8423F00003070201", "0B05040B8423F00003070202"},
      {"PortsAfter", "0900030702010402AABB", "0900030702020402AABB"},
  };
  for (const Layout& l : layouts) {
    TDirectGsmCodec codec;
    // 0041 and 0042 are the UCS2 text of the two parts, so the joined text is "AB".
    EXPECT_TRUE(Decode(codec, Deliver("08", l.part1 + "0041", true)).skip) << l.name;
    const Decoded whole = Decode(codec, Deliver("08", l.part2 + "0042", true));
    EXPECT_FALSE(whole.skip) << l.name;
    EXPECT_EQ(whole.text, u"AB") << l.name;
    EXPECT_EQ(codec.SMSContainer().Count(), 0) << l.name;
  }
}

TEST(MultiPart, PartWithoutTextCodingStaysStored) {
  TDirectGsmCodec codec;
  // DCS 0C gives no text, yet the part, reference 7 of two, is still stored and skip stays false.
  const Decoded d = Decode(codec, Deliver("0C", "0500030702010041", true));
  EXPECT_FALSE(d.skip);
  EXPECT_EQ(d.text, u"");
  EXPECT_EQ(codec.SMSContainer().Count(), 1);
}

// The entry keeps the local time at which its first part was decoded. Advancing the clock
// afterwards does not change it.
TEST(MultiPart, EntryRecordsTheLocalTimeOfItsFirstPart) {
  platform::ManualClock clock(std::chrono::system_clock::time_point(std::chrono::hours(24 * 365)));
  TDirectGsmCodec codec(clock);
  Decode(codec, Part(codec, u"+111", u"a", TUDH(5, 1, 2)).Data);
  const platform::TDateTime arrival = platform::LocalDateTime(clock.Now());
  clock.Advance(std::chrono::minutes(90));
  ASSERT_EQ(codec.SMSContainer().Count(), 1);
  const TConcatenatedSMS* entry = codec.SMSContainer().Item(0);
  EXPECT_EQ(entry->TimeStamp(), arrival);
  EXPECT_EQ(entry->ID(), 5);
  EXPECT_EQ(entry->Length(), 2);
  EXPECT_EQ(entry->Key().Sender, "+111");
}

TEST(MultiPart, TheDriverKeepsTheCollection) {
  TDirectGsm gsm;
  // Decode takes a TDirectGsmCodec&, and the driver is passed as one, keeping its own container.
  Decode(gsm, Part(gsm, u"+111", u"a", TUDH(5, 1, 2)).Data);
  EXPECT_EQ(gsm.SMSContainer().Count(), 1);
}

// Reading past the fill bits gives what shifting them out of the octets first gives, final
// partial septet and dropped padding included.
TEST(DecodePackedGsm7, FillBitsReadInPlaceMatchShiftingThemOut) {
  // A fixed linear congruential generator makes the 2000 rounds repeatable. Lengths run 0–23, fill
  // 0–6, and about a quarter of the octets are zero.
  std::uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 2000; ++round) {
    sms::Octets octets(next() % 24);
    for (auto& octet : octets) octet = static_cast<std::uint8_t>(next() % 4 == 0 ? 0 : next());
    const int fill = static_cast<int>(next() % 7);
    EXPECT_EQ(DecodePackedGsm7(octets, fill), DecodePackedGsm7(sms::RemoveFillBits(octets, fill)))
        << sms::ToHex(octets) << " fill " << fill;
  }
}

// ---- Round trips through both directions ----

TEST(RoundTrip, EncodedTextDecodesToTheSameText) {
  struct Text {
    std::u16string text;
    TMessageEncoding encoding;
  };
  const Text texts[] = {
      {u"Hello, world!", meAuto},
      {u"@\u00A3$\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\n\u00D8\u00F8\r\u00C5\u00E5_", meAuto},
      {u"\f^{}\\[~]|\u20AC \u00C6\u00E6\u00DF\u00C9\u00A4\u00A1\u00C4\u00D6\u00D1\u00DC\u00A7\u00BF"
       u"\u00E4\u00F6\u00F1\u00FC\u00E0",
       meAuto},
      {u"\u041F\u0440\u0438\u0432\u0435\u0442 \U0001F600", meAuto},
      {u"caf\u00E9 \u00E7a \u00F5", me8bit},
  };
  // meAuto texts cover the default alphabet, the escape table, and Cyrillic with an emoji; the
  // last text forces 8-bit. Phone and centre must come back unchanged too.
  TDirectGsmCodec codec;
  for (const Text& t : texts) {
    const TPDUSMS pdu =
        codec.StringToPDUSMS(u"+4915112345678", u"+4917", t.text, t.encoding, false);
    const Decoded d = Decode(codec, pdu.Data);
    EXPECT_EQ(d.text, t.text) << pdu.Data;
    EXPECT_EQ(d.phone, "+4915112345678");
    EXPECT_EQ(d.centre, "+4917");
  }
}

}  // namespace
}  // namespace tavorel::direct_driver
