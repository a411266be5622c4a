/*
 * Makes a fresh private directory under the system temp directory and points TAVOREL_PORT_MAP at
 * it. On destruction it puts back the earlier value, or unsets the variable if there was none,
 * then removes the directory and everything in it.
 */
#include "support/temp_port_map.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tavorel::test {

TempPortMap::TempPortMap() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavorel-ports-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so the string's own buffer is passed.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  if (const char* old = std::getenv("TAVOREL_PORT_MAP")) {
    previous_ = old;
    hadPrevious_ = true;
  }
  setenv("TAVOREL_PORT_MAP", dir_.c_str(), 1);
}

TempPortMap::~TempPortMap() {
  if (hadPrevious_) {
    setenv("TAVOREL_PORT_MAP", previous_.c_str(), 1);
  } else {
    unsetenv("TAVOREL_PORT_MAP");
  }
  // The error_code overload is used so that a failed removal does not throw from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::unique_ptr<platform::VirtualPort> TempPortMap::AddVirtualPort(const std::string& name) {
  return std::make_unique<platform::VirtualPort>(dir_, name);
}

void TempPortMap::AddLink(const std::string& name, const std::filesystem::path& target) {
  std::filesystem::create_symlink(target, dir_ / name);
}

}  // namespace tavorel::test
