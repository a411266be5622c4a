#pragma once
// Text between the terminal and the modem in the character set AT+CSCS selects: what the
// terminal types (numbers, message texts, USSD strings, phone-book names) is read in it, and
// what the modem shows is written in it.

#include <optional>
#include <string>
#include <string_view>

namespace tavorel::modemsim {

// "GSM" (the GSM 7-bit default alphabet, a code a byte), "IRA" (7-bit ASCII), "8859-1",
// "PCCP437" (the IBM PC code page 437), "UCS2" (UTF-16 units as four hex digits each). Names
// compare without regard to case; an unknown name reads like IRA.
//
// What the terminal sent, as UTF-16: nullopt when it is not text of that set (UCS2 that is not
// whole hex units, GSM codes above 0x7F). A byte IRA lacks reads as "?".
std::optional<std::u16string> FromTerminal(std::string_view bytes, std::string_view charset);
// Text as the terminal reads it; characters the set lacks become "?".
std::string ToTerminal(std::u16string_view text, std::string_view charset);

// The same for UTF-8 text (what the modem keeps its names and texts in).
std::optional<std::string> Utf8FromTerminal(std::string_view bytes, std::string_view charset);
std::string Utf8ToTerminal(std::string_view utf8, std::string_view charset);

}  // namespace tavorel::modemsim
