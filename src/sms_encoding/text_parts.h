#pragma once
// Cutting a long message text into the parts of a concatenated message, for both codecs.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace tavorel::sms {

// What a piece of text takes in the user data: septets (an extension character takes two, the
// escape and its code), octets or UCS-2 units. The cost of a text is the sum of the costs of its
// characters; a character is one UTF-16 unit or a surrogate pair.
using TextCost = std::function<std::size_t(std::u16string_view text)>;

// UTF-16 units of the character that starts at `offset`: 2 for a surrogate pair, else 1.
std::size_t CharacterLength(std::u16string_view text, std::size_t offset);

// The whole text as one part when it costs at most `single_capacity`; otherwise parts of at
// most `part_capacity` each, filled in order. Cuts fall only between characters, so an escape
// pair or a surrogate pair never ends one part and starts the next: a part that would end
// inside one carries one unit less. A character costing more than `part_capacity` gets a part
// of its own. An empty text is one empty part.
std::vector<std::u16string_view> SplitText(std::u16string_view text, std::size_t single_capacity,
                                           std::size_t part_capacity, const TextCost& cost);

}  // namespace tavorel::sms
