// The port list over fake /dev and /sys/class/tty trees, and the name lookup over the port map.
#include "platform/port_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_port_map.h"

namespace tavorel::platform {
namespace {

namespace fs = std::filesystem;

// A scratch root with dev/, sys/ and map/ below it.
class FakeTree {
 public:
  // Builds a unique scratch root; mkdtemp rewrites the trailing XXXXXX in place, which is why the
  // pattern is a mutable string.
  FakeTree() {
    std::string pattern = (fs::temp_directory_path() / "tavorel-tree-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The root is canonical because listed devices come back resolved and List reports them
    // relative to the root; a root reached through a symlink would not line up with them.
    root_ = fs::canonical(pattern);
    for (const char* dir : {"dev", "sys", "map"}) fs::create_directories(root_ / dir);
  }
  ~FakeTree() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, ignored);
  }
  // Not copyable: two owners would each remove the same tree.
  FakeTree(const FakeTree&) = delete;
  FakeTree& operator=(const FakeTree&) = delete;

  // "ttyS0:4" also writes sys/ttyS0/type; "ttyS1:" leaves the sys entry out.
  void AddDevice(const std::string& entry) {
    // Text before the first colon names the device; with no colon find yields npos and substr
    // keeps the whole entry, so "ttyUSB0" makes only dev/ttyUSB0.
    const auto colon = entry.find(':');
    const std::string name = entry.substr(0, colon);
    std::ofstream(root_ / "dev" / name).put('\0');
    // The type file is written only when text follows the colon, so "ttyS2:" gets a device but no
    // sys entry.
    if (colon != std::string::npos && colon + 1 < entry.size()) {
      fs::create_directories(root_ / "sys" / name);
      std::ofstream(root_ / "sys" / name / "type") << entry.substr(colon + 1) << "\n";
    }
  }
  // map/name -> root/target.
  void AddLink(const std::string& name, const std::string& target) {
    // The target is absolute under the root, so the link resolves whatever the working directory
    // is.
    fs::create_symlink(root_ / target, root_ / "map" / name);
  }
  std::vector<std::string> List() const {
    std::vector<std::string> out;
    // Each entry becomes name=device-relative-to-root, with " map" for entries taken from the map,
    // e.g. "COM2=dev/pts6 map".
    for (const PortEntry& port : ListPorts(root_ / "map", {root_ / "dev", root_ / "sys"})) {
      out.push_back(port.name + "=" + fs::relative(port.device, root_).string() +
                    (port.fromMap ? " map" : ""));
    }
    return out;
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

// One listing case: devices in AddDevice form, map links as name and target pairs, and the
// flattened list expected in exactly this order.
struct TreeCase {
  const char* title;
  std::vector<std::string> devices;
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> expected;
};

// Lets test output name a case by its title.
void PrintTo(const TreeCase& c, std::ostream* os) {
  *os << c.title;
}

class PortListTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(PortListTest, Lists) {
  FakeTree tree;
  for (const auto& device : GetParam().devices) tree.AddDevice(device);
  for (const auto& [name, target] : GetParam().links) tree.AddLink(name, target);
  EXPECT_EQ(tree.List(), GetParam().expected);
}

// Read from the expected lists: map entries come first in natural name order (CNCA0, COM2, COM10)
// and dangling links drop out; discovered devices then take COM numbers from 1, ttyS only with a
// nonzero type, then ttyUSB by number (2 before 10), ttyACM and rfcomm, while names without a
// number, tty1 and ttyAMA0 are not discovered; a number the map holds, in any letter case, is
// skipped.
INSTANTIATE_TEST_SUITE_P(
    FakeTrees, PortListTest,
    ::testing::Values(TreeCase{"Nothing", {}, {}, {}},
                      TreeCase{"MapInNaturalOrderDanglingAbsent",
                               {"pts5", "pts6", "pts7"},
                               {{"COM10", "dev/pts5"},
                                {"COM2", "dev/pts6"},
                                {"CNCA0", "dev/pts7"},
                                {"COM5", "dev/gone"}},
                               {"CNCA0=dev/pts7 map", "COM2=dev/pts6 map", "COM10=dev/pts5 map"}},
                      TreeCase{"DiscoveredBuiltInFirstThenByFamilyAndNumber",
                               {"ttyUSB10", "ttyUSB2", "ttyACM0", "rfcomm0", "ttyS1:4", "ttyS0:0",
                                "ttyS2:", "ttyS3:4", "ttyUSB", "ttyUSBx", "tty1", "ttyAMA0"},
                               {},
                               {"COM1=dev/ttyS1", "COM2=dev/ttyS3", "COM3=dev/ttyUSB2",
                                "COM4=dev/ttyUSB10", "COM5=dev/ttyACM0", "COM6=dev/rfcomm0"}},
                      TreeCase{"NamesTakenByTheMapAreSkipped",
                               {"pts0", "ttyUSB0", "ttyUSB1"},
                               {{"com2", "dev/pts0"}},
                               {"com2=dev/pts0 map", "COM1=dev/ttyUSB0", "COM3=dev/ttyUSB1"}},
                      TreeCase{"MapEntryForADeviceWinsAndOthersKeepTheirNames",
                               {"ttyUSB0", "ttyUSB1"},
                               {{"MODEM", "dev/ttyUSB0"}},
                               {"MODEM=dev/ttyUSB0 map", "COM2=dev/ttyUSB1"}},
                      // Without the map: COM1=ttyS0, COM2=ttyUSB0, COM3=ttyUSB1.
                      TreeCase{"MappingADeviceUnderAnotherNumberRenamesNoOther",
                               {"ttyS0:4", "ttyUSB0", "ttyUSB1"},
                               {{"COM2", "dev/ttyUSB0"}},
                               {"COM2=dev/ttyUSB0 map", "COM1=dev/ttyS0", "COM3=dev/ttyUSB1"}},
                      TreeCase{"MappingADeviceUnderAFreeNumberRenamesNoOther",
                               {"ttyS0:4", "ttyUSB0", "ttyUSB1"},
                               {{"COM7", "dev/ttyS0"}},
                               {"COM7=dev/ttyS0 map", "COM2=dev/ttyUSB0", "COM3=dev/ttyUSB1"}},
                      TreeCase{"OnlyTheDeviceWhoseNameTheMapTakesMovesPastAllOthers",
                               {"ttyS0:4", "ttyUSB0", "ttyUSB1", "pts5", "pts6"},
                               {{"COM1", "dev/pts5"}, {"com4", "dev/pts6"}},
                               {"COM1=dev/pts5 map", "com4=dev/pts6 map", "COM2=dev/ttyUSB0",
                                "COM3=dev/ttyUSB1", "COM5=dev/ttyS0"}},
                      TreeCase{"MovedDevicesKeepDeviceOrder",
                               {"ttyUSB0", "ttyUSB1", "pts5", "pts6"},
                               {{"COM1", "dev/pts5"}, {"COM2", "dev/pts6"}},
                               {"COM1=dev/pts5 map", "COM2=dev/pts6 map", "COM3=dev/ttyUSB0",
                                "COM4=dev/ttyUSB1"}}),
    [](const auto& p) { return std::string(p.param.title); });

// The map link leads to another link to the device: the entry shows the resolved device, which is
// then not listed again under a COM name.
TEST(PortList, MapEntryThroughAnotherLinkIsTheSameDevice) {
  FakeTree tree;
  tree.AddDevice("ttyACM0");
  fs::create_symlink("ttyACM0", tree.Root() / "dev" / "modem-by-id");
  tree.AddLink("COM9", "dev/modem-by-id");
  EXPECT_EQ(tree.List(), std::vector<std::string>{"COM9=dev/ttyACM0 map"});
}

TEST(PortList, NamesDependOnTheDevicesNotOnTheOrderTheyAppeared) {
  FakeTree first;
  FakeTree second;
  const std::vector<std::string> devices = {"ttyUSB3", "ttyACM1", "ttyUSB0", "ttyS0:4"};
  for (const auto& d : devices) first.AddDevice(d);
  // The second tree creates the same devices in reverse order; naming must depend only on the
  // devices present.
  for (auto it = devices.rbegin(); it != devices.rend(); ++it) second.AddDevice(*it);
  EXPECT_EQ(first.List(), second.List());
  EXPECT_EQ(first.List(), first.List());
}

TEST(PortMapDirectory, FromTheVariableOrUnderHome) {
  // Both variables are saved, with whether they were set, so the environment is restored
  // afterwards.
  const char* oldMap = std::getenv("TAVOREL_PORT_MAP");
  const std::string savedMap = oldMap ? oldMap : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("TAVOREL_PORT_MAP", "/tmp/elsewhere", 1);
  EXPECT_EQ(PortMapDirectory(), fs::path("/tmp/elsewhere"));
  unsetenv("TAVOREL_PORT_MAP");
  // Without the variable, the directory is .config/tavorel/ports under HOME.
  setenv("HOME", "/home/op", 1);
  EXPECT_EQ(PortMapDirectory(), fs::path("/home/op/.config/tavorel/ports"));
  // A variable that was unset stays unset: TAVOREL_PORT_MAP was already removed above, and HOME is
  // removed below.
  if (oldMap) setenv("TAVOREL_PORT_MAP", savedMap.c_str(), 1);
  if (oldHome) {
    setenv("HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

// Lookup trims surrounding whitespace, ignores the name's case and returns the canonical device; a
// dangling link, an unknown or blank name, or a path to nothing gives nullopt, while a path to an
// existing file is returned as itself.
TEST(DeviceForPort, ByNameOrByPath) {
  test::TempPortMap map;
  const fs::path device = map.Dir() / "device";
  std::ofstream(device).put('\0');
  map.AddLink("COM3", device);
  map.AddLink("CNCA0", device);
  map.AddLink("COM4", map.Dir() / "gone");
  const std::string canonical = fs::canonical(device).string();
  EXPECT_EQ(DeviceForPort("COM3"), canonical);
  EXPECT_EQ(DeviceForPort("  com3 \t"), canonical);
  EXPECT_EQ(DeviceForPort("cnca0"), canonical);
  EXPECT_EQ(DeviceForPort("COM4"), std::nullopt);  // dangling link: absent
  EXPECT_EQ(DeviceForPort("COM254"), std::nullopt);
  EXPECT_EQ(DeviceForPort(""), std::nullopt);
  EXPECT_EQ(DeviceForPort(" "), std::nullopt);
  EXPECT_EQ(DeviceForPort(" " + canonical + " "), canonical);
  EXPECT_EQ(DeviceForPort("/nonexistent/ttyUSB0"), std::nullopt);
}

}  // namespace
}  // namespace tavorel::platform
