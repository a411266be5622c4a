#pragma once
// The port registry without the machine's own serial devices: TAVOREL_DEVICE_ROOT points at an
// empty tree while the object lives, so only a test's port map is listed.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tavorel::test {

class NoMachineDevices {
 public:
  NoMachineDevices() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tavorel-devroot-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    setenv("TAVOREL_DEVICE_ROOT", root_.c_str(), 1);
  }
  ~NoMachineDevices() {
    unsetenv("TAVOREL_DEVICE_ROOT");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  NoMachineDevices(const NoMachineDevices&) = delete;
  NoMachineDevices& operator=(const NoMachineDevices&) = delete;

 private:
  std::filesystem::path root_;
};

}  // namespace tavorel::test
