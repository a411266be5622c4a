#include "sms_encoding/pdu_unit.h"

#include <algorithm>

#include "platform/text.h"
#include "sms_encoding/gsm_alphabet.h"
#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms::gsmpdu {
namespace {

// Octets from `position` (1-based) to the end, at most `limit`, each read leniently; a lone
// final digit is not an octet.
Octets OctetsFrom(std::string_view text, std::size_t position, std::size_t limit = SIZE_MAX) {
  if (position < 1) position = 1;
  if (position > text.size()) return {};
  const std::string_view digits = text.substr(position - 1);
  Octets octets(std::min(digits.size() / 2, limit));
  // Whole runs of hex at once; a pair that is not hex is left 0.
  for (std::size_t i = 0; i < octets.size(); ++i) {
    i += HexToOctets(digits.substr(2 * i), std::span(octets).subspan(i));
  }
  return octets;
}

std::u16string Widen(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

}  // namespace

int SemiOctetToInt(std::uint8_t value) {
  return (value & 0x0F) * 10 + (value >> 4);
}

std::string PackSeptets(std::u16string_view codes, int fill) {
  return ToHex(sms::PackSeptets(codes, fill));
}

std::u16string UnpackSeptets(std::string_view text, std::size_t position, std::size_t count,
                             int fill) {
  // Only the octets that hold the septets are read: a text of n digits holds fewer than n.
  const std::size_t septets = std::min(count, text.size());
  const std::size_t octets = (static_cast<std::size_t>(std::max(fill, 0)) + 7 * septets + 7) / 8;
  return UnpackSeptets16(OctetsFrom(text, position, octets), fill, count);
}

std::u16string HexToUcs2(std::string_view text, std::size_t position) {
  if (HexToByte(text, position) == 0x80) position += 2;
  return Ucs2Text(OctetsFrom(text, position));
}

std::u16string HexToBytes(std::string_view text, std::size_t position) {
  const Octets octets = OctetsFrom(text, position);
  return {octets.begin(), octets.end()};
}

std::string Ucs2ToHex(std::u16string_view text) {
  return ToHex(Ucs2Octets(text));
}

std::string BytesToHex(std::u16string_view text) {
  std::string hex;
  hex.reserve(text.size() * 2);
  for (char16_t ch : text) AppendHex(hex, static_cast<std::uint8_t>(ch & 0xFF));
  return hex;
}

bool IsPhoneNumber(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch >= u'0' && ch <= u'9') continue;
    if (i == 0 && ch == u'+') continue;
    return false;
  }
  return true;
}

TPduCoding DetectCoding(std::u16string_view text) {
  bool eight_bit = false;
  for (char16_t ch : text) {
    if (ch > 0xFF) return TPduCoding::pc16bit;
    if (ch >= 0x80) eight_bit = true;
  }
  return eight_bit ? TPduCoding::pc8bit : TPduCoding::pc7bit;
}

std::string EncodeAddress(std::u16string_view address, bool isCentre) {
  if (!IsPhoneNumber(address)) return WriteAlphanumericAddress(UnicodeToGsm7(address));
  if (!address.empty() && address.front() == u'+') address.remove_prefix(1);
  const std::string digits(address.begin(), address.end());
  return WriteNumericAddress(isCentre ? AddressRole::kServiceCentre : AddressRole::kTransfer,
                             kTypeInternational, digits);
}

std::u16string DecodeAddress(std::string_view text, std::size_t position, std::size_t length,
                             std::uint8_t type) {
  if (IsAlphanumericType(type, AlphanumericRule::kTypeOfNumberBits)) {
    // Septets in `length` semi-octets: for an even length 2n this is (n div 7) * 8 + n mod 7;
    // an odd length (seven characters in "0D") leaves out the fill bits of the last octet.
    const std::size_t septets = length * 4 / 7;
    return Gsm7ToUnicode(UnpackSeptets(text, position, septets, 0));
  }
  if (position < 1 || position > text.size()) return {};
  // Letters come out in upper case, whichever case the text has.
  return Widen(platform::UpperCaseAscii(
      DigitsFromSemiOctetText(text.substr(position - 1, length), FillerRule::kStopAtF)));
}

}  // namespace tavorel::sms::gsmpdu
