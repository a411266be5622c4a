// The termios2 encoding of line settings a pseudo-terminal cannot carry (it keeps CS8 and drops
// PARENB), so they are checked on the encoded fields instead of on a device.
#include <asm/termbits.h>
#include <gtest/gtest.h>

#include <ostream>

#include "platform/serial_line_linux.h"

namespace tavorel::platform {
namespace {

struct FrameCase {
  const char* title;
  int dataBits;
  Parity parity;
  StopBits stopBits;
  tcflag_t expected;  // CSIZE, CSTOPB and parity bits
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.title;
}

class SerialLineEncodeTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SerialLineEncodeTest, FrameBits) {
  const FrameCase& c = GetParam();
  LineSettings settings;
  settings.dataBits = c.dataBits;
  settings.parity = c.parity;
  settings.stopBits = c.stopBits;
  termios2 line{};
  // Left over from an earlier setting: all of it must go.
  line.c_cflag = CS8 | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | B9600;
  line.c_iflag = IXON | IXOFF | IXANY | INPCK;
  ASSERT_EQ(serial_line::Encode(settings, line), 0);
  EXPECT_EQ(line.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD | CMSPAR), c.expected);
  EXPECT_EQ(line.c_cflag & (CRTSCTS | CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
  EXPECT_EQ(line.c_cflag & CBAUD, tcflag_t{BOTHER});
  EXPECT_EQ(line.c_cflag & CIBAUD, 0u);  // input speed follows output
  EXPECT_EQ(line.c_ospeed, 9600u);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | INPCK), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SerialLineEncodeTest,
    ::testing::Values(FrameCase{"8N1", 8, Parity::kNone, StopBits::kOne, CS8},
                      FrameCase{"7E1", 7, Parity::kEven, StopBits::kOne, CS7 | PARENB},
                      FrameCase{"7O1", 7, Parity::kOdd, StopBits::kOne, CS7 | PARENB | PARODD},
                      FrameCase{"8M1", 8, Parity::kMark, StopBits::kOne,
                                CS8 | PARENB | CMSPAR | PARODD},
                      FrameCase{"8S1", 8, Parity::kSpace, StopBits::kOne, CS8 | PARENB | CMSPAR},
                      FrameCase{"6N2", 6, Parity::kNone, StopBits::kTwo, CS6 | CSTOPB},
                      FrameCase{"5N1_5", 5, Parity::kNone, StopBits::kOneAndHalf, CS5 | CSTOPB},
                      FrameCase{"5S1", 5, Parity::kSpace, StopBits::kOne, CS5 | PARENB | CMSPAR}),
    [](const auto& p) { return std::string(p.param.title); });

TEST(SerialLineEncode, FlowControlAndExactSpeed) {
  LineSettings settings;
  settings.baudRate = 12345;
  settings.rts = LineControl::kHandshake;
  settings.outCtsFlow = true;
  settings.xonXoff = true;
  termios2 line{};
  ASSERT_EQ(serial_line::Encode(settings, line), 0);
  EXPECT_NE(line.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), tcflag_t{IXON | IXOFF});
  EXPECT_EQ(line.c_cc[VSTART], 0x11);
  EXPECT_EQ(line.c_cc[VSTOP], 0x13);
  EXPECT_EQ(line.c_ospeed, 12345u);
  EXPECT_EQ(line.c_ispeed, 12345u);
}

TEST(SerialLineEncode, CtsOutputFlowAloneStillNeedsCrtscts) {
  // Linux has one switch for both halves; output waiting for CTS cannot be had without it.
  LineSettings settings;
  settings.outCtsFlow = true;
  termios2 line{};
  ASSERT_EQ(serial_line::Encode(settings, line), 0);
  EXPECT_NE(line.c_cflag & CRTSCTS, 0u);
}

}  // namespace
}  // namespace tavorel::platform
