// Received text cut into responses: a prefix counts only at the start of a line, a header's
// data line belongs to it, and a response that has not wholly arrived waits for the next read.
#include "direct_driver/responses.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sms_encoding/case_name.h"

namespace tavorel::direct_driver {
namespace {

using K = TResponseKind;

// One splitting case: the received text, the pieces SplitResponses must cut from it in order, each
// with its kind, and the tail it must hold back for the next read.
struct SplitCase {
  const char* name;
  std::string text;
  std::vector<TResponsePiece> pieces;
  std::string incomplete;
};

class SplitCases : public testing::TestWithParam<SplitCase> {};

// Comparing the whole piece list catches an extra, missing or reordered piece as well as a wrong
// cut.
TEST_P(SplitCases, CutsAtLineStartsOnly) {
  const SplitCase& c = GetParam();
  const TSplitResponses split = SplitResponses(c.text);
  EXPECT_EQ(split.pieces, c.pieces);
  EXPECT_EQ(split.incomplete, c.incomplete);
}

// The cases also show that blank line ends before a response are dropped from its piece. A
// trailing prompt yields neither a piece nor a held-back tail.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitCases,
    testing::Values(
        SplitCase{"ring_and_clip_in_one_read",
                  "\r\nRING\r\n\r\n+CLIP: \"+4917\",145\r\n",
                  {{K::kRing, "RING\r\n"}, {K::kCallerId, "+CLIP: \"+4917\",145\r\n"}},
                  ""},
        SplitCase{"extended_ring", "\r\n+CRING: VOICE\r\n", {{K::kRing, "+CRING: VOICE\r\n"}}, ""},
        SplitCase{
            "two_notices_in_one_read",
            "\r\n+CMTI: \"SM\",1\r\n\r\n+CMTI: \"SM\",2\r\n",
            {{K::kNewMessage, "+CMTI: \"SM\",1\r\n"}, {K::kNewMessage, "+CMTI: \"SM\",2\r\n"}},
            ""},
        // A body that looks like a notice and a ring is the data line of its header.
        SplitCase{"faked_notice_in_a_body",
                  "+CMGR: \"REC READ\",\"+1\",,\"26/01/02,03:04:05+04\"\r\n"
                  "+CMTI: \"SM\",7\r\n\r\nOK\r\n",
                  {{K::kReadMessage,
                    "+CMGR: \"REC READ\",\"+1\",,\"26/01/02,03:04:05+04\"\r\n+CMTI: \"SM\",7\r\n"}},
                  ""},
        SplitCase{"ring_inside_a_line",
                  "+CMGL: 1,1,,5\r\nHi RING\r\nBRING THE BOOK\r\n",
                  {{K::kListEntry, "+CMGL: 1,1,,5\r\nHi RING\r\n"}},
                  ""},
        SplitCase{"cms_error_starts_at_its_keyword",
                  "AT+CMGS=20\r\r\n+CMS ERROR: 500\r\n",
                  {{K::kError, "ERROR: 500\r\n"}},
                  ""},
        SplitCase{"plain_error", "\r\nERROR\r\n", {{K::kError, "ERROR\r\n"}}, ""},
        // Cut mid-line, or between a header and its data line: kept for the next read.
        SplitCase{"notice_cut_mid_line", "\r\nOK\r\n\r\n+CMT", {}, "+CMT"},
        SplitCase{"header_without_its_data_line",
                  "\r\n+CMGR: 0,,25\r\n07912",
                  {},
                  "+CMGR: 0,,25\r\n07912"},
        SplitCase{"prompt_is_no_response", "\r\n> ", {}, ""},
        SplitCase{"direct_delivery_and_report",
                  "\r\n+CMT: ,24\r\n0791\r\n\r\n+CDS: 25\r\n0791AB\r\n",
                  {{K::kDirectMessage, "+CMT: ,24\r\n0791\r\n"},
                   {K::kStatusReport, "+CDS: 25\r\n0791AB\r\n"}},
                  ""}),
    test::CaseName());

// One notice case: the piece given to ParseMessageNotice, whether it must yield a notice, and the
// storage and index expected when it does. location and index are unused for invalid cases.
struct NoticeCase {
  const char* name;
  std::string piece;
  bool valid;
  std::string location;
  int index;
};

class NoticeCases : public testing::TestWithParam<NoticeCase> {};

// The early return limits the field checks to valid cases, where has_value was already asserted,
// so dereferencing the optional is defined.
TEST_P(NoticeCases, StorageIsTwoToFourLettersOrDigits) {
  const NoticeCase& c = GetParam();
  const auto notice = ParseMessageNotice(c.piece);
  ASSERT_EQ(notice.has_value(), c.valid);
  if (!c.valid) return;
  EXPECT_EQ(notice->location, c.location);
  EXPECT_EQ(notice->index, c.index);
}

// Accepted here are quoted two-letter storages, with or without a line end. A carriage return
// inside the quotes, five letters, a non-numeric or negative index, or missing quotes all give no
// notice.
INSTANTIATE_TEST_SUITE_P(
    Notices, NoticeCases,
    testing::Values(NoticeCase{"sim", "+CMTI: \"SM\",5\r\n", true, "SM", 5},
                    NoticeCase{"two_digit_index_with_line_end", "+CMTI: \"ME\",12\r\n", true, "ME",
                               12},
                    NoticeCase{"no_line_end", "+CMTI: \"MT\",3", true, "MT", 3},
                    NoticeCase{"cr_in_storage", "+CMTI: \"S\rAT+CMGD=1,4\",5\r\n", false, "", 0},
                    NoticeCase{"storage_too_long", "+CMTI: \"SMSMS\",5\r\n", false, "", 0},
                    NoticeCase{"index_not_a_number", "+CMTI: \"SM\",x\r\n", false, "", 0},
                    NoticeCase{"negative_index", "+CMTI: \"SM\",-1\r\n", false, "", 0},
                    NoticeCase{"no_quotes", "+CMTI: SM,5\r\n", false, "", 0}),
    test::CaseName());

// Midnight of the given day, the value ParseTextDate is expected to return for a date with no
// time.
platform::TDateTime Date(int y, int m, int d) {
  return platform::EncodeDateTime({y, m, d, 0, 0, 0, 0});
}

// Two-digit years 96..99 map to 1996..1999 and 00..95 to 2000..2095, so "95" is 2095 and "96" is
// 1996. A four-digit year is taken as written. An impossible day, letters or empty text give
// nullopt.
TEST(TextDates, TwoDigitYearsFrom1996To2095) {
  EXPECT_EQ(ParseTextDate("95/12/31"), Date(2095, 12, 31));
  EXPECT_EQ(ParseTextDate("96/01/01"), Date(1996, 1, 1));
  EXPECT_EQ(ParseTextDate("2009/08/18"), Date(2009, 8, 18));
  EXPECT_EQ(ParseTextDate("26/02/30"), std::nullopt);
  EXPECT_EQ(ParseTextDate("xx/01/01"), std::nullopt);
  EXPECT_EQ(ParseTextDate(""), std::nullopt);
}

// The time comes back as a fraction of a day: 10:26:26 is 37586 seconds, and 37586 / 86400 ≈
// 0.435. zone starts at 99, so a call that left it untouched would show.
TEST(TextTimes, ZoneIsTakenAsSent) {
  int zone = 99;
  const auto time = ParseTextTime("10:26:26+04", zone);
  ASSERT_TRUE(time);
  EXPECT_NEAR(*time, (10 * 3600 + 26 * 60 + 26) / 86400.0, 1e-9);
  EXPECT_EQ(zone, 4);
  EXPECT_TRUE(ParseTextTime("23:59:59-08", zone));
  EXPECT_EQ(zone, -8);
  // Without a zone suffix, zone is set to 0 rather than kept at the previous -8.
  EXPECT_TRUE(ParseTextTime("00:00:01", zone));
  EXPECT_EQ(zone, 0);
  // Hour 25 and a one-digit minute are refused; zone is not checked after a failure.
  EXPECT_FALSE(ParseTextTime("25:00:00+00", zone));
  EXPECT_FALSE(ParseTextTime("10:2:26", zone));
}

// A name ends at a slash, so "ANNA/M" gives "ANNA", but commas inside the quotes stay and a field
// after the name is ignored. An entry that does not parse gives index -1 and an empty number.
TEST(PhoneBookEntries, NameStopsAtASlashAndKeepsItsCommas) {
  const TPhoneBookLine anna = ParsePhoneBookEntry("+CPBR: 3,\"+123\",145,\"ANNA/M\"\r\n");
  EXPECT_EQ(anna.index, 3);
  EXPECT_EQ(anna.number, "+123");
  EXPECT_EQ(anna.name, "ANNA");
  const TPhoneBookLine comma = ParsePhoneBookEntry("+CPBR: 12,\"0301\",129,\"Smith, Jo\",0\r\n");
  EXPECT_EQ(comma.index, 12);
  EXPECT_EQ(comma.name, "Smith, Jo");
  const TPhoneBookLine broken = ParsePhoneBookEntry("+CPBR: x\r\n");
  EXPECT_EQ(broken.index, -1);
  EXPECT_EQ(broken.number, "");
}

}  // namespace
}  // namespace tavorel::direct_driver
