#pragma once
// The serial component's log file: one line per entry, "2024-03-15 10:30:45.123  AT: send:..."
// (date and time as the options ask), control bytes written as <cr>, <lf>, <#26>, ... so every
// entry stays on one line. The file never grows past its size limit: before an entry would
// pass it, the file is renamed to NAME.1 (replacing the previous one) and a new file begun.
// It is written only inside its folder: the name is a bare file name, and a link or anything
// but a regular file in its place is refused. Entries are appended and written through at
// once, so several writers may share the file.
//
// Add may be called from any thread; the file is guarded by a lock. OnLogEntry runs on the
// calling thread, outside the lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tavorel::platform {
class Clock;
}

namespace tavorel::serial_comm {

enum TDetailLevel : int { dlSimple = 0, dlDetail = 1, dlDebug = 2 };

enum TLogOption : unsigned {
  loDate = 1u << 0,      // date in front of each line
  loTime = 1u << 1,      // time of day (with milliseconds) in front of each line
  loDebugOut = 1u << 2,  // every line also to the standard error stream
};

class TCommLogFile {
 public:
  static constexpr std::uint64_t kDefaultSizeLimit = 204800;
  static constexpr const char* kDefaultFileName = "serialcomm.log";

  explicit TCommLogFile(platform::Clock& clock);
  ~TCommLogFile();
  TCommLogFile(const TCommLogFile&) = delete;
  TCommLogFile& operator=(const TCommLogFile&) = delete;

  // The folder the file is written in (default: the current directory).
  void SetFolder(const std::filesystem::path& folder);
  std::filesystem::path Folder() const;
  // A bare file name. A name with a folder part, ".", ".." or nothing is refused: false, and
  // the name stays as it was.
  bool SetFileName(const std::string& name);
  std::string FileName() const;
  std::filesystem::path FilePath() const;
  // At least 256 bytes (a smaller value is raised to that).
  void SetSizeLimit(std::uint64_t bytes);
  std::uint64_t SizeLimit() const;
  void SetDetailLevel(int level);
  int DetailLevel() const;
  void SetOptions(unsigned options);
  unsigned Options() const;

  // Writes an entry whose level is at most the detail level and hands it to OnLogEntry.
  // When the file cannot be written, OnLogEntry first gets one notice saying why ("Log file
  // not written: ..."); the next one comes only after the file worked again.
  void Add(int level, std::string_view text);
  // Why the last write failed; empty after a write that worked.
  std::string LastError() const;

  // Each entry as logged (unescaped, without date and time); the handler may change its copy.
  std::function<void(TCommLogFile& sender, std::string& logEntry)> OnLogEntry;

 private:
  std::string Stamp() const;
  bool WriteLine(const std::string& line);
  bool OpenFile();
  void CloseFile();
  bool Rotate();
  bool Fail(const std::string& what, int error);

  platform::Clock& clock_;
  mutable std::mutex mutex_;  // guards everything below
  std::filesystem::path folder_ = ".";
  std::string fileName_ = kDefaultFileName;
  std::uint64_t sizeLimit_ = kDefaultSizeLimit;
  int detailLevel_ = dlDetail;
  unsigned options_ = loDate | loTime;
  int dirFd_ = -1;
  int fileFd_ = -1;
  std::string lastError_;
  bool failing_ = false;
};

// Control bytes of a log entry as <cr>, <lf> and <#n>.
std::string EscapeLogText(std::string_view text);

}  // namespace tavorel::serial_comm
