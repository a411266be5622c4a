#pragma once
// Functions of the script driver's message unit: hex text, septets, addresses and coding,
// as TPduSms and the script driver's USSD and listing code use them.
//
// Hex text is std::string (ASCII digits); message texts, addresses and GSM code strings are
// 16-bit (std::u16string). Positions in hex text count characters from 1, and every read is
// lenient: a pair of characters that is not hex, or is missing, reads as 0. Nothing here reads
// outside its argument.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {

enum class TPduCoding : std::uint8_t { pcAuto, pc7bit, pc8bit, pc16bit };

namespace gsmpdu {

// The two characters at `position` and `position + 1` as a hex byte; 0 when either is missing
// or not a hex digit (either case is read).
inline std::uint8_t HexToByte(std::string_view text, std::size_t position) {
  if (position < 1 || position + 1 > text.size()) return 0;
  return HexOctet(text[position - 1], text[position]).value_or(0);
}

// (low nibble * 10) + high nibble: "42" read as an octet is 0x42, giving 24.
int SemiOctetToInt(std::uint8_t value);

// Septet packing of the low 7 bits of each unit after `fill` zero bits (0-6), as upper hex.
std::string PackSeptets(std::u16string_view codes, int fill);

// Skips `fill` bits, then reads up to `count` septets from the octets starting at `position`,
// stopping at the end of the text.
std::u16string UnpackSeptets(std::string_view text, std::size_t position, std::size_t count,
                             int fill);

// UCS-2 characters (four hex digits, high octet first) from `position` to the end; a first
// octet of 0x80 at `position` is skipped. A partial final character is ignored.
std::u16string HexToUcs2(std::string_view text, std::size_t position);

// One character per octet (its code the octet value) from `position` to the end.
std::u16string HexToBytes(std::string_view text, std::size_t position);

// Four upper-case hex digits per character.
std::string Ucs2ToHex(std::u16string_view text);

// Two upper-case hex digits per character, from the low 8 bits of its code.
std::string BytesToHex(std::u16string_view text);

// True when every character is 0-9, the first possibly '+'; true for an empty text.
bool IsPhoneNumber(std::u16string_view text);

// pc16bit when some character is above 0xFF, else pc8bit when some is 0x80-0xFF, else pc7bit.
TPduCoding DetectCoding(std::u16string_view text);

// Address field as hex text. A phone number (see IsPhoneNumber) is written without its '+',
// type 91, in semi-octets; any other text as GSM 7-bit packed text, type D0. An empty
// service-centre address is "00"; an empty destination is length 00 with type 91.
std::string EncodeAddress(std::u16string_view address, bool isCentre);

// Address value of `length` hex digits at `position`: alphanumeric (type bits 7, 6 and 4 set)
// as the floor(4 * length / 7) septets of packed GSM text, else semi-octet digits up to the F
// filler; no '+' is added.
std::u16string DecodeAddress(std::string_view text, std::size_t position, std::size_t length,
                             std::uint8_t type);

}  // namespace gsmpdu
}  // namespace tavorel::sms
