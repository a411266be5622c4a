#pragma once
// The modem's side of the AT dialogue, without I/O: bytes from the terminal in, the bytes the
// modem answers out. Framing (lines, prompt, body) stays in AtFramer, each command family in its
// own handler file, the world outside in World.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "at_framer.h"
#include "model_profile.h"
#include "session.h"
#include "settings.h"
#include "world.h"

namespace tavorel::modemsim {

// The answer to one command line (echo included) or one message body.
struct Reply {
  std::string command;  // first command of the line ("+CGMR", "AT" for a bare AT), or "BODY"
  std::string bytes;
};

class Dialogue {
 public:
  Dialogue(World& world, ModelProfile profile);

  std::vector<Reply> Feed(std::string_view bytes);
  // Unsolicited result lines as the modem frames them ("\r\n+CMTI: \"SM\",3\r\n").
  std::string Unsolicited(const std::vector<std::string>& lines) const;

  Settings& CurrentSettings() { return settings_; }
  const ModelProfile& Profile() const { return profile_; }
  Quirks& CurrentQuirks() { return quirks_; }
  // Every later use of `command` ("+CMGS") ends with `outcome` instead of running.
  void FailCommand(const std::string& command, Outcome outcome);
  void ClearFailures() { failures_.clear(); }
  // Command lines and bodies handled so far.
  std::size_t LinesHandled() const { return linesHandled_; }
  void SetStorageSaver(StorageSaver saver) { saveStorage_ = std::move(saver); }
  // The terminal closed the line: a half-typed command and an open `> ` prompt go with it.
  void LineClosed();

 private:
  Reply RunLine(const std::string& line);
  Reply RunBody(const FramedInput& input);
  Reply BodyLineBreak(const FramedInput& input);
  // Echo of the body typed since the last echo ("" with echo off).
  std::string BodyEcho(const std::string& body);
  Outcome RunCommand(Session& session, const AtCommand& command);
  std::string Answer(Session& session, const Outcome& outcome, bool& prompt);
  std::string InfoBlock(const std::vector<std::string>& lines) const;
  std::string FinalResult(const Outcome& outcome) const;
  Session MakeSession();

  World& world_;
  ModelProfile profile_;
  Quirks quirks_;
  Settings settings_;
  CommandTable table_;
  AtFramer framer_;
  BodyHandler pendingBody_;
  std::map<std::string, Outcome> failures_;
  StorageSaver saveStorage_;
  std::string lastLine_;
  int linesAnswered_ = 0;
  std::size_t linesHandled_ = 0;
  std::size_t bodyEchoed_ = 0;  // characters of the current body already echoed
};

}  // namespace tavorel::modemsim
