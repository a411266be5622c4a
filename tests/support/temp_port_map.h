#pragma once
// A temporary port map directory for one test: TAVOREL_PORT_MAP points at it while the object
// lives, and virtual ports registered in it are seen by the port registry.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/virtual_port.h"

namespace tavorel::test {

class TempPortMap {
 public:
  TempPortMap();
  ~TempPortMap();
  TempPortMap(const TempPortMap&) = delete;
  TempPortMap& operator=(const TempPortMap&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  // A virtual port registered here under `name` ("COM7").
  std::unique_ptr<platform::VirtualPort> AddVirtualPort(const std::string& name);
  // A plain link name -> target, for ports that are not pseudo-terminals.
  void AddLink(const std::string& name, const std::filesystem::path& target);

 private:
  std::filesystem::path dir_;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace tavorel::test
