#include "transmitter.h"

#include <chrono>
#include <iostream>
#include <system_error>
#include <thread>

#include "at_command.h"
#include "line_watch.h"
#include "platform/clock.h"
#include "platform/virtual_port.h"

namespace tavorel::modemsim {

Transmitter::Transmitter(platform::VirtualPort& port, platform::Clock& clock, const LineWatch& line)
    : port_(port), clock_(clock), line_(line) {}

// A hang-up throws away what the terminal has not read yet, so a modem that goes away mid-reply
// first lets the bytes already sent reach the terminal (for at most a second).
void Transmitter::WaitUntilTerminalRead() {
  // Written bytes reach the terminal's queue a moment later; give them that moment first.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (line_.Unread() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Transmitter::GoAwayDuring(std::string command, std::size_t afterBytes) {
  goAway_ = GoAway{ToUpper(command), afterBytes};
}

void Transmitter::GoAwayNow() {
  if (gone_) return;
  gone_ = true;
  WaitUntilTerminalRead();
  port_.CloseMaster();
}

void Transmitter::Send(const std::string& command, const std::string& bytes) {
  if (gone_ || silent_ || bytes.empty()) return;
  try {
    if (goAway_ && (goAway_->command.empty() || goAway_->command == command)) {
      Write(bytes.substr(0, goAway_->afterBytes));
      goAway_.reset();
      GoAwayNow();
      return;
    }
    Write(bytes);
  } catch (const std::system_error& error) {
    // The line broke under the modem: it is gone, as after a fault.
    std::cerr << "tavorel-modemsim: port write failed: " << error.what() << '\n';
    gone_ = true;
  }
}

void Transmitter::Write(const std::string& bytes) {
  switch (timing_.mode) {
    case ReplyTiming::Mode::Normal:
      port_.Write(bytes);
      return;
    case ReplyTiming::Mode::Slow:
      clock_.SleepFor(timing_.delay);
      port_.Write(bytes);
      return;
    case ReplyTiming::Mode::ByteByByte:
      for (char c : bytes) {
        port_.Write(std::string_view(&c, 1));
        clock_.SleepFor(timing_.delay);
      }
      return;
  }
}

}  // namespace tavorel::modemsim
