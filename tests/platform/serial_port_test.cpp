// The serial port over a virtual port: reads and writes, time-outs, waiting count, purge,
// exclusive open and the ways a port fails.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "support/temp_port_map.h"
#include "support/virtual_serial.h"

namespace tavorel::platform {
namespace {

using namespace std::chrono_literals;
constexpr auto kMax = Timeouts::kMaxDword;

// Runs `body` in a child process and returns its exit status (the body's return value).
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

using SerialPortTest = test::VirtualSerialTest;
using test::ReadWithin;
using test::WaitForWaiting;
using test::WriteAll;

TEST_F(SerialPortTest, EveryByteValuePassesUnchangedBothWays) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Raw line: CR, LF, ^C, ^D, ^Q, ^S, DEL and 8-bit bytes are data, in both directions.
  EXPECT_EQ(WriteAll(port_, all), all.size());
  EXPECT_EQ(modem_->ReadUntil(std::string(1, '\xff'), 2s), all);
  modem_->Write(all);
  EXPECT_EQ(ReadWithin(port_, all.size()), all);
}

TEST_F(SerialPortTest, WaitingCountFollowsTheQueue) {
  std::size_t count = 99;
  ASSERT_TRUE(port_.BytesWaiting(count));
  EXPECT_EQ(count, 0u);
  modem_->Write(std::string(100, 'x'));
  EXPECT_EQ(WaitForWaiting(port_, 100), 100u);
  EXPECT_EQ(ReadWithin(port_, 40).size(), 40u);
  ASSERT_TRUE(port_.BytesWaiting(count));
  EXPECT_EQ(count, 60u);
}

TEST_F(SerialPortTest, PurgeDiscardsWhatIsWaitingAndTheLineGoesOn) {
  modem_->Write("+CMTI: \"SM\",3\r\n");
  ASSERT_EQ(WaitForWaiting(port_, 15), 15u);
  ASSERT_TRUE(port_.Purge(kPurgeRx | kPurgeTx));
  std::size_t count = 99;
  ASSERT_TRUE(port_.BytesWaiting(count));
  EXPECT_EQ(count, 0u);
  modem_->Write("OK\r\n");
  EXPECT_EQ(ReadWithin(port_, 4), "OK\r\n");
}

TEST_F(SerialPortTest, ImmediateReadReturnsWhatIsWaiting) {
  ASSERT_TRUE(port_.ApplyTimeouts({kMax, 0, 0, 0, 0}));
  char buffer[16];
  std::size_t got = 99;
  ASSERT_TRUE(port_.Read(buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0u);
  modem_->Write("OK\r\n");
  ASSERT_EQ(WaitForWaiting(port_, 4), 4u);
  ASSERT_TRUE(port_.Read(buffer, sizeof buffer, got));
  EXPECT_EQ(std::string(buffer, got), "OK\r\n");
}

TEST_F(SerialPortTest, FirstByteReadGivesUpAfterTheConstant) {
  ASSERT_TRUE(port_.ApplyTimeouts({kMax, kMax, 30, 0, 0}));
  char buffer[16];
  std::size_t got = 99;
  ASSERT_TRUE(port_.Read(buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0u);
}

TEST_F(SerialPortTest, FirstByteReadReturnsAsSoonAsBytesArrive) {
  // A minute's constant: the read must come back with the first bytes, not wait for 16.
  ASSERT_TRUE(port_.ApplyTimeouts({kMax, kMax, 60000, 0, 0}));
  std::promise<void> readDone;
  std::thread modem([&, done = readDone.get_future()] {
    std::this_thread::sleep_for(10ms);
    modem_->Write("abc");
    // Should the read still be waiting, release it with more bytes than it ought to get.
    if (done.wait_for(10s) != std::future_status::ready) modem_->Write(std::string(13, 'z'));
  });
  char buffer[16];
  std::size_t got = 0;
  const bool ok = port_.Read(buffer, sizeof buffer, got);
  readDone.set_value();
  modem.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::string(buffer, got), "abc");
}

TEST_F(SerialPortTest, TotalBoundEndsAShortRead) {
  modem_->Write("abc");
  ASSERT_EQ(WaitForWaiting(port_, 3), 3u);
  // 1 ms per byte + 20 ms, no interval bound: 16 bytes are never coming.
  ASSERT_TRUE(port_.ApplyTimeouts({0, 1, 20, 0, 0}));
  char buffer[16];
  std::size_t got = 0;
  ASSERT_TRUE(port_.Read(buffer, sizeof buffer, got));
  EXPECT_EQ(std::string(buffer, got), "abc");
}

TEST_F(SerialPortTest, IntervalBoundEndsAReadAfterTheLastByte) {
  modem_->Write("abc");
  ASSERT_EQ(WaitForWaiting(port_, 3), 3u);
  ASSERT_TRUE(port_.ApplyTimeouts({20, 0, 0, 0, 0}));
  char buffer[16];
  std::size_t got = 0;
  ASSERT_TRUE(port_.Read(buffer, sizeof buffer, got));
  EXPECT_EQ(std::string(buffer, got), "abc");
}

TEST_F(SerialPortTest, WaitingReadCollectsBytesArrivingLater) {
  std::thread modem([&] {
    modem_->Write("+CSQ: ");
    std::this_thread::sleep_for(10ms);
    modem_->Write("21,0\r\n");
  });
  EXPECT_EQ(ReadWithin(port_, 12, 10000), "+CSQ: 21,0\r\n");
  modem.join();
}

TEST_F(SerialPortTest, WriteStopsAtItsTimeOutWhenNobodyReads) {
  ASSERT_TRUE(port_.ApplyTimeouts({kMax, 0, 0, 0, 30}));
  const std::string big(1 << 20, 'x');  // far more than the line buffers between the sides
  const std::size_t written = WriteAll(port_, big);
  EXPECT_LT(written, big.size());
  // Nothing counted twice or lost: the modem gets exactly what was reported written.
  std::string heard;
  for (int i = 0; i < 2000 && heard.size() < written; ++i) {
    heard += modem_->ReadAvailable();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(heard.size(), written);
}

TEST_F(SerialPortTest, QueueSizesAndTimeoutsAreKept) {
  EXPECT_TRUE(port_.SetQueueSizes(4096, 4096));
  const Timeouts timeouts{kMax, 0, 0, 100, 1000};
  ASSERT_TRUE(port_.ApplyTimeouts(timeouts));
  const Timeouts now = port_.CurrentTimeouts();
  EXPECT_EQ(now.writeTotalMultiplier, 100u);
  EXPECT_EQ(now.writeTotalConstant, 1000u);
}

TEST_F(SerialPortTest, SecondOpenerInThisProcessIsRefused) {
  SerialPort second;
  EXPECT_FALSE(second.Open(modem_->DevicePath()));
  EXPECT_EQ(second.LastError(), EBUSY);
  EXPECT_EQ(second.LastErrorText(), SystemErrorText(EBUSY));
  EXPECT_FALSE(second.IsOpen());
  // The refused opener must not have disturbed the owner.
  modem_->Write("OK\r\n");
  EXPECT_EQ(ReadWithin(port_, 4), "OK\r\n");
  port_.Close();
  EXPECT_TRUE(second.Open(modem_->DevicePath())) << second.LastErrorText();
}

TEST_F(SerialPortTest, SecondOpenerInAnotherProcessIsRefused) {
  const std::string device = modem_->DevicePath();
  const auto tryOpen = [&device] {
    SerialPort other;
    if (other.Open(device)) return 0;
    return other.LastError() == EBUSY ? 1 : 2;
  };
  EXPECT_EQ(InChild(tryOpen), 1);
  port_.Close();
  EXPECT_EQ(InChild(tryOpen), 0);
}

TEST_F(SerialPortTest, UnprivilegedOpenerIsRefusedAndAdmittedAfterClose) {
  // The tty's own exclusive flag (root passes it, so drop to "nobody"); it must be cleared on
  // close since the tty outlives the port while the virtual port keeps its slave open.
  ASSERT_EQ(chmod(modem_->DevicePath().c_str(), 0666), 0);
  const std::string device = modem_->DevicePath();
  const auto tryOpenAsNobody = [&device] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
      close(fd);
      return 0;
    }
    return errno == EBUSY ? 1 : 2;
  };
  const int whileOpen = InChild(tryOpenAsNobody);
  if (whileOpen == 3) GTEST_SKIP() << "cannot become an unprivileged user here";
  EXPECT_EQ(whileOpen, 1);
  port_.Close();
  EXPECT_EQ(InChild(tryOpenAsNobody), 0);
}

TEST_F(SerialPortTest, ModemGoneMakesEveryOperationFail) {
  modem_->CloseMaster();
  std::size_t count = 0;
  EXPECT_FALSE(port_.BytesWaiting(count));
  EXPECT_EQ(port_.LastError(), EIO);
  char buffer[8];
  std::size_t got = 0;
  EXPECT_FALSE(port_.Read(buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0u);
  std::size_t written = 0;
  EXPECT_FALSE(port_.Write("AT\r", 3, written));
  std::uint32_t lines = 0;
  EXPECT_FALSE(port_.ModemStatus(lines));
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
}

TEST_F(SerialPortTest, ClosedPortRefusesEveryOperation) {
  port_.Close();
  port_.Close();  // twice is fine
  std::size_t n = 0;
  std::uint32_t lines = 0;
  char buffer[4];
  EXPECT_FALSE(port_.BytesWaiting(n));
  EXPECT_FALSE(port_.Read(buffer, sizeof buffer, n));
  EXPECT_FALSE(port_.Write("x", 1, n));
  EXPECT_FALSE(port_.ModemStatus(lines));
  EXPECT_FALSE(port_.Purge(kPurgeRx));
  EXPECT_FALSE(port_.ApplyLineSettings(LineSettings{}));
  EXPECT_FALSE(port_.ApplyTimeouts(Timeouts{}));
  EXPECT_FALSE(port_.SetQueueSizes(1, 1));
  EXPECT_EQ(port_.LastError(), EBADF);
}

TEST(SerialPortOpen, WhatIsNotASerialDeviceIsRefused) {
  test::TempPortMap map;
  const auto plainFile = map.Dir() / "plain";
  std::ofstream(plainFile) << "x";
  const struct {
    std::string path;
    int error;
  } cases[] = {{"/nonexistent/ttyUSB9", ENOENT}, {"", ENOENT}, {plainFile.string(), ENOTTY}};
  for (const auto& c : cases) {
    SerialPort port;
    EXPECT_FALSE(port.Open(c.path)) << c.path;
    EXPECT_EQ(port.LastError(), c.error) << c.path;
    EXPECT_FALSE(port.IsOpen());
  }
}

TEST(SystemErrorText, IsTheSystemsText) {
  EXPECT_EQ(SystemErrorText(EBUSY), "Device or resource busy");
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace tavorel::platform
