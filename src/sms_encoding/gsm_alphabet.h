#pragma once
// The GSM 7-bit default alphabet (3GPP TS 23.038) as the two drivers convert it.
//
// A "GSM code string" holds one GSM code (0x00-0x7F, one unpacked septet) per unit; an
// extension character takes two units, the escape 0x1B and its code. Packing into septets is
// done by pdu_fields.h.
//
// Two converters live here and differ on purpose:
//  - the direct driver's, on 8-bit Windows-1252 text (std::string of bytes): complete default
//    and extension tables, three partial national single-shift tables when decoding, and
//    characters without a code are dropped;
//  - the script driver's, on 16-bit text (std::u16string): a table of 32 pairs plus the ten
//    extension pairs, and characters without a code pass through unchanged.
// Everything here is pure: no state, no locks, safe on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavorel::sms {

// National language tables. stDefault means none; locking shift tables are not supported.
enum class TNationalLanguageShiftTables : std::uint8_t {
  stDefault,
  stSpanish,
  stPortuguese,
  stTurkish,
};

inline constexpr std::uint8_t kGsmEscape = 0x1B;

namespace detail {
struct CodePair {
  std::uint8_t code;
  char16_t character;
};

// The default extension table as far as both drivers write it.
inline constexpr std::array<CodePair, 10> kExtensionTable = {{
    {0x0A, u'\f'},
    {0x14, u'^'},
    {0x28, u'{'},
    {0x29, u'}'},
    {0x2F, u'\\'},
    {0x3C, u'['},
    {0x3D, u'~'},
    {0x3E, u']'},
    {0x40, u'|'},
    {0x65, u'\u20AC'},
}};

// The extension characters among U+0000-U+00FF, as a table.
inline constexpr std::array<bool, 256> kEscapedLatin1 = [] {
  std::array<bool, 256> escaped{};
  for (const CodePair& p : kExtensionTable) {
    if (p.character <= 0xFF) escaped[p.character] = true;
  }
  return escaped;
}();

// True for a character the script driver writes as the escape and an extension code; inline,
// since cutting a text into parts asks it for every character.
constexpr bool WrittenEscaped(char16_t ch) {
  return ch <= 0xFF ? kEscapedLatin1[ch] : ch == u'\u20AC';
}
}  // namespace detail

// ---- Direct driver side (8-bit Windows-1252 text) ----

// The characters the direct driver accepts as 7-bit text (used as a set): the default table
// without the escape, plus the extension characters form feed, CR, ^ { } \ [ ~ ] | and the euro.
const std::u16string& GSM7bitDefaultAlphabet();

// True when every character of `str` is in GSM7bitDefaultAlphabet(); true for an empty text.
bool IsGSM7bitDefaultAlphabet(std::u16string_view str);

// True when any UTF-16 unit of `str` is above 0xFF.
bool IsUnicode(std::u16string_view str);

// Windows-1252 bytes to a GSM code string. Bytes without a default or extension code (TAB and
// other controls, '`', DEL, letters such as a-acute) are dropped. Both table arguments are
// accepted and ignored: national entries are never produced.
std::string StringToGSM7bitDefaultAlphabet(
    std::string_view strMessage,
    TNationalLanguageShiftTables lockingShiftTable = TNationalLanguageShiftTables::stDefault,
    TNationalLanguageShiftTables singleShiftTable = TNationalLanguageShiftTables::stDefault);

// GSM code string to UTF-16. Units 0x80 and above are dropped; the whole default table is
// decoded (Greek capitals included); escape + code reads the extension table (escape + 0x0D is
// CR), then the national single-shift table chosen by `singleShiftTable`; an unknown pair and
// a trailing escape yield nothing. `lockingShiftTable` is accepted and ignored.
std::u16string GSM7bitDefaultAlphabetToString(
    std::string_view strMessage,
    TNationalLanguageShiftTables lockingShiftTable = TNationalLanguageShiftTables::stDefault,
    TNationalLanguageShiftTables singleShiftTable = TNationalLanguageShiftTables::stDefault);

// Printable form of 8-bit text: each byte 0x00-0x1F becomes its name in angle brackets
// ("<NUL>" ... "<US>", e.g. 0D 0A -> "<CR><LF>"); every other byte, DEL included, is copied.
std::string ReplaceControlChars(std::string_view strInput);

// ---- Script driver side (16-bit text, GSM codes held in 16-bit units) ----

// For each character: its code from the 32-pair table, else escape + code from the ten
// extension pairs, else the character itself, unchanged (so the pair table wins: U+00A4 -> 0x24).
std::u16string UnicodeToGsm7(std::u16string_view text);
// The length of UnicodeToGsm7(text), without building it.
inline std::size_t Gsm7Length(std::u16string_view text) {
  std::size_t length = text.size();
  for (char16_t ch : text) length += detail::WrittenEscaped(ch) ? 1 : 0;
  return length;
}

// For each unit: 0x1B escapes the next unit (an escaped unit outside the extension pairs, and a
// trailing escape, yield nothing); an unescaped code of the pair table yields its character;
// anything else yields itself (so 0x10, 0x12-0x1A stay control characters, not Greek).
std::u16string Gsm7ToUnicode(std::u16string_view codes);

}  // namespace tavorel::sms
