#pragma once
// The list of serial ports present, by name, and the name -> device mapping.
//
// Present ports are (1) the links of the port map directory (TAVOREL_PORT_MAP, default
// ~/.config/tavorel/ports), each named after its port ("COM3" -> /dev/ttyUSB0), a dangling link
// being an absent port; and (2) the serial devices found on the machine (/dev/ttyUSB*,
// /dev/ttyACM*, /dev/rfcomm*, and /dev/ttyS* with real hardware), each under a COMn name that
// stays the same while the set of devices does not change: its place in device order, whatever
// the map holds. A map entry for a device wins over its discovered name; a device whose name
// the map gives to another device takes the first free COMn instead.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorel::platform {

struct PortEntry {
  std::string name;    // as the map or discovery names it ("COM3", "CNCA0")
  std::string device;  // device path ("/dev/ttyUSB0")
  bool fromMap = false;
};

std::filesystem::path PortMapDirectory();

// Where discovery looks; tests point these at a fake tree.
struct DeviceRoots {
  std::filesystem::path dev = "/dev";
  std::filesystem::path sysClassTty = "/sys/class/tty";
};

// /dev and /sys/class/tty, or ROOT/dev and ROOT/sys/class/tty when TAVOREL_DEVICE_ROOT is set
// (a machine without discoverable devices is an empty ROOT).
DeviceRoots DefaultDeviceRoots();

// Map entries first in name order (COM2 before COM10), then discovered devices in COMn order.
std::vector<PortEntry> ListPorts();
std::vector<PortEntry> ListPorts(const std::filesystem::path& mapDir, const DeviceRoots& roots);

// A port name is a plain file name of the port map: not empty, not ".", no "/", no "..", no NUL.
// Other names are refused: they would reach outside the map.
bool IsPlainPortName(std::string_view name);

// The device behind a port name (compared without regard to ASCII case and surrounding blanks).
// An absolute path names itself when that device exists.
std::optional<std::string> DeviceForPort(const std::string& name);

}  // namespace tavorel::platform
