#pragma once
// What a message text becomes on its way through a codec: the coding it goes out in, which
// characters made the automatic choice leave GSM 7-bit, and which characters the recipient will
// not read as written. The question a composer asks before sending, and the PDU tool before it
// prints a PDU.
//
// The recipient reads 7-bit text through the TS 23.038 default and extension tables, whatever
// the codec wrote; 8-bit data as the codec itself reads it back (Windows-1252 for the direct
// codec, one character per octet for the script codec); UCS-2 carries every UTF-16 unit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {

// The direct driver's codec (Windows-1252 text, 7-bit or UCS-2 when choosing) and the script
// driver's (16-bit text, 7-bit, 8-bit or UCS-2 when choosing).
enum class SmsCodec : std::uint8_t { kDirect, kScript };

// One character of the text: a UTF-16 unit, or a surrogate pair.
struct TextCharacter {
  std::size_t offset = 0;  // UTF-16 units before it
  std::size_t index = 0;   // characters before it
  std::u16string text;     // the character as written
  bool operator==(const TextCharacter&) const = default;
};

struct CharacterChange {
  TextCharacter written;
  std::u16string received;  // what the recipient reads in its place; empty: dropped
  bool operator==(const CharacterChange&) const = default;
};

struct TextCodingCheck {
  UserDataCoding coding = UserDataCoding::kGsm7;  // the coding the codec sends the text in
  // With the automatic choice: the characters that GSM 7-bit cannot hold for this codec, which
  // made it choose 8-bit or UCS-2 (parts of 134 octets or 67 characters instead of 153).
  std::vector<TextCharacter> beyond_gsm7;
  std::vector<CharacterChange> changes;  // in text order
  std::u16string received;               // the whole text as the recipient reads it
  bool Exact() const { return changes.empty(); }
};

// `coding` nullopt is the codec's automatic choice: the direct codec's 7-bit when every
// character is in its 7-bit set (IsGSM7bitDefaultAlphabet), else UCS-2; the script codec's
// DetectCoding.
TextCodingCheck CheckTextCoding(std::u16string_view text, SmsCodec codec,
                                std::optional<UserDataCoding> coding = std::nullopt);

}  // namespace tavorel::sms
