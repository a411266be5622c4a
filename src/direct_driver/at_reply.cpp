/*
 * Small helpers for the text that goes to and comes from the modem. SplitLines cuts a reply into
 * lines without breaking inside quotes, and IsFinalResultLine decides whether a line ends a
 * command, using the caller's two texts and a fixed list. CheckCommandText and CheckPin throw
 * EDirectGsmException for values that cannot go inside a command line. SafeCopy and TryParseInt
 * take fields apart and signal out-of-range or malformed input through a fallback or a false
 * result. Apart from the constant lists, no state is shared.
 */
#include "direct_driver/at_reply.h"

#include <array>
#include <cstdint>
#include <limits>

#include "direct_driver/direct_gsm_types.h"
#include "platform/text.h"

namespace tavorel::direct_driver {
namespace {

// Final results other than the caller's two, as whole lines...
constexpr std::array<std::string_view, 5> kFinalLines = {"NO CARRIER", "BUSY", "NO ANSWER",
                                                         "NO DIALTONE", "COMMAND NOT SUPPORT"};
// ...and as the start of a line that carries a code or text.
constexpr std::array<std::string_view, 3> kFinalPrefixes = {
    "+CME ERROR:", "+CMS ERROR:", "CONNECT"};

// False when the text is shorter than the prefix; otherwise an ASCII case-insensitive compare of
// the text's first prefix.size() characters.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::SameTextAscii(text.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Quotes may be double or single; a CR or LF inside them stays in the item, and an unclosed quote
// runs to the end. Runs of CR and LF give no empty items. Items are appended without clearing the
// list, and the count added is returned: OK, CR, LF, "a CR b", CR, LF gives two items.
int SplitLines(std::string_view text, std::vector<std::string>& list) {
  int added = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
    const std::size_t start = i;
    char quote = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '\r' || c == '\n') {
        break;
      }
    }
    if (i > start) {
      list.emplace_back(text.substr(start, i - start));
      ++added;
    }
    if (i < text.size()) ++i;  // past the CR or LF that ended the item
  }
  return added;
}

bool IsFinalResultLine(std::string_view line, std::string_view text1, std::string_view text2) {
  const std::string trimmed = platform::Trim(line);
  // Returning here first means an empty text1 or text2 can never match a blank line.
  if (trimmed.empty()) return false;
  if (platform::SameTextAscii(trimmed, platform::Trim(text1)) ||
      platform::SameTextAscii(trimmed, platform::Trim(text2))) {
    return true;
  }
  for (const std::string_view final : kFinalLines) {
    if (platform::SameTextAscii(trimmed, final)) return true;
  }
  for (const std::string_view prefix : kFinalPrefixes) {
    if (!StartsWithIgnoringCase(trimmed, prefix)) continue;
    // "CONNECT" alone or followed by a blank and its text; never "CONNECTED".
    if (prefix != "CONNECT" || trimmed.size() == prefix.size() || trimmed[prefix.size()] == ' ') {
      return true;
    }
  }
  return false;
}

void CheckCommandText(std::string_view what, std::string_view value) {
  for (const char c : value) {
    // These characters would end the command, split it at ';' or close a quoted argument.
    if (c == '"' || c == '\r' || c == '\n' || c == ';' || c == '\0' || c == 0x1A || c == 0x1B) {
      throw EDirectGsmException("Invalid " + std::string(what) +
                                ": quotes, CR, LF, ';', NUL, Ctrl-Z and ESC are not allowed.");
    }
  }
}

void CheckPin(std::string_view pin) {
  // An empty PIN passes, since no character is checked.
  for (const char c : pin) {
    if (c < '0' || c > '9') throw EDirectGsmException("Invalid PIN: a PIN holds digits only.");
  }
}

// Position is 1-based, and the fallback is returned unless the whole range lies in the text:
// ("+CMGS: 12", 8, 2) gives "12", while (…, 9, 2) needs 10 characters and falls back.
std::string SafeCopy(std::string_view text, int position, int count, std::string_view fallback) {
  if (position < 1 || count < 1) return std::string(fallback);
  const auto start = static_cast<std::size_t>(position - 1);
  if (start + static_cast<std::size_t>(count) > text.size()) return std::string(fallback);
  return std::string(text.substr(start, static_cast<std::size_t>(count)));
}

// Leading blanks, an optional sign and a '$' for hex are accepted; trailing blanks or any other
// character give false. An empty number after the sign or '$' also gives false.
bool TryParseInt(std::string_view text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return false;
  std::int64_t magnitude = 0;
  // A decimal limit of 2^31 lets -2147483648 through, and the check below rejects the positive
  // value. Checking after every digit keeps the magnitude far from 64-bit overflow.
  const std::int64_t limit = hex ? 0xFFFFFFFFLL : std::int64_t{1} << 31;
  for (; i < text.size(); ++i) {
    const int digit =
        hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    if (magnitude > limit) return false;
  }
  if (hex) {
    const auto bits = static_cast<std::uint32_t>(magnitude);
    const auto pattern = static_cast<std::int32_t>(bits);
    // Hex is read as a 32-bit pattern, so "$FFFFFFFF" gives -1 and "-$1" gives -1. "-$80000000"
    // cannot be negated and returns false after value has already been written.
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(pattern)) : pattern;
    return !(negative && pattern == std::numeric_limits<std::int32_t>::min());
  }
  if (!negative && magnitude > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace tavorel::direct_driver
