#pragma once
// QString beside the platform's text types: Windows-1252 bytes and UTF-16 views.

#include <QString>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace tavorel::shell {

inline std::u16string_view Utf16View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Characters Windows-1252 lacks become '?'.
inline std::string ToAnsi(const QString& text) {
  return platform::WideToAnsi(Utf16View(text));
}

inline QString FromAnsi(std::string_view text) {
  const std::u16string wide = platform::AnsiToWide(text);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

}  // namespace tavorel::shell
