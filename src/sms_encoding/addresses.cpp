/*
 * Writes and reads the address fields of SMS PDUs as hex text. Numbers become swapped semi-octets
 * padded with F, and alphanumeric senders become packed septets. The service-centre length counts
 * octets, while other addresses count digits. ReadAddress takes the length, type octet and value
 * octets from a cursor, sizing the value by the address role.
 */
#include <string>

#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {
namespace {

bool IsFiller(char c) {
  return c == 'F' || c == 'f';
}

char UpperHex(char c) {
  return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// Reads the validity-period format bits: relative takes 1 octet, enhanced or absolute takes 7, and
// no period takes 0.
std::size_t ValidityPeriodOctets(std::uint8_t first_octet) {
  switch (first_octet & kVpfMask) {
    case kVpfRelative:
      return 1;
    case kVpfEnhanced:
    case kVpfAbsolute:
      return 7;
    default:
      return 0;
  }
}

// Swaps each pair of digits and pads an odd count with F. For example, "12345" becomes "2143F5".
std::string SemiOctetText(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + 1);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    out += i + 1 < digits.size() ? digits[i + 1] : 'F';
    out += digits[i];
  }
  return out;
}

// With kStopAtF, decoding stops at the first F in either nibble. Otherwise only an F in the high
// nibble is skipped. For example, "2143F5" gives "12345" either way.
std::string DigitsFromSemiOctetText(std::string_view hex, FillerRule rule) {
  // At most one digit per character: written in place, then cut to what was written.
  std::string digits(hex.size(), '\0');
  char* out = digits.data();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const char first = hex[i];
    if (i + 1 == hex.size()) {
      if (!IsFiller(first)) *out++ = UpperHex(first);
      break;
    }
    const char second = hex[i + 1];
    if (rule == FillerRule::kStopAtF) {
      if (IsFiller(second)) break;
      *out++ = UpperHex(second);
      if (IsFiller(first)) break;
      *out++ = UpperHex(first);
    } else {
      *out++ = UpperHex(second);
      if (!IsFiller(first)) *out++ = UpperHex(first);
    }
  }
  // Cuts the buffer to the digits actually written.
  digits.resize(static_cast<std::size_t>(out - digits.data()));
  return digits;
}

std::string WriteNumericAddress(AddressRole role, std::uint8_t type, std::string_view digits) {
  std::string out;
  if (role == AddressRole::kServiceCentre) {
    if (digits.empty()) return "00";
    // Counts the type octet plus the digit octets. For example, 11 digits give (11+1)/2+1 = 7. An
    // empty number becomes the single length octet "00".
    const std::size_t length = (digits.size() + 1) / 2 + 1;
    if (length > 0xFF)
      throw PduError("service-centre number too long: " + std::to_string(digits.size()) +
                     " digits");
    AppendHex(out, static_cast<std::uint8_t>(length));
  } else {
    if (digits.size() > 0xFF)
      throw PduError("address too long: " + std::to_string(digits.size()) + " digits");
    AppendHex(out, static_cast<std::uint8_t>(digits.size()));
  }
  AppendHex(out, type);
  out += SemiOctetText(digits);
  return out;
}

std::string WriteAlphanumericAddress(std::u16string_view gsm_codes) {
  // The length written here is the number of hex characters, so 7 packed octets give a length of
  // 14.
  const std::string value = ToHex(PackSeptets(gsm_codes, 0));
  if (value.size() > 0xFF) {
    throw PduError("alphanumeric address too long: " + std::to_string(gsm_codes.size()) +
                   " characters");
  }
  std::string out;
  AppendHex(out, static_cast<std::uint8_t>(value.size()));
  AppendHex(out, kTypeAlphanumeric);
  return out + value;
}

bool IsAlphanumericType(std::uint8_t type, AlphanumericRule rule) {
  if (rule == AlphanumericRule::kExactD0) return type == kTypeAlphanumeric;
  // The loose rule accepts any type with all the 0xD0 bits set, such as 0xD1.
  return (type & 0xD0) == 0xD0;
}

AddressField ReadAddress(PduCursor& cursor, AddressRole role, std::string_view field) {
  const std::string name(field);
  AddressField address;
  address.length = cursor.Octet(name + " length");
  std::size_t value_octets = 0;
  if (role == AddressRole::kServiceCentre) {
    // A zero service-centre length means the field has no type and no value octets.
    if (address.length == 0) return address;
    value_octets = address.length - 1u;
  } else {
    // Other addresses give a digit count. For example, 11 digits take (11+1)/2 = 6 octets.
    value_octets = (address.length + 1u) / 2;
  }
  address.type = cursor.Octet(name + " type");
  address.value_hex = ToHex(cursor.Take(value_octets, name));
  return address;
}

}  // namespace tavorel::sms
