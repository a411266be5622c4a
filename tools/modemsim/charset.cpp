/*
 * Converts text between the bytes a terminal uses for the AT+CSCS character set and UTF-16, with
 * UTF-8 wrappers on top. Each call resolves the set name with Named. UCS2 goes through hex digits
 * and GSM through the 7-bit default alphabet routines. IRA, 8859-1 and PCCP437 go byte by byte
 * through FromByte and ToByte, which read the same code-page table, so the two directions agree.
 */
#include "charset.h"

#include <algorithm>
#include <array>

#include "at_command.h"
#include "platform/text.h"
#include "sms_encoding/gsm_alphabet.h"
#include "sms_encoding/pdu_fields.h"

namespace tavorel::modemsim {

namespace {

// Code page 437, bytes 0x80-0xFF.
constexpr std::array<char16_t, 128> kPc437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

enum class Set { Gsm, Ira, Latin1, Pc437, Ucs2 };

Set Named(std::string_view name) {
  // Names must match exactly once uppercased, so "gsm" works, while any other name, "IRA"
  // included, falls through to Set::Ira.
  std::string upper = ToUpper(name);
  if (upper == "GSM") return Set::Gsm;
  if (upper == "8859-1") return Set::Latin1;
  if (upper == "PCCP437") return Set::Pc437;
  if (upper == "UCS2") return Set::Ucs2;
  return Set::Ira;
}

// Bytes of a one-byte set (IRA, 8859-1, PCCP437) as UTF-16.
char16_t FromByte(unsigned char byte, Set set) {
  // Every set agrees below 0x80. Above it, Latin-1 keeps the code point, PCCP437 indexes the table
  // at byte - 0x80 (0x80 is entry 0), and IRA gives '?'.
  if (byte < 0x80) return byte;
  if (set == Set::Latin1) return byte;
  if (set == Set::Pc437) return kPc437High[byte - 0x80];
  return u'?';
}

char ToByte(char16_t c, Set set) {
  if (c < 0x80) return static_cast<char>(c);
  if (set == Set::Latin1 && c <= 0xFF) return static_cast<char>(c);
  if (set == Set::Pc437) {
    // A linear search runs the table backwards: a match at entry i yields byte 0x80 + i, and a
    // character found nowhere falls to '?'.
    auto found = std::find(kPc437High.begin(), kPc437High.end(), c);
    if (found != kPc437High.end()) return static_cast<char>(0x80 + (found - kPc437High.begin()));
  }
  return '?';
}

}  // namespace

std::optional<std::u16string> FromTerminal(std::string_view bytes, std::string_view charset) {
  Set set = Named(charset);
  if (set == Set::Ucs2) {
    // Each UTF-16 unit is four hex digits, so a length that is not a multiple of four is refused
    // before decoding: "0041" is one unit, while "004" gives nullopt. A PduError from decoding
    // also becomes nullopt.
    if (bytes.size() % 4 != 0) return std::nullopt;
    try {
      return sms::Ucs2Text(sms::FromHex(bytes, "UCS2 text"));
    } catch (const sms::PduError&) {
      return std::nullopt;
    }
  }
  if (set == Set::Gsm) {
    bool sevenBit = std::all_of(bytes.begin(), bytes.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!sevenBit) return std::nullopt;
    return sms::GSM7bitDefaultAlphabetToString(bytes);
  }
  std::u16string text;
  // The one-byte sets never refuse input; bytes they cannot map become '?'.
  for (char c : bytes) text.push_back(FromByte(static_cast<unsigned char>(c), set));
  return text;
}

std::string ToTerminal(std::u16string_view text, std::string_view charset) {
  Set set = Named(charset);
  if (set == Set::Ucs2) return sms::ToHex(sms::Ucs2Octets(text));
  std::string out;
  for (char16_t c : text) {
    if (set != Set::Gsm) {
      out.push_back(ToByte(c, set));
    } else if (sms::IsGSM7bitDefaultAlphabet(std::u16string_view(&c, 1))) {
      out += sms::StringToGSM7bitDefaultAlphabet(platform::WideToAnsi(std::u16string_view(&c, 1)));
    } else {
      out.push_back('?');
    }
  }
  return out;
}

std::optional<std::string> Utf8FromTerminal(std::string_view bytes, std::string_view charset) {
  auto text = FromTerminal(bytes, charset);
  if (!text) return std::nullopt;
  return platform::Utf16ToUtf8(*text);
}

std::string Utf8ToTerminal(std::string_view utf8, std::string_view charset) {
  return ToTerminal(platform::Utf8ToUtf16(utf8), charset);
}

}  // namespace tavorel::modemsim
