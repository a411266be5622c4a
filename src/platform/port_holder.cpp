/*
 * Finds the processes that hold a serial character device open by scanning /proc. The scan skips
 * this process and any /proc entry that is not a number. For each other process it stats every
 * entry of its fd directory and compares the device number with the target's. The process name
 * comes from its comm file. An error while listing a directory ends that listing without a report,
 * so processes whose descriptors cannot be read simply do not appear.
 */
#include "platform/port_holder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace tavorel::platform {
namespace {

namespace fs = std::filesystem;

// Only an entry made wholly of digits that gives a positive int is accepted. For example, "4242"
// gives 4242, while "self", "12a" and a value too large for int give nullopt.
std::optional<int> PidOf(const std::string& entry) {
  int pid = 0;
  const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), pid);
  if (error != std::errc() || end != entry.data() + entry.size() || pid <= 0) return std::nullopt;
  return pid;
}

// Whether one of the process's descriptors is the character device `device`.
bool HoldsDevice(const fs::path& fdDir, dev_t device) {
  std::error_code error;
  for (fs::directory_iterator it(fdDir, error), end; !error && it != end; it.increment(error)) {
    struct stat target {};
    // stat follows the fd link to the open file, so a descriptor matches by its device number
    // (st_rdev), whatever path it was opened by.
    if (::stat(it->path().c_str(), &target) == 0 && S_ISCHR(target.st_mode) &&
        target.st_rdev == device) {
      return true;
    }
  }
  return false;
}

std::string ProgramName(const fs::path& processDir) {
  std::ifstream in(processDir / "comm");
  std::string name;
  std::getline(in, name);
  // An empty name becomes "?", as does one whose comm file could not be read, for example because
  // the process has ended.
  return name.empty() ? "?" : name;
}

}  // namespace

std::vector<PortHolder> FindPortHolders(const std::string& devicePath) {
  struct stat wanted {};
  // A missing path, or one that is not a character device, returns an empty list before /proc is
  // scanned.
  if (::stat(devicePath.c_str(), &wanted) != 0 || !S_ISCHR(wanted.st_mode)) return {};
  const int self = static_cast<int>(::getpid());
  std::vector<PortHolder> holders;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const auto pid = PidOf(it->path().filename().string());
    if (!pid || *pid == self || !HoldsDevice(it->path() / "fd", wanted.st_rdev)) continue;
    holders.push_back({*pid, ProgramName(it->path())});
  }
  std::sort(holders.begin(), holders.end(),
            [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
  return holders;
}

bool IsProgramRunning(const std::string& name) {
  const int self = static_cast<int>(::getpid());
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const auto pid = PidOf(it->path().filename().string());
    if (pid && *pid != self && ProgramName(it->path()) == name) return true;
  }
  return false;
}

std::string DescribeHolders(const std::vector<PortHolder>& holders) {
  std::string text;
  for (const PortHolder& holder : holders) {
    if (!text.empty()) text += ", ";
    text += holder.name + " (pid " + std::to_string(holder.pid) + ")";
  }
  return text;
}

}  // namespace tavorel::platform
