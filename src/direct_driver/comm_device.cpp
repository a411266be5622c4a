/*
 * Each call forwards to the one platform::SerialPort under mutex_. Open and Close take the lock
 * exclusively, so they wait until every call in progress has returned and no call starts while
 * they run. All other port calls take it shared, so the reader thread and a transaction can read,
 * write and query the port at the same time. LastError and LastErrorText take no lock.
 */
#include "direct_driver/comm_device.h"

#include <mutex>

namespace tavorel::direct_driver {

// Exclusive like Close, so a device being opened is never read or written halfway through its
// setup.
bool TCommDevice::Open(const std::string& devicePath) {
  std::unique_lock lock(mutex_);
  return port_.Open(devicePath);
}

void TCommDevice::Close() {
  std::unique_lock lock(mutex_);
  port_.Close();
}

bool TCommDevice::IsOpen() const {
  std::shared_lock lock(mutex_);
  return port_.IsOpen();
}

bool TCommDevice::SetQueueSizes(std::uint32_t input, std::uint32_t output) {
  std::shared_lock lock(mutex_);
  return port_.SetQueueSizes(input, output);
}

bool TCommDevice::ApplyLineSettings(const platform::LineSettings& settings) {
  std::shared_lock lock(mutex_);
  return port_.ApplyLineSettings(settings);
}

bool TCommDevice::ApplyTimeouts(const platform::Timeouts& timeouts) {
  std::shared_lock lock(mutex_);
  return port_.ApplyTimeouts(timeouts);
}

bool TCommDevice::BytesWaiting(std::size_t& count) {
  std::shared_lock lock(mutex_);
  return port_.BytesWaiting(count);
}

bool TCommDevice::WaitReadable(std::chrono::milliseconds timeout) {
  std::shared_lock lock(mutex_);
  return port_.WaitReadable(timeout);
}

bool TCommDevice::Read(char* buffer, std::size_t size, std::size_t& got) {
  std::shared_lock lock(mutex_);
  return port_.Read(buffer, size, got);
}

bool TCommDevice::Write(const char* data, std::size_t size, std::size_t& written) {
  std::shared_lock lock(mutex_);
  return port_.Write(data, size, written);
}

bool TCommDevice::Purge(std::uint32_t flags) {
  std::shared_lock lock(mutex_);
  return port_.Purge(flags);
}

bool TCommDevice::ModemStatus(std::uint32_t& lines) {
  std::shared_lock lock(mutex_);
  return port_.ModemStatus(lines);
}

// Read without the lock, so asking for the error never waits behind an Open or a Close in
// progress.
int TCommDevice::LastError() const {
  return port_.LastError();
}

std::string TCommDevice::LastErrorText() const {
  return port_.LastErrorText();
}

}  // namespace tavorel::direct_driver
