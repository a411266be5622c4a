#pragma once
// Reply text of the AT dialogue, without I/O: the quote-aware line splitter, the recognition of
// a final result line, the checks on operator text put into commands, and the small text
// helpers the response parsers use.

#include <string>
#include <string_view>
#include <vector>

namespace tavorel::direct_driver {

// Adds the non-empty lines of `text` to `list` and returns how many. A quote (single or double)
// opens a run that only the same quote or the end of the text closes; CR and LF inside it do
// not end the line, and the quotes stay in it.
int SplitLines(std::string_view text, std::vector<std::string>& list);

// Whether `line` (without its CR LF) is a final result: `text1` or `text2` (the caller's, "OK"
// and "ERROR"), +CME ERROR: / +CMS ERROR: with their code or text, or one of the other final
// results of a command (NO CARRIER, BUSY, NO ANSWER, NO DIALTONE, CONNECT [text], and Huawei's
// COMMAND NOT SUPPORT). Letters compare ignoring case; blanks around the line do not count.
bool IsFinalResultLine(std::string_view line, std::string_view text1, std::string_view text2);

// Operator text that goes inside a command between quotes (storage names, numbers, names):
// throws EDirectGsmException when it holds a quote, CR, LF, ';', NUL, Ctrl-Z or ESC, which
// would end the quoted text, the command or a message early. `what` names it in the message.
void CheckCommandText(std::string_view what, std::string_view value);
// A PIN (or PUK) holds digits only; throws EDirectGsmException otherwise.
void CheckPin(std::string_view pin);

// `count` characters of `text` from `position` (counted from 1); `fallback` when position or
// count is below 1 or the range runs past the end.
std::string SafeCopy(std::string_view text, int position, int count, std::string_view fallback);
// True when the whole text is a 32-bit integer: leading blanks, an optional sign, decimal
// digits or '$' and hexadecimal digits (up to 8, taken as the 32-bit pattern).
bool TryParseInt(std::string_view text, int& value);

}  // namespace tavorel::direct_driver
