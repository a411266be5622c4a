// ATE, ATV, ATQ, ATZ, AT&F, AT+CMEE: how the modem talks back.

#include "session.h"

namespace tavorel::modemsim {

namespace {

// "E", "E0", "E1": an empty value counts as 0, as V.250 says.
std::optional<bool> Flag(const AtCommand& cmd) {
  // A bare "E" gives false and "E1" gives true. "E2" gives nullopt, which the handlers answer with
  // ERROR.
  if (cmd.args.empty()) return false;
  auto value = ParseInt(cmd.args);
  if (!value || (*value != 0 && *value != 1)) return std::nullopt;
  return *value == 1;
}

Outcome Echo(Session& s, const AtCommand& cmd) {
  auto on = Flag(cmd);
  if (!on) return Outcome::Error();
  s.settings.echo = *on;
  return Outcome::Ok();
}

Outcome Verbose(Session& s, const AtCommand& cmd) {
  auto on = Flag(cmd);
  if (!on) return Outcome::Error();
  s.settings.verbose = *on;
  return Outcome::Ok();
}

Outcome Quiet(Session& s, const AtCommand& cmd) {
  auto on = Flag(cmd);
  if (!on) return Outcome::Error();
  s.settings.quiet = *on;
  return Outcome::Ok();
}

Outcome Reset(Session& s, const AtCommand&) {
  // Only the charset and the selected memories come from the profile; every other setting goes
  // back to its default.
  s.settings = ProfileDefaults(s.profile);
  return Outcome::Ok();
}

Outcome Accept(Session&, const AtCommand&) {
  // &C, &D and &W are answered OK and change nothing.
  return Outcome::Ok();
}

Outcome ErrorReporting(Session& s, const AtCommand& cmd) {
  switch (cmd.form) {
    case AtCommand::Form::Test:
      s.Info("+CMEE: (0-2)");
      return Outcome::Ok();
    case AtCommand::Form::Read:
      s.Info("+CMEE: " + std::to_string(s.settings.cmee));
      return Outcome::Ok();
    case AtCommand::Form::Set: {
      // Both "AT+CMEE=" and a bare "AT+CMEE" set the value to 0. Values outside 0..2 get ERROR and
      // leave the setting as it was.
      auto value = cmd.args.empty() ? std::optional<int>(0) : ParseInt(cmd.args);
      if (!value || *value < 0 || *value > 2) return Outcome::Error();
      s.settings.cmee = *value;
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      s.settings.cmee = 0;
      return Outcome::Ok();
  }
  // This is reached only for a form value outside the four enumerators.
  return Outcome::Error();
}

}  // namespace

// Shared by settings that range over 0..max. `value` changes only on a valid Set, and the Action
// form gets ERROR. For example, "+CLIP" with max 1 and suffix ",1" reads back as "+CLIP: 0,1".
Outcome SwitchSetting(Session& s, const AtCommand& cmd, const char* name, int& value, int max,
                      const std::string& readSuffix) {
  std::string prefix = std::string(name) + ": ";
  switch (cmd.form) {
    case AtCommand::Form::Test:
      s.Info(prefix + "(0-" + std::to_string(max) + ")");
      return Outcome::Ok();
    case AtCommand::Form::Read:
      s.Info(prefix + std::to_string(value) + readSuffix);
      return Outcome::Ok();
    case AtCommand::Form::Set: {
      // An empty Set value counts as 0, as it does for the basic flags.
      auto v = cmd.args.empty() ? std::optional<int>(0) : ParseInt(cmd.args);
      if (!v || *v < 0 || *v > max) return Outcome::Error();
      value = *v;
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

Settings ProfileDefaults(const ModelProfile& profile) {
  Settings settings;
  settings.charset = profile.charset;
  settings.memories = profile.storages.selected;
  return settings;
}

void RegisterBasicCommands(CommandTable& table) {
  // The keys must match the names ParseBasic produces, upper-cased and with '&' kept.
  table.Add("E", Echo);
  table.Add("V", Verbose);
  table.Add("Q", Quiet);
  table.Add("Z", Reset);
  table.Add("&F", Reset);
  table.Add("&C", Accept);
  table.Add("&D", Accept);
  table.Add("&W", Accept);
  table.Add("+CMEE", ErrorReporting);
}

}  // namespace tavorel::modemsim
