/*
 * Builds the message for a serial device that failed to open. It starts with the system's text,
 * then adds the group to join on EACCES and the programs seen holding the device on EBUSY. A udev
 * rule is suggested when ModemManager is among the holders, or is running but cannot be seen. That
 * rule matches the device by its USB vendor and product IDs when sysfs shows them, otherwise by
 * its kernel name.
 */
#include "platform/port_trouble.h"

#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/port_holder.h"
#include "platform/serial_port.h"

namespace tavorel::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModemManager = "ModemManager";

// The group that may read and write the device (dialout for USB and on-board ports on Debian);
// dialout when the device gives its group no such right.
std::string DeviceGroup(const std::string& devicePath) {
  struct stat device {};
  if (::stat(devicePath.c_str(), &device) != 0) return "dialout";
  // A group without both read and write permission would not help, so dialout is named instead.
  // dialout is also named when the group cannot be looked up or is gid 0.
  if ((device.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return "dialout";
  const struct group* entry = ::getgrgid(device.st_gid);
  return entry != nullptr && entry->gr_gid != 0 ? entry->gr_name : "dialout";
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// `ATTRS{idVendor}=="12d1", ATTRS{idProduct}=="1001"` for a device on USB (from sysfs), else
// `KERNEL=="ttyS0"`: what a udev rule matches the device by.
std::string UdevMatch(const std::string& devicePath) {
  std::error_code error;
  // canonical resolves links, such as a map entry, to the kernel node name, for example ttyUSB0.
  // If that fails, the given file name is used as it is.
  const std::string kernelName = fs::canonical(devicePath, error).filename().string();
  if (error) return "KERNEL==\"" + fs::path(devicePath).filename().string() + "\"";
  fs::path dir = fs::canonical(fs::path("/sys/class/tty") / kernelName / "device", error);
  // Climbs at most six levels from the tty's sysfs device directory, looking for a directory with
  // both idVendor and idProduct. The climb also stops at "/", which has no relative part, or when
  // the sysfs lookup fails.
  for (int up = 0; !error && up < 6 && dir.has_relative_path(); ++up, dir = dir.parent_path()) {
    const std::string vendor = FirstLine(dir / "idVendor");
    const std::string product = FirstLine(dir / "idProduct");
    if (!vendor.empty() && !product.empty()) {
      return "ATTRS{idVendor}==\"" + vendor + "\", ATTRS{idProduct}==\"" + product + "\"";
    }
  }
  return "KERNEL==\"" + kernelName + "\"";
}

std::string ModemManagerAdvice(const std::string& devicePath) {
  return "ModemManager probes new modems and keeps them open; to make it leave this one alone, "
         "put the line " +
         UdevMatch(devicePath) +
         ", ENV{ID_MM_DEVICE_IGNORE}=\"1\" in /etc/udev/rules.d/99-tavorel.rules, run sudo "
         "udevadm control --reload and plug the modem in again";
}

std::string ExplainBusy(const std::string& devicePath) {
  const std::vector<PortHolder> holders = FindPortHolders(devicePath);
  const bool byModemManager =
      std::any_of(holders.begin(), holders.end(),
                  [](const PortHolder& holder) { return holder.name == kModemManager; });
  if (byModemManager) {
    return " (in use by " + DescribeHolders(holders) + "; " + ModemManagerAdvice(devicePath) + ")";
  }
  if (!holders.empty()) return " (in use by " + DescribeHolders(holders) + ")";
  // ModemManager runs as root: its descriptors are hidden from other users.
  if (IsProgramRunning(kModemManager)) {
    return " (ModemManager is running and may hold it: " + ModemManagerAdvice(devicePath) + ")";
  }
  return {};
}

}  // namespace

std::string ExplainOpenFailure(const std::string& devicePath, int error) {
  std::string text = SystemErrorText(error);
  if (error == EACCES) {
    const std::string group = DeviceGroup(devicePath);
    text += " (add yourself to the " + group + " group: sudo usermod -aG " + group +
            " $USER, then log in again)";
  } else if (error == EBUSY) {
    text += ExplainBusy(devicePath);
  }
  return text;
}

std::string BusyNote(const std::string& devicePath) {
  const std::vector<PortHolder> holders = FindPortHolders(devicePath);
  return holders.empty() ? std::string() : " (in use by " + DescribeHolders(holders) + ")";
}

}  // namespace tavorel::platform
