// What modems send that they should not: replies of any length, binary bytes, a line that never
// ends, an echo and nothing more, an endless flood; and the quirks of real models. Every
// transaction ends with a clear result, never later than its time-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "direct_driver/at_reply.h"
#include "driver_fixture.h"
#include "sms_encoding/case_name.h"

namespace tavorel::direct_driver {
namespace {

using namespace std::chrono_literals;
using Entries = std::vector<std::string>;

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

std::string LongInfo() {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "+CMGL: " + std::to_string(i) + ",1,,23\r\n";
  return text;
}

struct BadReplyCase {
  const char* name;
  std::string reply;  // after the echo of the command
  bool final;         // the reply has a final result line
  int lines;          // list count (the echo included); -1: as the splitter cuts it
};

class BadReplies : public DriverTest, public testing::WithParamInterface<BadReplyCase> {};

TEST_P(BadReplies, EndWithAClearResult) {
  const BadReplyCase& c = GetParam();
  UseClock(fastTimeouts_);
  ScriptedModem modem(*port_, [&](const std::string& line) { return line + "\r" + c.reply; });
  OpenDriver();
  std::vector<std::string> list;
  const int count = gsm_->ExecuteATCommand("AT+X", &list, 15);
  std::vector<std::string> split;
  const int expected = c.lines >= 0 ? c.lines : SplitLines("AT+X\r" + c.reply, split);
  EXPECT_EQ(count, c.final ? expected : 0);
  EXPECT_EQ(static_cast<int>(list.size()), count);
  // Every byte reached OnReceive, in order, whether the reply ended or not.
  EXPECT_TRUE(events_.WaitUntil([&](const Entries& entries) {
    return EventLog::ReceivedIn(entries).find("AT+X\r" + c.reply) != std::string::npos;
  }));
  EXPECT_EQ(gsm_->IsConnected(), ComPort(7));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, BadReplies,
    testing::Values(BadReplyCase{"long_reply", "\r\n" + LongInfo() + "\r\nOK\r\n", true, 502},
                    BadReplyCase{"binary_bytes", "\r\n" + AllBytes() + "\r\nOK\r\n", true, -1},
                    BadReplyCase{"nul_inside_a_line", std::string("\r\nA\0B\r\nOK\r\n", 11), true,
                                 3},
                    BadReplyCase{"line_without_end", "\r\n+CSQ: 21,99", false, 0},
                    BadReplyCase{"echo_and_nothing_more", "", false, 0},
                    BadReplyCase{"final_without_line_end", "\r\nOK", false, 0},
                    BadReplyCase{"error_text_inside_a_line",
                                 "\r\n+CPBR: 1,\"ERROR\",129\r\n\r\nOK\r\n", true, 3}),
    test::CaseName());

class BadInput : public DriverTest {};

TEST_F(BadInput, BinaryBytesArriveUnchanged) {
  ScriptedModem modem(
      *port_, [](const std::string& line) { return line + "\r\r\n" + AllBytes() + "\r\nOK\r\n"; });
  OpenDriver();
  EXPECT_TRUE(gsm_->ExecuteATCommand("AT+X"));
  EXPECT_NE(events_.Received().find(AllBytes()), std::string::npos);
}

// A modem that never stops talking: the reply is cut at 1 MiB, handed to the dispatcher, and
// the transaction ends without a result.
TEST_F(BadInput, AnEndlessReplyIsCutOff) {
  std::atomic<bool> flooding{true};
  ScriptedModem modem(*port_, [&](const std::string&) {
    const std::string block(64 * 1024, 'x');
    for (int i = 0; i < 24 && flooding.load(); ++i) port_->Write(block);
    return std::string();
  });
  OpenDriver();
  std::vector<std::string> list{"stale"};
  EXPECT_EQ(gsm_->ExecuteATCommand("AT+X", &list, 15), 0);
  flooding.store(false);
  EXPECT_TRUE(list.empty());
  std::size_t longest = 0;
  for (const auto& entry : events_.With("receive ")) longest = std::max(longest, entry.size() - 8);
  // The 1 MiB looked at, and what the last read brought beyond it.
  EXPECT_GE(longest, std::size_t{1} << 20);
  EXPECT_LT(longest, (std::size_t{1} << 20) + 4096);
}

struct QuirkCase {
  const char* name;
  const char* quirk;
  std::vector<std::string> before;  // commands sent first
  std::string command;
  bool accepted;
  std::string lastLine;  // of the reply; empty: no final result (time-out)
};

class Quirks : public DriverTest, public testing::WithParamInterface<QuirkCase> {};

TEST_P(Quirks, TransactionsEndAsTheirFinalResultSays) {
  const QuirkCase& c = GetParam();
  if (c.lastLine.empty()) UseClock(fastTimeouts_);  // only a time-out needs them to run fast
  StartModem();
  ASSERT_TRUE(modem_->SetQuirk(c.quirk, true));
  modem_->FailCommand("+CGMR", modemsim::Outcome::Cme(20));
  OpenDriver();
  for (const auto& command : c.before) ASSERT_TRUE(gsm_->ExecuteATCommand(command)) << command;
  std::vector<std::string> list;
  const int count = gsm_->ExecuteATCommand(c.command, &list, 15);
  if (c.lastLine.empty()) {
    EXPECT_EQ(count, 0);
  } else {
    ASSERT_GT(count, 0);
    EXPECT_EQ(list.back(), c.lastLine);
  }
  EXPECT_EQ(gsm_->ExecuteATCommand(c.command), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Models, Quirks,
    testing::Values(
        QuirkCase{"cpin_ready_without_ok", "cpin-ready-without-ok", {}, "AT+CPIN?", false, ""},
        QuirkCase{"command_not_support",
                  "command-not-support",
                  {},
                  "AT+XYZ",
                  false,
                  "COMMAND NOT SUPPORT"},
        QuirkCase{"cme_error_without_space",
                  "cme-error-without-space",
                  {"AT+CMEE=1"},
                  "AT+CGMR",
                  false,
                  "+CME ERROR:20"},
        QuirkCase{"boot_noise_inside_replies", "boot-noise", {"AT", "AT"}, "AT+CGMI", true, "OK"},
        QuirkCase{"cusd_before_ok", "cusd-before-ok", {}, "AT+CUSD=1,\"*100#\",15", true, "OK"}),
    test::CaseName());

}  // namespace
}  // namespace tavorel::direct_driver
