// The driver script parser on arbitrary text, with includes that may name each other (and
// themselves). The input is cut at "\n@@\n" into the script and the includable scripts "0",
// "1", ... (the built-in scripts are left out: they are fixed texts the tests load). Contract:
// every text loads or is stopped at its bound, includes never recurse without end, and the
// loaded driver answers every query without a crash.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "script_driver/at_driver.h"

namespace {

using tavorel::script_driver::TCustomATDriver;

std::vector<std::string_view> Pieces(std::string_view input) {
  std::vector<std::string_view> pieces;
  for (std::size_t at; (at = input.find("\n@@\n")) != std::string_view::npos;) {
    pieces.push_back(input.substr(0, at));
    input.remove_prefix(at + 4);
  }
  pieces.push_back(input);
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> pieces = Pieces(input);
  const auto includes = [&](std::string_view name) -> std::optional<std::string_view> {
    if (name.size() != 1 || name[0] < '0' || name[0] > '9') return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(name[0] - '0') + 1;
    if (index < pieces.size()) return pieces[index];
    return std::nullopt;
  };
  TCustomATDriver driver;
  const bool whole = driver.LoadFromString(pieces[0], includes);
  // Only includes can push the text read past its bound.
  if (!whole && input.size() < tavorel::script_driver::kMaxScriptTextBytes && pieces.size() == 1) {
    std::abort();
  }

  for (int i = 0; i < driver.CommandCount(); ++i) {
    const auto& command = driver.GetCommands(i);
    if (driver.FindCommand(command.idCmd, command.idOrder) > i) std::abort();
  }
  for (int i = 0; i < driver.SettingCount(); ++i)
    driver.IndexOfSetting(0, driver.GetSettings(i).idOrder);
  // Reorder as the processor does, then recognise the script's own text as a reply stream.
  const int count = driver.ResponseCount();
  driver.MoveResponsesTo(0, 3);
  driver.MoveResponsesTo(1, 0);
  if (count > 0) driver.MoveResponsesTo(driver.GetResponse(count - 1).Tag, 1);
  if (driver.ResponseCount() != count) std::abort();
  for (const char c : input.substr(0, 4096)) {
    const int position = driver.IsResponse(c);
    if (position < -1 || position >= count) std::abort();
  }
  return 0;
}
