#pragma once
// A port name of the port map, held by one running simulator. While it runs, the simulator keeps
// a record of its claim (its pid and device) locked, in a folder of the map the port list does
// not show. The kernel drops the lock when the process ends, however it ends, so the next start
// can tell the entry a killed simulator left behind from a port in use.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavorel::modemsim {

// The name is held by a running simulator or leads to a device of someone else.
class PortBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What becomes of the entry a port name has in the map when a simulator starts on that name.
enum class EntryVerdict { Free, Stale, InUse };

struct MapEntry {
  bool exists = false;  // something has the name in the map
  bool isLink = false;  // ... and it is a symbolic link
  std::string target;   // where the link points
  bool targetExists = false;
};
// `deadOwnersDevice`: the device recorded by a simulator that held the name and is no longer
// running ("" when there is no such record). A dangling link is an absent port; a link to the
// device a dead simulator recorded is its leftover (the pseudo-terminal number may have been
// given to someone else since); anything else belongs to someone and stays.
EntryVerdict JudgeEntry(const MapEntry& entry, const std::string& deadOwnersDevice);

class PortClaim {
 public:
  // Claims `name`, removing a stale entry. Throws PortBusy when the name is in use.
  PortClaim(const std::filesystem::path& mapDir, const std::string& name);
  ~PortClaim();
  PortClaim(const PortClaim&) = delete;
  PortClaim& operator=(const PortClaim&) = delete;

  // Records the device the name leads to from now on.
  void Record(const std::string& device);
  // What was removed at the claim ("COM9 -> /dev/pts/4, left by pid 1234"), if anything.
  const std::optional<std::string>& Replaced() const { return replaced_; }

 private:
  int record_ = -1;
  std::optional<std::string> replaced_;
};

}  // namespace tavorel::modemsim
