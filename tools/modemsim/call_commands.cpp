// +CLIP, +CRC, +CLIR, ATS0, ATD, ATA, ATH, +CHUP: calls and how they are announced.

#include <cstdio>

#include "session.h"

namespace tavorel::modemsim {

namespace {

Outcome CallerId(Session& s, const AtCommand& cmd) {
  // The bool is copied into an int for SwitchSetting and written back afterwards. That write-back
  // leaves it unchanged unless a Set succeeded.
  int value = s.settings.clip ? 1 : 0;
  Outcome outcome = SwitchSetting(s, cmd, "+CLIP", value, 1, ",1");
  s.settings.clip = value == 1;
  return outcome;
}

Outcome CellularResultCodes(Session& s, const AtCommand& cmd) {
  int value = s.settings.crc ? 1 : 0;
  Outcome outcome = SwitchSetting(s, cmd, "+CRC", value, 1, "");
  s.settings.crc = value == 1;
  return outcome;
}

Outcome HideCallerId(Session& s, const AtCommand& cmd) {
  // clir is already an int, so it is passed directly, and a read answers "+CLIR: n,4".
  return SwitchSetting(s, cmd, "+CLIR", s.settings.clir, 2, ",4");
}

Outcome AutoAnswer(Session& s, const AtCommand& cmd) {
  switch (cmd.form) {
    case AtCommand::Form::Read: {
      char text[8];
      // A read gives three zero-padded digits, so 2 becomes "002". The Test and Action forms fall
      // through to ERROR.
      std::snprintf(text, sizeof text, "%03d", s.settings.autoAnswerRings);
      s.Info(text);
      return Outcome::Ok();
    }
    case AtCommand::Form::Set: {
      auto v = cmd.args.empty() ? std::optional<int>(0) : ParseInt(cmd.args);
      if (!v || *v < 0 || *v > 255) return Outcome::Error();
      s.settings.autoAnswerRings = *v;
      return Outcome::Ok();
    }
    default:
      break;
  }
  return Outcome::Error();
}

Outcome Dial(Session& s, const AtCommand& cmd) {
  std::string number = cmd.args;
  // For "ATDT123;", the ';' marks a voice call and is removed, then the leading T is stripped,
  // which leaves "123".
  bool voice = !number.empty() && number.back() == ';';
  if (voice) number.pop_back();
  if (!number.empty() && (number.front() == 'T' || number.front() == 't' || number.front() == 'P' ||
                          number.front() == 'p')) {
    number.erase(0, 1);
  }
  // A number that is empty after stripping gives ERROR. An existing call gives BUSY. A call
  // without ';' gives NO CARRIER and starts nothing.
  if (number.empty()) return Outcome::Error();
  if (s.world.call.state != CallState::Idle) return Outcome::Final("BUSY");
  if (!voice) return Outcome::Final("NO CARRIER");  // no data service on this network
  s.world.call = Call{CallState::Active, number, true, 0};
  return Outcome::Ok();
}

Outcome Answer(Session& s, const AtCommand&) {
  // ATA succeeds only while a call is ringing; otherwise it answers NO CARRIER.
  if (s.world.call.state != CallState::Ringing) return Outcome::Final("NO CARRIER");
  s.world.call.state = CallState::Active;
  return Outcome::Ok();
}

Outcome HangUp(Session& s, const AtCommand& cmd) {
  // The Test form only answers OK; any other form ends the call, even when none is active.
  if (cmd.form == AtCommand::Form::Test) return Outcome::Ok();
  s.world.call = Call{};
  return Outcome::Ok();
}

}  // namespace

void RegisterCallCommands(CommandTable& table) {
  table.Add("+CLIP", CallerId);
  table.Add("+CRC", CellularResultCodes);
  table.Add("+CLIR", HideCallerId);
  table.Add("S0", AutoAnswer);
  // Only dialling is restricted to a ready SIM; every other call command is added without an
  // access level.
  table.Add("D", Dial, Access::SimReady);
  table.Add("A", Answer);
  table.Add("H", HangUp);
  table.Add("+CHUP", HangUp);
}

}  // namespace tavorel::modemsim
