#include <string>

#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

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

Octets FromHex(std::string_view hex, std::string_view what) {
  if (hex.size() % 2 != 0) {
    throw PduError(std::string(what) + " malformed: odd number of hex digits (" +
                   std::to_string(hex.size()) + ")");
  }
  // Converted without a branch per octet; a character that is not hex is looked for only
  // once the whole text has shown there is one.
  Octets octets(hex.size() / 2);
  unsigned invalid = 0;
  for (std::size_t i = 0; i < octets.size(); ++i) {
    const unsigned high = detail::kHexDigitValues[static_cast<unsigned char>(hex[2 * i])];
    const unsigned low = detail::kHexDigitValues[static_cast<unsigned char>(hex[2 * i + 1])];
    invalid |= high | low;
    octets[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  if (invalid <= 0x0F) return octets;
  std::size_t i = 0;
  while (HexOctet(hex[2 * i], hex[2 * i + 1])) ++i;
  throw PduError(std::string(what) + " malformed: character " + std::to_string(2 * i + 1) +
                 " is not hex: \"" + std::string(hex.substr(2 * i, 2)) + "\"");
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

std::optional<std::uint8_t> PduCursor::TryOctet() {
  if (RemainingChars() < 2) {
    position_ = text_.size();
    return std::nullopt;
  }
  const auto octet = HexOctet(text_[position_], text_[position_ + 1]);
  position_ += 2;
  return octet;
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
