#pragma once
// Writes the modem's answers to the port, bent by the faults in force: silence, a pause before
// each answer, a pause after each byte, or the port closing part way through an answer. Writes
// never wait without bound: what no terminal takes is dropped and counted, as a real modem's
// output buffer overflows.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "modem.h"

namespace tavorel::platform {
class Clock;
class VirtualPort;
}  // namespace tavorel::platform

namespace tavorel::modemsim {

class LineWatch;

class Transmitter {
 public:
  // `interrupted` cuts pauses and waits short (the program is stopping).
  Transmitter(platform::VirtualPort& port, platform::Clock& clock, const LineWatch& line,
              const std::atomic<bool>& interrupted);

  // `command` names what the bytes answer ("+CGMR", "BODY", "URC").
  void Send(const std::string& command, const std::string& bytes);
  void SetSilent(bool silent) { silent_ = silent; }
  void SetTiming(ReplyTiming timing) { timing_ = timing; }
  void GoAwayDuring(std::string command, std::size_t afterBytes);
  void GoAwayNow();
  bool Gone() const { return gone_; }
  // The terminal sent something: it is there and reads again.
  void TerminalActive() { stalled_ = false; }
  // Bytes dropped so far because no terminal took them.
  std::size_t Dropped() const { return dropped_; }

 private:
  void Write(const std::string& bytes);
  // Writes what the line takes: nothing while no terminal has it open, and once a terminal has
  // left the line full for kStallLimit, only what fits at once until it reads again.
  void Put(std::string_view bytes);
  void Pause(std::chrono::milliseconds duration);
  void WaitUntilTerminalRead();

  platform::VirtualPort& port_;
  platform::Clock& clock_;
  const LineWatch& line_;
  const std::atomic<bool>& interrupted_;
  bool silent_ = false;
  ReplyTiming timing_;
  struct GoAway {
    std::string command;
    std::size_t afterBytes = 0;
  };
  std::optional<GoAway> goAway_;
  bool gone_ = false;
  bool stalled_ = false;  // the terminal left the line full
  std::size_t dropped_ = 0;
};

}  // namespace tavorel::modemsim
