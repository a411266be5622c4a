#include "line_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "line_speed.h"

namespace tavorel::modemsim {

LineWatch::LineWatch(const std::string& device) {
  line_ = open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (line_ < 0) throw std::system_error(errno, std::generic_category(), "open " + device);
  // Watched only after the modem's own open, so every open seen is a terminal's.
  notices_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notices_ < 0 || inotify_add_watch(notices_, device.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    int error = errno;
    if (notices_ >= 0) close(notices_);
    close(line_);
    throw std::system_error(error, std::generic_category(), "inotify " + device);
  }
}

LineWatch::~LineWatch() {
  close(notices_);
  close(line_);
}

bool LineWatch::Update() {
  bool allClosed = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t got = read(notices_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return allClosed;
    for (char* p = buffer; p < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if ((event->mask & IN_OPEN) != 0) ++openers_;
      if ((event->mask & IN_CLOSE) != 0 && openers_ > 0 && --openers_ == 0) allClosed = true;
      // Notices lost to an overflow: count the line as open, so nothing is dropped unseen.
      if ((event->mask & IN_Q_OVERFLOW) != 0 && openers_ == 0) openers_ = 1;
      p += sizeof(inotify_event) + event->len;
    }
  }
}

void LineWatch::Release() {
  ioctl(line_, TIOCNXCL);
  tcflush(line_, TCIFLUSH);
}

unsigned LineWatch::Speed() const {
  return LineSpeed(line_);
}

int LineWatch::Unread() const {
  int waiting = 0;
  if (ioctl(line_, FIONREAD, &waiting) != 0) return 0;
  return waiting;
}

}  // namespace tavorel::modemsim
