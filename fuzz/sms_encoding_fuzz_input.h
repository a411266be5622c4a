#pragma once
// Turns fuzz input into PDU texts: as text lines (input whose first byte is even, such as a
// seed file of hex PDUs, one per line), or as binary chunks written out as hex, upper or lower
// case, so mutations reach the fields behind well-formed hex.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavorel::test {

inline std::vector<std::string> PduTexts(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> texts;
  if (size == 0) return texts;
  if ((data[0] & 1) == 0) {
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') {
        texts.push_back(current);
        current.clear();
      } else {
        current += static_cast<char>(data[i]);
      }
    }
    texts.push_back(current);
    return texts;
  }
  FuzzedDataProvider input(data + 1, size - 1);
  while (input.remaining_bytes() > 0 && texts.size() < 16) {
    const bool lower = input.ConsumeBool();
    const std::string octets = input.ConsumeRandomLengthString(300);
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string hex;
    for (const char c : octets) {
      hex += digits[static_cast<unsigned char>(c) >> 4];
      hex += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    texts.push_back(hex);
  }
  return texts;
}

}  // namespace tavorel::test
