#pragma once
// One open serial device of the direct driver, shared by the reader thread and the callers'
// transactions. Every operation runs under a shared lock and Close under the exclusive one, so
// a caller that still holds the device after a close gets a failure, never a closed (or
// reused) descriptor. Failures return false as the serial services do; nothing throws.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>

#include "platform/serial_port.h"

namespace tavorel::direct_driver {

class TCommDevice {
 public:
  TCommDevice() = default;
  virtual ~TCommDevice() = default;
  TCommDevice(const TCommDevice&) = delete;
  TCommDevice& operator=(const TCommDevice&) = delete;

  bool Open(const std::string& devicePath);
  // Discards both queues and closes; waits for an operation in progress. Safe when closed.
  void Close();
  bool IsOpen() const;

  bool SetQueueSizes(std::uint32_t input, std::uint32_t output);
  bool ApplyLineSettings(const platform::LineSettings& settings);
  bool ApplyTimeouts(const platform::Timeouts& timeouts);
  bool BytesWaiting(std::size_t& count);
  bool WaitReadable(std::chrono::milliseconds timeout);
  bool Read(char* buffer, std::size_t size, std::size_t& got);
  bool Write(const char* data, std::size_t size, std::size_t& written);
  bool Purge(std::uint32_t flags);
  // The modem status lines (platform::ModemLine bits). Virtual: the one seam where a test
  // stands in for a device with status lines, which virtual ports lack.
  virtual bool ModemStatus(std::uint32_t& lines);

  int LastError() const;
  std::string LastErrorText() const;

 private:
  mutable std::shared_mutex mutex_;
  platform::SerialPort port_;
};

// Makes the device object for each open (the driver's link and its modem search).
using TCommDeviceFactory = std::function<std::shared_ptr<TCommDevice>()>;

}  // namespace tavorel::direct_driver
