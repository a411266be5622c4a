/*
 * Converts text between Windows-1252 bytes, UTF-16 and UTF-8, trims blank and control units from
 * string ends, and maps ASCII case. One 32-entry table, kHighControls, drives both directions of
 * the Windows-1252 mapping; every other byte equals its code point. UTF-8 is decoded one sequence
 * at a time by NextUtf8, which both Utf8ToUtf16 and FirstInvalidUtf8 use, so the two agree on what
 * is invalid. A UTF-16 surrogate pair is joined into one code point for UTF-8 and counted as one
 * '?' for Windows-1252. The narrow and wide trims share one template.
 */
#include "platform/text.h"

#include <algorithm>
#include <array>

namespace tavorel::platform {
namespace {

// 0x80..0x9F of Windows-1252; the undefined five (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their C1
// value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t AnsiCharToWide(unsigned char c) {
  // Only 0x80..0x9F differ from Latin-1: 0x80 reads index 0 (U+20AC), while 0xE9 stays U+00E9.
  if (c >= 0x80 && c <= 0x9F) return kHighControls[c - 0x80];
  return c;
}

// Nullopt-like sentinel: -1 when the code page lacks the character.
int WideCharToAnsi(char16_t c) {
  // Units outside these ranges are looked up in the table; U+0081 is found at index 1 and gives
  // 0x81, so the five undefined bytes round-trip.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  auto it = std::find(kHighControls.begin(), kHighControls.end(), c);
  if (it == kHighControls.end()) return -1;
  return 0x80 + static_cast<int>(it - kHighControls.begin());
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    // Example: U+1F600 less 0x10000 is 0xF600; 0xF600 >> 10 is 0x3D, giving 0xD83D, and the low
    // ten bits 0x200 give 0xDE00.
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid input gives U+FFFD for one byte.
char32_t NextUtf8(std::string_view s, std::size_t& i) {
  constexpr char32_t kReplacement = 0xFFFD;
  // The caller must ensure i < s.size(); every call consumes at least this byte, so loops over the
  // string always advance.
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte (10xxxxxx) or a byte 0xF8..0xFF cannot start a sequence.
    return kReplacement;
  }
  // A sequence cut off at the end consumes the whole tail and yields a single U+FFFD.
  if (i + extra > s.size()) {
    i = s.size();
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) {
      // Stops before the bad byte so the next call decodes it as a lead. For example, "\xC3A"
      // gives U+FFFD and then 'A'.
      i += k;
      return kReplacement;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  i += extra;
  // Overlong forms fail the minimum check: C0 80 decodes to 0, below 0x80.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

template <typename Char>
bool IsTrimmed(Char c) {
  // The cast to unsigned keeps bytes >= 0x80 from being trimmed when char is signed, because a
  // negative char becomes a large value.
  return static_cast<std::uint32_t>(c) <= 0x20;
}

template <typename Char>
std::basic_string<Char> TrimImpl(std::basic_string_view<Char> s, bool left, bool right) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  if (left) {
    while (begin < end && IsTrimmed(s[begin])) ++begin;
  }
  if (right) {
    while (end > begin && IsTrimmed(s[end - 1])) --end;
  }
  return std::basic_string<Char>(s.substr(begin, end - begin));
}

}  // namespace

std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char c : ansi) out += AnsiCharToWide(static_cast<unsigned char>(c));
  return out;
}

std::string WideToAnsi(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    // The pair is consumed as two units but written as one '?', since the code page has no
    // character above U+FFFF.
    if (IsHighSurrogate(c) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      out += '?';
      ++i;
      continue;
    }
    const int mapped = WideCharToAnsi(c);
    out += mapped < 0 ? '?' : static_cast<char>(mapped);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) AppendUtf16(out, NextUtf8(utf8, i));
  return out;
}

std::size_t FirstInvalidUtf8(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t start = i;
    // U+FFFD written as such is the one valid sequence that decodes to it.
    if (NextUtf8(utf8, i) == 0xFFFD && utf8.substr(start, i - start) != "\xEF\xBF\xBD") {
      return start;
    }
  }
  return std::string_view::npos;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (IsHighSurrogate(c) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      AppendUtf8(out, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string Trim(std::string_view s) {
  return TrimImpl(s, true, true);
}
std::string TrimLeft(std::string_view s) {
  return TrimImpl(s, true, false);
}
std::string TrimRight(std::string_view s) {
  return TrimImpl(s, false, true);
}
std::u16string Trim(std::u16string_view s) {
  return TrimImpl(s, true, true);
}
std::u16string TrimLeft(std::u16string_view s) {
  return TrimImpl(s, true, false);
}
std::u16string TrimRight(std::u16string_view s) {
  return TrimImpl(s, false, true);
}

std::string UpperCaseAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LowerCaseAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  // The size check comes first, because std::equal with three iterators assumes b is at least as
  // long as a.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace tavorel::platform
