#pragma once
// Which other programs hold a serial device open, as the system tells through /proc: for the
// messages that say why a port cannot be opened.

#include <string>
#include <vector>

namespace tavorel::platform {

struct PortHolder {
  int pid = 0;
  std::string name;  // the program's name (/proc/PID/comm)
};

// Processes other than this one with `devicePath` open, in pid order. Only processes whose
// descriptors this user may see are found; an empty list says nothing more.
std::vector<PortHolder> FindPortHolders(const std::string& devicePath);

// Whether a process other than this one runs the program `name` (as /proc/PID/comm gives it).
// Every user sees every program's name, though not what it holds.
bool IsProgramRunning(const std::string& name);

// "minicom (pid 4242)", several joined by ", ".
std::string DescribeHolders(const std::vector<PortHolder>& holders);

}  // namespace tavorel::platform
