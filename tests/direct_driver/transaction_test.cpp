// AT transactions against the simulated modem and against scripted replies: where a reply
// ends, what the caller gets, what is dispatched, the fixed pauses, and bad input.
#include <gtest/gtest.h>

#include "sms_encoding/case_name.h"

#include <string>
#include <vector>

#include "driver_fixture.h"

namespace tavorel::direct_driver {
namespace {

using namespace std::chrono_literals;
using modemsim::Outcome;

class Transactions : public DriverTest {};

std::vector<std::string> Lines(std::initializer_list<const char*> lines) {
  return {lines.begin(), lines.end()};
}

struct ReplyCase {
  const char* name;
  std::string command;
  std::string failing;  // a command the modem refuses with +CME ERROR: 20
  std::vector<std::string> lines;
  bool accepted;
};

class ReplyCases : public DriverTest, public testing::WithParamInterface<ReplyCase> {};

// The reply ends at its final result line, whatever the command's echo or text holds.
TEST_P(ReplyCases, EndsAtTheFinalResultLine) {
  const ReplyCase& c = GetParam();
  StartModem();
  if (!c.failing.empty()) modem_->FailCommand(c.failing, Outcome::Cme(20));
  OpenDriver();
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT+CMEE=1"));
  std::vector<std::string> list{"stale"};
  EXPECT_EQ(gsm_->ExecuteATCommand(c.command, &list, 15), static_cast<int>(c.lines.size()));
  EXPECT_EQ(list, c.lines);
  EXPECT_EQ(gsm_->ExecuteATCommand(c.command), c.accepted);
  // Every byte of both replies was dispatched, each reply in one piece.
  EXPECT_NE(events_.Received().find(c.lines.back() + "\r\n" + c.command + "\r"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyCases,
    testing::Values(
        ReplyCase{"plain_ok", "AT", "", Lines({"AT", "OK"}), true},
        ReplyCase{"info_then_ok", "AT+CGMI", "", Lines({"AT+CGMI", "TAVOREL", "OK"}), true},
        ReplyCase{"cme_error", "AT+CGMR", "+CGMR", Lines({"AT+CGMR", "+CME ERROR: 20"}), false},
        // The echo holds "OK" (BOOK) or "ERROR": neither ends the reply.
        ReplyCase{"echo_holds_ok_modem_refuses", "AT+CPBW=,\"123\",128,\"BOOK\"", "+CPBW",
                  Lines({"AT+CPBW=,\"123\",128,\"BOOK\"", "+CME ERROR: 20"}), false},
        ReplyCase{"echo_holds_ok_in_other_case", "AT+CPBW=,\"123\",128,\"Brooke\"", "+CPBW",
                  Lines({"AT+CPBW=,\"123\",128,\"Brooke\"", "+CME ERROR: 20"}), false},
        ReplyCase{"echo_holds_error_modem_accepts", "AT+CPBW=,\"123\",128,\"ERROR\"", "",
                  Lines({"AT+CPBW=,\"123\",128,\"ERROR\"", "OK"}), true}),
    test::CaseName());

TEST_F(Transactions, TrailingLineEndIsPartOfTheReply) {
  StartModem();
  OpenDriver();
  ASSERT_TRUE(gsm_->ExecuteATCommand("ATE0"));
  std::vector<std::string> list;
  EXPECT_EQ(gsm_->ExecuteATCommand("AT", &list, 15), 1);
  EXPECT_EQ(list, Lines({"OK"}));
  EXPECT_EQ(events_.With("receive ").back(), "receive \r\nOK\r\n");
  // Nothing of it is left for the next reply.
  EXPECT_EQ(gsm_->ReadBuffer(), "");
}

TEST_F(Transactions, WithoutAListTheTransactionStillRunsAndDispatches) {
  StartModem();
  OpenDriver();
  EXPECT_EQ(gsm_->ExecuteATCommand("AT+CGMI", nullptr, 15), 0);
  EXPECT_EQ(events_.With("send ").back(), "send AT+CGMI\r");
  EXPECT_EQ(events_.With("receive ").back(), "receive AT+CGMI\r\r\nTAVOREL\r\n\r\nOK\r\n");
}

TEST_F(Transactions, UnpairedQuoteKeepsTheRestInOneItem) {
  ScriptedModem modem(*port_, [](const std::string& line) {
    return line + "\r\r\n+CPBR: 1,\"5551234\r\n\r\nOK\r\n";
  });
  OpenDriver();
  std::vector<std::string> list;
  EXPECT_EQ(gsm_->ExecuteATCommand("AT+CPBR=1", &list, 15), 2);
  EXPECT_EQ(list, Lines({"AT+CPBR=1", "+CPBR: 1,\"5551234\r\n\r\nOK\r\n"}));
}

TEST_F(Transactions, NotOpenRaisesAndSendsNothing) {
  gsm_->SetPort(ComPort(7));
  try {
    gsm_->ExecuteATCommand("AT", nullptr, 15);
    FAIL() << "no exception";
  } catch (const EDirectGsmException& error) {
    EXPECT_STREQ(error.what(), "COM7 is not open. GSM Modem is not connected.");
  }
  EXPECT_THROW(gsm_->ExecuteATCommand("AT"), EDirectGsmException);
  EXPECT_TRUE(events_.Entries().empty());
}

// Fixed pauses of one transaction on the caller's thread: 50 ms before the drain, 50 ms after
// sending.
TEST_F(Transactions, FixedPausesAsDescribed) {
  RecordingClock& clock = recording_;
  UseClock(clock);
  StartModem();
  OpenDriver();
  clock.Watch();
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT"));
  EXPECT_EQ(clock.Slept(), (std::vector<long>{50, 50}));
  clock.Watch();
  gsm_->SetMessageFormat(mfText);
  EXPECT_EQ(clock.Slept(), (std::vector<long>{50, 50, 50, 50, 50, 50}));
  clock.Watch();
  ASSERT_TRUE(gsm_->SetDefaultStorage("SM"));
  EXPECT_EQ(clock.Slept(), (std::vector<long>{50, 50, 250}));
  clock.Watch();
  gsm_->InitGSMModem();
  EXPECT_EQ(clock.Slept(), (std::vector<long>{50, 50, 250, 50, 50, 250, 50, 50, 50, 50, 50, 50, 50,
                                              50, 250, 50, 50, 250}));
}

}  // namespace
}  // namespace tavorel::direct_driver
