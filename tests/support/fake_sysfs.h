#pragma once
// Serial devices in a fake device root, laid out as TAVOREL_DEVICE_ROOT expects (ROOT/dev,
// ROOT/sys/class/tty) and as sysfs links them: the tty's `device` link is relative and leads
// into ROOT/sys/devices, where a USB device directory holds idVendor, manufacturer and so on.

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace tavorel::test {

using SysFiles = std::vector<std::pair<std::string, std::string>>;

// ROOT/dev/<tty>, and ROOT/sys/class/tty/<tty>/device -> ROOT/sys/devices/<deviceBelow>, which
// is made and returned.
inline std::filesystem::path AddFakeTty(const std::filesystem::path& root, const std::string& tty,
                                        const std::string& deviceBelow) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "dev");
  std::ofstream(root / "dev" / tty).put('\0');
  const fs::path device = root / "sys" / "devices" / deviceBelow;
  fs::create_directories(device);
  const fs::path classDir = root / "sys" / "class" / "tty" / tty;
  fs::create_directories(classDir);
  fs::create_symlink(fs::path("../../../devices") / deviceBelow, classDir / "device");
  return device;
}

// A USB serial device whose USB device directory holds `usbFiles` (name, content). A ttyUSB
// (usb-serial) hangs below the interface, a ttyACM is the interface itself, as in sysfs.
inline void AddFakeUsbTty(const std::filesystem::path& root, const std::string& tty,
                          const SysFiles& usbFiles) {
  const std::string usb = "pci0000:00/0000:00:14.0/usb1/1-2";
  const std::string interface = usb + "/1-2:1.0";
  AddFakeTty(root, tty, tty.rfind("ttyUSB", 0) == 0 ? interface + "/" + tty : interface);
  for (const auto& [name, content] : usbFiles) {
    const std::filesystem::path file = root / "sys" / "devices" / usb / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
}

}  // namespace tavorel::test
