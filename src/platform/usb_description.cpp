#include "platform/usb_description.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/text.h"

namespace tavorel::platform {
namespace {

namespace fs = std::filesystem;

// USB string descriptors hold at most 126 UTF-16 units; more is not a descriptor.
constexpr std::size_t kMaxFileBytes = 384;
constexpr std::size_t kMaxPartChars = 64;
// ttyUSB0 -> interface 1-2:1.0 -> device 1-2; ttyACM0's link names the interface itself.
constexpr int kMaxLevelsUp = 4;

// The start of a regular file; nothing for a missing file or anything else (a FIFO would block).
std::optional<std::string> ReadHead(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> head;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string data(kMaxFileBytes, '\0');
    std::size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    head = std::move(data);
  }
  ::close(fd);
  return head;
}

// A descriptor string fit for one line: UTF-8 to Windows-1252, controls (C0, DEL, C1) dropped.
std::string CleanPart(std::string_view raw) {
  std::u16string kept;
  for (const char16_t c : Utf8ToUtf16(raw)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    kept.push_back(c);
  }
  std::string text = Trim(WideToAnsi(kept));
  if (text.size() > kMaxPartChars) text = TrimRight(text.substr(0, kMaxPartChars));
  return text;
}

std::string ReadPart(const fs::path& path) {
  const std::optional<std::string> raw = ReadHead(path);
  return raw ? CleanPart(*raw) : std::string();
}

bool IsUsbId(std::string_view id) {
  if (id.size() != 4) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// The USB device (the directory with `idVendor`) at or above the tty's `device` link.
std::optional<fs::path> UsbDeviceDirectory(const fs::path& ttyDirectory) {
  std::error_code error;
  fs::path dir = fs::canonical(ttyDirectory / "device", error);
  if (error) return std::nullopt;
  for (int level = 0; level <= kMaxLevelsUp; ++level) {
    if (fs::is_regular_file(dir / "idVendor", error)) return dir;
    if (dir == dir.root_path()) break;
    dir = dir.parent_path();
  }
  return std::nullopt;
}

std::string Joined(std::string first, const std::string& second, std::string_view between) {
  if (first.empty()) return second;
  if (!second.empty()) first.append(between).append(second);
  return first;
}

}  // namespace

std::string UsbDescription(const std::string& devicePath, const DeviceRoots& roots) {
  const std::string tty = fs::path(devicePath).filename().string();
  if (tty.empty() || tty == "." || tty == "..") return {};
  const std::optional<fs::path> usb = UsbDeviceDirectory(roots.sysClassTty / tty);
  if (!usb) return {};
  std::string maker = ReadPart(*usb / "manufacturer");
  if (maker.empty()) {
    const std::string vendor = ReadPart(*usb / "idVendor");
    const std::string product = ReadPart(*usb / "idProduct");
    if (IsUsbId(vendor) && IsUsbId(product)) maker = vendor + ":" + product;
  }
  const std::string model = ReadPart(*usb / "product");
  const std::string serial = ReadPart(*usb / "serial");
  return Joined(Joined(maker, model, " "), serial.empty() ? "" : "serial " + serial, ", ");
}

std::string UsbDescription(const std::string& devicePath) {
  return UsbDescription(devicePath, DefaultDeviceRoots());
}

}  // namespace tavorel::platform
