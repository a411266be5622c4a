#pragma once
// Filling in command lines. Macros: "<cr>" (CR), "<lf>" (LF), "<#26>" (Ctrl-Z), "<q>" (double
// quote), "<sem>" (";"). Placeholders ("<PIN>", "<SMSPdu>", ...) take values that come from the
// operator or the modem; such a value may not carry a double quote, CR, LF, ";", NUL, Ctrl-Z or
// ESC, which could end or add a command. Names match without regard to case, and the text is
// filled in one pass, so a value is never itself searched for macros or placeholders.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavorel::script_driver {

struct PlaceholderValue {
  std::string_view name;  // without the angle brackets: "PIN"
  std::string value;
};

bool IsSafePlaceholderValue(std::string_view value);

// The filled-in text, or nothing when a value was refused; `refusal` then says which
// ("<PIN>: the value carries a character a command cannot hold").
std::optional<std::string> ExpandCommandText(std::string_view text,
                                             std::span<const PlaceholderValue> values,
                                             std::string* refusal = nullptr);

// The macros written back: CR "<cr>", LF "<lf>", Ctrl-Z "<#26>", '"' "<q>", ';' "<sem>".
std::string EscapeMacros(std::string_view text);

// Every CR LF "OK" CR LF and CR LF "ERROR" CR LF removed, then trimmed.
std::string StripFinalResult(std::string_view text);

}  // namespace tavorel::script_driver
