#include "shell/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

namespace tavorel::shell {
namespace fs = std::filesystem;

namespace {

std::string SystemText(int error) {
  // The message the console has always shown for a missing settings file.
  if (error == ENOENT) return "File not found";
  return std::system_category().message(error);
}

[[noreturn]] void Fail(int error) {
  throw SettingsError(SystemText(error));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  // Closes now, so a failing close (a full disk on some file systems) is seen.
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail(errno);
  }

 private:
  int fd_;
};

std::string ReadAll(int fd) {
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return content;
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(put));
  }
}

// CR LF, a lone LF or a lone CR ends a line; a last line without an end still counts.
std::vector<std::string_view> SplitLines(std::string_view content) {
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    const std::size_t end = content.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      lines.push_back(content);
      break;
    }
    lines.push_back(content.substr(0, end));
    const bool crlf = content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n';
    content.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

// The text before the first blank; a line without a blank has no key.
std::optional<std::string_view> KeyOf(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  return line.substr(0, blank);
}

std::string ReplaceOrAppend(std::string_view content, std::string_view key,
                            std::string_view stored) {
  std::string line = std::string(key) + ' ' + std::string(stored) + "\r\n";
  std::string updated;
  updated.reserve(content.size() + line.size() + 2);
  bool matched = false;
  for (std::string_view old : SplitLines(content)) {
    if (KeyOf(old) == key) {
      updated += line;
      matched = true;
    } else {
      updated.append(old).append("\r\n");
    }
  }
  if (!matched) updated += line;
  return updated;
}

// Writes content to a temporary file in target's folder and renames it over target.
void ReplaceFile(const fs::path& target, std::string_view content, const struct stat& old) {
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  Descriptor out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.Get() < 0) Fail(errno);
  struct TempGuard {
    const std::string& path;
    bool keep = false;
    ~TempGuard() {
      if (!keep) ::unlink(path.c_str());
    }
  } guard{temp};

  if (::fchmod(out.Get(), old.st_mode & 07777) != 0) Fail(errno);
  // Keeps the owner where the system lets us (root editing another user's file).
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    [[maybe_unused]] const int ignored = ::fchown(out.Get(), old.st_uid, old.st_gid);
  }
  WriteAll(out.Get(), content);
  if (::fsync(out.Get()) != 0) Fail(errno);
  out.Close();
  if (::rename(temp.c_str(), target.c_str()) != 0) Fail(errno);
  guard.keep = true;

  // The rename itself reaches the disk with the folder.
  Descriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() >= 0) ::fsync(folder.Get());
}

}  // namespace

std::string EscapeValue(std::string_view value) {
  std::string stored;
  stored.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') {
      stored += "\\\\";
    } else if (c == '\r' || c == '\n') {
      stored += "\\n";
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else {
      stored += c;
    }
  }
  return stored;
}

std::string UnescapeValue(std::string_view stored) {
  std::string value;
  value.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char next = i + 1 < stored.size() ? stored[i + 1] : '\0';
    if (stored[i] == '\\' && next == 'n') {
      value += "\r\n";
      ++i;
    } else if (stored[i] == '\\' && next == '\\') {
      value += '\\';
      ++i;
    } else {
      value += stored[i];
    }
  }
  return value;
}

std::string SettingsFile::Read(std::string_view key) const {
  Descriptor in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) {
    if (errno == ENOENT) return {};
    Fail(errno);
  }
  const std::string content = ReadAll(in.Get());
  for (std::string_view line : SplitLines(content)) {
    if (KeyOf(line) == key) return UnescapeValue(line.substr(key.size() + 1));
  }
  return {};
}

void SettingsFile::Write(std::string_view key, std::string_view value) const {
  Descriptor in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) Fail(errno);
  struct stat old {};
  if (::fstat(in.Get(), &old) != 0) Fail(errno);
  // A file the user may not change stays as it is, although its folder would allow a rename.
  if (::access(path_.c_str(), W_OK) != 0) Fail(errno);
  const std::string content = ReadAll(in.Get());

  std::error_code error;
  const fs::path target = fs::canonical(path_, error);  // a link keeps pointing at the file
  if (error) Fail(error.value());
  ReplaceFile(target, ReplaceOrAppend(content, key, EscapeValue(value)), old);
}

SettingsLocation LocateSettingsFile(const fs::path& executable, const fs::path& home) {
  const fs::path name = executable.stem().string() + ".cfg";
  const fs::path folder = executable.parent_path();
  // The system's copy (/usr/bin) keeps its settings in the user's folder even for root, who
  // could write beside it.
  const bool systemCopy = folder.lexically_normal().string().starts_with("/usr/");
  if (!systemCopy && ::access(folder.c_str(), W_OK) == 0) return {folder / name, false};
  return {home / ".config" / "tavorel" / name, true};
}

void CreateMissingUserSettingsFile(const SettingsLocation& location) {
  if (!location.inUserFolder) return;
  std::error_code error;
  fs::create_directories(location.file.parent_path(), error);
  if (error) Fail(error.value());
  Descriptor created(::open(location.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (created.Get() < 0 && errno != EEXIST) Fail(errno);
}

}  // namespace tavorel::shell
