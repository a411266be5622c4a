/*
 * Splits the text after "AT" into commands and gives the handlers their argument helpers.
 * ParseCommandLine walks the line and sends extended commands (starting with + ^ $ ! * #) to
 * ParseExtended, and letters and '&' to ParseBasic. Each parser returns the position where the
 * next command may begin. Spaces and semicolons between commands are skipped, and any other
 * leading character rejects the whole line. SplitArgs, Unquote, IsQuoted and ParseInt then read
 * the `args` of a single command.
 */
#include "at_command.h"

#include <cctype>
#include <charconv>

namespace tavorel::modemsim {

namespace {

// Only spaces are trimmed; tabs and other blanks stay.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '%' || c == '#';
}

// Arguments of an extended command run to the ";" outside quotes or the end of the line.
std::size_t ExtendedArgsEnd(std::string_view text, std::size_t from) {
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == ';' && !quoted) return i;
  }
  return text.size();
}

// The name is the prefix character followed by its name characters, upper-cased: "+cmgs=1" gives
// "+CMGS". "=?" is tested before "?" and "=", so a test command is never read as a Set with args
// "?". Without a suffix the form stays Action.
std::size_t ParseExtended(std::string_view text, std::size_t pos, AtCommand& cmd) {
  std::size_t nameEnd = pos + 1;
  while (nameEnd < text.size() && IsNameChar(text[nameEnd])) ++nameEnd;
  cmd.name = ToUpper(text.substr(pos, nameEnd - pos));
  pos = nameEnd;
  if (text.substr(pos, 2) == "=?") {
    cmd.form = AtCommand::Form::Test;
    pos += 2;
  } else if (pos < text.size() && text[pos] == '?') {
    cmd.form = AtCommand::Form::Read;
    ++pos;
  } else if (pos < text.size() && text[pos] == '=') {
    cmd.form = AtCommand::Form::Set;
    std::size_t end = ExtendedArgsEnd(text, pos + 1);
    cmd.args = std::string(text.substr(pos + 1, end - pos - 1));
    pos = end;
  }
  return pos;
}

std::size_t ParseBasic(std::string_view text, std::size_t pos, AtCommand& cmd) {
  // For example, "E1" gives name "E" with args "1", and "&f" gives "&F". Args stop at the first
  // non-digit, so "E1V0" parses as E followed by V.
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos])));
  if (letter == 'D') {
    // Dialling takes the rest of the line, ";" (voice call) included.
    cmd.name = "D";
    cmd.args = std::string(text.substr(pos + 1));
    return text.size();
  }
  std::size_t p = pos + 1;
  // A '&' at the very end of the line falls through to the last branch and becomes the name "&".
  if (letter == '&' && p < text.size()) {
    cmd.name = "&" + ToUpper(text.substr(p, 1));
    ++p;
  } else if (letter == 'S') {
    // "S0=2" gives name "S0", form Set and args "2". "S7?" returns straight after the '?' as a
    // Read.
    std::size_t digits = p;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    cmd.name = "S" + std::string(text.substr(p, digits - p));
    p = digits;
    if (text.substr(p, 2) == "=?") {
      cmd.form = AtCommand::Form::Test;
      return p + 2;
    }
    if (p < text.size() && text[p] == '?') {
      cmd.form = AtCommand::Form::Read;
      return p + 1;
    }
    if (p < text.size() && text[p] == '=') {
      cmd.form = AtCommand::Form::Set;
      ++p;
    }
  } else {
    cmd.name = std::string(1, letter);
  }
  std::size_t valueEnd = p;
  while (valueEnd < text.size() && std::isdigit(static_cast<unsigned char>(text[valueEnd]))) {
    ++valueEnd;
  }
  cmd.args = std::string(text.substr(p, valueEnd - p));
  return valueEnd;
}

}  // namespace

std::optional<std::vector<AtCommand>> ParseCommandLine(std::string_view afterAt) {
  std::vector<AtCommand> commands;
  std::size_t pos = 0;
  while (pos < afterAt.size()) {
    char c = afterAt[pos];
    if (c == ' ' || c == ';') {
      ++pos;
      continue;
    }
    AtCommand cmd;
    if (c == '+' || c == '^' || c == '$' || c == '!' || c == '*' || c == '#') {
      pos = ParseExtended(afterAt, pos, cmd);
    } else if (std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '&') {
      pos = ParseBasic(afterAt, pos, cmd);
    } else {
      // A line such as "AT5" fails here and yields nullopt, not a partial list of commands.
      return std::nullopt;
    }
    if (cmd.name.empty()) return std::nullopt;
    commands.push_back(std::move(cmd));
  }
  return commands;
}

std::vector<std::string> SplitArgs(std::string_view args) {
  // Parsing starts with one empty field, so a comma opens the next field and ",,5" gives three
  // fields.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : args) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  // Empty args give no fields at all instead of one empty field.
  if (fields.size() == 1 && fields[0].empty()) fields.clear();
  return fields;
}

bool IsQuoted(std::string_view field) {
  field = Trim(field);
  // The size check keeps a lone '"' from counting as quoted.
  return field.size() >= 2 && field.front() == '"' && field.back() == '"';
}

std::string Unquote(std::string_view field) {
  field = Trim(field);
  if (IsQuoted(field)) field = field.substr(1, field.size() - 2);
  return std::string(field);
}

std::optional<int> ParseInt(std::string_view field) {
  field = Trim(field);
  // One leading '+' is allowed, so "+5" gives 5 and " 12 " gives 12. "1a", "+" and an out-of-range
  // number all give nullopt. from_chars also takes a '-', so "-3" gives -3.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
  return value;
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace tavorel::modemsim
