/*
 * Wraps one end of a pseudo-terminal for tests. The constructor opens the device non-blocking and
 * switches it to raw mode. Send writes until every byte is taken. Read, ReadUntil and HungUp each
 * wait with poll under a five-second limit, so a silent peer ends the call instead of hanging the
 * test. All methods share the one descriptor fd_, which lives from construction to destruction.
 */
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace tavorel::test {

namespace {
// Bounds each Read, ReadUntil and HungUp call as a whole, not each single poll.
constexpr auto kSafetyLimit = std::chrono::seconds(5);
}

Terminal::Terminal(const std::string& device) {
  // O_NONBLOCK keeps read from blocking, since all waiting is done by poll; O_NOCTTY keeps the
  // device from becoming the test's controlling terminal.
  fd_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + device);
  termios settings{};
  tcgetattr(fd_, &settings);
  // Raw mode turns off echo, line buffering and CR/LF translation, so \r and \n arrive exactly as
  // the modem side sent them.
  cfmakeraw(&settings);
  tcsetattr(fd_, TCSANOW, &settings);
}

Terminal::~Terminal() {
  close(fd_);
}

void Terminal::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "write");
    }
    // write may take only part of the bytes; the rest goes round the loop again.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void Terminal::SetSpeed(unsigned rate) {
  termios settings{};
  tcgetattr(fd_, &settings);
  cfsetispeed(&settings, rate);
  cfsetospeed(&settings, rate);
  if (tcsetattr(fd_, TCSANOW, &settings) != 0) {
    throw std::system_error(errno, std::generic_category(), "tcsetattr");
  }
}

std::string Terminal::Read(std::size_t count) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
  while (got.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    // Never asks for more than is still wanted: with count 600 the first read takes up to 512
    // bytes and the next up to 88.
    ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

std::string Terminal::ReadUntil(std::string_view tail) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
  while (!got.ends_with(tail)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;  // hung up
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

bool Terminal::HungUp() {
  auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{fd_, POLLIN, 0};
    // Checks in 100 ms slices; a closed far side shows as POLLHUP, as read returning 0, or as EIO,
    // and any data bytes read here are dropped.
    poll(&pfd, 1, 100);
    if ((pfd.revents & POLLHUP) != 0) return true;
    char byte;
    ssize_t n = read(fd_, &byte, 1);
    if (n == 0 || (n < 0 && errno == EIO)) return true;
  }
  return false;
}

}  // namespace tavorel::test
