/*
 * Reassembles multi-part texts: parts are filed under sender, reference and count, each part
 * number fills one slot, and once no slot is empty the text is joined in part order.
 */
#include "script_driver/sms_parts.h"

#include <algorithm>

namespace tavorel::script_driver {

std::optional<std::u16string> SmsPartCollector::Add(const sms::TPduSms& part) {
  const int count = part.PartCount();
  const int number = part.PartNumber();
  // A count of 0 or 1, or a part number outside 1..count, is treated as a whole message.
  if (count <= 1 || number < 1 || number > count) return part.Text();
  Message& message = fOpen[Key{part.Phone(), part.PartId(), count}];
  if (message.parts.empty()) {
    message.parts.resize(static_cast<std::size_t>(count));
    message.arrival = ++fArrivals;
  }
  message.parts[static_cast<std::size_t>(number - 1)] = part.Text();
  const bool complete = std::all_of(message.parts.begin(), message.parts.end(),
                                    [](const auto& p) { return p.has_value(); });
  if (complete) {
    std::u16string text;
    for (const auto& p : message.parts) text += *p;
    fOpen.erase(Key{part.Phone(), part.PartId(), count});
    return text;
  }
  // The map grows only when a new message opens, and that message has the highest arrival, so the
  // one given up is always an older one.
  if (fOpen.size() > kMaxOpen) {
    const auto oldest = std::min_element(
        fOpen.begin(), fOpen.end(),
        [](const auto& a, const auto& b) { return a.second.arrival < b.second.arrival; });
    fOpen.erase(oldest);
  }
  return std::nullopt;
}

}  // namespace tavorel::script_driver
