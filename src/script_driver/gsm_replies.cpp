/*
 * Turns modem reply texts into values, and converts USSD and phone-book text to and from hex. The
 * numeric parses strip the "+NAME:" prefix with PrefixStrip, then read numbered fields with
 * GetField and IntOrDefault. ParseSignal and ParseBattery return the reading they were given, with
 * only the fields asked for replaced. The hex decoders read pairs through sms::HexOctet and stop
 * at the first pair that is not hex.
 */
#include "script_driver/gsm_replies.h"

#include "platform/text.h"
#include "script_driver/script_text.h"
#include "sms_encoding/pdu_fields.h"

namespace tavorel::script_driver {

int ParsePinStatus(std::string_view data) {
  static constexpr std::array<std::string_view, 8> kMarks = {
      " ERROR:",      ": READY\r",    ": SIM PIN\r",    ": SIM PUK\r",
      ": SIM PIN2\r", ": SIM PUK2\r", ": PH-SIM PIN\r", ": PH-NET PIN\r"};
  // Marks are tried in list order, and the first one found gives its position plus one, so "
  // ERROR:" outranks any state. The trailing CR keeps ": SIM PIN\r" from matching inside ": SIM
  // PIN2\r".
  for (std::size_t i = 0; i < kMarks.size(); ++i) {
    if (data.find(kMarks[i]) != std::string_view::npos) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string PrefixStrip(std::string_view text) {
  std::string out = platform::Trim(text);
  const std::size_t colon = out.find(':');
  // Only a text that starts with '+' and holds a colon loses its prefix; "17,99" passes through
  // trimmed.
  if (!out.empty() && out[0] == '+' && colon != std::string::npos) {
    out = platform::TrimLeft(std::string_view(out).substr(colon + 1));
  }
  return out;
}

SignalReading ParseSignal(std::string_view text, int d0, int d1, SignalReading reading) {
  const std::string body = PrefixStrip(text);
  if (d0 != 0) reading.quality = IntOrDefault(GetField(body, d0), 0);
  // With d1 0 the scale is 0..31, and a quality above the top is read as 0: "+CSQ: 99,99" with d0
  // 1 gives 99, which becomes 0.
  reading.max = d1 != 0 ? d1 : 31;
  if (reading.max < reading.quality) reading.quality = 0;
  return reading;
}

BatteryReading ParseBattery(std::string_view text, int d0, int d1, BatteryReading reading) {
  const std::string body = PrefixStrip(text);
  if (d0 != 0) reading.charging = GetField(body, d0) == "1";
  if (d1 != 0) reading.level = IntOrDefault(GetField(body, d1), 0);
  return reading;
}

MemoryState ParseMemoryFull(std::string_view text) {
  const std::string body = PrefixStrip(text);
  MemoryState state;
  for (int m = 0; m < 3; ++m) {
    // Each memory takes three fields, so memory m reads fields 3m+1 to 3m+3; the second memory's
    // name is field 4.
    state.name[m] = GetField(body, 3 * m + 1);
    state.used[m] = IntOrDefault(GetField(body, 3 * m + 2), -1);
    state.total[m] = IntOrDefault(GetField(body, 3 * m + 3), -1);
  }
  return state;
}

MemoryState ParseMemoryCounts(std::string_view text) {
  const std::string body = PrefixStrip(text);
  MemoryState state;
  for (int m = 0; m < 3; ++m) {
    state.used[m] = IntOrDefault(GetField(body, 2 * m + 1), -1);
    state.total[m] = IntOrDefault(GetField(body, 2 * m + 2), -1);
  }
  return state;
}

std::u16string Ucs2HexToText(std::string_view hex) {
  // A leading "80" is dropped before pairing, so "800041" reads as "0041" and gives "A".
  if (hex.size() >= 2 && hex.substr(0, 2) == "80") hex.remove_prefix(2);
  std::u16string out;
  for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
    const auto high = sms::HexOctet(hex[i], hex[i + 1]);
    const auto low = sms::HexOctet(hex[i + 2], hex[i + 3]);
    if (!high || !low) break;
    // Four digits make one unit, high octet first: "00410042" gives "AB". A last group of fewer
    // than four digits is ignored.
    out += static_cast<char16_t>((*high << 8) | *low);
  }
  return out;
}

std::string TextToUcs2Hex(std::u16string_view text) {
  std::string out;
  for (const char16_t unit : text) {
    sms::AppendHex(out, static_cast<std::uint8_t>(unit >> 8));
    sms::AppendHex(out, static_cast<std::uint8_t>(unit & 0xFF));
  }
  return out;
}

// Bits are packed least significant first. For "AB", 0x41 fills bits 0-6 and 0x42 fills bits 7-13.
// That emits 0x41, then at the end the leftover 0x21, giving "4121".
std::string PackSeptetsHex(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    bits |= (static_cast<unsigned>(c) & 0x7F) << count;
    count += 7;
    while (count >= 8) {
      sms::AppendHex(out, static_cast<std::uint8_t>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) sms::AppendHex(out, static_cast<std::uint8_t>(bits & 0xFF));
  return out;
}

std::u16string UnpackSeptetsHex(std::string_view hex) {
  std::u16string out;
  unsigned bits = 0;
  int count = 0;
  // The reverse walk: in "4121", the first octet yields septet 0x41 and the second yields 0x42,
  // giving "AB".
  for (std::size_t i = 0; i + 2 <= hex.size(); i += 2) {
    const auto octet = sms::HexOctet(hex[i], hex[i + 1]);
    if (!octet) break;
    bits |= static_cast<unsigned>(*octet) << count;
    count += 8;
    while (count >= 7) {
      out += static_cast<char16_t>(bits & 0x7F);
      bits >>= 7;
      count -= 7;
    }
  }
  // Seven septets fill seven octets exactly; a trailing zero septet there is padding.
  if (hex.size() / 2 % 7 == 0 && !out.empty() && out.back() == 0) out.pop_back();
  return out;
}

std::u16string EightBitHexToText(std::string_view hex) {
  std::u16string out;
  for (std::size_t i = 0; i + 2 <= hex.size(); i += 2) {
    const auto octet = sms::HexOctet(hex[i], hex[i + 1]);
    if (!octet) break;
    out += static_cast<char16_t>(*octet);
  }
  return out;
}

}  // namespace tavorel::script_driver
