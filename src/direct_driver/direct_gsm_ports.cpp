// Port and speed names of TDirectGsm; none of these needs an open port.
#include <array>
#include <charconv>

#include "direct_driver/direct_gsm.h"
#include "platform/port_registry.h"
#include "platform/text.h"

namespace tavorel::direct_driver {
namespace {

// Indexed by TBaudRate and sized brCustom, so each enumerator below brCustom has exactly one rate;
// IntToBaudRate searches it in reverse.
constexpr std::array<int, brCustom> kBaudRates = {
    75,   110,   134,   150,   300,   600,    1200,   1800,   2400,   4800,   7200,
    9600, 14400, 19200, 38400, 57600, 115200, 128000, 230400, 256000, 460800, 921600};

// "COM1" .. "COM254" exactly: no sign, no leading zero, nothing after the digits.
TCommPort ParseComName(const std::string& upper) {
  // Examples: "COM" is too short and "COM07" has a leading zero. "COM1A" leaves characters after
  // the digits, "COM300" exceeds 254 and "COM+5" fails in from_chars; each yields spCustom.
  if (upper.size() < 4 || upper.compare(0, 3, "COM") != 0 || upper[3] == '0') return spCustom;
  int number = 0;
  const char* first = upper.data() + 3;
  const char* last = upper.data() + upper.size();
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last || number < 1 || number > 254) return spCustom;
  return ComPort(number);
}

}  // namespace

TCommPort TDirectGsm::StringToCommPort(const std::string& port) const {
  // " com3 " is trimmed and upper-cased to "COM3" before parsing.
  return ParseComName(platform::UpperCaseAscii(platform::Trim(port)));
}

std::string TDirectGsm::CommPortToString(TCommPort port) const {
  if (port == spNone) return {};
  if (port == spCustom) {
    // A custom port shows its stored name, or "vcom1" when that name is blank.
    const std::string custom = CustomPortName();
    return platform::Trim(custom).empty() ? "vcom1" : custom;
  }
  return "COM" + std::to_string(ComNumber(port));
}

std::string TDirectGsm::PortName() const {
  std::lock_guard lock(FSettingsMutex);
  return FPort;
}

TCommPort TDirectGsm::Port() const {
  return StringToCommPort(PortName());
}

void TDirectGsm::SetPort(TCommPort value) {
  // The name is built before the lock because CommPortToString reads CustomPortName, which locks
  // FSettingsMutex itself.
  if (value == Port()) return;
  const std::string name = CommPortToString(value);
  std::lock_guard lock(FSettingsMutex);
  FPort = name;
}

std::string TDirectGsm::CustomPortName() const {
  std::lock_guard lock(FSettingsMutex);
  return FCustomPortName;
}

void TDirectGsm::SetCustomPortName(const std::string& value) {
  // Port() also locks FSettingsMutex through PortName, so it is read first. A port that is already
  // custom follows the new name.
  const bool custom = Port() == spCustom;
  std::lock_guard lock(FSettingsMutex);
  FCustomPortName = platform::Trim(value);
  if (custom) FPort = FCustomPortName;
}

void TDirectGsm::GetExistingCommPortNames(std::vector<std::string>& strings) const {
  strings.clear();
  for (const auto& entry : platform::ListPorts()) {
    // Names are stored upper-cased so IsExistingCommPort compares case-insensitively; the wanted
    // name is upper-cased but not trimmed.
    std::string name = platform::Trim(platform::UpperCaseAscii(entry.name));
    if (!name.empty()) strings.push_back(std::move(name));
  }
}

TCommPortSet TDirectGsm::GetExistingCommPorts() const {
  std::vector<std::string> names;
  GetExistingCommPortNames(names);
  TCommPortSet ports;
  // Every name that is not COM1 to COM254 maps to spCustom.
  for (const auto& name : names) ports.Include(StringToCommPort(name));
  return ports;
}

bool TDirectGsm::IsExistingCommPort(const std::string& pport) const {
  std::vector<std::string> names;
  GetExistingCommPortNames(names);
  const std::string wanted = platform::UpperCaseAscii(pport);
  for (const auto& name : names) {
    if (name == wanted) return true;
  }
  return false;
}

int TDirectGsm::BaudRateToInt(TBaudRate pBaudRate) const {
  // brCustom and any value past it read FCustomBaudRate.
  return pBaudRate < brCustom ? kBaudRates[pBaudRate] : FCustomBaudRate.load();
}

TBaudRate TDirectGsm::IntToBaudRate(int value) const {
  for (std::size_t i = 0; i < kBaudRates.size(); ++i) {
    if (kBaudRates[i] == value) return static_cast<TBaudRate>(i);
  }
  return brCustom;
}

TBaudRate TDirectGsm::BaudRate() const {
  // A custom rate equal to a table entry reads back as that entry, not brCustom.
  return IntToBaudRate(FBaudRate.load());
}

void TDirectGsm::SetBaudRate(TBaudRate value) {
  FBaudRate.store(BaudRateToInt(value));
  ReapplyPortSettings();
}

void TDirectGsm::SetCustomBaudRate(int value) {
  FCustomBaudRate.store(value);
  // FBaudRate changes only while the current rate is outside the table; at 115200 a new custom
  // rate is stored without being applied.
  if (BaudRate() == brCustom) {
    FBaudRate.store(value);
    ReapplyPortSettings();
  }
}

}  // namespace tavorel::direct_driver
