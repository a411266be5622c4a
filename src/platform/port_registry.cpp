/*
 * Builds the list of serial ports from two sources. The first is the symlinks in the map
 * directory, each resolved to a canonical device path. The second is the /dev nodes whose names
 * match a known family; ttyS nodes count only when sysfs shows a UART behind them. ListPorts
 * merges the two, drops discovered devices that are already mapped, and names the rest COMn by
 * their position. DeviceForPort looks a name up in that merged list.
 */
#include "platform/port_registry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/text.h"

namespace tavorel::platform {
namespace {

namespace fs = std::filesystem;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Natural order, letters without regard to case: "CNCA0" < "com2" < "COM10". Returns <0, 0, >0.
int NaturalCompare(std::string_view a, std::string_view b) {
  // Digit runs compare by value: leading zeros are skipped, a shorter run is smaller, and runs of
  // equal length compare as text. For example, "COM2" against "COM10" compares run "2" (length 1)
  // with "10" (length 2) and gives -1.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      std::size_t iEnd = i;
      std::size_t jEnd = j;
      while (iEnd < a.size() && IsDigit(a[iEnd])) ++iEnd;
      while (jEnd < b.size() && IsDigit(b[jEnd])) ++jEnd;
      if (iEnd - i != jEnd - j) return iEnd - i < jEnd - j ? -1 : 1;
      if (const int c = a.substr(i, iEnd - i).compare(b.substr(j, jEnd - j)); c != 0) return c;
      i = iEnd;
      j = jEnd;
      continue;
    }
    const char ca = UpperAscii(a[i]);
    const char cb = UpperAscii(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // The loop stops when one string is used up, and the side with fewer characters left is smaller,
  // so "COM" < "COM1".
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j ? -1 : 1;
  return a.compare(b);  // equal but for case or leading zeros: still a fixed order
}

// Device families in naming order: the built-in ports first, as COM1 traditionally is.
constexpr std::array<std::string_view, 4> kFamilies = {"ttyS", "ttyUSB", "ttyACM", "rfcomm"};

struct FoundDevice {
  std::size_t family;
  unsigned long number;
  std::string file;
  std::string canonical;  // to recognise the device behind a map link
};

std::optional<FoundDevice> ParseDeviceName(const std::string& file) {
  for (std::size_t family = 0; family < kFamilies.size(); ++family) {
    const std::string_view prefix = kFamilies[family];
    // The name must be longer than the prefix, so a bare "ttyS" is skipped. The limit of six
    // digits keeps stoul within range. For example, "ttyUSB12" gives family 1, number 12.
    if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = file.substr(prefix.size());
    if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), IsDigit)) continue;
    return FoundDevice{family, std::stoul(digits), file, {}};
  }
  return std::nullopt;
}

// The 8250 driver makes ttyS0..ttySn whether or not a UART is there; "type" 0 is none.
bool HasUart(const fs::path& sysClassTty, const std::string& file) {
  std::ifstream in(sysClassTty / file / "type");
  std::string type;
  // A missing or unreadable type file counts as no UART, just as type 0 does.
  return static_cast<bool>(in >> type) && type != "0";
}

std::string CanonicalPath(const fs::path& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  return error ? std::string() : canonical.string();
}

std::vector<PortEntry> MapEntries(const fs::path& mapDir) {
  std::vector<PortEntry> entries;
  std::error_code error;
  for (fs::directory_iterator it(mapDir, error), end; !error && it != end; it.increment(error)) {
    std::error_code linkError;
    // Only symlinks count; regular files, subdirectories, and entries whose link test fails are
    // ignored.
    if (!it->is_symlink(linkError)) continue;
    std::string device = CanonicalPath(it->path());
    if (device.empty()) continue;  // dangling: the port is absent
    // `device` is the canonical path, so a map entry can be matched against a discovered device
    // that is reached through another name.
    entries.push_back({it->path().filename().string(), std::move(device), true});
  }
  std::sort(entries.begin(), entries.end(), [](const PortEntry& a, const PortEntry& b) {
    return NaturalCompare(a.name, b.name) < 0;
  });
  return entries;
}

std::vector<FoundDevice> DiscoveredDevices(const DeviceRoots& roots) {
  std::vector<FoundDevice> found;
  std::error_code error;
  for (fs::directory_iterator it(roots.dev, error), end; !error && it != end; it.increment(error)) {
    auto device = ParseDeviceName(it->path().filename().string());
    if (!device) continue;
    if (kFamilies[device->family] == "ttyS" && !HasUart(roots.sysClassTty, device->file)) continue;
    device->canonical = CanonicalPath(it->path());
    if (device->canonical.empty()) continue;  // a dangling link in /dev
    found.push_back(std::move(*device));
  }
  std::sort(found.begin(), found.end(), [](const FoundDevice& a, const FoundDevice& b) {
    // Devices are ordered by family in kFamilies order, then by number. So ttyS1 comes before
    // ttyUSB0, and ttyUSB2 before ttyUSB10. This position decides each device's COMn name.
    return a.family != b.family ? a.family < b.family : a.number < b.number;
  });
  return found;
}

std::string HomeDirectory() {
  // HOME is used when it is set and not empty. Otherwise the password entry of the real user is
  // used, and "." when both fail.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  passwd entry{};
  passwd* result = nullptr;
  std::array<char, 4096> buffer{};
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result) {
    return result->pw_dir;
  }
  return ".";
}

}  // namespace

fs::path PortMapDirectory() {
  if (const char* dir = std::getenv("TAVOREL_PORT_MAP"); dir != nullptr && *dir != '\0') return dir;
  return fs::path(HomeDirectory()) / ".config" / "tavorel" / "ports";
}

DeviceRoots DefaultDeviceRoots() {
  const char* root = std::getenv("TAVOREL_DEVICE_ROOT");
  if (root == nullptr || *root == '\0') return DeviceRoots{};
  return DeviceRoots{fs::path(root) / "dev", fs::path(root) / "sys" / "class" / "tty"};
}

std::vector<PortEntry> ListPorts() {
  return ListPorts(PortMapDirectory(), DefaultDeviceRoots());
}

std::vector<PortEntry> ListPorts(const fs::path& mapDir, const DeviceRoots& roots) {
  std::vector<PortEntry> ports = MapEntries(mapDir);
  std::set<std::string> mapNames;
  std::set<std::string> mappedDevices;
  for (const PortEntry& entry : ports) {
    // Map names are trimmed and upper-cased, so a link named "com3" still holds COM3 against the
    // discovered names.
    mapNames.insert(UpperCaseAscii(Trim(entry.name)));
    mappedDevices.insert(entry.device);
  }
  // Each device is named by its place in device order, as if the map were empty, so mapping
  // one device renames no other. Only a device whose name the map gives to another device
  // moves, to the first COMn that neither the map nor another device's own name holds.
  const std::vector<FoundDevice> devices = DiscoveredDevices(roots);
  const auto comName = [](std::size_t number) { return "COM" + std::to_string(number); };
  // `held` collects the names a moved device may not take: every map name, plus the positional
  // name of every discovered device.
  std::set<std::string> held = mapNames;
  for (std::size_t i = 0; i < devices.size(); ++i) held.insert(comName(i + 1));
  std::vector<PortEntry> discovered;
  std::size_t spare = 0;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (mappedDevices.count(devices[i].canonical) != 0) continue;
    std::string name = comName(i + 1);
    // For example, devices ttyS0 and ttyUSB0 are COM1 and COM2, and the map has COM1 -> ttyUSB0.
    // ttyUSB0 is skipped as mapped. ttyS0 finds COM1 taken, tries COM1 (held) and COM2 (held), and
    // settles on COM3. `spare` carries over between devices, so each later move starts past the
    // earlier one.
    if (mapNames.count(name) != 0) {
      do {
        name = comName(++spare);
      } while (held.count(name) != 0);
      held.insert(name);
    }
    // A discovered entry's device is the /dev path under roots.dev, not the canonical path used to
    // match map entries.
    discovered.push_back({name, (roots.dev / devices[i].file).string(), false});
  }
  std::sort(discovered.begin(), discovered.end(), [](const PortEntry& a, const PortEntry& b) {
    return NaturalCompare(a.name, b.name) < 0;
  });
  ports.insert(ports.end(), discovered.begin(), discovered.end());
  return ports;
}

bool IsPlainPortName(std::string_view name) {
  return !name.empty() && name != "." && name.find('/') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> DeviceForPort(const std::string& name) {
  const std::string wanted = Trim(name);
  if (wanted.empty()) return std::nullopt;
  // An absolute path skips the port list and only needs to exist. Any other name must be a plain
  // name, and it is matched against a freshly built ListPorts where the first match wins.
  if (wanted.front() == '/') {
    std::error_code error;
    if (fs::exists(wanted, error)) return wanted;
    return std::nullopt;
  }
  if (!IsPlainPortName(wanted)) return std::nullopt;
  for (const PortEntry& port : ListPorts()) {
    if (SameTextAscii(Trim(port.name), wanted)) return port.device;
  }
  return std::nullopt;
}

}  // namespace tavorel::platform
