#pragma once
// Serial port services the direct driver is written against: exclusive open, line settings,
// Windows-style time-outs, waiting-byte count, modem status lines, purge, close and the
// system's error text. No termios types leak out of this header, so another platform's
// implementation can sit beside the POSIX one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tavorel::platform {

enum class Parity { kNone, kOdd, kEven, kMark, kSpace };
enum class StopBits { kOne, kOneAndHalf, kTwo };
enum class LineControl { kOff, kOn, kHandshake };

struct LineSettings {
  std::uint32_t baudRate = 9600;  // any positive rate; non-standard rates are set exactly
  int dataBits = 8;               // 5..8
  Parity parity = Parity::kNone;
  StopBits stopBits = StopBits::kOne;
  LineControl dtr = LineControl::kOn;  // kHandshake: DTR/DSR flow control
  LineControl rts = LineControl::kOn;  // kHandshake: RTS/CTS flow control
  bool outDsrFlow = false;             // transmission waits for DSR
  bool outCtsFlow = false;             // transmission waits for CTS
  bool xonXoff = false;                // XON (0x11) / XOFF (0x13) both ways
};

// Windows COMMTIMEOUTS semantics, in milliseconds:
// - readInterval 0xFFFFFFFF with both read totals 0: a read returns at once with what is waiting;
// - readInterval 0xFFFFFFFF, multiplier 0xFFFFFFFF, 0 < constant < 0xFFFFFFFF: a read returns as
//   soon as a byte is waiting, or empty after `constant` ms;
// - otherwise a read waits for all bytes, bounded by multiplier * n + constant in total (0 and 0:
//   no total bound) and by readInterval between two bytes (0: no interval bound);
// - a write is bounded by writeMultiplier * n + writeConstant (both 0: no bound).
struct Timeouts {
  static constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;
  std::uint32_t readInterval = kMaxDword;
  std::uint32_t readTotalMultiplier = 0;
  std::uint32_t readTotalConstant = 0;
  std::uint32_t writeTotalMultiplier = 0;
  std::uint32_t writeTotalConstant = 0;
};

// Modem status lines as a bit set.
enum ModemLine : std::uint32_t {
  kLineCts = 1u << 0,
  kLineDsr = 1u << 1,
  kLineRing = 1u << 2,
  kLineDcd = 1u << 3,
};

enum PurgeFlags : std::uint32_t {
  kPurgeRx = 1u << 0,
  kPurgeTx = 1u << 1,
};

// One open serial device. Every operation returns false (or nullopt) on failure and leaves the
// system's error in LastError()/LastErrorText(); nothing throws. The destructor closes.
class SerialPort {
 public:
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device for reading and writing, exclusively: a second opener, in this process or
  // another, is refused with EBUSY. The line starts raw (no echo, no line editing).
  bool Open(const std::string& devicePath);
  bool IsOpen() const;
  // Discards both queues and closes. Safe to call when closed.
  void Close();

  bool SetQueueSizes(std::uint32_t input, std::uint32_t output);
  // Applies every field or fails with the system's error; nothing is silently ignored.
  bool ApplyLineSettings(const LineSettings& settings);
  bool ApplyTimeouts(const Timeouts& timeouts);
  Timeouts CurrentTimeouts() const;

  // Bytes waiting in the receive queue. Fails when the device went away (hang-up, I/O error).
  bool BytesWaiting(std::size_t& count);
  // Waits in the system until a byte is waiting or the line failed (the next count or read
  // tells which), at most `timeout`. False on time-out, on a signal, or when not open.
  bool WaitReadable(std::chrono::milliseconds timeout);
  // Reads up to `size` bytes under the current time-outs; `got` may be less (time-out).
  bool Read(char* buffer, std::size_t size, std::size_t& got);
  // Writes under the current time-outs; `written` may be less than `size` on time-out.
  bool Write(const char* data, std::size_t size, std::size_t& written);
  // A device without modem lines (a pseudo-terminal) reports the empty set.
  bool ModemStatus(std::uint32_t& lines);
  bool Purge(std::uint32_t flags);

  int LastError() const;
  std::string LastErrorText() const;

  // The system's descriptor of the open device (-1 when closed), for watching it become
  // readable (a socket notifier, poll); reads and writes still go through this class.
  int NativeHandle() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The system's text for an error number.
std::string SystemErrorText(int error);

}  // namespace tavorel::platform
