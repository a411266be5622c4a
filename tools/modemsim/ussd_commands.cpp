// +CUSD: USSD requests; the network's answer follows the OK as "+CUSD: 0,"...",15".

#include "charset.h"
#include "session.h"

namespace tavorel::modemsim {

namespace {

Outcome Ussd(Session& s, const AtCommand& cmd) {
  switch (cmd.form) {
    case AtCommand::Form::Test:
      s.Info("+CUSD: (0-2)");
      return Outcome::Ok();
    case AtCommand::Form::Read:
      s.Info("+CUSD: " + std::string(s.settings.ussdEnabled ? "1" : "0"));
      return Outcome::Ok();
    case AtCommand::Form::Set: {
      auto args = SplitArgs(cmd.args);
      auto n = args.empty() ? std::optional<int>(0) : ParseInt(args[0]);
      if (!n || *n < 0 || *n > 2) return Outcome::Cme(cme::kOperationNotSupported);
      if (*n == 2) {
        s.settings.ussdEnabled = false;
        return Outcome::Ok();
      }
      s.settings.ussdEnabled = *n == 1;
      if (args.size() < 2) return Outcome::Ok();
      auto request =
          IsQuoted(args[1]) ? FromTerminal(Unquote(args[1]), s.settings.charset) : std::nullopt;
      if (!request || request->empty()) return Outcome::Cme(cme::kInvalidCharacters);
      // The answer is sent whether or not result codes are enabled, as real modems do for a
      // request the terminal made itself.
      s.urcAfter.push_back("+CUSD: 0,\"" + Utf8ToTerminal(s.world.ussdReply, s.settings.charset) +
                           "\",15");
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      s.settings.ussdEnabled = false;
      return Outcome::Ok();
  }
  return Outcome::Error();
}

}  // namespace

void RegisterUssdCommands(CommandTable& table) {
  table.Add("+CUSD", Ussd, Access::SimReady);
}

}  // namespace tavorel::modemsim
