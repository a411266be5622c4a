/*
 * Keeps the simulated message memories in a text file, one "<storage> <index> <stat> <pdu>" record
 * per line, holding an exclusive flock on it for as long as the object lives. The constructor
 * opens and locks the file, then confirms the path still names the file it locked. Load parses
 * records into the world's stores, reporting bad lines as notes and appending them to a
 * ".rejected" file. Save writes the whole world to a locked ".tmp" file, renames it over the path
 * and keeps that descriptor, so the lock moves with each new file.
 */
#include "storage_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <sstream>
#include <system_error>

#include "at_command.h"
#include "sms_pdu.h"

namespace tavorel::modemsim {

namespace {

namespace fs = std::filesystem;

// Save always writes this line first. Load recognises it only as an exact whole-line match, after
// a trailing CR has been removed.
constexpr const char* kHeader =
    "# tavorel-modemsim message storage: <storage> <index> <stat> <pdu>";

std::string ErrorText(int error) {
  return std::generic_category().message(error);
}

// Compares device and inode. The result is false if either stat fails or the path now names some
// other file.
bool SameFile(int fd, const fs::path& path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Short writes are continued and EINTR is retried; a write of zero bytes counts as failure, with
// errno left for the caller.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string ReadAll(int fd, const fs::path& path) {
  std::string text;
  char buffer[65536];
  for (off_t offset = 0;;) {
    // pread from offset zero reads the whole file whatever the descriptor's position is, in 64 KiB
    // chunks until end of file.
    ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw StorageFileError("cannot read " + path.string() + ": " + ErrorText(errno));
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
}

struct Record {
  std::string storage;
  int index = 0;
  StoredMessage message;
};

// The record a line holds, or why it holds none.
std::string ParseRecord(const std::string& line, World& world, Record& record) {
  // A header line never reaches here because Load matches it first; any other comment is rejected,
  // since Save would drop it.
  if (line.starts_with("#")) return "a comment (the file is rewritten on each change)";
  std::istringstream fields(line);
  std::string extra;
  int status = -1;
  // A record needs exactly four whitespace-separated fields with a status from 0 to 3; a fifth
  // field rejects the line.
  if (!(fields >> record.storage >> record.index >> status >> record.message.pdu) ||
      (fields >> extra) || status < 0 || status > 3) {
    return "expected <storage> <index> <stat 0-3> <pdu>";
  }
  record.message.status = static_cast<MessageStatus>(status);
  record.message.pdu = ToUpper(record.message.pdu);
  MessageStore* store = world.Store(record.storage);
  if (store == nullptr) return "unknown storage \"" + record.storage + "\"";
  // With a capacity of 30, index 31 is rejected as "index 31 outside 1..30".
  if (record.index < 1 || record.index > store->Capacity()) {
    return "index " + std::to_string(record.index) + " outside 1.." +
           std::to_string(store->Capacity());
  }
  try {
    // The PDU is parsed only to check it; the PduError text becomes the reason the line is
    // rejected.
    ReadMessage(record.message.pdu);
  } catch (const sms::PduError& error) {
    return error.what();
  }
  return {};
}

}  // namespace

StorageFile::StorageFile(fs::path path) : path_(std::move(path)) {
  // The file is replaced by rename on each save: after taking the lock, make sure the name still
  // leads to the file locked, or the lock guards a file nobody will read again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw StorageFileError("cannot open " + path_.string() + ": " + ErrorText(errno));
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd_);
      throw StorageFileError(path_.string() + " is not a regular file");
    }
    // The lock is non-blocking, so a file another process already holds fails at once with
    // StorageFileBusy instead of waiting.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      close(fd_);
      if (error == EWOULDBLOCK) {
        throw StorageFileBusy(path_.string() + " is in use by another simulator");
      }
      throw StorageFileError("cannot lock " + path_.string() + ": " + ErrorText(error));
    }
    if (SameFile(fd_, path_)) return;
    close(fd_);
  }
  throw StorageFileBusy(path_.string() + " keeps being replaced by another simulator");
}

StorageFile::~StorageFile() {
  close(fd_);
}

fs::path StorageFile::RejectedPath() const {
  return fs::path(path_) += ".rejected";
}

std::vector<std::string> StorageFile::Load(World& world) {
  std::string text = ReadAll(fd_, path_);
  // A NUL byte anywhere marks the file as binary, and the whole file is refused rather than lines
  // being set aside.
  if (text.find('\0') != std::string::npos) {
    throw StorageFileError(path_.string() + " is not a storage file (it holds binary data)");
  }
  std::vector<std::string> notes;
  std::string rejected;
  std::map<std::pair<std::string, int>, int> taken;  // (storage, index) -> line
  bool header = false;
  int records = 0;
  int lines = 0;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    ++lines;
    if (line == kHeader) {
      header = true;
      continue;
    }
    Record record;
    std::string problem = ParseRecord(line, world, record);
    if (problem.empty()) {
      // Keys use the upper-cased storage name. The first line to claim a slot keeps it, and later
      // claims name that line in their rejection.
      auto [slot, fresh] = taken.emplace(std::pair(ToUpper(record.storage), record.index), number);
      if (!fresh) problem = "index already taken by line " + std::to_string(slot->second);
    }
    if (!problem.empty()) {
      std::string where = path_.string() + ":" + std::to_string(number) + ": ";
      notes.push_back(where + problem);
      rejected += "# " + where + problem + "\n" + line + "\n";
      continue;
    }
    world.Store(record.storage)->Put(record.index, std::move(record.message));
    ++records;
  }
  // Non-blank lines with no header and no valid record mean the file is refused outright; an empty
  // file loads as empty.
  if (lines > 0 && !header && records == 0) {
    throw StorageFileError(path_.string() + " is not a tavorel-modemsim storage file");
  }
  if (!rejected.empty()) {
    // Rejected lines are appended, each with its reason as a comment before it, so rejections from
    // earlier loads stay in the file, and it is synced before Load returns.
    int out = open(RejectedPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    bool kept = out >= 0 && WriteAll(out, rejected) && fsync(out) == 0;
    int error = errno;
    if (out >= 0) close(out);
    if (!kept) {
      throw StorageFileError("cannot set lines aside in " + RejectedPath().string() + ": " +
                             ErrorText(error));
    }
  }
  return notes;
}

std::optional<StorageSaveFailure> StorageFile::Save(const World& world) {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [name, store] : world.messageStores) {
    // Each record is written in the format ParseRecord reads back, in the order in which the
    // stores and slots are iterated.
    for (const auto& [index, message] : store.Slots()) {
      text += name + ' ' + std::to_string(index) + ' ' +
              std::to_string(static_cast<int>(message.status)) + ' ' + message.pdu + '\n';
    }
  }
  fs::path temporary = fs::path(path_) += ".tmp";
  struct stat info {};
  // The new file takes the permission bits of the current one, or 0644 if fstat fails.
  mode_t mode = fstat(fd_, &info) == 0 ? (info.st_mode & 07777) : 0644;
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  // The new file is locked before it takes the name, so the name always leads to a locked file.
  bool saved = out >= 0 && flock(out, LOCK_EX | LOCK_NB) == 0 && WriteAll(out, text) &&
               fsync(out) == 0 && rename(temporary.c_str(), path_.c_str()) == 0;
  if (!saved) {
    int error = errno;
    if (out >= 0) {
      close(out);
      unlink(temporary.c_str());
    }
    // The first field marks disk-full, quota and file-size errors. On any failure the old
    // descriptor, its lock and the old file are all kept.
    return StorageSaveFailure{error == ENOSPC || error == EDQUOT || error == EFBIG,
                              "cannot save " + path_.string() + ": " + ErrorText(error)};
  }
  // Closing the old descriptor drops the lock on the file that was just replaced; the new
  // descriptor already holds the lock on the file that now has the name.
  close(fd_);
  fd_ = out;
  // The rename itself reaches the disk with the folder; the file is already complete either way.
  int folder = open(path_.parent_path().empty() ? "." : path_.parent_path().c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return std::nullopt;
}

}  // namespace tavorel::modemsim
