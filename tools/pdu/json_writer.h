#pragma once
// A small JSON object writer: keys in the order they are added, UTF-8 output.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavorel::sms {

// JSON string literal (quotes included) for UTF-8 text; control characters are escaped.
std::string JsonQuote(std::string_view utf8);

class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view utf8);
  JsonObject& Add(std::string_view key, const char* utf8) {
    return Add(key, std::string_view(utf8));
  }
  JsonObject& Add(std::string_view key, std::int64_t number);
  JsonObject& Add(std::string_view key, int number) { return Add(key, std::int64_t{number}); }
  JsonObject& Add(std::string_view key, bool value);
  // `json` must already be valid JSON (a nested object or array).
  JsonObject& AddRaw(std::string_view key, std::string_view json);

  std::string Str() const { return "{" + body_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string body_;
};

}  // namespace tavorel::sms
