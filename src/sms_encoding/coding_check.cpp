/*
 * Predicts what a recipient reads for a text sent through one of the two codecs. The text is cut
 * into characters, and a coding is taken from the caller or chosen the way the codec itself would
 * choose. Each character then runs through that coding's write and read path. 7-bit codes come
 * from the codec's own writer but are always read back with the default and extension tables.
 * Comparing each reading with what was written gives the list of changes and the whole received
 * text.
 */
#include "sms_encoding/coding_check.h"

#include "platform/text.h"
#include "sms_encoding/gsm_alphabet.h"
#include "sms_encoding/pdu_unit.h"
#include "sms_encoding/text_parts.h"

namespace tavorel::sms {
namespace {

// CharacterLength decides how many UTF-16 units each character takes. The offset counts units and
// the index counts characters, so the two differ after any character of more than one unit.
std::vector<TextCharacter> Characters(std::u16string_view text) {
  std::vector<TextCharacter> characters;
  characters.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t length = CharacterLength(text, offset);
    characters.push_back({offset, characters.size(), std::u16string(text.substr(offset, length))});
    offset += length;
  }
  return characters;
}

// The direct codec only tests the text against its 7-bit set, so it never picks 8-bit. The script
// codec maps DetectCoding's 8-bit and 16-bit results to their codings and any other result to GSM
// 7-bit.
UserDataCoding AutomaticCoding(std::u16string_view text, SmsCodec codec) {
  if (codec == SmsCodec::kDirect) {
    return IsGSM7bitDefaultAlphabet(text) ? UserDataCoding::kGsm7 : UserDataCoding::kUcs2;
  }
  switch (gsmpdu::DetectCoding(text)) {
    case TPduCoding::pc8bit:
      return UserDataCoding::kEightBit;
    case TPduCoding::pc16bit:
      return UserDataCoding::kUcs2;
    default:
      return UserDataCoding::kGsm7;
  }
}

bool BeyondGsm7(std::u16string_view character, SmsCodec codec) {
  if (codec == SmsCodec::kDirect) return !IsGSM7bitDefaultAlphabet(character);
  return gsmpdu::DetectCoding(character) != TPduCoding::pc7bit;
}

// The GSM codes a character is written as, one septet value per byte.
std::string Gsm7Codes(std::u16string_view character, SmsCodec codec) {
  if (codec == SmsCodec::kDirect) {
    return StringToGSM7bitDefaultAlphabet(platform::WideToAnsi(character));
  }
  // Only the low 7 bits of each unit reach the PDU.
  std::string codes;
  for (char16_t unit : UnicodeToGsm7(character)) codes += static_cast<char>(unit & 0x7F);
  return codes;
}

// What the recipient reads for each character of 7-bit text. An escape code consumes the code
// after it even when that code belongs to the next character, which then reads as nothing.
std::vector<std::u16string> ReceivedGsm7(const std::vector<TextCharacter>& characters,
                                         SmsCodec codec) {
  // Codes are decoded as one stream, not per character. With the script codec a written U+001B
  // passes through as code 0x1B. So U+001B followed by '(' gives 1B 28, which reads as '{' in the
  // U+001B character's slot while '(' reads as empty.
  std::string codes;
  std::vector<std::size_t> owner;  // the character each code came from
  for (const TextCharacter& character : characters) {
    const std::string own = Gsm7Codes(character.text, codec);
    codes += own;
    owner.insert(owner.end(), own.size(), character.index);
  }
  std::vector<std::u16string> received(characters.size());
  for (std::size_t k = 0; k < codes.size();) {
    const std::size_t length = codes[k] == static_cast<char>(kGsmEscape) ? 2 : 1;
    received[owner[k]] += GSM7bitDefaultAlphabetToString(std::string_view(codes).substr(k, length));
    k += length;
  }
  return received;
}

std::u16string ReceivedEightBit(std::u16string_view character, SmsCodec codec) {
  // The direct codec's reading is its own Windows-1252 conversion there and back. The script codec
  // keeps only the low octet of each unit, so U+0141 reads as U+0041 'A'.
  if (codec == SmsCodec::kDirect) return platform::AnsiToWide(platform::WideToAnsi(character));
  std::u16string octets;
  for (char16_t unit : character) octets += static_cast<char16_t>(unit & 0xFF);
  return octets;
}

std::vector<std::u16string> Received(const std::vector<TextCharacter>& characters, SmsCodec codec,
                                     UserDataCoding coding) {
  if (coding == UserDataCoding::kGsm7) return ReceivedGsm7(characters, codec);
  std::vector<std::u16string> received;
  received.reserve(characters.size());
  for (const TextCharacter& character : characters) {
    received.push_back(coding == UserDataCoding::kEightBit ? ReceivedEightBit(character.text, codec)
                                                           : character.text);
  }
  return received;
}

}  // namespace

TextCodingCheck CheckTextCoding(std::u16string_view text, SmsCodec codec,
                                std::optional<UserDataCoding> coding) {
  const std::vector<TextCharacter> characters = Characters(text);
  TextCodingCheck check;
  // Only the automatic choice fills beyond_gsm7; with a coding forced by the caller that list
  // stays empty.
  check.coding = coding.value_or(AutomaticCoding(text, codec));
  if (!coding) {
    for (const TextCharacter& character : characters) {
      if (BeyondGsm7(character.text, codec)) check.beyond_gsm7.push_back(character);
    }
  }
  const std::vector<std::u16string> received = Received(characters, codec, check.coding);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    check.received += received[i];
    // Any difference counts as a change, including an empty reading for a dropped or swallowed
    // code. The received text still joins every reading in text order.
    if (received[i] != characters[i].text) check.changes.push_back({characters[i], received[i]});
  }
  return check;
}

}  // namespace tavorel::sms
