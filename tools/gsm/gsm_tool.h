#pragma once
// tavorel-gsm: the console's modem drivers without the window.
//
//   tavorel-gsm --driver direct|script --port NAME [--speed N] [--pin PIN] COMMAND
//   COMMAND: identify | detect | at TEXT | watch
//
// Standard output carries the results (UTF-8); errors go to the error stream as
// "tavorel-gsm: message". Exit status 0 on success, 1 when the modem refused or did not
// answer (or nothing was found), 2 for bad use or a port that cannot be opened.

#include <ostream>
#include <span>
#include <string_view>

#include "gsm_backend.h"

namespace tavorel::platform {
class Clock;
}

namespace tavorel::gsm_tool {

struct ToolContext {
  platform::Clock& clock;  // pauses and time-outs of the driver, and the event time stamps
  StopWait stop;           // ends `watch`
};

// The whole command line (without the program name); returns the exit status.
int RunGsmTool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
               const ToolContext& context);

}  // namespace tavorel::gsm_tool
