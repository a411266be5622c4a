#pragma once
// The text rules of driver scripts and reply parsing: the comma field splitter GetField,
// numbers with a column default, and the load-time macros of response patterns.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavorel::script_driver {

// Field n (from 1) of a line. The line is trimmed and walked from its start: a comma ends a
// field; "(" or a double quote starts a part where commas do not separate, up to ")" or the
// next double quote (the brackets and quotes themselves are dropped). The walk stops at the
// first carriage return; the field is trimmed; a field that does not exist is empty.
//   GetField("+CPBR: (1-250),40,18", 1) == "+CPBR: 1-250"
std::string GetField(std::string_view line, int n);
// Every field of the line: SplitFields(line)[i] == GetField(line, i + 1).
std::vector<std::string> SplitFields(std::string_view line);

// A decimal number with an optional sign in 32 bits, else `fallback`.
std::int32_t IntOrDefault(std::string_view text, std::int32_t fallback);

// "<cr>" and "<lf>" (letters in any case) replaced by CR and LF, every occurrence.
std::string ReplaceStr(std::string_view text);

// Every occurrence of `from` (compared without regard to ASCII case) replaced by `to`.
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to);

}  // namespace tavorel::script_driver
