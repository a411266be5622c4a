#pragma once
// A pseudo-terminal pair whose slave side is registered in a port map under a port name, so a
// driver opens it like any serial port while the owner speaks on the master side. Used by the
// tests and by the simulated modem.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavorel::platform {

class VirtualPort {
 public:
  // Opens the pair, puts the slave line in raw mode and links mapDir/name -> slave device.
  // Throws std::invalid_argument for a name that is not a plain port name (IsPlainPortName),
  // std::system_error on failure.
  VirtualPort(std::filesystem::path mapDir, std::string name);
  ~VirtualPort();
  VirtualPort(const VirtualPort&) = delete;
  VirtualPort& operator=(const VirtualPort&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& DevicePath() const { return devicePath_; }
  std::filesystem::path LinkPath() const { return mapDir_ / name_; }
  int MasterFd() const { return master_; }

  // Master side: what the modem says and hears. Write blocks until all is written.
  void Write(std::string_view bytes);
  // What has arrived from the driver so far, without waiting.
  std::string ReadAvailable();
  // Waits until `until` appears in what was read (or the time is up) and returns all read.
  std::string ReadUntil(std::string_view until, std::chrono::milliseconds timeout);

  // "The modem went away": closes the master side; the driver's device hangs up.
  void CloseMaster();
  // "The port left the system": removes the map link.
  void Unregister();

 private:
  std::filesystem::path mapDir_;
  std::string name_;
  std::string devicePath_;
  int master_ = -1;
  int slaveKeeper_ = -1;  // keeps the line alive between driver opens
};

}  // namespace tavorel::platform
