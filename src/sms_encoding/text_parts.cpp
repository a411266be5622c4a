/*
 * Measures characters, each one UTF-16 unit or a surrogate pair, and cuts a text into consecutive
 * parts whose summed cost stays within a capacity, cutting only between characters.
 */
#include "sms_encoding/text_parts.h"

namespace tavorel::sms {
namespace {

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

// A high surrogate in the last position, or one not followed by a low surrogate, counts as a
// single unit.
std::size_t CharacterLength(std::u16string_view text, std::size_t offset) {
  const bool pair =
      offset + 1 < text.size() && IsHighSurrogate(text[offset]) && IsLowSurrogate(text[offset + 1]);
  return pair ? 2 : 1;
}

std::vector<std::u16string_view> SplitText(std::u16string_view text, std::size_t single_capacity,
                                           std::size_t part_capacity, const TextCost& cost) {
  if (cost(text) <= single_capacity) return {text};
  std::vector<std::u16string_view> parts;
  std::size_t part_start = 0;
  std::size_t part_cost = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::u16string_view character = text.substr(i, CharacterLength(text, i));
    const std::size_t units = cost(character);
    // The i > part_start test keeps parts non-empty: an oversized character joins the current
    // empty part. Example with capacity 3 and costs 2, 2: the cut falls before the second
    // character.
    if (part_cost + units > part_capacity && i > part_start) {
      parts.push_back(text.substr(part_start, i - part_start));
      part_start = i;
      part_cost = 0;
    }
    part_cost += units;
    i += character.size();
  }
  // The last part is pushed after the loop, even when no cut happened.
  parts.push_back(text.substr(part_start));
  return parts;
}

}  // namespace tavorel::sms
