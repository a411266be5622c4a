// +CREG, +CGREG, +CGATT, +COPS: network registration (circuit and packet domain) and the
// operator.

#include "charset.h"
#include "network_events.h"
#include "session.h"

namespace tavorel::modemsim {

namespace {

// +CREG / +CGREG: =n sets how registration is reported; ? shows "<n>,<stat>" and, with n 2
// while registered, the cell.
Outcome Registration(Session& s, const AtCommand& cmd, const char* name, int& mode, bool packet) {
  // Each form gives its own answer; the Action form falls through to ERROR.
  switch (cmd.form) {
    case AtCommand::Form::Test:
      s.Info(std::string(name) + ": (0-2)");
      return Outcome::Ok();
    case AtCommand::Form::Read:
      s.Info(std::string(name) + ": " + std::to_string(mode) + "," +
             RegistrationFields(s.world, mode == 2, packet));
      return Outcome::Ok();
    case AtCommand::Form::Set: {
      // A bare "=" counts as 0; anything outside 0..2 gives ERROR and leaves the mode as it was.
      auto n = cmd.args.empty() ? std::optional<int>(0) : ParseInt(cmd.args);
      if (!n || *n < 0 || *n > 2) return Outcome::Error();
      mode = *n;
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

Outcome CircuitRegistration(Session& s, const AtCommand& cmd) {
  return Registration(s, cmd, "+CREG", s.settings.creg, false);
}

Outcome PacketRegistration(Session& s, const AtCommand& cmd) {
  // Profiles without GPRS reject every +CGREG form.
  if (!s.profile.gprs) return Outcome::Error();
  return Registration(s, cmd, "+CGREG", s.settings.cgreg, true);
}

// +CGATT: attached to the packet domain or not; a change shows in +CGREG.
Outcome PacketAttach(Session& s, const AtCommand& cmd) {
  if (!s.profile.gprs) return Outcome::Error();
  bool& attached = s.world.network.packetAttached;
  switch (cmd.form) {
    case AtCommand::Form::Test:
      s.Info("+CGATT: (0,1)");
      return Outcome::Ok();
    case AtCommand::Form::Read:
      s.Info(std::string("+CGATT: ") + (attached ? "1" : "0"));
      return Outcome::Ok();
    case AtCommand::Form::Set: {
      auto state = ParseInt(cmd.args);
      if (!state || *state < 0 || *state > 1) return Outcome::Cme(cme::kOperationNotSupported);
      // Setting the state it already has sends no report.
      if (attached != (*state == 1)) {
        attached = *state == 1;
        // The report is queued in urcAfter, so it follows the command's final result; with +CGREG
        // at 0 none is queued.
        if (s.settings.cgreg != 0) {
          s.urcAfter.push_back("+CGREG: " +
                               RegistrationFields(s.world, s.settings.cgreg == 2, true));
        }
      }
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

std::string OperatorName(const Network& network, int format) {
  // <oper> as the modem keeps it; the terminal sees it in its character set.
  switch (format) {
    // Format 1 gives the short name, 2 the numeric code, and 0 or any other value the long name.
    case 1:
      return network.shortName;
    case 2:
      return network.numeric;
    default:
      return network.longName;
  }
}

// Changes the operator selection; registration changes are reported after the final result.
Outcome SelectOperator(Session& s, const std::vector<std::string>& args) {
  auto mode = ParseInt(args[0]);
  // A missing or empty format counts as 0 for matching the name, but only an explicit one is
  // stored in copsFormat.
  std::optional<int> format = args.size() > 1 && !args[1].empty() ? ParseInt(args[1]) : 0;
  if (!mode || *mode < 0 || *mode > 4 || !format || *format < 0 || *format > 2) {
    return Outcome::Cme(cme::kOperationNotSupported);
  }
  if (args.size() > 1 && !args[1].empty()) s.settings.copsFormat = *format;
  // Mode 3 only sets the format and leaves the selection and registration as they are.
  if (*mode == 3) return Outcome::Ok();
  int before = s.world.RegistrationStatus();
  Network& network = s.world.network;
  if (*mode == 1 || *mode == 4) {
    // The given name is converted from the terminal's charset and compared in the given format.
    // Example: AT+COPS=1,2,"<numeric>" matches only when it equals network.numeric.
    bool ours = args.size() > 2 && Utf8FromTerminal(Unquote(args[2]), s.settings.charset) ==
                                       OperatorName(network, *format);
    // Manual mode 1 with another operator fails with no network. Mode 4 falls back to automatic
    // (selection 0) instead.
    if (!ours && *mode == 1) return Outcome::Cme(cme::kNoNetwork);
    network.selection = ours ? 1 : 0;
  } else {
    network.selection = *mode;
  }
  // Reports are queued only when the registration status really changed, and then all enabled
  // +CREG/+CGREG lines go out after the final result.
  if (s.world.RegistrationStatus() != before) {
    auto lines = RegistrationLines(s.world, s.settings);
    s.urcAfter.insert(s.urcAfter.end(), lines.begin(), lines.end());
  }
  return Outcome::Ok();
}

Outcome Operator(Session& s, const AtCommand& cmd) {
  const Network& network = s.world.network;
  switch (cmd.form) {
    case AtCommand::Form::Test:
      s.Info("+COPS: (2,\"" + network.longName + "\",\"" + network.shortName + "\",\"" +
             network.numeric + "\"),,(0-4),(0-2)");
      return Outcome::Ok();
    case AtCommand::Form::Read: {
      std::string line = "+COPS: " + std::to_string(network.selection);
      int status = s.world.RegistrationStatus();
      // The operator is shown only while registered, at home (1) or roaming (5).
      if (status == 1 || status == 5) {
        line += "," + std::to_string(s.settings.copsFormat) + ",\"" +
                Utf8ToTerminal(OperatorName(network, s.settings.copsFormat), s.settings.charset) +
                "\"";
      }
      s.Info(line);
      return Outcome::Ok();
    }
    case AtCommand::Form::Set: {
      auto args = SplitArgs(cmd.args);
      // The empty check guards SelectOperator, which reads args[0] unchecked.
      if (args.empty()) return Outcome::Cme(cme::kOperationNotSupported);
      return SelectOperator(s, args);
    }
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

}  // namespace

void RegisterNetworkCommands(CommandTable& table) {
  table.Add("+CREG", CircuitRegistration);
  table.Add("+CGREG", PacketRegistration);
  // +CGATT and +COPS need the SIM to be ready; +CREG and +CGREG answer without it.
  table.Add("+CGATT", PacketAttach, Access::SimReady);
  table.Add("+COPS", Operator, Access::SimReady);
}

}  // namespace tavorel::modemsim
