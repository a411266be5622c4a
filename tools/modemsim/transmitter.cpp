#include "transmitter.h"

#include "at_command.h"
#include "platform/clock.h"
#include "platform/virtual_port.h"

namespace tavorel::modemsim {

void Transmitter::GoAwayDuring(std::string command, std::size_t afterBytes) {
  goAway_ = GoAway{ToUpper(command), afterBytes};
}

void Transmitter::GoAwayNow() {
  if (gone_) return;
  gone_ = true;
  port_.CloseMaster();
}

void Transmitter::Send(const std::string& command, const std::string& bytes) {
  if (gone_ || silent_ || bytes.empty()) return;
  if (goAway_ && (goAway_->command.empty() || goAway_->command == command)) {
    Write(bytes.substr(0, goAway_->afterBytes));
    goAway_.reset();
    GoAwayNow();
    return;
  }
  Write(bytes);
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
