// The line between terminal and modem: the speed the terminal set on the port, a clean line for
// each terminal, and a modem that never waits without bound for a terminal to read.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "modem_fixture.h"
#include "port_claim.h"

namespace tavorel::modemsim {
namespace {

class ModemLine : public ModemFixture {
 protected:
  // Waits (at most 5 s) until the modem has seen the terminal close the line.
  void WaitUntilClosed() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (modem_->Line().open && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(modem_->Line().open);
  }

  // Sends bytes and waits (at most 5 s) until the modem has taken them in, so a close that
  // follows comes after them.
  void SendAndWait(const std::string& bytes) {
    std::size_t target = modem_->Line().received + bytes.size();
    terminal_->Send(bytes);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (modem_->Line().received < target && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(modem_->Line().received, target);
  }

  IncomingSms Sms() {
    IncomingSms sms;
    sms.text = "Hi";
    return sms;
  }
};

bool IsNoise(const std::string& bytes) {
  for (char c : bytes) {
    if ((static_cast<unsigned char>(c) & 0x80) == 0) return false;
  }
  return !bytes.empty();
}

TEST_F(ModemLine, AnswersOnlyAtItsLineSpeed) {
  ModemOptions options;
  options.lineSpeed = 115200;
  Start(options);
  terminal_->SetSpeed(B9600);
  terminal_->Send("AT\r");
  std::string heard = terminal_->Read(3);
  EXPECT_TRUE(IsNoise(heard)) << heard;  // its echo of what it made of the noise
  modem_->IncomingCall("+491701234567");
  EXPECT_TRUE(IsNoise(terminal_->Read(8)));  // "\r\nRING\r\n" arrives garbled

  terminal_->SetSpeed(B115200);
  EXPECT_EQ(Command("AT\r"), "AT\r\r\nOK\r\n");  // nothing of the noise was taken for a command
  modem_->SetLineSpeed(0);
  terminal_->SetSpeed(B19200);
  EXPECT_EQ(Command("AT\r"), "AT\r\r\nOK\r\n");
}

TEST_F(ModemLine, WithoutAFixedSpeedAnySpeedIsUnderstood) {
  Start();
  for (unsigned rate : {B300, B9600, B115200, B230400}) {
    terminal_->SetSpeed(rate);
    EXPECT_EQ(Command("AT\r"), "AT\r\r\nOK\r\n") << rate;
  }
}

TEST_F(ModemLine, EachTerminalGetsACleanLine) {
  struct Case {
    const char* name;
    std::function<void()> leave;  // what the first terminal does before it closes
  };
  const Case cases[] = {
      {"a half-typed command", [this] { SendAndWait("AT+CMGD=1,4"); }},
      {"an open prompt and half a message",
       [this] {
         Command("AT+CMGF=1;+CMGS=\"0301234\"\r", "> ");
         SendAndWait("half a mess");
       }},
      {"answers it did not read",
       [this] {
         terminal_->Send("ATI\r");
         WaitForLines(1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    modem_->DeliverSms(Sms(), Route::Store);
    c.leave();
    terminal_.reset();
    WaitUntilClosed();
    modem_->IncomingCall("+491701234567");  // rings with nobody on the line
    terminal_ = std::make_unique<test::Terminal>(port_->DevicePath());
    EXPECT_EQ(Command("AT\r"), "AT\r\r\nOK\r\n");
    EXPECT_EQ(Command("AT+CPMS?\r"),
              "AT+CPMS?\r\r\n+CPMS: \"SM\",1,30,\"SM\",1,30,\"SM\",1,30\r\n\r\nOK\r\n");
    EXPECT_TRUE(modem_->Sent().empty());
  }
}

TEST_F(ModemLine, AnExclusiveClaimGoesWithTheTerminalThatMadeIt) {
  Start();
  terminal_->SetExclusive();
  EXPECT_EQ(Command("AT\r"), "AT\r\r\nOK\r\n");
  terminal_.reset();
  WaitUntilClosed();
  int fd = open(port_->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0) << "the port stayed exclusive";
  int exclusive = -1;
  EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  close(fd);
}

TEST_F(ModemLine, ATerminalThatStopsReadingLosesAnswersNotTheModem) {
  Start();
  Command("ATE0;+CNMI=2,2\r");
  // About 60 bytes each: three times what the line holds for a terminal that does not read.
  constexpr int kMessages = 1000;
  for (int i = 0; i < kMessages; ++i) {
    ASSERT_EQ(modem_->DeliverSms(Sms()).error, "");
  }
  LineStatus line = modem_->Line();
  EXPECT_TRUE(line.open);
  EXPECT_GT(line.dropped, 0u);
  // A terminal that speaks again reads again: it gets what the line held, then the answer.
  EXPECT_TRUE(Command("AT\r").ends_with("\r\nOK\r\n"));
  EXPECT_EQ(Command("AT\r"), "\r\nOK\r\n");
}

TEST_F(ModemLine, WithNobodyOnTheLineAnswersGoNowhere) {
  Start();
  Command("ATE0;+CNMI=2,2\r");
  terminal_.reset();
  WaitUntilClosed();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(modem_->DeliverSms(Sms()).error, "");
  EXPECT_GT(modem_->Line().dropped, 50000u);
  terminal_ = std::make_unique<test::Terminal>(port_->DevicePath());
  EXPECT_EQ(Command("AT\r"), "\r\nOK\r\n");
}

TEST(PortEntry, AKilledSimulatorsLeftoverIsReplacedAnythingElseStays) {
  struct Case {
    const char* name;
    MapEntry entry;
    std::string deadOwnersDevice;
    EntryVerdict verdict;
  };
  const Case cases[] = {
      {"no entry", {}, "", EntryVerdict::Free},
      {"a dangling link", {true, true, "/dev/pts/9", false}, "", EntryVerdict::Stale},
      {"the device a dead simulator recorded, given to another terminal since",
       {true, true, "/dev/pts/4", true},
       "/dev/pts/4",
       EntryVerdict::Stale},
      {"a live device nobody recorded",
       {true, true, "/dev/ttyUSB0", true},
       "",
       EntryVerdict::InUse},
      {"a dead simulator's name, now mapped to another device",
       {true, true, "/dev/ttyUSB0", true},
       "/dev/pts/4",
       EntryVerdict::InUse},
      {"a file that is no link", {true, false, "", false}, "/dev/pts/4", EntryVerdict::InUse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JudgeEntry(c.entry, c.deadOwnersDevice), c.verdict) << c.name;
  }
}

}  // namespace
}  // namespace tavorel::modemsim
