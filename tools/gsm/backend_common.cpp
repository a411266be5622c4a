// What both of tavorel-gsm's drivers share: choosing one, port holders, the PIN.
#include <algorithm>

#include "gsm_backend.h"

namespace tavorel::gsm_tool {

std::unique_ptr<GsmBackend> MakeBackend(std::string_view driver, platform::Clock& clock,
                                        const BackendOptions& options) {
  // The script-only options are refused before the driver name is checked, so "--driver foo
  // --model X" reports the option mismatch, not the unknown driver.
  if (driver != "script" && (!options.scriptFiles.empty() || !options.model.empty())) {
    throw UsageError("--script and --model go with --driver script");
  }
  if (driver == "direct") return MakeDirectBackend(clock);
  if (driver == "script") return MakeScriptBackend(clock, options);
  throw UsageError("unknown driver \"" + std::string(driver) + "\" (direct or script)");
}

// The direct backend overrides this and Detect. Any other driver inherits these bodies and gets a
// UsageError, which means exit status 2.
void GsmBackend::Watch(const ConnectOptions&, const LineSink&, const StopWait&) {
  throw UsageError("watch goes with --driver direct for now");
}

DetectResult GsmBackend::Detect(const DetectRequest&, const LineSink&) {
  throw UsageError("detect goes with --driver direct for now");
}

void CheckPin(const std::string& pin) {
  // An empty PIN fails too, because the emptiness test comes first; "12a4" fails on the 'a'.
  if (pin.empty() ||
      !std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw UsageError("a PIN holds digits only");
  }
}

bool SimAsksForPin(GsmBackend& backend) {
  const AtReply state = backend.At("AT+CPIN?");
  // Any reply line containing "SIM PIN" counts, whether or not the reply ended in OK.
  return std::any_of(state.lines.begin(), state.lines.end(), [](const std::string& line) {
    return line.find("SIM PIN") != std::string::npos;
  });
}

}  // namespace tavorel::gsm_tool
