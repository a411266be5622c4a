/*
 * Builds JSON text by hand: JsonQuote turns UTF-8 bytes into a string literal, escaping quotes,
 * backslashes and control bytes, and JsonObject appends "key": value pairs to body_ in call order.
 * Each Add first calls Key, which writes the separator and quoted key, then appends its value; Str
 * wraps body_ in braces and can be called at any time.
 */
#include "json_writer.h"

#include <cstdio>

namespace tavorel::sms {

std::string JsonQuote(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void JsonObject::Key(std::string_view key) {
  // body_ is empty only before the first key, so every later key is preceded by ", "; a repeated
  // key is written again, not replaced.
  if (!body_.empty()) body_ += ", ";
  body_ += JsonQuote(key);
  body_ += ": ";
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view utf8) {
  Key(key);
  body_ += JsonQuote(utf8);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, std::int64_t number) {
  Key(key);
  // Plain decimal, e.g. -5 becomes -5.
  body_ += std::to_string(number);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
  Key(key);
  body_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
  Key(key);
  // The text goes in unchanged, so the caller decides whether it is valid JSON.
  body_ += json;
  return *this;
}

}  // namespace tavorel::sms
