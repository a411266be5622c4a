// +CPIN, +CIMI, +CSQ, +CBC, +CFUN: SIM and power status.

#include "network_events.h"
#include "session.h"

namespace tavorel::modemsim {

namespace {

// Runs the SIM lock state machine. A correct PIN opens the SIM from PinRequired; PukRequired needs
// <puk>,<newpin>. Ready rejects any entry, and Failure rejects every entry.
Outcome EnterPin(SimCard& sim, const std::vector<std::string>& args) {
  switch (sim.state) {
    case SimState::Ready:
      return Outcome::Cme(cme::kOperationNotAllowed);
    case SimState::Failure:
      return Outcome::Cme(cme::kSimFailure);
    case SimState::PinRequired:
      // A PIN entry must carry exactly one argument; any other count answers incorrect password
      // and uses up no try.
      if (args.size() != 1) return Outcome::Cme(cme::kIncorrectPassword);
      if (Unquote(args[0]) == sim.pin) {
        sim.state = SimState::Ready;
        sim.pinTriesLeft = 3;
        return Outcome::Ok();
      }
      // Each wrong PIN uses up one try. With one try left, a wrong PIN brings the count to 0 and
      // moves the SIM to PukRequired.
      if (--sim.pinTriesLeft <= 0) sim.state = SimState::PukRequired;
      return Outcome::Cme(cme::kIncorrectPassword);
    case SimState::PukRequired:
      if (args.size() != 2) return Outcome::Cme(cme::kIncorrectPassword);
      if (Unquote(args[0]) == sim.puk) {
        // The PUK both sets the new PIN and resets the PIN and PUK counters.
        sim.pin = Unquote(args[1]);
        sim.state = SimState::Ready;
        sim.pinTriesLeft = 3;
        sim.pukTriesLeft = 10;
        return Outcome::Ok();
      }
      // When the PUK tries are used up, the SIM goes to Failure, and every later entry answers SIM
      // failure.
      if (--sim.pukTriesLeft <= 0) sim.state = SimState::Failure;
      return Outcome::Cme(cme::kIncorrectPassword);
  }
  // Reached only for a state value outside the four cases handled above.
  return Outcome::Error();
}

Outcome Pin(Session& s, const AtCommand& cmd) {
  SimCard& sim = s.world.sim;
  switch (cmd.form) {
    case AtCommand::Form::Test:
      return Outcome::Ok();
    case AtCommand::Form::Read:
      if (sim.state == SimState::Failure) return Outcome::Cme(cme::kSimFailure);
      s.Info("+CPIN: " + sim.PinCode());
      // A profile with this quirk sends the +CPIN line with no final result code.
      return s.quirks.cpinWithoutOk ? Outcome::NoFinal() : Outcome::Ok();
    case AtCommand::Form::Set: {
      Outcome outcome = EnterPin(sim, SplitArgs(cmd.args));
      // With the SIM open the modem registers, and says so as +CREG / +CGREG ask.
      if (sim.state == SimState::Ready && outcome.IsSuccess()) {
        auto lines = RegistrationLines(s.world, s.settings);
        s.urcAfter.insert(s.urcAfter.end(), lines.begin(), lines.end());
      }
      return outcome;
    }
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

// The IMSI is printed bare, with no "+CIMI:" prefix, and only for the action form.
Outcome Imsi(Session& s, const AtCommand& cmd) {
  if (cmd.form == AtCommand::Form::Test) return Outcome::Ok();
  if (cmd.form != AtCommand::Form::Action) return Outcome::Error();
  s.Info(s.world.sim.imsi);
  return Outcome::Ok();
}

Outcome SignalQuality(Session& s, const AtCommand& cmd) {
  if (cmd.form == AtCommand::Form::Test) {
    s.Info("+CSQ: (0-31,99),(0-7,99)");
    return Outcome::Ok();
  }
  if (cmd.form != AtCommand::Form::Action) return Outcome::Error();
  // Reports the world's current rssi and ber as they stand; nothing here limits them to the ranges
  // that =? lists.
  s.Info("+CSQ: " + std::to_string(s.world.rssi) + "," + std::to_string(s.world.ber));
  return Outcome::Ok();
}

Outcome Battery(Session& s, const AtCommand& cmd) {
  if (cmd.form == AtCommand::Form::Test) {
    s.Info("+CBC: (0-3),(0-100)");
    return Outcome::Ok();
  }
  if (cmd.form != AtCommand::Form::Action) return Outcome::Error();
  s.Info("+CBC: " + std::to_string(s.world.batteryStatus) + "," +
         std::to_string(s.world.batteryLevel));
  return Outcome::Ok();
}

// +CFUN: only full functionality (1) and the levels around it are taken; the radio stays on.
Outcome Functionality(Session& s, const AtCommand& cmd) {
  switch (cmd.form) {
    case AtCommand::Form::Test:
      s.Info("+CFUN: (0,1,4),(0,1)");
      return Outcome::Ok();
    case AtCommand::Form::Read:
      s.Info("+CFUN: 1");
      return Outcome::Ok();
    case AtCommand::Form::Set: {
      auto args = SplitArgs(cmd.args);
      // Only the first argument is examined; a second one is accepted and ignored. Levels 0 and 4
      // answer OK but change nothing.
      auto level = args.empty() ? std::nullopt : ParseInt(args[0]);
      if (!level || (*level != 0 && *level != 1 && *level != 4)) {
        return Outcome::Cme(cme::kOperationNotSupported);
      }
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

}  // namespace

void RegisterSimCommands(CommandTable& table) {
  // +CPIN, +CSQ, +CBC and +CFUN take the default access, so they work before the SIM is ready;
  // only +CIMI needs it.
  table.Add("+CPIN", Pin);
  table.Add("+CIMI", Imsi, Access::SimReady);
  table.Add("+CSQ", SignalQuality);
  table.Add("+CBC", Battery);
  table.Add("+CFUN", Functionality);
}

}  // namespace tavorel::modemsim
