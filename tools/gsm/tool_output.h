#pragma once
// tavorel-gsm's output formats, shared by every driver: the identity as JSON and the event
// lines of `watch`.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "gsm_backend.h"

namespace tavorel::gsm_tool {

// One JSON object on one line: manufacturer, model, revision, imei, imsi (text or null),
// signal (0..31 or null), capabilities {"word": N, "accepted": [commands]}.
std::string IdentityJson(const Identity& identity);

// "HH:MM:SS  text" in local time, as the console's event list shows an event; control
// characters of the text written as \r, \n, \t or \xHH (and a backslash as \\) so one event
// stays one line. Nothing (nullopt) for a text that is blank, as the event list skips it.
std::optional<std::string> EventLine(std::chrono::system_clock::time_point when,
                                     std::string_view utf8);

}  // namespace tavorel::gsm_tool
