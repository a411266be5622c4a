#include "platform/serial_line_linux.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>

namespace tavorel::platform::serial_line {
namespace {

constexpr cc_t kXon = 0x11;
constexpr cc_t kXoff = 0x13;

// The frame and flow bits this layer owns; the rest of the line is left to the device.
constexpr tcflag_t kOwnedCflag =
    CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | CLOCAL | CREAD;
constexpr tcflag_t kOwnedIflag = IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP;

tcflag_t DataBitsFlag(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

tcflag_t ParityFlags(Parity parity) {
  switch (parity) {
    case Parity::kOdd:
      return PARENB | PARODD;
    case Parity::kEven:
      return PARENB;
    case Parity::kMark:
      return PARENB | CMSPAR | PARODD;
    case Parity::kSpace:
      return PARENB | CMSPAR;
    case Parity::kNone:
      break;
  }
  return 0;
}

// Drivers may report the rate their clock really makes; like the kernel's own matching of
// standard rates, 2% off still counts as the rate asked for.
bool CloseRate(speed_t wanted, speed_t got) {
  const std::uint64_t slack = wanted / 50;
  return got + slack >= wanted && got <= wanted + slack;
}

bool Kept(const termios2& wanted, const termios2& got) {
  return (wanted.c_cflag & kOwnedCflag) == (got.c_cflag & kOwnedCflag) &&
         (wanted.c_iflag & kOwnedIflag) == (got.c_iflag & kOwnedIflag) &&
         wanted.c_cc[VSTART] == got.c_cc[VSTART] && wanted.c_cc[VSTOP] == got.c_cc[VSTOP] &&
         CloseRate(wanted.c_ospeed, got.c_ospeed) && CloseRate(wanted.c_ispeed, got.c_ispeed);
}

int RealModemLineIoctl(int fd, unsigned long request, int* lines) {
  return ioctl(fd, request, lines);
}

// DTR or RTS on or off. A device without modem control lines (a pseudo-terminal) has nothing
// to drive, as its status reads empty; the state is accepted there. Returns 0 or errno.
int SetModemLine(int fd, int line, LineControl control) {
  if (control == LineControl::kHandshake) return 0;  // the kernel drives it (CRTSCTS)
  if (modemLineIoctl(fd, control == LineControl::kOn ? TIOCMBIS : TIOCMBIC, &line) == 0) return 0;
  return errno == ENOTTY ? 0 : errno;
}

// The termios part, read back, then DTR and RTS. Returns 0 or errno.
int ApplyWhole(int fd, const LineSettings& settings, const termios2& wanted) {
  if (ioctl(fd, TCSETS2, &wanted) != 0) return errno;
  // TCSETS2 succeeds when any part was taken; a pseudo-terminal, for one, keeps CS8 and drops
  // PARENB. Compare what the device kept.
  termios2 got{};
  if (ioctl(fd, TCGETS2, &got) != 0) return errno;
  if (!Kept(wanted, got)) return EINVAL;
  if (const int error = SetModemLine(fd, TIOCM_DTR, settings.dtr); error != 0) return error;
  return SetModemLine(fd, TIOCM_RTS, settings.rts);
}

}  // namespace

int MakeRaw(int fd) {
  termios2 line{};
  if (ioctl(fd, TCGETS2, &line) != 0) return errno;
  line.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                    IXANY | INPCK | IUCLC | IMAXBEL);
  line.c_oflag &= ~OPOST;
  line.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  line.c_cflag &= ~(CSIZE | PARENB);
  line.c_cflag |= CS8 | CLOCAL | CREAD;
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  if (ioctl(fd, TCSETS2, &line) != 0) return errno;
  return 0;
}

int Encode(const LineSettings& settings, termios2& line) {
  if (settings.baudRate == 0 || settings.dataBits < 5 || settings.dataBits > 8) return EINVAL;
  // A UART sends 1.5 stop bits only with 5-bit characters, and then cannot send 2.
  if (settings.stopBits == StopBits::kOneAndHalf && settings.dataBits != 5) return EINVAL;
  if (settings.stopBits == StopBits::kTwo && settings.dataBits == 5) return EINVAL;
  if (settings.dtr == LineControl::kHandshake || settings.outDsrFlow) return EOPNOTSUPP;

  line.c_cflag &= ~(CBAUD | CIBAUD | kOwnedCflag);
  line.c_cflag |=
      BOTHER | CLOCAL | CREAD | DataBitsFlag(settings.dataBits) | ParityFlags(settings.parity);
  // Linux has no 1.5: with 5-bit characters CSTOPB is what the UART sends as 1.5.
  if (settings.stopBits != StopBits::kOne) line.c_cflag |= CSTOPB;
  // CRTSCTS is both halves at once: RTS follows the receive queue and output waits for CTS.
  if (settings.rts == LineControl::kHandshake || settings.outCtsFlow) line.c_cflag |= CRTSCTS;
  line.c_ispeed = settings.baudRate;  // CIBAUD 0: input follows output; kept for the read-back
  line.c_ospeed = settings.baudRate;

  line.c_iflag &= ~kOwnedIflag;
  if (settings.xonXoff) line.c_iflag |= IXON | IXOFF;
  line.c_cc[VSTART] = kXon;
  line.c_cc[VSTOP] = kXoff;
  return 0;
}

ModemLineIoctl modemLineIoctl = RealModemLineIoctl;

int Apply(int fd, const LineSettings& settings) {
  termios2 old{};
  if (ioctl(fd, TCGETS2, &old) != 0) return errno;
  termios2 wanted = old;
  if (const int error = Encode(settings, wanted); error != 0) return error;
  int oldLines = 0;
  const bool hasLines = modemLineIoctl(fd, TIOCMGET, &oldLines) == 0;
  const int error = ApplyWhole(fd, settings, wanted);
  if (error == 0) return 0;
  // Best effort: leave the line as it was, DTR and RTS included.
  ioctl(fd, TCSETS2, &old);
  if (hasLines) {
    int raise = oldLines & (TIOCM_DTR | TIOCM_RTS);
    int drop = ~oldLines & (TIOCM_DTR | TIOCM_RTS);
    modemLineIoctl(fd, TIOCMBIS, &raise);
    modemLineIoctl(fd, TIOCMBIC, &drop);
  }
  return error;
}

}  // namespace tavorel::platform::serial_line
