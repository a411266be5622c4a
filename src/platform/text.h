#pragma once
// 8-bit wire text (Windows-1252) and UTF-16 text, and the trim rules used everywhere.

#include <string>
#include <string_view>

namespace tavorel::platform {

// Windows-1252 bytes to UTF-16. The five undefined code points map to the C1 controls.
std::u16string AnsiToWide(std::string_view ansi);
// UTF-16 to Windows-1252; a character the code page lacks (or a lone surrogate) becomes '?'.
// A surrogate pair counts as one character and becomes one '?'.
std::string WideToAnsi(std::u16string_view wide);

// UTF-8 <-> UTF-16 for files, sockets and the command line. Invalid UTF-8 sequences become
// U+FFFD; lone surrogates become U+FFFD in UTF-8.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Byte offset of the first sequence Utf8ToUtf16 would replace by U+FFFD (a stray or missing
// continuation byte, an overlong form, a surrogate, a code point above U+10FFFF), or npos.
std::size_t FirstInvalidUtf8(std::string_view utf8);

// Trim removes blanks and control characters (every unit <= 0x20) from the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::u16string Trim(std::u16string_view s);
std::u16string TrimLeft(std::u16string_view s);
std::u16string TrimRight(std::u16string_view s);

// ASCII-only case mapping (a..z / A..Z); every other byte is left as it is.
std::string UpperCaseAscii(std::string_view s);
std::string LowerCaseAscii(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);

}  // namespace tavorel::platform
