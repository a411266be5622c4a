// ATI, ATIn, +CGMI/+GMI, +CGMM/+GMM, +CGMR/+GMR, +CGSN/+GSN: the identity the modem wears.

#include "session.h"

namespace tavorel::modemsim {

namespace {

// A multi-line identity text ("SIEMENS\r\nMC35i") as information lines.
void InfoText(Session& s, const std::string& text) {
  // Splits the text on CR LF, and the <= keeps a last piece even when it is empty. So "A" CR LF
  // "B" gives A and B, a trailing CR LF adds an empty line, and an empty text gives one empty
  // line.
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    s.Info(text.substr(start, end - start));
    start = end + 2;
  }
}

Outcome Identity(Session& s, const AtCommand& cmd, const std::string& text, const char* prefix) {
  // The test form answers a bare OK, and any form other than test or action is an error.
  if (cmd.form == AtCommand::Form::Test) return Outcome::Ok();
  if (cmd.form != AtCommand::Form::Action) return Outcome::Error();
  if (s.quirks.identityPrefix && prefix != nullptr) {
    // The prefix is joined before splitting, so only the first line carries it: "+CGMI: A", then
    // "B".
    InfoText(s, std::string(prefix) + ": " + text);
  } else {
    InfoText(s, text);
  }
  return Outcome::Ok();
}

Outcome Information(Session& s, const AtCommand& cmd) {
  const ModelProfile& p = s.profile;
  // No argument means bare ATI; an unparsable argument gives ERROR.
  auto n = cmd.args.empty() ? std::optional<int>(0) : ParseInt(cmd.args);
  if (!n) return Outcome::Error();
  if (cmd.args.empty()) {
    InfoText(s, p.ati);
  } else if (*n == 0) {
    InfoText(s, p.ati0);
  } else if (*n == 3) {
    InfoText(s, p.ati3);
  } else if (*n == 1 || *n == 2 || *n > 9) {
    return Outcome::Error();
  }
  // ATI4..ATI9 answer nothing but OK, as the MC35i does for ATI5.
  return Outcome::Ok();
}

Outcome Manufacturer(Session& s, const AtCommand& cmd) {
  return Identity(s, cmd, s.profile.cgmi, "+CGMI");
}
Outcome Model(Session& s, const AtCommand& cmd) {
  return Identity(s, cmd, s.profile.cgmm, "+CGMM");
}
Outcome Revision(Session& s, const AtCommand& cmd) {
  return Identity(s, cmd, s.profile.cgmr, "+CGMR");
}
Outcome SerialNumber(Session& s, const AtCommand& cmd) {
  // The serial number never carries a prefix, whether the quirk is on or not.
  return Identity(s, cmd, s.profile.imei, nullptr);
}

}  // namespace

void RegisterIdentityCommands(CommandTable& table) {
  // Each long and short alias maps to the same handler.
  table.Add("I", Information);
  table.Add("+CGMI", Manufacturer);
  table.Add("+GMI", Manufacturer);
  table.Add("+CGMM", Model);
  table.Add("+GMM", Model);
  table.Add("+CGMR", Revision);
  table.Add("+GMR", Revision);
  table.Add("+CGSN", SerialNumber);
  table.Add("+GSN", SerialNumber);
}

}  // namespace tavorel::modemsim
