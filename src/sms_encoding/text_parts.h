#pragma once
// Cutting a long message text into the parts of a concatenated message, for both codecs.

#include <cstddef>
#include <string_view>
#include <vector>

namespace tavorel::sms {

// UTF-16 units of the character that starts at `offset`: 2 for a surrogate pair, else 1.
inline std::size_t CharacterLength(std::u16string_view text, std::size_t offset) {
  const bool pair = offset + 1 < text.size() && text[offset] >= 0xD800 && text[offset] <= 0xDBFF &&
                    text[offset + 1] >= 0xDC00 && text[offset + 1] <= 0xDFFF;
  return pair ? 2 : 1;
}

// The whole text as one part when it costs at most `single_capacity`; otherwise parts of at
// most `part_capacity` each, filled in order. Cuts fall only between characters, so an escape
// pair or a surrogate pair never ends one part and starts the next: a part that would end
// inside one carries one unit less. A character costing more than `part_capacity` gets a part
// of its own. An empty text is one empty part.
//
// `cost(text)` is what a piece of text takes in the user data: septets (an extension character
// takes two, the escape and its code), octets or UCS-2 units; the cost of a text is the sum of
// the costs of its characters (a character is one UTF-16 unit or a surrogate pair).
template <typename Cost>
std::vector<std::u16string_view> SplitText(std::u16string_view text, std::size_t single_capacity,
                                           std::size_t part_capacity, const Cost& cost) {
  if (cost(text) <= single_capacity) return {text};
  std::vector<std::u16string_view> parts;
  std::size_t part_start = 0;
  std::size_t part_cost = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::u16string_view character = text.substr(i, CharacterLength(text, i));
    const std::size_t units = cost(character);
    if (part_cost + units > part_capacity && i > part_start) {
      parts.push_back(text.substr(part_start, i - part_start));
      part_start = i;
      part_cost = 0;
    }
    part_cost += units;
    i += character.size();
  }
  parts.push_back(text.substr(part_start));
  return parts;
}

}  // namespace tavorel::sms
