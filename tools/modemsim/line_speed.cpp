/*
 * Returns c_ospeed from the TCGETS2 ioctl, or 0 when that ioctl fails.
 */
#include "line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tavorel::modemsim {

unsigned LineSpeed(int fd) {
  termios2 line{};
  if (ioctl(fd, TCGETS2, &line) != 0) return 0;
  return line.c_ospeed;
}

}  // namespace tavorel::modemsim
