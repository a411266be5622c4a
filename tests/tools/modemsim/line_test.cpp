// The line between terminal and modem: the speed the terminal set on the port.
#include <termios.h>

#include <gtest/gtest.h>

#include <string>

#include "modem_fixture.h"

namespace tavorel::modemsim {
namespace {

class ModemLine : public ModemFixture {};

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

}  // namespace
}  // namespace tavorel::modemsim
