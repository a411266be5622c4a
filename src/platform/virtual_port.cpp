/*
 * Creates a pseudo-terminal pair and publishes its slave device as a symlink named after the port
 * inside the map directory, so a driver can open the slave by that name while the owner talks on
 * the master side. The constructor puts the slave line in raw mode and makes the master
 * non-blocking. Write loops until every byte is written, ReadAvailable drains without waiting, and
 * ReadUntil polls against a deadline. CloseMaster and Unregister can be called on their own to
 * simulate the modem or the port going away, and the destructor does both.
 */
#include "platform/virtual_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>
#include <system_error>

#include "platform/port_registry.h"

namespace tavorel::platform {
namespace {

// errno is read when the exception is built, so call this straight after the failing call, before
// anything else can change errno.
[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Resets to -1 so a second call does nothing; the destructor relies on this after CloseMaster.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Uses the error_code overloads, so it never throws and gives false on any error. It compares the
// link's stored text with target exactly; equivalent paths spelled differently do not match.
bool LinkPointsTo(const std::filesystem::path& link, const std::string& target) {
  std::error_code error;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(link, error)) &&
         std::filesystem::read_symlink(link, error).string() == target && !error;
}

}  // namespace

VirtualPort::VirtualPort(std::filesystem::path mapDir, std::string name)
    : mapDir_(std::move(mapDir)), name_(std::move(name)) {
  // Checked before any descriptor is opened, so a rejected name leaves nothing to clean up.
  if (!IsPlainPortName(name_)) throw std::invalid_argument("not a plain port name: " + name_);
  try {
    if (::openpty(&master_, &slaveKeeper_, nullptr, nullptr, nullptr) != 0) ThrowErrno("openpty");
    // Close-on-exec: a tool started by a test must not keep the line alive.
    for (const int fd : {master_, slaveKeeper_}) {
      if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) ThrowErrno("fcntl");
    }
    // Only the master is non-blocking: ReadAvailable stops on EAGAIN and Write waits on poll when
    // the buffer is full.
    if (::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) ThrowErrno("fcntl");
    termios line{};
    // The raw attributes are set through the slave so that a driver opening the device later finds
    // the line already raw, with no echo or line editing.
    if (::tcgetattr(slaveKeeper_, &line) != 0) ThrowErrno("tcgetattr");
    ::cfmakeraw(&line);
    if (::tcsetattr(slaveKeeper_, TCSANOW, &line) != 0) ThrowErrno("tcsetattr");
    char path[128] = {};
    // ttyname_r returns its error number instead of setting errno, so ThrowErrno cannot be used
    // here.
    if (const int error = ::ttyname_r(slaveKeeper_, path, sizeof path); error != 0) {
      throw std::system_error(error, std::generic_category(), "ttyname_r");
    }
    devicePath_ = path;

    std::filesystem::create_directories(mapDir_);
    // A link left behind by an earlier run names a dead device: replace it.
    const auto link = LinkPath();
    // Only a symlink is removed; any other file at this path makes create_symlink throw, and the
    // catch below handles that.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(link))) {
      std::filesystem::remove(link);
    }
    std::filesystem::create_symlink(devicePath_, link);
  } catch (const std::exception&) {
    CloseFd(master_);
    CloseFd(slaveKeeper_);
    throw;
  }
}

VirtualPort::~VirtualPort() {
  CloseFd(master_);
  CloseFd(slaveKeeper_);
  // Removal goes through Unregister, so a link that another port now owns under this name is left
  // in place.
  Unregister();
}

void VirtualPort::Write(std::string_view bytes) {
  if (master_ < 0) throw std::system_error(EBADF, std::generic_category(), "master closed");
  // Handles partial writes: if 10 bytes are pending and write takes 4, those 4 are cut off and the
  // remaining 6 are written on the next pass.
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      // An infinite poll waits until the master can take more; EINTR just goes round the loop
      // again.
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) ThrowErrno("poll");
    } else if (n < 0 && errno != EINTR) {
      ThrowErrno("write");
    }
  }
}

std::string VirtualPort::ReadAvailable() {
  std::string out;
  char chunk[4096];
  // Reads 4096-byte chunks until read gives EAGAIN, end of file or another error, and returns what
  // was gathered; after CloseMaster it returns an empty string.
  while (master_ >= 0) {
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n > 0) {
      out.append(chunk, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EAGAIN: nothing more for now
    }
  }
  return out;
}

std::string VirtualPort::ReadUntil(std::string_view until, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string out = ReadAvailable();
  // The whole collected text is searched on each pass, so a marker split across two reads is still
  // found. The result may run past the marker, or lack it when time runs out.
  while (out.find(until) == std::string::npos && master_ >= 0) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{master_, POLLIN, 0};
    // poll takes an int timeout, so a longer timeout is clamped.
    const int wait =
        static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
    if (::poll(&p, 1, wait) < 0 && errno != EINTR) ThrowErrno("poll");
    out += ReadAvailable();
  }
  return out;
}

void VirtualPort::CloseMaster() {
  CloseFd(master_);
}

void VirtualPort::Unregister() {
  // Only our own link: a later port may have taken the name over.
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  if (LinkPointsTo(LinkPath(), devicePath_)) std::filesystem::remove(LinkPath(), ignored);
}

}  // namespace tavorel::platform
