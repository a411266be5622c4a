#pragma once
// Types of the direct driver's interface: line setting enumerations, the status-line set, the
// message format, the exception class and the event signatures.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "direct_driver/comm_port.h"
#include "platform/date_time.h"

namespace tavorel::direct_driver {

class TDirectGsm;

enum TDataWidth : std::uint8_t { dw5Bits, dw6Bits, dw7Bits, dw8Bits };
enum TStopBits : std::uint8_t { sb1Bit, sb1_5Bits, sb2Bits };
enum TParityBits : std::uint8_t { pbNone, pbOdd, pbEven, pbMark, pbSpace };
enum THwFlowControl : std::uint8_t { hfNONE, hfDTRDSR, hfRTSCTS };
enum TSwFlowControl : std::uint8_t { sfNONE, sfXONXOFF };
enum TLineStatus : std::uint8_t { lsCTS, lsDSR, lsRING, lsDCD };
enum TMessageFormat : std::uint8_t { mfPDU, mfText, mfDefault };
// Priority of the driver's threads; raising it above normal needs the system's permission and
// is left as it is without.
enum TThreadPriority : std::uint8_t {
  tpIdle,
  tpLowest,
  tpLower,
  tpNormal,
  tpHigher,
  tpHighest,
  tpTimeCritical
};

// Bit set over TLineStatus: bit 0 lsCTS .. bit 3 lsDCD.
class TLineStatusSet {
 public:
  constexpr TLineStatusSet() = default;
  constexpr explicit TLineStatusSet(std::uint8_t bits) : bits_(bits & 0x0F) {}
  constexpr bool Contains(TLineStatus line) const { return (bits_ >> line) & 1u; }
  constexpr void Include(TLineStatus line) { bits_ |= static_cast<std::uint8_t>(1u << line); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint8_t Bits() const { return bits_; }
  constexpr bool operator==(const TLineStatusSet&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

// Misuse and unrecoverable conditions of the direct driver; the message is the whole story.
class EDirectGsmException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Events: called only when set. Set them before Open; they run on the threads the class
// comment names.
using TConnectEvent = std::function<void(TDirectGsm& Sender, TCommPort Port)>;
using TSendReceiveEvent = std::function<void(TDirectGsm& Sender, const std::string& Buffer)>;
using TRingEvent = std::function<void(TDirectGsm& Sender, const std::string& CallerNumber)>;
using TNewMessageEvent =
    std::function<void(TDirectGsm& Sender, const std::string& Location, int Index)>;
using TReadMessageEvent =
    std::function<void(TDirectGsm& Sender, const std::u16string& MessageText,
                       const std::string& PhoneNumber, const std::string& CenterNumber,
                       platform::TDateTime TimeStamp, int TimeZone, int Status, int Index)>;
using TDetectEvent =
    std::function<void(TDirectGsm& Sender, TCommPort Port, TBaudRate BaudRate, bool& Cancel)>;
using TContactLoadEvent =
    std::function<void(TDirectGsm& Sender, int index, const std::string& name,
                       const std::string& phoneNumber, const std::string& location)>;
// A port the modem search could not open and did not probe; Reason says why ("in use by
// minicom (pid 4242)", or the system's text).
using TDetectSkipEvent =
    std::function<void(TDirectGsm& Sender, const std::string& PortName, const std::string& Reason)>;

}  // namespace tavorel::direct_driver
