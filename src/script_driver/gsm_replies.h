#pragma once
// The reply parses of the GSM component, as pure functions over reply texts: PIN state,
// signal, battery, message memories, and the UCS2 / packed 7-bit hex forms of USSD answers and
// phone-book fields. Fields are taken with GetField; a field that is not a number gives the
// stated default.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavorel::script_driver {

// Index into the PIN state list (0 unknown, 1 error, 2 ready, 3 SIM PIN, 4 SIM PUK, 5 SIM PIN2,
// 6 SIM PUK2, 7 PH-SIM PIN, 8 PH-NET PIN) found in a +CPIN reply.
int ParsePinStatus(std::string_view data);

// Trimmed; a "+NAME:" prefix removed ("+CSQ: 17,99" -> "17,99").
std::string PrefixStrip(std::string_view text);

struct SignalReading {
  int quality = 0;
  int max = 0;
};
// d0: the field of the quality (0: none), d1: the scale's top (0: 31).
SignalReading ParseSignal(std::string_view text, int d0, int d1, SignalReading previous);

struct BatteryReading {
  bool charging = false;
  int level = 0;
};
BatteryReading ParseBattery(std::string_view text, int d0, int d1, BatteryReading previous);

// Three memories, each a name (empty: not given) with used and total (-1: not a number).
struct MemoryState {
  std::array<std::string, 3> name;  // read, write, special
  std::array<int, 3> used{-1, -1, -1};
  std::array<int, 3> total{-1, -1, -1};
};
// "+CPMS: "SM",3,30,"SM",3,30,"SM",3,30"
MemoryState ParseMemoryFull(std::string_view text);
// "+CPMS: 3,30,3,30,3,30" (the answer to a memory selection)
MemoryState ParseMemoryCounts(std::string_view text);

// Four hex digits per UTF-16 unit; a leading "80" octet skipped; stops at the first unit that
// is not hex.
std::u16string Ucs2HexToText(std::string_view hex);
std::string TextToUcs2Hex(std::u16string_view text);
// Each character's low seven bits packed as GSM septets, upper-case hex.
std::string PackSeptetsHex(std::string_view text);
// Packed septets back to one character per septet value.
std::u16string UnpackSeptetsHex(std::string_view hex);
// Two hex digits per character.
std::u16string EightBitHexToText(std::string_view hex);

}  // namespace tavorel::script_driver
