#pragma once
// A serial port opened on a virtual port, and the small read/write helpers tests use on it:
// the test speaks on the master side, the port sits on the slave side as a driver would.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/serial_port.h"
#include "platform/virtual_port.h"
#include "support/temp_port_map.h"

namespace tavorel::test {

// Reads `size` bytes, waiting at most `boundMs` in all; returns what came.
inline std::string ReadWithin(platform::SerialPort& port, std::size_t size,
                              std::uint32_t boundMs = 2000) {
  EXPECT_TRUE(port.ApplyTimeouts({0, 0, boundMs, 0, 0}));
  std::string buffer(size, '\0');
  std::size_t got = 0;
  EXPECT_TRUE(port.Read(buffer.data(), size, got)) << port.LastErrorText();
  buffer.resize(got);
  return buffer;
}

// Writes under the port's current time-outs; returns the count written.
inline std::size_t WriteAll(platform::SerialPort& port, const std::string& data) {
  std::size_t written = 0;
  EXPECT_TRUE(port.Write(data.data(), data.size(), written)) << port.LastErrorText();
  return written;
}

// Bytes written on the master reach the slave's queue a moment later: waits (up to about 2 s)
// until at least `atLeast` are waiting and returns the count.
inline std::size_t WaitForWaiting(platform::SerialPort& port, std::size_t atLeast) {
  std::size_t count = 0;
  for (int i = 0; i < 2000; ++i) {
    if (!port.BytesWaiting(count) || count >= atLeast) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return count;
}

// A virtual port "COM7" in a temporary port map, with `port_` open on it.
class VirtualSerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    modem_ = map_.AddVirtualPort("COM7");
    ASSERT_TRUE(port_.Open(modem_->DevicePath())) << port_.LastErrorText();
  }

  TempPortMap map_;
  std::unique_ptr<platform::VirtualPort> modem_;
  platform::SerialPort port_;
};

}  // namespace tavorel::test
