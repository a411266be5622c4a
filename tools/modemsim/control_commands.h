#pragma once
// The control commands of the running tool (one a line on stdin): events of the world and
// faults, in words.

#include <string>
#include <string_view>

#include "modem.h"

namespace tavorel::modemsim {

struct ControlResult {
  std::string output;  // what to print (ends in a newline unless empty)
  bool quit = false;
};

ControlResult RunControlCommand(Modem& modem, std::string_view line);
// The list of control commands, for --help and the "help" command.
const char* ControlCommandHelp();

}  // namespace tavorel::modemsim
