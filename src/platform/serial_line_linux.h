#pragma once
// Line settings of an open tty through the kernel's termios2 (TCGETS2/TCSETS2), which takes any
// baud rate exactly (BOTHER). Kept apart from <termios.h>: <asm/termbits.h> redefines its types.

#include "platform/serial_port.h"

struct termios2;

namespace tavorel::platform::serial_line {

// Raw line: no echo, no line editing, no character translation, receiver on, modem control
// lines ignored (CLOCAL) so neither open nor read waits for carrier. Returns 0 or errno.
int MakeRaw(int fd);

// Applies `settings`: the termios part (speed, frame, RTS/CTS, XON/XOFF), read back, then the
// DTR and RTS states. Returns 0, or errno: EINVAL for a frame the settings cannot describe (1.5
// stop bits need 5 data bits, 2 stop bits need 6..8), EOPNOTSUPP for DTR/DSR flow control
// (Linux has none), the ioctl's error, or EINVAL when the device kept something else. On any
// failure the old termios settings and DTR/RTS states are put back.
int Apply(int fd, const LineSettings& settings);

// The ioctl that reads and drives the modem control lines (TIOCMGET, TIOCMBIS, TIOCMBIC). Tests
// replace it to play a device with lines, or one that refuses to change them.
using ModemLineIoctl = int (*)(int fd, unsigned long request, int* lines);
extern ModemLineIoctl modemLineIoctl;

// Writes `settings` into `line`, leaving fields the settings do not cover as they are.
// Returns 0, EINVAL or EOPNOTSUPP as Apply does before touching the device.
int Encode(const LineSettings& settings, termios2& line);

}  // namespace tavorel::platform::serial_line
