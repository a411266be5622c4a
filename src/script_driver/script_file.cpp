/*
 * Reads a driver script file into an 8-bit string. The file is opened without blocking and checked
 * to be a regular file no larger than kMaxScriptFileBytes. It is then read in blocks, and the size
 * is checked again as it grows. ToAnsi strips a UTF-8 or UTF-16 byte-order mark and converts the
 * rest through the platform text helpers; without a mark the bytes come back unchanged. Every
 * refusal goes through Refuse, which throws ScriptFileError.
 */
#include "script_driver/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/serial_port.h"
#include "platform/text.h"

namespace tavorel::script_driver {
namespace {

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& why) {
  throw ScriptFileError("Cannot read driver script " + path.string() + ": " + why);
}

// Pairs bytes into code units in the given byte order; an odd trailing byte is dropped, so 5 bytes
// give two units.
std::u16string Utf16(std::string_view bytes, bool bigEndian) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    text += static_cast<char16_t>((hi << 8) | lo);
  }
  return text;
}

std::string ToAnsi(std::string bytes) {
  const std::string_view view = bytes;
  if (view.starts_with("\xEF\xBB\xBF")) {
    return platform::WideToAnsi(platform::Utf8ToUtf16(view.substr(3)));
  }
  if (view.starts_with("\xFF\xFE")) return platform::WideToAnsi(Utf16(view.substr(2), false));
  if (view.starts_with("\xFE\xFF")) return platform::WideToAnsi(Utf16(view.substr(2), true));
  return bytes;
}

}  // namespace

std::string ReadScriptFile(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Refuse(path, platform::SystemErrorText(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) Refuse(path, platform::SystemErrorText(errno));
  if (!S_ISREG(info.st_mode)) Refuse(path, "not a regular file");
  // This is only a first check: the read loop checks again per block, because the file can grow
  // after fstat.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxScriptFileBytes) {
    Refuse(path, "too large (" + std::to_string(info.st_size) + " bytes, at most " +
                     std::to_string(kMaxScriptFileBytes) + ")");
  }
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    // A read interrupted by a signal is retried, not reported as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Refuse(path, platform::SystemErrorText(errno));
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxScriptFileBytes) Refuse(path, "too large");
  }
  return ToAnsi(std::move(bytes));
}

}  // namespace tavorel::script_driver
