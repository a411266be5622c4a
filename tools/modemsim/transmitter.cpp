#include "transmitter.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <system_error>
#include <thread>

#include "at_command.h"
#include "line_watch.h"
#include "platform/clock.h"
#include "platform/virtual_port.h"

namespace tavorel::modemsim {

namespace {
// How long a terminal may leave the line full before the modem's output overflows.
constexpr auto kStallLimit = std::chrono::milliseconds(1000);
// Pauses are taken in slices so that a stop is not kept waiting.
constexpr auto kPauseSlice = std::chrono::milliseconds(50);
}  // namespace

Transmitter::Transmitter(platform::VirtualPort& port, platform::Clock& clock, const LineWatch& line,
                         const std::atomic<bool>& interrupted)
    : port_(port), clock_(clock), line_(line), interrupted_(interrupted) {}

// A hang-up throws away what the terminal has not read yet, so a modem that goes away mid-reply
// first lets the bytes already sent reach the terminal (for at most a second).
void Transmitter::WaitUntilTerminalRead() {
  // Written bytes reach the terminal's queue a moment later; give them that moment first.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (line_.Unread() > 0 && std::chrono::steady_clock::now() < deadline && !interrupted_) {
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

void Transmitter::Pause(std::chrono::milliseconds duration) {
  while (duration.count() > 0 && !interrupted_) {
    auto slice = std::min(duration, kPauseSlice);
    clock_.SleepFor(slice);
    duration -= slice;
  }
}

void Transmitter::Write(const std::string& bytes) {
  switch (timing_.mode) {
    case ReplyTiming::Mode::Normal:
      Put(bytes);
      return;
    case ReplyTiming::Mode::Slow:
      Pause(timing_.delay);
      Put(bytes);
      return;
    case ReplyTiming::Mode::ByteByByte:
      for (char c : bytes) {
        Put(std::string_view(&c, 1));
        Pause(timing_.delay);
      }
      return;
  }
}

void Transmitter::Put(std::string_view bytes) {
  if (!line_.Open() || interrupted_) {
    dropped_ += bytes.size();  // on the wire with nobody listening
    return;
  }
  const int fd = port_.MasterFd();
  if (fd < 0) throw std::system_error(EBADF, std::generic_category(), "master closed");
  auto deadline = std::chrono::steady_clock::now() + kStallLimit;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) throw std::system_error(errno, std::generic_category(), "write");
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (stalled_ || interrupted_ || left.count() <= 0) {
      stalled_ = true;
      dropped_ += bytes.size();
      return;
    }
    pollfd room{fd, POLLOUT, 0};
    if (::poll(&room, 1, static_cast<int>(std::min(left, kPauseSlice).count())) < 0 &&
        errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "poll");
    }
  }
  stalled_ = false;  // everything fitted: the terminal reads again
}

}  // namespace tavorel::modemsim
