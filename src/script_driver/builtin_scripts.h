#pragma once
// The driver scripts built into the program: the files of src/script_driver/scripts, each
// under its resource name (the file name without ".inf"), found without regard to case.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace tavorel::script_driver {

struct BuiltinScriptFile {
  std::string_view name;
  std::string_view text;
};

// Every built-in script, in file-name order.
const std::vector<BuiltinScriptFile>& BuiltinScripts();
// The text of the built-in script `name` (letters in any case); nothing when there is none.
std::optional<std::string_view> FindBuiltinScript(std::string_view name);

// A model driver built into the program: its caption and the script it is made from.
struct BuiltinDriver {
  std::string_view caption;
  std::string_view resource;
};

// The eighteen model drivers in the order the GSM component creates them.
const std::array<BuiltinDriver, 18>& BuiltinDrivers();

}  // namespace tavorel::script_driver
