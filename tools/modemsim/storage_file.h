#pragma once
// The message storages kept in a text file between runs, one message a line:
//   SM 3 1 07914477...   (storage, index, <stat> 0-3, PDU hex)

#include <filesystem>
#include <string>
#include <vector>

#include "world.h"

namespace tavorel::modemsim {

// Loads the file into the storages; a missing file is an empty storage. Returns one message per
// line that could not be used (the rest still loads).
std::vector<std::string> LoadStorageFile(const std::filesystem::path& file, World& world);
// Writes all storages; throws std::runtime_error when the file cannot be written.
void SaveStorageFile(const std::filesystem::path& file, const World& world);

}  // namespace tavorel::modemsim
