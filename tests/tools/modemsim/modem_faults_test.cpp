// Faults a terminal must survive, byte for byte: silence, slow and byte-by-byte answers (their
// pauses taken on the virtual clock), forced errors for one command, and the modem going away
// in the middle of an answer.
#include <gtest/gtest.h>

#include <string>

#include "modem_fixture.h"

namespace tavorel::modemsim {
namespace {

using namespace std::chrono_literals;

class ModemFaults : public ModemFixture {};

TEST_F(ModemFaults, SilentModemAnswersNothing) {
  Start();
  modem_->SetSilent(true);
  terminal_->Send("AT+CGMI\r");
  WaitForLines(1);
  modem_->SetSilent(false);
  EXPECT_EQ(Command("AT\r"), "AT\r\r\nOK\r\n");  // nothing of the first command came before
}

TEST_F(ModemFaults, SlowAndByteByByteAnswers) {
  struct Case {
    const char* name;
    ReplyTiming timing;
    std::chrono::milliseconds slept;
  };
  const Case cases[] = {
      {"slow: one pause before the answer", {ReplyTiming::Mode::Slow, 2000ms}, 2000ms},
      {"byte by byte: a pause after each of the 9 bytes",
       {ReplyTiming::Mode::ByteByByte, 50ms},
       450ms},
      {"normal", {}, 0ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    modem_.reset();
    Start();
    modem_->SetReplyTiming(c.timing);
    auto before = clock_.Slept();
    EXPECT_EQ(Command("AT\r"), "AT\r\r\nOK\r\n");
    modem_->LinesHandled();  // runs after the answer's last pause on the modem's thread
    EXPECT_EQ(clock_.Slept() - before, c.slept);
  }
}

TEST_F(ModemFaults, ChosenCommandFails) {
  struct Case {
    Outcome outcome;
    std::string expected;
  };
  const Case cases[] = {
      {Outcome::Error(), "AT+CMGS=19\r\r\nERROR\r\n"},
      {Outcome::Cms(500), "AT+CMGS=19\r\r\n+CMS ERROR: 500\r\n"},
      {Outcome::Cme(10), "AT+CMGS=19\r\r\n+CME ERROR: 10\r\n"},
      {Outcome::NoFinal(), "AT+CMGS=19\r"},  // never completes
  };
  for (const auto& c : cases) {
    modem_.reset();
    Start();
    Command("AT+CMEE=1\r");
    modem_->FailCommand("+cmgs", c.outcome);
    EXPECT_EQ(Command("AT+CMGS=19\r", c.expected), c.expected);
    EXPECT_EQ(Command("AT+CSQ\r"), "AT+CSQ\r\r\n+CSQ: 21,99\r\n\r\nOK\r\n");  // others run
    modem_->ClearFailures();
    EXPECT_EQ(Command("AT+CMGS=19\r", "> "), "AT+CMGS=19\r\r\n> ");
  }
}

TEST_F(ModemFaults, ModemGoesAwayInTheMiddleOfAnAnswer) {
  Start();
  modem_->GoAwayDuring("+CGMR", 10);
  EXPECT_EQ(Command("AT+CGMI\r"), "AT+CGMI\r\r\nTAVOREL\r\n\r\nOK\r\n");  // other commands
  terminal_->Send("AT+CGMR\r");
  EXPECT_EQ(terminal_->ReadUntil("AT+CGMR\r\r\n"), "AT+CGMR\r\r\n");  // 10 bytes, then gone
  EXPECT_TRUE(terminal_->HungUp());
  EXPECT_TRUE(modem_->Gone());
  EXPECT_TRUE(modem_->Sent().empty());  // the control side still works
}

TEST_F(ModemFaults, ModemGoesAwayAtOnce) {
  Start();
  EXPECT_EQ(Command("AT\r"), "AT\r\r\nOK\r\n");
  modem_->GoAwayNow();
  EXPECT_TRUE(terminal_->HungUp());
}

}  // namespace
}  // namespace tavorel::modemsim
