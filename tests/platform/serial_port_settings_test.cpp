// Line settings over a virtual port: what a pseudo-terminal keeps is read back from the kernel,
// what it cannot carry must fail and leave the line as it was.
#include <asm/termbits.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>

#include "platform/serial_line_linux.h"
#include "platform/serial_port.h"
#include "support/virtual_serial.h"

namespace tavorel::platform {
namespace {

using namespace std::chrono_literals;
using SerialPortTest = test::VirtualSerialTest;
using test::ReadWithin;
using test::WriteAll;
// Passed as the first Timeouts field, the read interval. With the read multiplier and constant at
// zero, a read then returns at once. In Timeouts the fourth and fifth fields are the write
// multiplier and the write constant.
constexpr auto kMax = Timeouts::kMaxDword;

// The slave's line as the kernel keeps it: termios ioctls on a master act on its slave.
termios2 SlaveLine(const VirtualPort& modem) {
  // Zero-initialised, so a failed ioctl is recorded by the EXPECT_EQ and the caller still gets a
  // defined struct. Its speeds of 0 then fail the caller's own speed checks too.
  termios2 line{};
  EXPECT_EQ(ioctl(modem.MasterFd(), TCGETS2, &line), 0);
  return line;
}

TEST_F(SerialPortTest, XoffHoldsTheWriteAndXonReleasesIt) {
  LineSettings settings;
  settings.xonXoff = true;
  ASSERT_TRUE(port_.ApplyLineSettings(settings)) << port_.LastErrorText();
  // Input is handled in order: once "m" is waiting, the XOFF before it has stopped the line.
  modem_->Write("\x13m");
  EXPECT_EQ(ReadWithin(port_, 1), "m");
  // The write constant is 30 ms. While the line is held nothing is taken, so WriteAll reports 0
  // bytes instead of blocking.
  ASSERT_TRUE(port_.ApplyTimeouts({kMax, 0, 0, 0, 30}));
  EXPECT_EQ(WriteAll(port_, "AT\r"), 0u);
  // The XON byte frees the line.
  modem_->Write("\x11");
  // The next write gets 2000 ms, ample for three bytes. The modem must then receive them whole.
  ASSERT_TRUE(port_.ApplyTimeouts({kMax, 0, 0, 0, 2000}));
  EXPECT_EQ(WriteAll(port_, "AT\r"), 3u);
  EXPECT_EQ(modem_->ReadUntil("\r", 2s), "AT\r");
}

// One setting the pseudo-terminal keeps. change edits a default LineSettings, and check inspects
// the line read back from the kernel after it was applied.
struct KeptCase {
  const char* title;
  std::function<void(LineSettings&)> change;
  std::function<void(const termios2&)> check;
};

void PrintTo(const KeptCase& c, std::ostream* os) {
  *os << c.title;
}

class LineSettingsKeptTest : public SerialPortTest,
                             public ::testing::WithParamInterface<KeptCase> {};

// Both speeds are compared with whatever baudRate the change left. Cases that touch only the frame
// therefore also prove that the default speed reaches both directions.
TEST_P(LineSettingsKeptTest, AppliedAndReadBack) {
  LineSettings settings;
  GetParam().change(settings);
  ASSERT_TRUE(port_.ApplyLineSettings(settings)) << port_.LastErrorText();
  const termios2 line = SlaveLine(*modem_);
  EXPECT_EQ(line.c_ospeed, settings.baudRate);
  EXPECT_EQ(line.c_ispeed, settings.baudRate);
  GetParam().check(line);
}

// The speed cases are a custom rate, 921600, 75 and 7200. Each must come back from the kernel
// exactly, through the BOTHER speed fields.
INSTANTIATE_TEST_SUITE_P(
    PseudoTerminal, LineSettingsKeptTest,
    ::testing::Values(
        KeptCase{"Custom12345", [](LineSettings& s) { s.baudRate = 12345; },
                 [](const termios2& l) { EXPECT_EQ(l.c_cflag & CSIZE, tcflag_t{CS8}); }},
        KeptCase{"Top921600", [](LineSettings& s) { s.baudRate = 921600; },
                 [](const termios2& l) { EXPECT_EQ(l.c_cflag & CRTSCTS, 0u); }},
        KeptCase{"Lowest75", [](LineSettings& s) { s.baudRate = 75; },
                 [](const termios2& l) { EXPECT_EQ(l.c_cflag & CSTOPB, 0u); }},
        KeptCase{"WindowsOnly7200", [](LineSettings& s) { s.baudRate = 7200; },
                 [](const termios2& l) { EXPECT_EQ(l.c_cflag & CSIZE, tcflag_t{CS8}); }},
        KeptCase{"TwoStopBits", [](LineSettings& s) { s.stopBits = StopBits::kTwo; },
                 [](const termios2& l) { EXPECT_NE(l.c_cflag & CSTOPB, 0u); }},
        KeptCase{"RtsCts",
                 [](LineSettings& s) {
                   // RTS handshake and CTS output flow both end up on the single CRTSCTS switch.
                   s.rts = LineControl::kHandshake;
                   s.outCtsFlow = true;
                 },
                 [](const termios2& l) { EXPECT_NE(l.c_cflag & CRTSCTS, 0u); }},
        KeptCase{"XonXoff", [](LineSettings& s) { s.xonXoff = true; },
                 [](const termios2& l) {
                   EXPECT_EQ(l.c_iflag & (IXON | IXOFF), tcflag_t{IXON | IXOFF});
                   EXPECT_EQ(l.c_cc[VSTART], 0x11);
                   EXPECT_EQ(l.c_cc[VSTOP], 0x13);
                 }},
        // A pseudo-terminal has no modem lines: the states are accepted, nothing to drive.
        KeptCase{"DtrRtsOff",
                 [](LineSettings& s) {
                   // Both lines are off. CLOCAL must still be set, so the line goes on ignoring
                   // modem control.
                   s.dtr = LineControl::kOff;
                   s.rts = LineControl::kOff;
                 },
                 [](const termios2& l) { EXPECT_NE(l.c_cflag & CLOCAL, 0u); }}),
    [](const auto& p) { return std::string(p.param.title); });

// Defaults applied after custom settings must clear every earlier flag and speed: 12345 goes back
// to 9600, and CRTSCTS, IXON and IXOFF vanish. So ApplyLineSettings rewrites the whole line and
// does not merge into it.
TEST_F(SerialPortTest, LaterSettingsReplaceEarlierOnes) {
  LineSettings settings;
  settings.baudRate = 12345;
  settings.xonXoff = true;
  settings.rts = LineControl::kHandshake;
  ASSERT_TRUE(port_.ApplyLineSettings(settings));
  ASSERT_TRUE(port_.ApplyLineSettings(LineSettings{}));
  const termios2 line = SlaveLine(*modem_);
  EXPECT_EQ(line.c_ospeed, 9600u);
  EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
}

// One setting the port must refuse, with the errno it must report.
struct RefusedCase {
  const char* title;
  std::function<void(LineSettings&)> change;
  int error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.title;
}

class LineSettingsRefusedTest : public SerialPortTest,
                                public ::testing::WithParamInterface<RefusedCase> {};

// The line first runs at 12345 baud. A refused call that fell back to defaults (9600) can then be
// told apart from one that left the line alone.
TEST_P(LineSettingsRefusedTest, FailsWithTheErrorAndKeepsTheLine) {
  LineSettings before;
  before.baudRate = 12345;
  ASSERT_TRUE(port_.ApplyLineSettings(before));
  LineSettings settings;
  GetParam().change(settings);
  EXPECT_FALSE(port_.ApplyLineSettings(settings));
  EXPECT_EQ(port_.LastError(), GetParam().error);
  // The text must be the system's wording for that errno. The next check keeps both sides from
  // passing by being empty.
  EXPECT_EQ(port_.LastErrorText(), SystemErrorText(GetParam().error));
  EXPECT_FALSE(port_.LastErrorText().empty());
  const termios2 line = SlaveLine(*modem_);
  EXPECT_EQ(line.c_ospeed, 12345u);
  // CS8 with no CSTOPB or PARENB, so no part of the refused frame reached the line.
  EXPECT_EQ(line.c_cflag & (CSIZE | CSTOPB | PARENB), tcflag_t{CS8});
}

INSTANTIATE_TEST_SUITE_P(
    PseudoTerminal, LineSettingsRefusedTest,
    ::testing::Values(
        // Frames a pseudo-terminal cannot carry: it keeps CS8 and drops PARENB.
        RefusedCase{"FiveBitsOneAndHalfStop",
                    [](LineSettings& s) {
                      s.dataBits = 5;
                      s.stopBits = StopBits::kOneAndHalf;
                    },
                    EINVAL},
        RefusedCase{"EvenParity", [](LineSettings& s) { s.parity = Parity::kEven; }, EINVAL},
        RefusedCase{"MarkParity", [](LineSettings& s) { s.parity = Parity::kMark; }, EINVAL},
        RefusedCase{"SpaceParity", [](LineSettings& s) { s.parity = Parity::kSpace; }, EINVAL},
        // Settings no device can take.
        RefusedCase{"OneAndHalfStopWithEightBits",
                    [](LineSettings& s) { s.stopBits = StopBits::kOneAndHalf; }, EINVAL},
        RefusedCase{"TwoStopWithFiveBits",
                    [](LineSettings& s) {
                      s.dataBits = 5;
                      s.stopBits = StopBits::kTwo;
                    },
                    EINVAL},
        RefusedCase{"FourDataBits", [](LineSettings& s) { s.dataBits = 4; }, EINVAL},
        RefusedCase{"NineDataBits", [](LineSettings& s) { s.dataBits = 9; }, EINVAL},
        RefusedCase{"ZeroBaud", [](LineSettings& s) { s.baudRate = 0; }, EINVAL},
        // Linux termios has no DTR/DSR flow control.
        RefusedCase{"DtrHandshake", [](LineSettings& s) { s.dtr = LineControl::kHandshake; },
                    EOPNOTSUPP},
        RefusedCase{"DsrOutputFlow", [](LineSettings& s) { s.outDsrFlow = true; }, EOPNOTSUPP}),
    [](const auto& p) { return std::string(p.param.title); });

// A pseudo-terminal with the modem lines of a real port, played through the modem-line seam: it
// raises and drops DTR and RTS, and refuses with EIO to raise the line `refusedRaise`.
class FakeModemLines {
 public:
  // Static so that Ioctl needs no object. Being shared across tests, both fields are reset by
  // SetUp each time.
  static inline int lines = 0;
  static inline int refusedRaise = 0;

  // TIOCMGET reports lines, TIOCMBIS sets bits and TIOCMBIC clears them; any other request
  // succeeds and changes nothing. A raise that shares a bit with refusedRaise fails with EIO
  // before lines changes. Example: lines = TIOCM_RTS and refusedRaise = TIOCM_DTR, so
  // TIOCMBIS(TIOCM_DTR) returns -1 and lines stays TIOCM_RTS.
  static int Ioctl(int, unsigned long request, int* arg) {
    if (request == TIOCMGET) {
      *arg = lines;
    } else if (request == TIOCMBIS && (*arg & refusedRaise) != 0) {
      errno = EIO;
      return -1;
    } else if (request == TIOCMBIS) {
      lines |= *arg;
    } else if (request == TIOCMBIC) {
      lines &= ~*arg;
    }
    return 0;
  }
};

// One refusal scenario: the DTR and RTS states to ask for, and the TIOCM bit whose raise the fake
// refuses.
struct RestoredCase {
  const char* title;
  LineControl dtr;  // new states; the port starts with DTR off and RTS on
  LineControl rts;
  int refusedRaise;
};

void PrintTo(const RestoredCase& c, std::ostream* os) {
  *os << c.title;
}

class LineSettingsRestoredTest : public SerialPortTest,
                                 public ::testing::WithParamInterface<RestoredCase> {
 protected:
  // After the base fixture's set-up, the seam is pointed at the fake. Lines start as RTS only,
  // matching a port with DTR off and RTS on.
  void SetUp() override {
    SerialPortTest::SetUp();
    serial_line::modemLineIoctl = FakeModemLines::Ioctl;
    FakeModemLines::lines = TIOCM_RTS;
    FakeModemLines::refusedRaise = 0;
  }
  void TearDown() override { serial_line::modemLineIoctl = saved_; }

 private:
  // Taken at construction, before SetUp installs the fake, so TearDown puts back whatever seam was
  // there before.
  serial_line::ModemLineIoctl saved_ = serial_line::modemLineIoctl;
};

// First 12345 baud with DTR off is applied through the fake. Then 9600, XON/XOFF and the case's
// DTR and RTS are requested while one raise is refused. The port must report EIO and restore the
// speed, the input flags and the modem lines.
TEST_P(LineSettingsRestoredTest, RefusedModemLinePutsTheOldSettingsBack) {
  LineSettings before;
  before.baudRate = 12345;
  before.dtr = LineControl::kOff;
  ASSERT_TRUE(port_.ApplyLineSettings(before)) << port_.LastErrorText();
  ASSERT_EQ(FakeModemLines::lines, TIOCM_RTS);

  // Set only after the first apply, so that apply is never refused.
  FakeModemLines::refusedRaise = GetParam().refusedRaise;
  LineSettings settings;
  settings.baudRate = 9600;
  settings.xonXoff = true;
  settings.dtr = GetParam().dtr;
  settings.rts = GetParam().rts;
  // Every case raises at least one refused line, so the call must fail.
  EXPECT_FALSE(port_.ApplyLineSettings(settings));
  EXPECT_EQ(port_.LastError(), EIO);
  const termios2 line = SlaveLine(*modem_);
  EXPECT_EQ(line.c_ospeed, 12345u);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(FakeModemLines::lines, TIOCM_RTS);
}

// Whether DTR was raised before the refusal or stayed off, the lines must end as RTS only.
INSTANTIATE_TEST_SUITE_P(
    FakeModemLines, LineSettingsRestoredTest,
    ::testing::Values(RestoredCase{"DtrRefused", LineControl::kOn, LineControl::kOn, TIOCM_DTR},
                      // RTS is refused after DTR was raised: DTR must drop again.
                      RestoredCase{"RtsRefusedAfterDtrChanged", LineControl::kOn, LineControl::kOn,
                                   TIOCM_RTS},
                      RestoredCase{"RtsRefusedAfterDtrStayedOff", LineControl::kOff,
                                   LineControl::kOn, TIOCM_RTS}),
    [](const auto& p) { return std::string(p.param.title); });

TEST_F(SerialPortTest, PseudoTerminalHasNoModemLines) {
  // Preset to 99, so a successful call that never wrote the value fails the check.
  std::uint32_t lines = 99;
  ASSERT_TRUE(port_.ModemStatus(lines)) << port_.LastErrorText();
  EXPECT_EQ(lines, 0u);
}

}  // namespace
}  // namespace tavorel::platform
