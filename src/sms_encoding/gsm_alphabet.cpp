/*
 * Converts between text and GSM 7-bit code strings in two independent ways. The direct side maps
 * Windows-1252 bytes through a 256-entry table, built on first use from the default and extension
 * tables. It decodes with the whole default table plus an optional national single-shift table.
 * The script side maps 16-bit units through tables computed at compile time from 32 code/character
 * pairs and the extension pairs, and it passes through any unit it has no code for. Both sides
 * write an extension character as the escape 0x1B followed by its code.
 */
#include "sms_encoding/gsm_alphabet.h"

#include <array>
#include <optional>
#include <utility>

namespace tavorel::sms {
namespace {

using namespace std::string_view_literals;

// TS 23.038 default table; 0x1B (escape) holds a placeholder that no lookup matches.
constexpr std::array<char16_t, 128> kDefaultTable = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',     u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',
    u'\u0394', u'_',      u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', u'\uFFFF', u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',      u'!',      u'"',      u'#',      u'\u00A4', u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',
    u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',      u'Y',      u'Z',      u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

using detail::CodePair;
using detail::kExtensionTable;

// The direct decoder consults these entries only after an escaped code misses the extension table.
// The same codes without an escape still read from the default table.
constexpr std::array<CodePair, 9> kSpanishShift = {{
    {0x09, u'\u00E7'},
    {0x41, u'\u00C1'},
    {0x49, u'\u00CD'},
    {0x4F, u'\u00D3'},
    {0x55, u'\u00DA'},
    {0x61, u'\u00E1'},
    {0x69, u'\u00ED'},
    {0x6F, u'\u00F3'},
    {0x75, u'\u00FA'},
}};

constexpr std::array<CodePair, 7> kPortugueseShift = {{
    {0x05, u'\u00EA'},
    {0x09, u'\u00E7'},
    {0x0B, u'\u00D4'},
    {0x0C, u'\u00F4'},
    {0x0E, u'\u00C1'},
    {0x0F, u'\u00E1'},
    {0x12, u'\u03A6'},
}};

constexpr std::array<CodePair, 7> kTurkishShift = {{
    {0x47, u'\u011E'},
    {0x49, u'\u0130'},
    {0x53, u'\u015E'},
    {0x63, u'\u00E7'},
    {0x67, u'\u011F'},
    {0x69, u'\u0131'},
    {0x73, u'\u015F'},
}};

// The script driver's 32 pairs: codes whose character differs from ASCII of the same value.
constexpr std::u16string_view kScriptPairCodes =
    u"\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0B\x0C\x0E\x0F\x11\x1C\x1D\x1E\x1F\x24\x40"
    u"\x5B\x5C\x5D\x5E\x5F\x60\x7B\x7C\x7D\x7E\x7F"sv;
constexpr std::u16string_view kScriptPairChars =
    u"@\u00A3$\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\u00D8\u00F8\u00C5\u00E5_\u00C6\u00E6"
    u"\u00DF\u00C9\u00A4\u00A1\u00C4\u00D6\u00D1\u00DC\u00A7\u00BF\u00E4\u00F6\u00F1\u00FC"
    u"\u00E0"sv;
// The two strings are read as parallel arrays, code i paired with character i, so both must keep
// the same length and order.
static_assert(kScriptPairCodes.size() == 32 && kScriptPairChars.size() == 32);

template <std::size_t N>
std::optional<char16_t> CharOfCode(const std::array<CodePair, N>& table, std::uint8_t code) {
  for (const CodePair& p : table) {
    if (p.code == code) return p.character;
  }
  return std::nullopt;
}

template <std::size_t N>
std::optional<std::uint8_t> CodeOfChar(const std::array<CodePair, N>& table, char16_t ch) {
  for (const CodePair& p : table) {
    if (p.character == ch) return p.code;
  }
  return std::nullopt;
}

// The escape position is skipped by index, so a character equal to the placeholder U+FFFF never
// maps to code 0x1B.
std::optional<std::uint8_t> DefaultCodeOf(char16_t ch) {
  for (std::size_t code = 0; code < kDefaultTable.size(); ++code) {
    if (code != kGsmEscape && kDefaultTable[code] == ch) return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

// stDefault, and any table without an entry for the code, give nullopt, which the decoder turns
// into no output.
std::optional<char16_t> NationalShiftChar(TNationalLanguageShiftTables table, std::uint8_t code) {
  switch (table) {
    case TNationalLanguageShiftTables::stSpanish:
      return CharOfCode(kSpanishShift, code);
    case TNationalLanguageShiftTables::stPortuguese:
      return CharOfCode(kPortugueseShift, code);
    case TNationalLanguageShiftTables::stTurkish:
      return CharOfCode(kTurkishShift, code);
    case TNationalLanguageShiftTables::stDefault:
      break;
  }
  return std::nullopt;
}

// The one Windows-1252 byte of the tables outside Latin-1 is the euro sign at 0x80.
char16_t Windows1252Char(unsigned char byte) {
  return byte == 0x80 ? u'\u20AC' : static_cast<char16_t>(byte);
}

// The eleven added characters are the ten extension characters plus CR, placed where the escape
// would sit. CR is already in the default table, so it appears twice, which membership tests do
// not mind.
std::u16string BuildDirectAlphabet() {
  std::u16string set(kDefaultTable.begin(), kDefaultTable.begin() + kGsmEscape);
  set += u"\f\r^{}\\[~]|\u20AC";
  set.append(kDefaultTable.begin() + kGsmEscape + 1, kDefaultTable.end());
  return set;
}

// Per-byte lookups built once from the tables above, so each character costs one index.
constexpr std::uint16_t kDropByte = 0xFFFF;
// The marker sits above the 7-bit range, so the code itself is recovered with & 0x7F. kDropByte
// has every bit set and is tested before this marker.
constexpr std::uint16_t kEscapedCode = 0x100;

struct DirectLookup {
  std::array<std::uint16_t, 256> encode{};  // code, kEscapedCode | code, or kDropByte
  std::array<bool, 256> low_in_set{};       // characters U+0000-U+00FF of the 7-bit set
  std::u16string high_in_set;               // the set's characters above U+00FF
};

// Each byte is widened to its Windows-1252 character, then looked up in the default table, then in
// the extension table; a byte found in neither is dropped. Example: byte 0x80 is the euro, which
// is absent from the default table but is extension 0x65, so encode[0x80] is 0x165.
DirectLookup BuildDirectLookup(const std::u16string& set) {
  DirectLookup lookup;
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const char16_t ch = Windows1252Char(static_cast<unsigned char>(byte));
    if (auto code = DefaultCodeOf(ch)) {
      lookup.encode[byte] = *code;
    } else if (auto ext = CodeOfChar(kExtensionTable, ch)) {
      lookup.encode[byte] = kEscapedCode | *ext;
    } else {
      lookup.encode[byte] = kDropByte;
    }
  }
  // Membership is split by range: a flag for each Latin-1 character, and a short string searched
  // for anything higher, which here means the Greek capitals and the euro.
  for (char16_t ch : set) {
    if (ch <= 0xFF) {
      lookup.low_in_set[ch] = true;
    } else {
      lookup.high_in_set += ch;
    }
  }
  return lookup;
}

const DirectLookup& Lookup() {
  // Built on the first call; a function-local static is initialised once even when the first calls
  // run concurrently.
  static const DirectLookup lookup = BuildDirectLookup(GSM7bitDefaultAlphabet());
  return lookup;
}

// The script driver's pairs as per-unit tables. encode_low maps U+0000-U+00FF to its code,
// kEscapedCode | extension code, or the character itself.
struct ScriptLookup {
  std::array<std::uint16_t, 256> encode_low{};
  std::array<char16_t, 128> decode{};
  std::array<char16_t, 128> extension{};  // 0: no extension character
};

// Starts from identity maps, so any unlisted unit encodes and decodes as itself. Extension entries
// are written before the 32 pairs, so a pair overrides a shared Latin-1 slot. encode_low covers
// only U+0000-U+00FF, which leaves the euro to kEuroCode.
constexpr ScriptLookup BuildScriptLookup() {
  ScriptLookup lookup;
  for (std::size_t i = 0; i < 256; ++i) lookup.encode_low[i] = static_cast<std::uint16_t>(i);
  for (std::size_t i = 0; i < 128; ++i) lookup.decode[i] = static_cast<char16_t>(i);
  for (const CodePair& p : kExtensionTable) {
    lookup.extension[p.code] = p.character;
    if (p.character <= 0xFF) lookup.encode_low[p.character] = kEscapedCode | p.code;
  }
  for (std::size_t i = 0; i < kScriptPairChars.size(); ++i) {
    lookup.encode_low[kScriptPairChars[i]] = kScriptPairCodes[i];
    lookup.decode[kScriptPairCodes[i]] = kScriptPairChars[i];
  }
  return lookup;
}

// Built by the compiler: the per-character paths read it without a first-use check.
constexpr ScriptLookup kScriptLookup = BuildScriptLookup();

const ScriptLookup& ScriptTables() {
  return kScriptLookup;
}

// The one extension character above U+00FF.
constexpr char16_t kEuro = u'\u20AC';
// The euro's code in kExtensionTable, repeated here because encode_low has no slot for U+20AC.
constexpr char16_t kEuroCode = 0x65;

// detail::WrittenEscaped reads the extension table alone: no character of the pair table may
// also be an extension character, or the pair table (searched first) would disagree with it.
static_assert([] {
  for (char16_t ch : kScriptPairChars) {
    if (detail::WrittenEscaped(ch)) return false;
  }
  return true;
}());

}  // namespace

const std::u16string& GSM7bitDefaultAlphabet() {
  static const std::u16string set = BuildDirectAlphabet();
  return set;
}

// Example: '{' is below U+0100 and is flagged from the extension part of the set, so it passes;
// U+0394 is found by searching high_in_set.
bool IsGSM7bitDefaultAlphabet(std::u16string_view str) {
  const DirectLookup& lookup = Lookup();
  for (char16_t ch : str) {
    const bool member =
        ch <= 0xFF ? lookup.low_in_set[ch] : lookup.high_in_set.find(ch) != std::u16string::npos;
    if (!member) return false;
  }
  return true;
}

bool IsUnicode(std::u16string_view str) {
  for (char16_t ch : str) {
    if (ch > 0xFF) return true;
  }
  return false;
}

// Each byte costs one table entry. A drop entry writes nothing, and an escaped entry writes 0x1B
// and then its low seven bits. Example: '[' gives 1B 3C, and TAB gives nothing.
std::string StringToGSM7bitDefaultAlphabet(std::string_view strMessage,
                                           TNationalLanguageShiftTables /*lockingShiftTable*/,
                                           TNationalLanguageShiftTables /*singleShiftTable*/) {
  std::string codes;
  codes.reserve(strMessage.size());
  const DirectLookup& lookup = Lookup();
  for (char byte : strMessage) {
    const std::uint16_t entry = lookup.encode[static_cast<unsigned char>(byte)];
    if (entry == kDropByte) continue;
    if (entry & kEscapedCode) codes += static_cast<char>(kGsmEscape);
    codes += static_cast<char>(entry & 0x7F);
  }
  return codes;
}

std::u16string GSM7bitDefaultAlphabetToString(std::string_view strMessage,
                                              TNationalLanguageShiftTables /*lockingShiftTable*/,
                                              TNationalLanguageShiftTables singleShiftTable) {
  // Every unit gives at most one character: written in place, then cut to what was written.
  std::u16string text(strMessage.size(), u'\0');
  char16_t* out = text.data();
  for (std::size_t i = 0; i < strMessage.size(); ++i) {
    const auto unit = static_cast<unsigned char>(strMessage[i]);
    if (unit >= 0x80) continue;
    if (unit != kGsmEscape) {
      *out++ = kDefaultTable[unit];
      continue;
    }
    if (i + 1 == strMessage.size()) break;
    const auto code = static_cast<unsigned char>(strMessage[++i]);
    // CR is tested before the extension table, which has no 0x0D entry, so escape + 0x0D reads as
    // CR, the same as the unescaped code.
    std::optional<char16_t> ch =
        code == 0x0D ? std::optional<char16_t>(u'\r') : CharOfCode(kExtensionTable, code);
    if (!ch) ch = NationalShiftChar(singleShiftTable, code);
    if (ch) *out++ = *ch;
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

// Bytes 0x00-0x1F index kNames directly. The cast to unsigned keeps bytes 0x80 and above from
// becoming a negative index, so they are copied.
std::string ReplaceControlChars(std::string_view strInput) {
  static constexpr std::array<std::string_view, 32> kNames = {
      "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
      "<BS>",  "<TAB>", "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
      "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
      "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};
  std::string out;
  out.reserve(strInput.size());
  for (char byte : strInput) {
    const auto unit = static_cast<unsigned char>(byte);
    if (unit < kNames.size()) {
      out += kNames[unit];
    } else {
      out += byte;
    }
  }
  return out;
}

// The buffer is sized for the worst case, with every character escaped. Example: '{' is escaped
// and gives 1B 28, while U+0100 has no code and writes itself.
std::u16string UnicodeToGsm7(std::u16string_view text) {
  const ScriptLookup& lookup = ScriptTables();
  // Every character gives one or two codes: written in place, then cut to what was written.
  std::u16string codes(2 * text.size(), u'\0');
  char16_t* out = codes.data();
  for (char16_t ch : text) {
    // The euro must be tested apart from encode_low, which cannot be indexed above U+00FF. For the
    // other escaped characters, & 0x7F strips the kEscapedCode marker.
    if (!detail::WrittenEscaped(ch)) {
      *out++ = ch <= 0xFF ? static_cast<char16_t>(lookup.encode_low[ch]) : ch;
      continue;
    }
    *out++ = static_cast<char16_t>(kGsmEscape);
    *out++ = ch == kEuro ? kEuroCode : static_cast<char16_t>(lookup.encode_low[ch] & 0x7F);
  }
  codes.resize(static_cast<std::size_t>(out - codes.data()));
  return codes;
}

std::u16string Gsm7ToUnicode(std::u16string_view codes) {
  const ScriptLookup& lookup = ScriptTables();
  // Every unit gives at most one character: written in place, then cut to what was written.
  std::u16string text(codes.size(), u'\0');
  char16_t* out = text.data();
  bool escaped = false;
  // The escaped flag carries over to the next unit, so an escape as the last unit leaves nothing
  // written. Units above 0x7F are not GSM codes and pass through unchanged.
  for (char16_t unit : codes) {
    if (escaped) {
      escaped = false;
      if (unit <= 0x7F && lookup.extension[unit] != 0) *out++ = lookup.extension[unit];
    } else if (unit == kGsmEscape) {
      escaped = true;
    } else {
      *out++ = unit <= 0x7F ? lookup.decode[unit] : unit;
    }
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

}  // namespace tavorel::sms
