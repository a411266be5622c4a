/*
 * Formats the tool's output. IdentityJson builds one JSON object from an Identity: absent optional
 * fields become null, and the capability word and accepted probe commands become a nested object.
 * EventLine puts a local-time stamp in front of the text and escapes its control bytes, so each
 * event fills exactly one line.
 */
#include "tool_output.h"

#include <cstdio>
#include <ctime>

#include "json_writer.h"
#include "platform/text.h"

namespace tavorel::gsm_tool {
namespace {

std::string TextOrNull(const std::optional<std::string>& text) {
  // An absent value becomes the bare JSON literal null, while a present one is quoted and escaped.
  return text ? sms::JsonQuote(*text) : "null";
}

std::string Escaped(std::string_view utf8) {
  std::string out;
  // Bytes at or above 0x80 pass through unchanged, so UTF-8 multibyte sequences stay intact. Only
  // C0 control bytes and DEL are escaped: 0x07 becomes "\x07" and 0x7F becomes "\x7F".
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      // The buffer holds four characters, such as "\x1B", plus the terminating NUL.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string IdentityJson(const Identity& identity) {
  std::string accepted;
  for (const auto& command : identity.acceptedProbes) {
    // The commands are joined with ", " into the body of a JSON array, and an empty list gives
    // "[]".
    accepted += (accepted.empty() ? "" : ", ") + sms::JsonQuote(command);
  }
  sms::JsonObject capabilities;
  capabilities.Add("word", static_cast<int>(identity.capabilities))
      .AddRaw("accepted", "[" + accepted + "]");
  sms::JsonObject json;
  json.AddRaw("manufacturer", TextOrNull(identity.manufacturer))
      .AddRaw("model", TextOrNull(identity.model))
      .AddRaw("revision", TextOrNull(identity.revision))
      .AddRaw("imei", TextOrNull(identity.imei))
      .AddRaw("imsi", TextOrNull(identity.imsi))
      .AddRaw("signal", identity.signal ? std::to_string(*identity.signal) : "null")
      .AddRaw("capabilities", capabilities.Str());
  return json.Str();
}

std::optional<std::string> EventLine(std::chrono::system_clock::time_point when,
                                     std::string_view utf8) {
  // Text made only of blanks yields no line at all, not a bare time stamp.
  if (platform::Trim(utf8).empty()) return std::nullopt;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  // "HH:MM:SS  " is ten characters plus the NUL, well within the buffer.
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S  ", &local);
  return stamp + Escaped(utf8);
}

}  // namespace tavorel::gsm_tool
