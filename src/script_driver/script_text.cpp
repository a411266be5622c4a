/*
 * Splits script and reply lines into comma fields, reads signed 32-bit numbers with a fallback,
 * and replaces text without regard to case. GetField and SplitFields both go through FieldsUpTo,
 * which walks the trimmed line once and stops after the last field it was asked for. ReplaceStr
 * expands the <cr> and <lf> macros on top of ReplaceAllNoCase.
 */
#include "script_driver/script_text.h"

#include <climits>
#include <limits>

#include "platform/text.h"

namespace tavorel::script_driver {
namespace {

// Every byte up to 0x20 counts as blank, so tabs and other control bytes are trimmed as well as
// spaces.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

// Fields 1 .. last of the line (fewer when the line has fewer).
std::vector<std::string> FieldsUpTo(std::string_view line, int last) {
  std::vector<std::string> fields;
  if (last < 1) return fields;
  fields.emplace_back();
  const std::string_view text = TrimView(line);
  // The current terminator is ',' between groups, or ')' or '"' inside a group, where '(' and the
  // other kind of quote are kept as plain text.
  char closing = ',';
  const auto special = [&closing](char c) {
    return c == '\r' || c == closing || (closing == ',' && (c == '(' || c == '"'));
  };
  for (std::size_t i = 0; i < text.size();) {
    const char ch = text[i];
    if (ch == '\r') break;
    if (ch == closing) {
      if (closing != ',') {
        closing = ',';
      } else if (static_cast<int>(fields.size()) == last) {
        break;
      } else {
        fields.emplace_back();
      }
      ++i;
    } else if (closing == ',' && (ch == '(' || ch == '"')) {
      closing = ch == '(' ? ')' : '"';
      ++i;
    } else {
      std::size_t end = i + 1;
      while (end < text.size() && !special(text[end])) ++end;
      fields.back().append(text, i, end - i);
      i = end;
    }
  }
  // Fields are trimmed only after the pieces are joined, so blanks around a dropped bracket go
  // too: " ( x ) " becomes "x".
  for (std::string& field : fields) {
    const std::string_view trimmed = TrimView(field);
    if (trimmed.size() != field.size()) field = std::string(trimmed);
  }
  return fields;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (LowerAscii(text[at + i]) != LowerAscii(word[i])) return false;
  }
  return true;
}

}  // namespace

std::string GetField(std::string_view line, int n) {
  std::vector<std::string> fields = FieldsUpTo(line, n);
  // An n below 1 gives an empty vector, so the two checks together return an empty string for any
  // field that does not exist.
  return static_cast<int>(fields.size()) >= n && n >= 1 ? std::move(fields.back()) : std::string();
}

std::vector<std::string> SplitFields(std::string_view line) {
  return FieldsUpTo(line, INT_MAX);
}

std::int32_t IntOrDefault(std::string_view text, std::int32_t fallback) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size()) return fallback;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return fallback;
    value = value * 10 + (text[i] - '0');
    // The bound is one past INT32_MAX so that "-2147483648" still fits, and checking after each
    // digit keeps the value far from int64 overflow however long the text is; only a positive
    // 2147483648 then fails below.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return fallback;
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<std::int32_t>::max()) return fallback;
  return static_cast<std::int32_t>(value);
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (StartsWithNoCase(text, i, from)) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string ReplaceStr(std::string_view text) {
  return ReplaceAllNoCase(ReplaceAllNoCase(text, "<cr>", "\r"), "<lf>", "\n");
}

}  // namespace tavorel::script_driver
