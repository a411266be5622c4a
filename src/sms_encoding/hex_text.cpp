#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// The high bit of each byte of `low7` (bytes below 0x80) that is at least `n`.
constexpr std::uint64_t AtLeast(std::uint64_t low7, unsigned n) {
  return (low7 + (0x80 - n) * kEachByte) & kHighBits;
}

// The high bits of the bytes of `x` that are hex digits. With bit 5 set (x | 0x20) a letter of
// either case falls in 'a'..'f' and a digit stays itself; a digit must have had bit 5 already.
constexpr std::uint64_t HexDigitBytes(std::uint64_t x) {
  const std::uint64_t folded = (x & ~kHighBits) | (0x20 * kEachByte);
  const std::uint64_t digit = AtLeast(folded, '0') & ~AtLeast(folded, '9' + 1) & (x << 2);
  const std::uint64_t letter = AtLeast(folded, 'a') & ~AtLeast(folded, 'f' + 1);
  return (digit | letter) & ~x;
}

// Eight hex digits (the bytes of x, the first lowest) to four octets in the low 32 bits, the
// first lowest. Letters have bit 6 set: their value is the low nibble plus 9.
constexpr std::uint64_t FourOctets(std::uint64_t x) {
  const std::uint64_t nibbles = (x & (0x0F * kEachByte)) + ((x >> 6) & kEachByte) * 9;
  // Byte 2k becomes digit 2k (high nibble) and digit 2k+1; the four are then packed together.
  std::uint64_t octets = ((nibbles << 4) | (nibbles >> 8)) & 0x00FF00FF00FF00FF;
  octets = (octets | (octets >> 8)) & 0x0000FFFF0000FFFF;
  return (octets | (octets >> 16)) & 0xFFFFFFFF;
}

std::uint64_t LoadLittleEndian(const char* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// Sixteen hex digits to eight octets; false when any is not a hex digit.
bool SixteenDigits(const char* digits, std::uint8_t* out) {
  const std::uint64_t first = LoadLittleEndian(digits);
  const std::uint64_t second = LoadLittleEndian(digits + 8);
  if ((HexDigitBytes(first) & HexDigitBytes(second)) != kHighBits) return false;
  std::uint64_t octets = FourOctets(first) | (FourOctets(second) << 32);
  if constexpr (std::endian::native == std::endian::big) octets = __builtin_bswap64(octets);
  std::memcpy(out, &octets, sizeof octets);
  return true;
}

}  // namespace

void AppendHex(std::string& out, std::uint8_t octet) {
  out += kHexDigits[octet >> 4];
  out += kHexDigits[octet & 0x0F];
}

std::string ToHex(std::span<const std::uint8_t> octets) {
  std::string out(octets.size() * 2, '\0');
  for (std::size_t i = 0; i < octets.size(); ++i) {
    out[2 * i] = kHexDigits[octets[i] >> 4];
    out[2 * i + 1] = kHexDigits[octets[i] & 0x0F];
  }
  return out;
}

std::size_t HexToOctets(std::string_view hex, std::span<std::uint8_t> out) {
  // Sixteen digits at a time while they are all hex, then pair by pair.
  const std::size_t count = std::min(hex.size() / 2, out.size());
  const char* const digits = hex.data();
  std::uint8_t* const octets = out.data();
  std::size_t i = 0;
  while (i + 8 <= count && SixteenDigits(digits + 2 * i, octets + i)) i += 8;
  for (; i < count; ++i) {
    const auto octet = HexOctet(digits[2 * i], digits[2 * i + 1]);
    if (!octet) break;
    octets[i] = *octet;
  }
  return i;
}

Octets FromHex(std::string_view hex, std::string_view what) {
  if (hex.size() % 2 != 0) {
    throw PduError(std::string(what) + " malformed: odd number of hex digits (" +
                   std::to_string(hex.size()) + ")");
  }
  Octets octets(hex.size() / 2);
  const std::size_t bad = HexToOctets(hex, octets);
  if (bad == octets.size()) return octets;
  throw PduError(std::string(what) + " malformed: character " + std::to_string(2 * bad + 1) +
                 " is not hex: \"" + std::string(hex.substr(2 * bad, 2)) + "\"");
}

PduCursor::PduCursor(std::string_view hex, std::size_t char_position)
    : text_(hex), position_(char_position < hex.size() ? char_position : hex.size()) {}

void PduCursor::ThrowTooShort(std::string_view field) const {
  throw PduError("PDU too short: " + std::to_string(text_.size() / 2) + " octets, cannot read " +
                 std::string(field));
}

std::uint8_t PduCursor::Octet(std::string_view field) {
  if (RemainingChars() < 2) ThrowTooShort(field);
  const auto octet = HexOctet(text_[position_], text_[position_ + 1]);
  if (!octet) {
    throw PduError("PDU malformed: " + std::string(field) + " at character " +
                   std::to_string(position_ + 1) + " is not hex: \"" +
                   std::string(text_.substr(position_, 2)) + "\"");
  }
  position_ += 2;
  return *octet;
}

Octets PduCursor::Take(std::size_t count, std::string_view field) {
  if (RemainingChars() / 2 < count) ThrowTooShort(field);
  Octets octets;
  octets.reserve(count);
  for (std::size_t i = 0; i < count; ++i) octets.push_back(Octet(field));
  return octets;
}

std::string_view PduCursor::TakeChars(std::size_t count) {
  const std::string_view taken = text_.substr(position_, count);
  position_ += taken.size();
  return taken;
}

void PduCursor::SkipOctets(std::size_t count) {
  const std::size_t chars = count > RemainingChars() / 2 ? RemainingChars() : count * 2;
  position_ += chars;
}

std::size_t AtCmgsLength(std::string_view pdu_hex) {
  const Octets octets = FromHex(pdu_hex);
  if (octets.empty()) throw PduError("PDU too short: 0 octets, cannot read the SMSC length");
  const std::size_t centre = 1 + std::size_t{octets[0]};
  if (centre > octets.size()) {
    throw PduError("PDU too short: " + std::to_string(octets.size()) +
                   " octets, cannot read the SMSC address of " + std::to_string(octets[0]) +
                   " octets");
  }
  return octets.size() - centre;
}

}  // namespace tavorel::sms
