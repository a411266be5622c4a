// Port names are plain file names of the port map: a name that would reach outside it is
// refused by the lookup and by a virtual port.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/port_registry.h"
#include "platform/virtual_port.h"
#include "support/temp_port_map.h"

namespace tavorel::platform {
namespace {

namespace fs = std::filesystem;

TEST(PortName, OnlyPlainFileNamesArePortNames) {
  const std::pair<std::string, bool> cases[] = {
      {"COM3", true},
      {"CNCA0", true},
      {"com12", true},
      {"ttyUSB0", true},
      {".hidden", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../escaped", false},
      {"a/b", false},
      {"/dev/ttyS0", false},
      {"a..b", false},
      {std::string("COM\0"
                   "1",
                   5),
       false},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(IsPlainPortName(name), plain) << name;
}

TEST(PortName, AVirtualPortWritesNothingOutsideTheMap) {
  test::TempPortMap map;
  fs::path inner = map.Dir() / "map";
  for (const char* name : {"../escaped", "sub/COM1", ".."}) {
    EXPECT_THROW(VirtualPort(inner, name), std::invalid_argument) << name;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(map.Dir() / "escaped")));
  EXPECT_FALSE(fs::exists(inner / "sub"));
}

TEST(PortName, LookupRefusesNamesOutsideTheMap) {
  test::TempPortMap map;
  auto port = map.AddVirtualPort("COM7");
  EXPECT_EQ(DeviceForPort("COM7"), port->DevicePath());
  EXPECT_EQ(DeviceForPort("../" + map.Dir().filename().string() + "/COM7"), std::nullopt);
}

}  // namespace
}  // namespace tavorel::platform
