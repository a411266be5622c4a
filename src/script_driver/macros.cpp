/*
 * Fills in command lines and removes the usual final-result endings from replies.
 * ExpandCommandText scans left to right. At each '<' with a '>' close enough, it tries the fixed
 * macros before the caller's placeholder values. EscapeMacros writes the five macro characters
 * back as macros, and StripFinalResult cuts OK and ERROR endings.
 */
#include "script_driver/macros.h"

#include <array>

#include "platform/text.h"

namespace tavorel::script_driver {
namespace {

struct Macro {
  std::string_view name;
  std::string_view text;
};

// The names are distinct and every text is non-empty, which the empty check on a macro match
// relies on.
constexpr std::array<Macro, 5> kMacros = {{
    {"cr", "\r"},
    {"lf", "\n"},
    {"#26", "\x1A"},
    {"q", "\""},
    {"sem", ";"},
}};

// Longest name between the brackets that can mean anything.
constexpr std::size_t kLongestName = 64;

}  // namespace

bool IsSafePlaceholderValue(std::string_view value) {
  // The explicit length 7 keeps the NUL inside the set; a plain literal would end at it.
  return value.find_first_of(std::string_view("\"\r\n;\0\x1A\x1B", 7)) == std::string_view::npos;
}

std::optional<std::string> ExpandCommandText(std::string_view text,
                                             std::span<const PlaceholderValue> values,
                                             std::string* refusal) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t found =
        text[i] == '<' ? text.substr(i + 1, kLongestName + 1).find('>') : std::string_view::npos;
    if (found == std::string_view::npos) {
      out += text[i++];
      continue;
    }
    const std::size_t close = i + 1 + found;
    const std::string_view name = text.substr(i + 1, found);
    const std::string* replacement = nullptr;
    std::string macro;
    for (const Macro& m : kMacros) {
      if (platform::SameTextAscii(m.name, name)) macro = m.text;
    }
    if (!macro.empty()) replacement = &macro;
    // A macro shadows a placeholder of the same name. Among the values, only the first with the
    // name is checked and used, and a value is checked only when its placeholder appears.
    for (const PlaceholderValue& v : values) {
      if (replacement == nullptr && platform::SameTextAscii(v.name, name)) {
        if (!IsSafePlaceholderValue(v.value)) {
          if (refusal != nullptr) {
            *refusal = "<" + std::string(v.name) +
                       ">: the value carries a character a command cannot hold "
                       "(a quote, CR, LF, ';', NUL, Ctrl-Z or ESC)";
          }
          return std::nullopt;
        }
        replacement = &v.value;
      }
    }
    if (replacement == nullptr) {
      // Example: "<<cr>" copies the first '<', then finds "<cr>" at the next position, giving "<"
      // followed by CR.
      out += text[i++];  // not ours: the '<' stays, and the text after it is looked at again
      continue;
    }
    out += *replacement;
    i = close + 1;
  }
  return out;
}

std::string EscapeMacros(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\r':
        out += "<cr>";
        break;
      case '\n':
        out += "<lf>";
        break;
      case '\x1A':
        out += "<#26>";
        break;
      case '"':
        out += "<q>";
        break;
      case ';':
        out += "<sem>";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string StripFinalResult(std::string_view text) {
  std::string out(text);
  for (const std::string_view ending :
       {std::string_view("\r\nOK\r\n"), std::string_view("\r\nERROR\r\n")}) {
    // After an erase the search restarts at the same spot, so back-to-back endings all go:
    // "\r\n+CSQ: 17,99\r\n\r\nOK\r\n" becomes "+CSQ: 17,99".
    for (std::size_t at = out.find(ending); at != std::string::npos; at = out.find(ending, at)) {
      out.erase(at, ending.size());
    }
  }
  return platform::Trim(out);
}

}  // namespace tavorel::script_driver
