#pragma once
// The message storages kept in a text file between runs, one message a line:
//   SM 3 1 07914477...   (storage, index, <stat> 0-3, PDU hex)
// While a simulator uses the file it holds a lock on it, so a second one refuses to start. Each
// change replaces the file whole (a temporary file beside it, fsync, rename), so a failed save
// leaves the old file as it was. Lines that cannot be used are set aside in FILE.rejected,
// never dropped.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "world.h"

namespace tavorel::modemsim {

// The storage file cannot be used at all (unreadable, a directory, not a storage file).
class StorageFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Another simulator holds the file.
class StorageFileBusy : public StorageFileError {
 public:
  using StorageFileError::StorageFileError;
};

struct StorageSaveFailure {
  bool full = false;    // no room (ENOSPC, EDQUOT, EFBIG)
  std::string message;  // "cannot save sms.txt: No space left on device"
};

class StorageFile {
 public:
  // Opens `path` (an empty storage when missing) and locks it. Throws StorageFileBusy when
  // another simulator holds it, StorageFileError when it cannot be opened.
  explicit StorageFile(std::filesystem::path path);
  ~StorageFile();
  StorageFile(const StorageFile&) = delete;
  StorageFile& operator=(const StorageFile&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path RejectedPath() const;

  // Loads the file into the storages. Lines it cannot use (and a second line for an index
  // already taken) are appended to RejectedPath(); one note per such line is returned. Throws
  // StorageFileError when the file is not a storage file or the lines cannot be set aside.
  std::vector<std::string> Load(World& world);
  // Writes all storages; the file is unchanged when this fails.
  std::optional<StorageSaveFailure> Save(const World& world);

 private:
  std::filesystem::path path_;
  int fd_ = -1;  // the file as it is now, locked
};

}  // namespace tavorel::modemsim
