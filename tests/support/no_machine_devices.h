#pragma once
// The port registry without the machine's own serial devices: TAVOREL_DEVICE_ROOT points at an
// empty tree while the object lives, so only a test's port map is listed.

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace tavorel::test {

class NoMachineDevices {
 public:
  NoMachineDevices() { setenv("TAVOREL_DEVICE_ROOT", root_.Path().c_str(), 1); }
  ~NoMachineDevices() { unsetenv("TAVOREL_DEVICE_ROOT"); }
  NoMachineDevices(const NoMachineDevices&) = delete;
  NoMachineDevices& operator=(const NoMachineDevices&) = delete;

  // The fake device root, for a test that puts devices in it.
  const std::filesystem::path& Root() const { return root_.Path(); }

 private:
  TempDir root_;
};

}  // namespace tavorel::test
