/*
 * Runs the modem's side of the AT dialogue. Feed passes terminal bytes one at a time to the
 * AtFramer and turns each framed command line, body, body line break or overlong line into at most
 * one Reply. RunLine parses the commands after AT and runs them through RunCommand in a fresh
 * Session; Answer then builds the information blocks, the final result and the trailing
 * unsolicited lines. A prompt result keeps the Session's body handler and puts the framer in body
 * mode, so the next framed body reaches RunBody. Settings (echo, verbose, quiet, CMEE, text mode)
 * and Quirks decide how every answer is framed.
 */
#include "dialogue.h"

#include <array>

namespace tavorel::modemsim {

namespace {

constexpr char kCtrlZ = 0x1A;
// The boot line is emitted verbatim on every third answered AT line while the bootNoise quirk is
// on.
constexpr const char* kBootNoise = "^BOOT:91409020,0,0,0,6";
constexpr int kBootNoiseEvery = 3;

struct CmeText {
  int code;
  const char* text;
};
// These texts are used for AT+CMEE=2 only; a code missing here still shows as its number.
constexpr std::array<CmeText, 14> kCmeTexts = {{
    {cme::kPhoneFailure, "phone failure"},
    {cme::kOperationNotAllowed, "operation not allowed"},
    {cme::kOperationNotSupported, "operation not supported"},
    {cme::kSimNotInserted, "SIM not inserted"},
    {cme::kSimPinRequired, "SIM PIN required"},
    {cme::kSimPukRequired, "SIM PUK required"},
    {cme::kSimFailure, "SIM failure"},
    {cme::kIncorrectPassword, "incorrect password"},
    {cme::kMemoryFull, "memory full"},
    {cme::kInvalidIndex, "invalid index"},
    {cme::kNotFound, "not found"},
    {cme::kTextTooLong, "text string too long"},
    {cme::kInvalidCharacters, "invalid characters in text string"},
    {cme::kNoNetwork, "no network service"},
}};

bool StartsWithAt(std::string_view line) {
  return line.size() >= 2 && (line[0] == 'A' || line[0] == 'a') &&
         (line[1] == 'T' || line[1] == 't');
}

// Ok here means the command may run, which holds for Access::Always or a ready SIM. Otherwise
// SmsSimReady commands answer with +CMS codes and all others with +CME codes. A SIM state other
// than PIN or PUK required reports not inserted or SIM failure.
Outcome AccessDenied(const SimCard& sim, Access access) {
  if (access == Access::Always || sim.state == SimState::Ready) return Outcome::Ok();
  bool smsCommand = access == Access::SmsSimReady;
  switch (sim.state) {
    case SimState::PinRequired:
      return smsCommand ? Outcome::Cms(cms::kSimPinRequired) : Outcome::Cme(cme::kSimPinRequired);
    case SimState::PukRequired:
      return smsCommand ? Outcome::Cms(cms::kSimPukRequired) : Outcome::Cme(cme::kSimPukRequired);
    default:
      return smsCommand ? Outcome::Cms(cms::kSimNotInserted) : Outcome::Cme(cme::kSimFailure);
  }
}

}  // namespace

Dialogue::Dialogue(World& world, ModelProfile profile)
    : world_(world),
      profile_(std::move(profile)),
      quirks_(profile_.quirks),
      settings_(ProfileDefaults(profile_)),
      table_(BuildCommandTable()) {
  world_.UseStorages(profile_.storages.capacity);
}

void Dialogue::FailCommand(const std::string& command, Outcome outcome) {
  failures_[ToUpper(command)] = std::move(outcome);
}

void Dialogue::LineClosed() {
  framer_.Reset();
  pendingBody_ = nullptr;
  bodyEchoed_ = 0;
}

Session Dialogue::MakeSession() {
  return Session{world_, settings_, profile_, quirks_, {}, {}, {}, saveStorage_};
}

std::vector<Reply> Dialogue::Feed(std::string_view bytes) {
  std::vector<Reply> replies;
  // Byte by byte: a prompt switches the framer to body mode for the very next byte.
  for (const char& byte : bytes) {
    for (FramedInput& input : framer_.Feed(std::string_view(&byte, 1))) {
      Reply reply;
      if (input.kind == FramedInput::Kind::BodyLineBreak) {
        reply = BodyLineBreak(input);
      } else if (input.kind == FramedInput::Kind::OverlongLine) {
        // An overlong line counts as handled and is answered with ERROR and no echo; body line
        // breaks are not counted.
        ++linesHandled_;
        reply = {"AT", FinalResult(Outcome::Error())};
      } else {
        ++linesHandled_;
        reply = input.kind == FramedInput::Kind::CommandLine ? RunLine(input.text) : RunBody(input);
      }
      if (!reply.bytes.empty()) replies.push_back(std::move(reply));
    }
  }
  return replies;
}

std::string Dialogue::Unsolicited(const std::vector<std::string>& lines) const {
  std::string out;
  for (const auto& line : lines) out += settings_.verbose ? "\r\n" + line + "\r\n" : line + "\r\n";
  return out;
}

Reply Dialogue::RunLine(const std::string& received) {
  Reply reply;
  std::string line = received;
  if (settings_.echo) reply.bytes = received + "\r";
  // "A/" re-runs the last line that began with AT, failing ones included. Before any such line it
  // is empty, and only the echo goes out.
  if (line == "A/" || line == "a/") line = lastLine_;
  if (line.empty()) return reply;
  if (!StartsWithAt(line)) {
    // Noise before the "AT" prefix makes the line no command.
    reply.command = "AT";
    reply.bytes += FinalResult(Outcome::Error());
    return reply;
  }
  lastLine_ = line;
  // linesAnswered_ advances only while the quirk is on, because && stops at a false quirk.
  if (quirks_.bootNoise && ++linesAnswered_ % kBootNoiseEvery == 0) {
    reply.bytes += "\r\n" + std::string(kBootNoise) + "\r\n";
  }

  Session session = MakeSession();
  auto commands = ParseCommandLine(std::string_view(line).substr(2));
  reply.command = commands && !commands->empty() ? commands->front().name : "AT";
  Outcome outcome = Outcome::Ok();
  if (!commands) {
    outcome = Outcome::Error();
  } else {
    for (std::size_t i = 0; i < commands->size() && outcome.kind == Outcome::Kind::Ok; ++i) {
      outcome = RunCommand(session, (*commands)[i]);
      if (outcome.kind == Outcome::Kind::Prompt && i + 1 != commands->size()) {
        outcome = Outcome::Error();  // a prompt must end the line
      }
      // A silent command in mid-line lets the rest of the line run; only at the end of the line
      // does it leave the line with no final result.
      if (outcome.kind == Outcome::Kind::NoFinal && i + 1 != commands->size()) {
        outcome = Outcome::Ok();
      }
    }
  }
  bool prompt = false;
  reply.bytes += Answer(session, outcome, prompt);
  if (prompt) {
    // The Session's handler is kept for RunBody, and the framer is told that a body follows.
    pendingBody_ = std::move(session.pendingBody);
    framer_.ExpectBody();
  }
  return reply;
}

Outcome Dialogue::RunCommand(Session& session, const AtCommand& command) {
  // Injected failures are checked before the lookup and the SIM check, so they also apply to
  // unknown commands and to a locked SIM.
  if (auto failure = failures_.find(command.name); failure != failures_.end()) {
    return failure->second;
  }
  const CommandSpec* entry = table_.Find(command.name);
  if (entry == nullptr) return Outcome::Error();
  Outcome denied = AccessDenied(world_.sim, entry->access);
  if (!denied.IsSuccess()) return denied;
  std::size_t infoBefore = session.info.size();
  Outcome outcome = entry->handler(session, command);
  // Each command's information text is its own block.
  if (session.info.size() > infoBefore) {
    // The lines this handler added are cut off and put back as one framed block, so in verbose
    // mode each command's text gets its own leading CR LF.
    std::vector<std::string> block(session.info.begin() + static_cast<long>(infoBefore),
                                   session.info.end());
    session.info.resize(infoBefore);
    session.info.push_back(InfoBlock(block));
  }
  return outcome;
}

Reply Dialogue::RunBody(const FramedInput& input) {
  Reply reply{"BODY", {}};
  BodyHandler handler = std::move(pendingBody_);
  pendingBody_ = nullptr;
  reply.bytes = BodyEcho(input.text);
  bodyEchoed_ = 0;
  if (settings_.echo && quirks_.ctrlZEchoed && input.kind == FramedInput::Kind::Body) {
    reply.bytes += kCtrlZ;
  }
  if (input.kind == FramedInput::Kind::BodyCancelled || !handler) {
    // ESC: the send is dropped and the modem answers OK.
    bool prompt = false;
    Session session = MakeSession();
    reply.bytes += Answer(session, Outcome::Ok(), prompt);
    return reply;
  }
  if (settings_.echo) reply.bytes += "\r\n";
  Session session = MakeSession();
  Outcome outcome = handler(session, input.text);
  if (!session.info.empty()) session.info = {InfoBlock(session.info)};
  bool prompt = false;
  reply.bytes += Answer(session, outcome, prompt);
  return reply;
}

std::string Dialogue::BodyEcho(const std::string& body) {
  // Only the part after bodyEchoed_ is echoed. For example, "ab" plus CR echoed at a line break
  // sets it to 3, and the finished body "ab", CR, "cd" then echoes only "cd". The count advances
  // even with echo off.
  std::string echo = settings_.echo && bodyEchoed_ < body.size() ? body.substr(bodyEchoed_) : "";
  bodyEchoed_ = body.size();
  return echo;
}

// Text mode answers every CR of a message with a new prompt: "line one\r\n> ".
Reply Dialogue::BodyLineBreak(const FramedInput& input) {
  if (!settings_.textMode) return {"BODY", {}};
  std::string echo = BodyEcho(input.text);
  // The CR is dropped because the reply adds CR LF before the new prompt. Outside text mode, a
  // line break inside the body gets no answer.
  if (!echo.empty() && echo.back() == '\r') echo.pop_back();
  return {"BODY", echo + "\r\n> "};
}

std::string Dialogue::Answer(Session& session, const Outcome& outcome, bool& prompt) {
  std::string out;
  for (const auto& block : session.info) out += block;
  // With cusdBeforeOk, the unsolicited lines go out right after the information text, ahead of a
  // prompt or final result; without it they follow the final result.
  if (quirks_.cusdBeforeOk && !session.urcAfter.empty()) {
    out += Unsolicited(session.urcAfter);
    session.urcAfter.clear();
  }
  if (outcome.kind == Outcome::Kind::Prompt) {
    prompt = true;
    return out + "\r\n> ";
  }
  out += FinalResult(outcome);
  out += Unsolicited(session.urcAfter);
  return out;
}

std::string Dialogue::InfoBlock(const std::vector<std::string>& lines) const {
  std::string out = settings_.verbose ? "\r\n" : "";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i] + "\r\n";
  }
  return out;
}

std::string Dialogue::FinalResult(const Outcome& outcome) const {
  if (settings_.quiet || outcome.kind == Outcome::Kind::NoFinal) return {};
  auto frame = [&](const std::string& text, int number) {
    // Numeric codes are 0 for OK, 1 for CONNECT, 3 for any other final text and 4 for every error.
    return settings_.verbose ? "\r\n" + text + "\r\n" : std::to_string(number) + "\r";
  };
  std::string plainError = quirks_.commandNotSupport ? "COMMAND NOT SUPPORT" : "ERROR";
  std::string colon = quirks_.cmeErrorWithoutSpace ? ":" : ": ";
  switch (outcome.kind) {
    case Outcome::Kind::Ok:
      return frame("OK", 0);
    case Outcome::Kind::Error:
      return frame(plainError, 4);
    case Outcome::Kind::CmeError: {
      if (settings_.cmee == 0) return frame("ERROR", 4);
      std::string detail = std::to_string(outcome.code);
      if (settings_.cmee == 2) {
        // For example, CMEE 2 with kSimPinRequired gives "+CME ERROR: SIM PIN required", or "+CME
        // ERROR:SIM PIN required" under cmeErrorWithoutSpace.
        for (const auto& entry : kCmeTexts) {
          if (entry.code == outcome.code) detail = entry.text;
        }
      }
      return frame("+CME ERROR" + colon + detail, 4);
    }
    case Outcome::Kind::CmsError:
      return frame("+CMS ERROR" + colon + std::to_string(outcome.code), 4);
    case Outcome::Kind::Final:
      return frame(outcome.text, outcome.text == "CONNECT" ? 1 : 3);
    case Outcome::Kind::Prompt:
    case Outcome::Kind::NoFinal:
      break;
  }
  return {};
}

}  // namespace tavorel::modemsim
