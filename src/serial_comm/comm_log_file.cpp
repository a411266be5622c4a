/*
 * Writes escaped, time-stamped log lines to a size-limited file under one mutex. Add filters
 * entries by level and builds each line with Stamp and EscapeLogText. WriteLine then opens the
 * file lazily through OpenFile, rotates it when the limit would be passed, and appends. Every
 * failure goes through Fail, which records LastError and closes both descriptors, so the next
 * entry reopens from scratch. Changing the folder or the name closes the file for the same reason.
 */
#include "serial_comm/comm_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace tavorel::serial_comm {
namespace {

constexpr std::uint64_t kSmallestLimit = 256;

bool IsBareFileName(const std::string& name) {
  // The NUL check matters because the name is passed on as a C string, which would end at it.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes is taken as a failure so the loop cannot spin.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string EscapeLogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes 0x80 and up pass unchanged, so UTF-8 text stays readable; e.g. byte 26 becomes "<#26>"
    // and 0x7F becomes "<#127>".
    if (u >= 0x20 && u != 0x7F) {
      out += c;
    } else if (c == '\r') {
      out += "<cr>";
    } else if (c == '\n') {
      out += "<lf>";
    } else {
      out += "<#" + std::to_string(u) + ">";
    }
  }
  return out;
}

TCommLogFile::TCommLogFile(platform::Clock& clock) : clock_(clock) {}

TCommLogFile::~TCommLogFile() {
  CloseFile();
}

void TCommLogFile::SetFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  CloseFile();
  folder_ = folder.empty() ? std::filesystem::path(".") : folder;
}

std::filesystem::path TCommLogFile::Folder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}

bool TCommLogFile::SetFileName(const std::string& name) {
  if (!IsBareFileName(name)) return false;
  std::lock_guard lock(mutex_);
  CloseFile();
  fileName_ = name;
  return true;
}

std::string TCommLogFile::FileName() const {
  std::lock_guard lock(mutex_);
  return fileName_;
}

std::filesystem::path TCommLogFile::FilePath() const {
  std::lock_guard lock(mutex_);
  return folder_ / fileName_;
}

void TCommLogFile::SetSizeLimit(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  sizeLimit_ = std::max(bytes, kSmallestLimit);
}

std::uint64_t TCommLogFile::SizeLimit() const {
  std::lock_guard lock(mutex_);
  return sizeLimit_;
}

void TCommLogFile::SetDetailLevel(int level) {
  std::lock_guard lock(mutex_);
  detailLevel_ = level;
}

int TCommLogFile::DetailLevel() const {
  std::lock_guard lock(mutex_);
  return detailLevel_;
}

void TCommLogFile::SetOptions(unsigned options) {
  std::lock_guard lock(mutex_);
  options_ = options;
}

unsigned TCommLogFile::Options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

std::string TCommLogFile::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

void TCommLogFile::Add(int level, std::string_view text) {
  std::string notice;
  std::string line;
  {
    std::lock_guard lock(mutex_);
    if (level > detailLevel_) return;
    line = Stamp() + EscapeLogText(text) + "\n";
    if (WriteLine(line)) {
      failing_ = false;
    } else if (!failing_) {
      // The notice is built here under the lock but handed out only after the lock is released.
      failing_ = true;
      notice = "Log file not written: " + lastError_;
    }
    if ((options_ & loDebugOut) != 0) std::fwrite(line.data(), 1, line.size(), stderr);
  }
  // The handlers run without mutex_ held, so a handler may call Add again without blocking on it.
  if (!OnLogEntry) return;
  if (!notice.empty()) OnLogEntry(*this, notice);
  std::string entry(text);
  OnLogEntry(*this, entry);
}

std::string TCommLogFile::Stamp() const {
  // Runs with mutex_ held. With both options the result is "YYYY-MM-DD HH:MM:SS.mmm" followed by
  // two spaces, one from the time part and one added at the end.
  if ((options_ & (loDate | loTime)) == 0) return {};
  const auto now = clock_.Now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::string stamp;
  if ((options_ & loDate) != 0) {
    std::strftime(text, sizeof text, "%Y-%m-%d ", &local);
    stamp += text;
  }
  if ((options_ & loTime) != 0) {
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    stamp += text;
    // The remainder is negative for a time before the epoch, so 1000 is added to keep it in
    // 0..999.
    std::snprintf(text, sizeof text, ".%03d ", static_cast<int>(ms < 0 ? ms + 1000 : ms));
    stamp += text;
  }
  return stamp + " ";
}

bool TCommLogFile::Fail(const std::string& what, int error) {
  lastError_ = (folder_ / fileName_).string() + ": " + what +
               (error != 0 ? ": " + platform::SystemErrorText(error) : std::string());
  CloseFile();
  return false;
}

bool TCommLogFile::OpenFile() {
  if (fileFd_ >= 0) return true;
  // The folder is held as a descriptor so the file and its rotated copy are named relative to the
  // same folder.
  dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) return Fail("cannot open the folder", errno);
  // No links (it could point outside the folder), and no FIFO or device: O_NONBLOCK keeps the
  // open of a FIFO from waiting, the check below refuses it.
  fileFd_ = ::openat(dirFd_, fileName_.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fileFd_ < 0) return Fail("cannot open", errno);
  struct stat info {};
  if (::fstat(fileFd_, &info) != 0) return Fail("cannot open", errno);
  if (!S_ISREG(info.st_mode)) return Fail("not a regular file", 0);
  ::fcntl(fileFd_, F_SETFL, O_WRONLY | O_APPEND);
  return true;
}

void TCommLogFile::CloseFile() {
  if (fileFd_ >= 0) ::close(fileFd_);
  if (dirFd_ >= 0) ::close(dirFd_);
  fileFd_ = -1;
  dirFd_ = -1;
}

// NAME becomes NAME.1 (both in the folder); without a rename the file starts over empty.
bool TCommLogFile::Rotate() {
  const std::string previous = fileName_ + ".1";
  // renameat replaces an existing NAME.1. When the rename fails, the same file is emptied instead,
  // and O_APPEND puts the next write at its new start.
  if (::renameat(dirFd_, fileName_.c_str(), dirFd_, previous.c_str()) != 0) {
    if (::ftruncate(fileFd_, 0) != 0) return Fail("cannot start a new file", errno);
    return true;
  }
  CloseFile();
  return OpenFile();
}

bool TCommLogFile::WriteLine(const std::string& line) {
  if (!OpenFile()) return false;
  std::string cut;
  std::string_view bytes = line;
  if (bytes.size() > sizeLimit_) {
    // One entry larger than the whole file keeps its beginning and its line end.
    cut.assign(line, 0, sizeLimit_ - 1);
    cut += '\n';
    bytes = cut;
  }
  struct stat info {};
  // The size is read from the file on each write, so appends by other writers count toward the
  // limit; e.g. a 204700-byte file and a 150-byte line make 204850 > 204800, so the file rotates
  // first.
  if (::fstat(fileFd_, &info) != 0) return Fail("cannot write", errno);
  if (static_cast<std::uint64_t>(info.st_size) + bytes.size() > sizeLimit_ && !Rotate()) {
    return false;
  }
  if (!WriteAll(fileFd_, bytes)) return Fail("cannot write", errno);
  lastError_.clear();
  return true;
}

}  // namespace tavorel::serial_comm
