// The reply parses of the GSM component, on the reply forms modems write.

#include "script_driver/gsm_replies.h"

#include <gtest/gtest.h>

#include "script_driver/phone_book.h"

namespace tavorel::script_driver {
namespace {

// Only "SIM PIN2" and "SIM PIN" share leading text, yet they expect different statuses (5 and 3),
// so a parser that stops at the shorter mark fails the PIN2 case. The unknown "BLOCKED" reply and
// the empty reply both expect 0.
TEST(GsmReplies, PinStatusIsTheFirstMarkFound) {
  const struct {
    const char* reply;
    int status;
  } cases[] = {
      {"\r\n+CPIN: READY\r\n\r\nOK\r\n", 2},
      {"\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", 3},
      {"\r\n+CPIN: SIM PIN2\r\n\r\nOK\r\n", 5},
      {"\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n", 4},
      {"\r\n+CPIN: PH-NET PIN\r\n", 8},
      {"\r\n+CME ERROR: 10\r\n", 1},
      {"\r\n+CPIN: BLOCKED\r\n", 0},
      {"", 0},
  };
  // Streaming the reply into the failure message shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(ParsePinStatus(c.reply), c.status) << c.reply;
}

TEST(GsmReplies, SignalAndBattery) {
  EXPECT_EQ(ParseSignal("+CSQ: 17,99", 1, 31, {}).quality, 17);
  EXPECT_EQ(ParseSignal("+CSQ: 17,99", 1, 31, {}).max, 31);
  EXPECT_EQ(ParseSignal("+CSQ: 99,99", 1, 31, {}).quality, 0);  // "not known"
  // A reply with no number gives quality 0 even when the max argument is 0.
  EXPECT_EQ(ParseSignal("+CSQ: x", 1, 0, {}).quality, 0);
  EXPECT_EQ(ParseSignal("+CSQ: 5,0", 0, 0, {7, 0}).quality, 7);  // no field: kept
  const BatteryReading b = ParseBattery("+CBC: 1,80", 1, 2, {});
  EXPECT_TRUE(b.charging);
  EXPECT_EQ(b.level, 80);
}

TEST(GsmReplies, MemoryForms) {
  // In the full form each of the three memories gets its name, used and total count, so every slot
  // holds "SM", 3 and 30.
  const MemoryState full = ParseMemoryFull("+CPMS: \"SM\",3,30,\"SM\",3,30,\"SM\",3,30");
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(full.name[m], "SM");
    EXPECT_EQ(full.used[m], 3);
    EXPECT_EQ(full.total[m], 30);
  }
  // The counts form is read as pairs (1,20), (2,30), (3,""). The empty final total becomes -1, not
  // 0, while the earlier totals keep their numbers.
  const MemoryState counts = ParseMemoryCounts("+CPMS: 1,20,2,30,3,");
  EXPECT_EQ(counts.used[2], 3);
  EXPECT_EQ(counts.total[2], -1);
  EXPECT_EQ(counts.total[0], 20);
}

TEST(GsmReplies, HexForms) {
  // Five characters make 5×7 = 35 bits, which pack into five bytes and so ten hex digits.
  EXPECT_EQ(PackSeptetsHex("*100#"), "AA180C3602");
  EXPECT_EQ(UnpackSeptetsHex("AA180C3602"), u"*100#");
  // Seven septets make 49 bits, padded to 7 bytes (56 bits). The spare 7 bits could be read as an
  // eighth septet, and unpacking must not return it.
  EXPECT_EQ(UnpackSeptetsHex(PackSeptetsHex("1234567")), u"1234567");  // padding septet dropped
  // Each UTF-16 unit becomes four upper-case hex digits, so "A" is 0041.
  EXPECT_EQ(TextToUcs2Hex(u"Anna"), "0041006E006E0061");
  EXPECT_EQ(Ucs2HexToText("0041006E006E0061"), u"Anna");
  EXPECT_EQ(Ucs2HexToText("800041"), u"A");
  // One non-hex digit empties the whole result instead of giving a partial text.
  EXPECT_EQ(Ucs2HexToText("00G1"), u"");
}

// A "/M" or "/W" suffix is removed only when text stands before it. A bare "/M", or a lower-case
// "/m", stays in the caption and leaves the type unknown.
TEST(PhoneBook, SuffixesIndexesAndPatterns) {
  TPhoneBook book;
  const struct {
    const char16_t* caption;
    const char16_t* kept;
    TPhoneRecordType type;
  } suffixes[] = {
      {u"Anna/M", u"Anna", prtMobile},    {u"A/M", u"A", prtMobile}, {u"/M", u"/M", prtUnknown},
      {u"Anna/m", u"Anna/m", prtUnknown}, {u"Bo/W", u"Bo", prtWork},
  };
  for (const auto& s : suffixes) {
    const TPhoneRecord& r = book.AddRecord(1, u"1", s.caption);
    EXPECT_EQ(r.Caption(), s.kept);
    EXPECT_EQ(r.PhoneType(), s.type);
  }
  TPhoneBook gaps;
  int position = -1;
  EXPECT_EQ(gaps.GetFirstAvailableIndex(position), 1);
  EXPECT_EQ(position, 0);
  for (const int i : {1, 2, 5}) gaps.AddRecord(i, u"1", u"x");
  EXPECT_EQ(gaps.GetFirstAvailableIndex(position), 4);
  EXPECT_EQ(position, 2);
  // Index -1 asks the book to choose the slot itself. The new record takes the index
  // GetFirstAvailableIndex reported (4) and the position it reported (2), so GetPhoneItem(2)
  // returns the very same object.
  TPhoneRecord& added = gaps.AddRecord(-1, u"2", u"y");
  EXPECT_EQ(added.Index(), 4);
  EXPECT_EQ(&gaps.GetPhoneItem(2), &added);

  TPhoneBook people;
  people.AddRecord(1, u"0012X", u"Anna");
  people.AddRecord(2, u"0012", u"");
  EXPECT_TRUE(people.GetPhoneItem(0).IsMatchPattern(u"*12?", true, true, false));
  EXPECT_FALSE(people.GetPhoneItem(1).IsMatchPattern(u"*12?", true, true, false));
  EXPECT_TRUE(people.GetPhoneItem(0).IsMatchPattern(u"ann*", false, false, true));
  EXPECT_FALSE(people.GetPhoneItem(0).IsMatchPattern(u"ann*", true, false, true));
  EXPECT_FALSE(people.GetPhoneItem(0).IsMatchPattern(u"", false, true, true));
}

}  // namespace
}  // namespace tavorel::script_driver
