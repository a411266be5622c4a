/*
 * Holds a read-only, non-blocking descriptor on a device, opened without making it the controlling
 * terminal, to report its line speed and unread byte count. After a failed open, both queries
 * report 0.
 */
#include "line_watch.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "line_speed.h"

namespace tavorel::modemsim {

LineWatch::LineWatch(const std::string& device) {
  line_ = open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

LineWatch::~LineWatch() {
  if (line_ >= 0) close(line_);
}

unsigned LineWatch::Speed() const {
  return line_ < 0 ? 0 : LineSpeed(line_);
}

int LineWatch::Unread() const {
  int waiting = 0;
  if (line_ < 0 || ioctl(line_, FIONREAD, &waiting) != 0) return 0;
  return waiting;
}

}  // namespace tavorel::modemsim
