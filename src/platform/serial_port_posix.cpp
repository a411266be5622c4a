#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/serial_line_linux.h"

namespace tavorel::platform {
namespace {

using Deadline = std::chrono::steady_clock::time_point;
using std::chrono::milliseconds;

// Far enough to mean "no bound" and still far from overflowing the clock.
constexpr std::uint64_t kLongestWaitMs = std::uint64_t{1} << 40;

// multiplier * n + constant milliseconds, saturating; nullopt when both are 0 (no bound).
std::optional<milliseconds> TotalBound(std::uint32_t multiplier, std::uint32_t constant,
                                       std::size_t n) {
  if (multiplier == 0 && constant == 0) return std::nullopt;
  std::uint64_t ms = constant;
  if (multiplier != 0) {
    const std::uint64_t room = (kLongestWaitMs - ms) / multiplier;
    ms = n > room ? kLongestWaitMs : ms + multiplier * static_cast<std::uint64_t>(n);
  }
  return milliseconds(std::min(ms, kLongestWaitMs));
}

// Waits until fd is ready for `events` or the deadline passes (no deadline: waits on).
// Returns 1 ready (or hung up: the next read or write tells), 0 time-out, -1 with errno.
int WaitReady(int fd, short events, std::optional<Deadline> deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      const auto left =
          std::chrono::ceil<milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return 0;
      timeout = static_cast<int>(std::min<milliseconds::rep>(left.count(), INT_MAX));
    }
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, timeout);
    if (ready > 0) return 1;
    if (ready < 0 && errno != EINTR) return -1;
    // time-out of a clamped wait, or a signal: look at the deadline again
  }
}

bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// What the glibc (GNU) and the XSI strerror_r return.
[[maybe_unused]] std::string ErrorText(const char* text, const char*) {
  return text;
}
[[maybe_unused]] std::string ErrorText(int rc, const char* buffer) {
  return rc == 0 ? std::string(buffer) : std::string("Unknown error");
}

}  // namespace

std::string SystemErrorText(int error) {
  char buffer[256] = {};
  return ErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
}

class SerialPort::Impl {
 public:
  // Records the error and returns false, so failures read `return impl_->Fail(errno);`.
  bool Fail(int error) {
    lastError.store(error);
    return false;
  }
  std::atomic<int> fd{-1};
  std::atomic<int> lastError{0};
  mutable std::mutex mutex;  // guards the fields below
  Timeouts timeouts;
  std::uint32_t inputQueue = 0;  // remembered only: Linux sizes its queues itself
  std::uint32_t outputQueue = 0;
};

SerialPort::SerialPort() : impl_(std::make_unique<Impl>()) {}

SerialPort::~SerialPort() {
  Close();
}

bool SerialPort::Open(const std::string& devicePath) {
  Close();
  // O_NONBLOCK for good: every wait is a poll() bounded by the time-outs.
  const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return impl_->Fail(errno);
  // TIOCEXCL refuses later opens, but not to root; the lock refuses everyone, in any process.
  int error = 0;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? EBUSY : errno;
  } else if (::ioctl(fd, TIOCEXCL) != 0) {
    error = errno;
  } else if ((error = serial_line::MakeRaw(fd)) != 0) {
    ::ioctl(fd, TIOCNXCL);
  }
  if (error != 0) {
    ::close(fd);
    return impl_->Fail(error);
  }
  {
    std::lock_guard lock(impl_->mutex);
    impl_->timeouts = Timeouts{};
  }
  impl_->fd.store(fd);
  return true;
}

bool SerialPort::IsOpen() const {
  return impl_->fd.load() >= 0;
}

void SerialPort::Close() {
  const int fd = impl_->fd.exchange(-1);
  if (fd < 0) return;
  // Flushing first keeps close() from waiting for output a stopped line never sends.
  ::tcflush(fd, TCIOFLUSH);
  // The exclusive flag belongs to the tty, which outlives this descriptor when others hold it.
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

bool SerialPort::SetQueueSizes(std::uint32_t input, std::uint32_t output) {
  if (!IsOpen()) return impl_->Fail(EBADF);
  std::lock_guard lock(impl_->mutex);
  impl_->inputQueue = input;
  impl_->outputQueue = output;
  return true;
}

bool SerialPort::ApplyLineSettings(const LineSettings& settings) {
  const int fd = impl_->fd.load();
  if (fd < 0) return impl_->Fail(EBADF);
  if (const int error = serial_line::Apply(fd, settings); error != 0) return impl_->Fail(error);
  return true;
}

bool SerialPort::ApplyTimeouts(const Timeouts& timeouts) {
  if (!IsOpen()) return impl_->Fail(EBADF);
  std::lock_guard lock(impl_->mutex);
  impl_->timeouts = timeouts;
  return true;
}

Timeouts SerialPort::CurrentTimeouts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->timeouts;
}

bool SerialPort::BytesWaiting(std::size_t& count) {
  count = 0;
  const int fd = impl_->fd.load();
  if (fd < 0) return impl_->Fail(EBADF);
  int waiting = 0;
  if (::ioctl(fd, FIONREAD, &waiting) != 0) return impl_->Fail(errno);
  // Some devices still count 0 after a hang-up; poll tells them apart from a quiet line.
  if (waiting == 0 && HungUp(fd)) return impl_->Fail(EIO);
  count = static_cast<std::size_t>(waiting);
  return true;
}

bool SerialPort::WaitReadable(std::chrono::milliseconds timeout) {
  const int fd = impl_->fd.load();
  if (fd < 0) return impl_->Fail(EBADF);
  pollfd p{fd, POLLIN, 0};
  const auto ms = std::clamp<milliseconds::rep>(timeout.count(), 0, INT_MAX);
  const int ready = ::poll(&p, 1, static_cast<int>(ms));
  if (ready < 0 && errno != EINTR) return impl_->Fail(errno);
  return ready > 0;
}

bool SerialPort::Read(char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  const int fd = impl_->fd.load();
  if (fd < 0) return impl_->Fail(EBADF);
  const Timeouts t = CurrentTimeouts();
  constexpr auto kMax = Timeouts::kMaxDword;
  const auto now = [] { return std::chrono::steady_clock::now(); };

  const bool immediate =
      t.readInterval == kMax && t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
  const bool firstByte = t.readInterval == kMax && t.readTotalMultiplier == kMax &&
                         t.readTotalConstant > 0 && t.readTotalConstant < kMax;
  std::optional<Deadline> totalDeadline;
  if (firstByte) {
    totalDeadline = now() + milliseconds(t.readTotalConstant);
  } else if (const auto bound = TotalBound(t.readTotalMultiplier, t.readTotalConstant, size)) {
    totalDeadline = now() + *bound;
  }
  const bool intervalBound = !immediate && !firstByte && t.readInterval != 0;
  std::optional<Deadline> intervalDeadline;  // runs from the last byte received

  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      if (firstByte) break;
      if (intervalBound) intervalDeadline = now() + milliseconds(t.readInterval);
      continue;
    }
    // A tty read gives 0 only after a hang-up. Bytes already read are delivered first.
    const int error = n == 0 ? EIO : errno;
    if (error == EINTR) continue;
    if (error != EAGAIN) return got > 0 || impl_->Fail(error);
    if (immediate) break;
    std::optional<Deadline> deadline = totalDeadline;
    if (intervalDeadline && (!deadline || *intervalDeadline < *deadline)) {
      deadline = intervalDeadline;
    }
    const int ready = WaitReady(fd, POLLIN, deadline);
    if (ready < 0) return got > 0 || impl_->Fail(errno);
    if (ready == 0) break;
  }
  return true;
}

bool SerialPort::Write(const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  const int fd = impl_->fd.load();
  if (fd < 0) return impl_->Fail(EBADF);
  const Timeouts t = CurrentTimeouts();
  std::optional<Deadline> deadline;
  if (const auto bound = TotalBound(t.writeTotalMultiplier, t.writeTotalConstant, size)) {
    deadline = std::chrono::steady_clock::now() + *bound;
  }
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return impl_->Fail(errno);
    const int ready = WaitReady(fd, POLLOUT, deadline);
    if (ready < 0) return impl_->Fail(errno);
    if (ready == 0) break;  // time-out: success with what went out
  }
  return true;
}

bool SerialPort::ModemStatus(std::uint32_t& lines) {
  lines = 0;
  const int fd = impl_->fd.load();
  if (fd < 0) return impl_->Fail(EBADF);
  int status = 0;
  if (::ioctl(fd, TIOCMGET, &status) != 0) {
    return errno == ENOTTY || impl_->Fail(errno);  // no modem lines: the empty set
  }
  if (status & TIOCM_CTS) lines |= kLineCts;
  if (status & TIOCM_DSR) lines |= kLineDsr;
  if (status & TIOCM_RNG) lines |= kLineRing;
  if (status & TIOCM_CAR) lines |= kLineDcd;
  return true;
}

bool SerialPort::Purge(std::uint32_t flags) {
  const int fd = impl_->fd.load();
  if (fd < 0) return impl_->Fail(EBADF);
  const bool rx = (flags & kPurgeRx) != 0;
  const bool tx = (flags & kPurgeTx) != 0;
  if (!rx && !tx) return true;
  const int queue = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
  if (::tcflush(fd, queue) != 0) return impl_->Fail(errno);
  return true;
}

int SerialPort::LastError() const {
  return impl_->lastError.load();
}

int SerialPort::NativeHandle() const {
  return impl_->fd.load();
}

std::string SerialPort::LastErrorText() const {
  return SystemErrorText(LastError());
}

}  // namespace tavorel::platform
