// TDirectGsm: properties, line settings and the port operations that apply them, and the log
// file of received text.
#include "direct_driver/direct_gsm.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

#include "direct_driver/com_thread.h"
#include "platform/text.h"

namespace tavorel::direct_driver {
namespace {

// Indexed by TThreadPriority, from 19 for the lowest priority to -20 for the highest. A value
// outside 0..6 would read past the array.
constexpr std::array<int, 7> kNiceOfPriority = {19, 10, 5, 0, -5, -10, -20};

const char* const kBadWidthAndStopBits = "Invalid data-width and stop-bits combination.";

// Any code other than odd, even, mark or space means no parity.
platform::Parity ParityOf(std::uint8_t parity) {
  switch (parity) {
    case pbOdd:
      return platform::Parity::kOdd;
    case pbEven:
      return platform::Parity::kEven;
    case pbMark:
      return platform::Parity::kMark;
    case pbSpace:
      return platform::Parity::kSpace;
    default:
      return platform::Parity::kNone;
  }
}

// Anything but 1.5 or 2 stop bits means one.
platform::StopBits StopBitsOf(std::uint8_t stopBits) {
  switch (stopBits) {
    case sb1_5Bits:
      return platform::StopBits::kOneAndHalf;
    case sb2Bits:
      return platform::StopBits::kTwo;
    default:
      return platform::StopBits::kOne;
  }
}

// The user's date and time texts ("%x %X" in the environment's locale).
std::string DateAndTimeText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // The time is split in the local time zone; the reentrant form keeps concurrent log writers
  // apart.
  localtime_r(&seconds, &local);
  std::ostringstream text;
  try {
    // An unusable locale in the environment makes this throw, and the stream then keeps the
    // classic "C" locale.
    text.imbue(std::locale(""));
  } catch (const std::runtime_error&) {
    // an unknown locale in the environment: the classic texts
  }
  text << std::put_time(&local, "%x") << ' ' << std::put_time(&local, "%X");
  return text.str();
}

}  // namespace

// The order matters: AT+CMGF=1 comes before AT+CMGF=0, so after a test the modem is in PDU mode,
// which TestGSMModemCapabilities relies on. The flags OR together; a modem that accepts only the
// first two probes gives 0x0006.
const TCapabilityProbe kCapabilityProbes[7] = {
    {0x0002, "AT+CLIP=1;+CRC=1"}, {0x0004, "AT+CSCS=\"GSM\""},   {0x0008, "AT+CMGF=1"},
    {0x0010, "AT+CMGF=0"},        {0x0020, "AT+CNMI=2,1,0,0,0"}, {0x0040, "AT+CMGR=?"},
    {0x0080, "AT+CMGS=?"},
};

TDirectGsm::TDirectGsm(platform::Clock& clock, platform::MainThread* mainThread)
    : TDirectGsmCodec(clock), FTimeSource(clock), FMainThread(mainThread) {}

// FDataWidth holds the bit count itself (5..8). 7 maps to enum value 2, and 8 or any other count
// maps to dw8Bits.
TDataWidth TDirectGsm::DataWidth() const {
  const int bits = FDataWidth.load();
  return bits >= 5 && bits <= 7 ? static_cast<TDataWidth>(bits - 5) : dw8Bits;
}

// The new width is checked against the current stop bits, so a failed check leaves both unchanged.
// For example, dw6Bits with sb1_5Bits throws, and the port is reconfigured only when the stored
// bit count actually changes.
void TDirectGsm::SetDataWidth(TDataWidth value) {
  const auto stopBits = FStopBits.load();
  if ((value == dw5Bits && stopBits == sb2Bits) || (value != dw5Bits && stopBits == sb1_5Bits)) {
    throw EDirectGsmException(kBadWidthAndStopBits);
  }
  const auto bits = static_cast<std::uint8_t>(value + 5);
  if (FDataWidth.exchange(bits) != bits) ReapplyPortSettings();
}

// The same pairing rule seen from the stop-bit side: 1.5 needs 5 data bits, and 2 forbids them.
void TDirectGsm::SetStopBits(TStopBits value) {
  const bool fiveBits = FDataWidth.load() == 5;
  if ((value == sb1_5Bits && !fiveBits) || (value == sb2Bits && fiveBits)) {
    throw EDirectGsmException(kBadWidthAndStopBits);
  }
  if (FStopBits.exchange(value) != value) ReapplyPortSettings();
}

void TDirectGsm::SetParity(TParityBits value) {
  if (FParity.exchange(value) != value) ReapplyPortSettings();
}

void TDirectGsm::SetEnableDTROnOpen(bool value) {
  if (FEnableDTROnOpen.exchange(value) != value) ReapplyPortSettings();
}

void TDirectGsm::SetEnableRTSOnOpen(bool value) {
  if (FEnableRTSOnOpen.exchange(value) != value) ReapplyPortSettings();
}

void TDirectGsm::SetHwFlowControl(THwFlowControl value) {
  if (FHwFlowControl.exchange(value) != value) ReapplyPortSettings();
}

void TDirectGsm::SetSwFlowControl(TSwFlowControl value) {
  if (FSwFlowControl.exchange(value) != value) ReapplyPortSettings();
}

// A running reader gets the new nice value at once; a later Open takes it through NiceOfPriority.
void TDirectGsm::SetPriority(TThreadPriority value) {
  FPriority.store(value);
  if (const auto link = CurrentLink()) link->SetNice(kNiceOfPriority[value]);
}

int TDirectGsm::NiceOfPriority() const {
  return kNiceOfPriority[FPriority.load()];
}

std::string TDirectGsm::PIN() const {
  std::lock_guard lock(FSettingsMutex);
  return FPin;
}

void TDirectGsm::SetPIN(const std::string& value) {
  std::lock_guard lock(FSettingsMutex);
  FPin = value;
}

std::u16string TDirectGsm::LogFile() const {
  std::lock_guard lock(FSettingsMutex);
  return FLogFile;
}

void TDirectGsm::SetLogFile(const std::u16string& value) {
  std::lock_guard lock(FSettingsMutex);
  FLogFile = value;
}

void TDirectGsm::SetDeviceFactory(TCommDeviceFactory factory) {
  std::lock_guard lock(FSettingsMutex);
  FDeviceFactory = std::move(factory);
}

// The factory is called under FSettingsMutex. Without a factory a plain TCommDevice is made.
std::shared_ptr<TCommDevice> TDirectGsm::MakeDevice() const {
  std::lock_guard lock(FSettingsMutex);
  return FDeviceFactory ? FDeviceFactory() : std::make_shared<TCommDevice>();
}

// Hardware flow control overrides the open-time line switches. With hfRTSCTS, RTS becomes a
// handshake line and output waits for CTS, while DTR still follows EnableDTROnOpen.
platform::LineSettings TDirectGsm::BuildLineSettings(TBaudRate baud) const {
  using platform::LineControl;
  const THwFlowControl hardware = FHwFlowControl.load();
  platform::LineSettings settings;
  // A negative rate from BaudRateToInt becomes 0, and ApplyPortSettings then refuses it.
  settings.baudRate = static_cast<std::uint32_t>(std::max(BaudRateToInt(baud), 0));
  settings.dataBits = FDataWidth.load();
  settings.parity = ParityOf(FParity.load());
  settings.stopBits = StopBitsOf(FStopBits.load());
  settings.dtr = hardware == hfDTRDSR      ? LineControl::kHandshake
                 : FEnableDTROnOpen.load() ? LineControl::kOn
                                           : LineControl::kOff;
  settings.rts = hardware == hfRTSCTS      ? LineControl::kHandshake
                 : FEnableRTSOnOpen.load() ? LineControl::kOn
                                           : LineControl::kOff;
  settings.outDsrFlow = hardware == hfDTRDSR;
  settings.outCtsFlow = hardware == hfRTSCTS;
  settings.xonXoff = FSwFlowControl.load() == sfXONXOFF;
  return settings;
}

bool TDirectGsm::ApplyPortSettings(TCommDevice& device) {
  return ApplyPortSettings(device, IntToBaudRate(FBaudRate.load()));
}

bool TDirectGsm::ApplyPortSettings(TCommDevice& device, TBaudRate baud) {
  // Bytes received at the old settings are dropped before the line is changed.
  device.Purge(platform::kPurgeRx);
  const platform::LineSettings settings = BuildLineSettings(baud);
  return settings.baudRate > 0 && device.ApplyLineSettings(settings);
}

// The order is read interval, read multiplier, read constant, write multiplier, write constant.
bool TDirectGsm::ApplyTimeouts(TCommDevice& device) {
  return device.ApplyTimeouts({FReadIntervalTimeout, FReadTotalTimeoutMultiplier,
                               FReadTotalTimeoutConstant, FWriteTotalTimeoutMultiplier,
                               FWriteTotalTimeoutConstant});
}

// These are the same literal values the timeout fields start with; the modem search uses this form
// on its own devices.
bool TDirectGsm::ApplyDefaultTimeouts(TCommDevice& device) {
  return device.ApplyTimeouts({0xFFFFFFFF, 0, 0, 100, 1000});
}

bool TDirectGsm::SetupBuffers(TCommDevice& device) {
  return device.SetQueueSizes(FInputBuffer, FOutputBuffer);
}

TLineStatusSet TDirectGsm::GetLineStatus(TCommDevice& device) {
  std::uint32_t lines = 0;
  // A failed status query gives the empty set, the same as all lines low.
  if (!device.ModemStatus(lines)) return {};
  TLineStatusSet status;
  if (lines & platform::kLineCts) status.Include(lsCTS);
  if (lines & platform::kLineDsr) status.Include(lsDSR);
  if (lines & platform::kLineRing) status.Include(lsRING);
  if (lines & platform::kLineDcd) status.Include(lsDCD);
  return status;
}

void TDirectGsm::ReapplyPortSettings() {
  // Without a link the new setting waits for the next Open; a refusal by the open device is not
  // reported.
  if (const auto link = CurrentLink()) ApplyPortSettings(link->Device());
}

// The file is opened in append mode for each entry. An empty name, an open failure, or a write
// error found after the close all throw the same message.
void TDirectGsm::WriteLog(const std::string& data, bool received) {
  const std::string path = platform::Utf16ToUtf8(LogFile());
  const char* const failure = "Invalid log file name or access denied.";
  std::ofstream out;
  if (!path.empty()) out.open(path, std::ios::binary | std::ios::app);
  if (!out.is_open()) throw EDirectGsmException(failure);
  out << DateAndTimeText(FTimeSource.Now()) << ' ' << (received ? "Received" : "Sent") << ": "
      << data << '\n';
  out.close();
  if (out.fail()) throw EDirectGsmException(failure);
}

void TDirectGsm::ServeMainThread() {
  // Pending work is run only when the caller is the main thread itself; otherwise this does
  // nothing.
  if (FMainThread != nullptr && FMainThread->IsMainThread()) FMainThread->ProcessPending();
}

}  // namespace tavorel::direct_driver
