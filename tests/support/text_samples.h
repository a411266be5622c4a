#pragma once
// Texts for message-splitting tests.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavorel::test {

inline constexpr char16_t kSmile[] = u"\U0001F600";  // a surrogate pair

inline std::u16string Repeat(std::u16string_view piece, std::size_t n) {
  std::u16string text;
  text.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) text += piece;
  return text;
}

}  // namespace tavorel::test
