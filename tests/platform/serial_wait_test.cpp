// Waiting in the system for the next byte: ends when one arrives, when the line hangs up, or
// after the time-out.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/serial_port.h"
#include "support/virtual_serial.h"

namespace tavorel::platform {
namespace {

using namespace std::chrono_literals;
using Wait = test::VirtualSerialTest;

TEST_F(Wait, QuietLineWaitsTheWholeTimeOut) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port_.WaitReadable(30ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST_F(Wait, EndsWhenAByteArrives) {
  std::thread modem([&] {
    std::this_thread::sleep_for(20ms);
    modem_->Write("K");
  });
  // A minute: only the byte can end it in a test's time.
  EXPECT_TRUE(port_.WaitReadable(60s));
  modem.join();
  std::size_t count = 0;
  ASSERT_TRUE(port_.BytesWaiting(count));
  EXPECT_EQ(count, 1u);
}

TEST_F(Wait, HangUpEndsTheWaitAndTheCountTellsIt) {
  modem_->CloseMaster();
  EXPECT_TRUE(port_.WaitReadable(60s));
  std::size_t count = 0;
  EXPECT_FALSE(port_.BytesWaiting(count));
}

TEST(WaitClosed, FailsWhenNotOpen) {
  SerialPort port;
  EXPECT_FALSE(port.WaitReadable(1ms));
  EXPECT_EQ(port.LastError(), EBADF);
}

}  // namespace
}  // namespace tavorel::platform
