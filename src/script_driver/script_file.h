#pragma once
// Reading a driver script file: 8-bit text as it stands, or, after a byte-order mark, UTF-8 or
// UTF-16 converted to Windows-1252. A script is a small text file; anything that is not a
// regular file of at most kMaxScriptFileBytes is refused.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tavorel::script_driver {

inline constexpr std::size_t kMaxScriptFileBytes = std::size_t{1} << 20;

// The reason names the file: "Cannot read driver script /x/a.inf: No such file or directory".
class ScriptFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ScriptFileError when the file cannot be read or is refused.
std::string ReadScriptFile(const std::filesystem::path& path);

}  // namespace tavorel::script_driver
