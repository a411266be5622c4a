/*
 * Claims a port name in the port map for one simulator process, using a record file per name in a
 * hidden owners folder that is locked with flock. The constructor reads the previous holder's pid
 * and device before it tries the lock, so a busy error can name the process that holds it. Once
 * the lock is held, JudgeEntry decides on the map entry; a stale link is removed and described
 * through Replaced. Record then writes this process's pid and device, and the destructor empties
 * the record and closes it, which releases the lock.
 */
#include "port_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <system_error>

namespace tavorel::modemsim {

namespace {

namespace fs = std::filesystem;

// Beside the port links, under a name that is no port: the map lists links only.
constexpr const char* kOwnersFolder = ".modemsim-owners";

// pread reads from offset 0 whatever the descriptor's position. It stops at the end of the file or
// on an error and returns whatever it has read so far.
std::string ReadRecord(int fd) {
  std::string text;
  char buffer[256];
  for (off_t offset = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
}

// symlink_status examines the link itself, not its target. A lookup error leaves exists false;
// targetExists follows the link.
MapEntry Inspect(const fs::path& link) {
  MapEntry entry;
  std::error_code error;
  auto status = fs::symlink_status(link, error);
  entry.exists = !error && fs::exists(status);
  entry.isLink = fs::is_symlink(status);
  if (entry.isLink) {
    entry.target = fs::read_symlink(link, error).string();
    entry.targetExists = fs::exists(link, error);
  }
  return entry;
}

}  // namespace

// For a link to /dev/pts/4 whose target still exists, a dead holder's record of /dev/pts/4 gives
// Stale. An empty record gives InUse.
EntryVerdict JudgeEntry(const MapEntry& entry, const std::string& deadOwnersDevice) {
  if (!entry.exists) return EntryVerdict::Free;
  if (!entry.isLink) return EntryVerdict::InUse;
  if (!entry.targetExists) return EntryVerdict::Stale;
  if (!deadOwnersDevice.empty() && entry.target == deadOwnersDevice) return EntryVerdict::Stale;
  return EntryVerdict::InUse;
}

PortClaim::PortClaim(const fs::path& mapDir, const std::string& name) {
  fs::create_directories(mapDir / kOwnersFolder);
  fs::path recordPath = mapDir / kOwnersFolder / name;
  record_ = open(recordPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (record_ < 0) {
    throw std::system_error(errno, std::generic_category(), "open " + recordPath.string());
  }
  std::istringstream previous(ReadRecord(record_));
  std::string pid;
  std::string device;
  // Takes the first two whitespace-separated words. An empty record leaves both empty, so
  // JudgeEntry gets "" and cannot call a live link stale.
  previous >> pid >> device;
  // LOCK_NB makes the call fail at once, rather than wait, while another process holds the lock.
  if (flock(record_, LOCK_EX | LOCK_NB) != 0) {
    close(record_);
    throw PortBusy("port " + name + " is in use by a running simulator (pid " + pid + ")");
  }
  // A record nobody holds was left by a simulator that no longer runs.
  fs::path link = mapDir / name;
  MapEntry entry = Inspect(link);
  switch (JudgeEntry(entry, device)) {
    case EntryVerdict::InUse:
      close(record_);
      throw PortBusy("port " + name + " is already in the port map" +
                     (entry.isLink ? " (" + entry.target + ")" : ""));
    case EntryVerdict::Stale:
      fs::remove(link);
      replaced_ = name + " -> " + entry.target +
                  (entry.target == device ? ", left by pid " + pid : ", a device no longer there");
      break;
    case EntryVerdict::Free:
      break;
  }
}

PortClaim::~PortClaim() {
  // Emptied, not removed: a simulator starting now may already have the file open.
  [[maybe_unused]] int emptied = ftruncate(record_, 0);
  close(record_);
}

void PortClaim::Record(const std::string& device) {
  std::string text = std::to_string(getpid()) + " " + device + "\n";
  // The record is truncated first, so a shorter new record leaves no tail of the old one.
  if (ftruncate(record_, 0) != 0 || pwrite(record_, text.data(), text.size(), 0) < 0) {
    throw std::system_error(errno, std::generic_category(), "port claim record");
  }
}

}  // namespace tavorel::modemsim
