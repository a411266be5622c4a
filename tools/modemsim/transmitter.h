#pragma once
// Writes the modem's answers to the port, bent by the faults in force: silence, a pause before
// each answer, a pause after each byte, or the port closing part way through an answer.

#include <cstddef>
#include <optional>
#include <string>

#include "modem.h"

namespace tavorel::platform {
class Clock;
class VirtualPort;
}  // namespace tavorel::platform

namespace tavorel::modemsim {

class LineWatch;

class Transmitter {
 public:
  Transmitter(platform::VirtualPort& port, platform::Clock& clock, const LineWatch& line);
  Transmitter(const Transmitter&) = delete;
  Transmitter& operator=(const Transmitter&) = delete;

  // `command` names what the bytes answer ("+CGMR", "BODY", "URC").
  void Send(const std::string& command, const std::string& bytes);
  void SetSilent(bool silent) { silent_ = silent; }
  void SetTiming(ReplyTiming timing) { timing_ = timing; }
  void GoAwayDuring(std::string command, std::size_t afterBytes);
  void GoAwayNow();
  bool Gone() const { return gone_; }

 private:
  void Write(const std::string& bytes);
  void WaitUntilTerminalRead();

  platform::VirtualPort& port_;
  platform::Clock& clock_;
  bool silent_ = false;
  ReplyTiming timing_;
  struct GoAway {
    std::string command;
    std::size_t afterBytes = 0;
  };
  std::optional<GoAway> goAway_;
  bool gone_ = false;
  const LineWatch& line_;
};

}  // namespace tavorel::modemsim
