#pragma once
// The line speed a terminal applied to its end of a pseudo-terminal. Kept apart from
// <termios.h>: the kernel's termios2 (any rate, BOTHER) lives in <asm/termbits.h>.

namespace tavorel::modemsim {

// Bits per second of the line `fd` is open on (output speed), or 0 when it cannot be read.
unsigned LineSpeed(int fd);

}  // namespace tavorel::modemsim
