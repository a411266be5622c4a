#pragma once
// Parts of received multi-part messages, held until every part is there. A message is known by
// its sender, its concatenation reference and its part count; a part that comes twice counts
// once. Bounded: past kMaxOpen messages waiting for parts, the oldest is given up.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sms_encoding/pdu_sms.h"

namespace tavorel::script_driver {

class SmsPartCollector {
 public:
  static constexpr std::size_t kMaxOpen = 64;

  // The whole text once `part` completes its message (at once for a single part); nothing
  // while parts are missing.
  std::optional<std::u16string> Add(const sms::TPduSms& part);
  std::size_t OpenCount() const { return fOpen.size(); }
  void Clear() { fOpen.clear(); }

 private:
  struct Key {
    std::u16string phone;
    int id = 0;
    int count = 0;
    auto operator<=>(const Key&) const = default;
  };
  struct Message {
    std::vector<std::optional<std::u16string>> parts;
    std::size_t arrival = 0;
  };
  std::map<Key, Message> fOpen;
  std::size_t fArrivals = 0;
};

}  // namespace tavorel::script_driver
