/*
 * Packs and unpacks GSM 7-bit septets into octets, after optional leading fill bits that align
 * text behind a user data header. It also converts UCS-2 text to and from octet pairs, high octet
 * first, and builds user data: header octets, then payload, with a length field checked against
 * the PDU limits in septets or octets. PackUnits and UnpackUnits are templates shared by the 8-bit
 * and 16-bit code overloads. WriteGsm7UserData takes its fill count from FillBitsAfterHeader, so
 * the packed text starts on the first septet boundary after the header.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {
namespace {

// Throws std::invalid_argument for n outside 0..max. Packing allows up to 6 fill bits; unpacking
// and the fill-bit shifts allow up to 7.
void CheckFillBits(int n, int max) {
  if (n < 0 || n > max) {
    throw std::invalid_argument("fill bits out of range: " + std::to_string(n));
  }
}

template <typename Units>
Octets PackUnits(Units codes, int fill_bits) {
  CheckFillBits(fill_bits, 6);
  // The octet count rounds the total bits up: 8 units with no fill are 56 bits, which is 7 octets;
  // with 1 fill bit they are 57 bits, which is 8 octets.
  const std::size_t bits = static_cast<std::size_t>(fill_bits) + 7 * codes.size();
  Octets out((bits + 7) / 8, 0);
  std::size_t position = static_cast<std::size_t>(fill_bits);
  for (auto unit : codes) {
    const unsigned septet = static_cast<unsigned>(unit) & 0x7Fu;
    const std::size_t index = position / 8;
    const unsigned shift = position % 8;
    // The low bits of the septet go in at the shift, and the mask drops whatever lies above bit 7.
    // Example: at position 7 (shift 7), septet bit 0 becomes bit 7 of octet 0.
    out[index] = static_cast<std::uint8_t>(out[index] | ((septet << shift) & 0xFFu));
    // From shift 2 on, seven bits pass bit 7, so the rest goes into the next octet. That octet
    // exists and has not been written yet, so plain assignment is enough. At shift 0 or 1 the
    // septet fits in one octet.
    if (shift > 1) out[index + 1] = static_cast<std::uint8_t>(septet >> (8 - shift));
    position += 7;
  }
  return out;
}

template <typename Codes>
Codes UnpackUnits(std::span<const std::uint8_t> octets, int fill_bits, std::size_t max_septets) {
  CheckFillBits(fill_bits, 7);
  const std::size_t bits = 8 * octets.size();
  const std::size_t fill = static_cast<std::size_t>(fill_bits);
  // Only whole septets after the fill count, for example 7 octets with no fill hold 8. When the
  // fill uses every bit, the result is empty.
  const std::size_t available = bits > fill ? (bits - fill) / 7 : 0;
  Codes codes(std::min(available, max_septets), 0);
  using Code = typename Codes::value_type;
  Code* const out = codes.data();
  // Eight septets (56 bits) at a time: after at most 7 fill bits they lie in the 64 bits of the
  // eight octets from 7g on, read least significant octet first.
  std::size_t k = 0;
  // Septet k of group g = k/8 starts at octet 7g. The fast path needs eight more septets wanted
  // and eight octets readable from 7g, because the 64-bit window reads 8 octets even though the
  // group needs only fill plus 56 bits.
  for (; k + 8 <= codes.size() && k / 8 * 7 + 8 <= octets.size(); k += 8) {
    std::uint64_t window = 0;
    std::memcpy(&window, octets.data() + k / 8 * 7, sizeof window);
    // memcpy copies the octets in native order. On a big-endian host the swap makes octet 7g the
    // least significant byte, so window bit i is bit i mod 8 of octet 7g + i/8.
    if constexpr (std::endian::native == std::endian::big) window = __builtin_bswap64(window);
    window >>= fill;
    out[k] = static_cast<Code>(window & 0x7Fu);
    out[k + 1] = static_cast<Code>((window >> 7) & 0x7Fu);
    out[k + 2] = static_cast<Code>((window >> 14) & 0x7Fu);
    out[k + 3] = static_cast<Code>((window >> 21) & 0x7Fu);
    out[k + 4] = static_cast<Code>((window >> 28) & 0x7Fu);
    out[k + 5] = static_cast<Code>((window >> 35) & 0x7Fu);
    out[k + 6] = static_cast<Code>((window >> 42) & 0x7Fu);
    out[k + 7] = static_cast<Code>((window >> 49) & 0x7Fu);
  }
  // The remaining septets start at bit fill + 7k. As in packing, a shift above 1 pulls the high
  // bits from the next octet. That octet is in range because the septet ends within the available
  // bits.
  for (; k < codes.size(); ++k) {
    const std::size_t bit = fill + 7 * k;
    const std::size_t index = bit / 8;
    const unsigned shift = bit % 8;
    unsigned value = static_cast<unsigned>(octets[index]) >> shift;
    if (shift > 1) value |= static_cast<unsigned>(octets[index + 1]) << (8 - shift);
    out[k] = static_cast<Code>(value & 0x7Fu);
  }
  return codes;
}

// The length field counts the header as whole septets plus the text septets. Example: a 6-octet
// header is 48 bits, which rounds up to 7 septets, and the text follows 1 fill bit. Throws
// PduError past the header or septet limit.
EncodedUserData Gsm7UserData(std::span<const std::uint8_t> header, std::size_t septets,
                             Octets packed_text) {
  const std::size_t length = HeaderSeptets(header.size()) + septets;
  if (header.size() > kMaxUserDataOctets || length > kMaxUserDataSeptets) {
    throw PduError("user data too long: " + std::to_string(length) +
                   " septets, a PDU holds at most " + std::to_string(kMaxUserDataSeptets));
  }
  EncodedUserData data;
  data.length = static_cast<std::uint8_t>(length);
  data.octets.assign(header.begin(), header.end());
  data.octets.insert(data.octets.end(), packed_text.begin(), packed_text.end());
  return data;
}

}  // namespace

// Bits needed to reach the next septet boundary after the header: 6 octets are 48 bits and 48 mod
// 7 is 6, giving 1. Seven octets (56 bits) or no header give 0.
int FillBitsAfterHeader(std::size_t header_octets) {
  return static_cast<int>((7 - (8 * header_octets) % 7) % 7);
}

// Rounds 8 bits per octet up to whole septets: 6 octets give (48 + 6) / 7 = 7.
std::size_t HeaderSeptets(std::size_t header_octets) {
  return (8 * header_octets + 6) / 7;
}

Octets PackSeptets(std::string_view codes, int fill_bits) {
  return PackUnits(codes, fill_bits);
}

Octets PackSeptets(std::u16string_view codes, int fill_bits) {
  return PackUnits(codes, fill_bits);
}

std::string UnpackSeptets(std::span<const std::uint8_t> octets, int fill_bits,
                          std::size_t max_septets) {
  return UnpackUnits<std::string>(octets, fill_bits, max_septets);
}

std::u16string UnpackSeptets16(std::span<const std::uint8_t> octets, int fill_bits,
                               std::size_t max_septets) {
  return UnpackUnits<std::u16string>(octets, fill_bits, max_septets);
}

// Shifts packed septets up by n bits across octets, sized for 7 * septets + n bits. Input octets
// past the end read as 0. Example with n = 1: out[i] = in[i] << 1 | in[i-1] >> 7.
Octets InsertFillBits(std::span<const std::uint8_t> packed, int n, std::size_t septets) {
  CheckFillBits(n, 7);
  const std::size_t size = (7 * septets + static_cast<std::size_t>(n) + 7) / 8;
  Octets out(size, 0);
  const auto at = [&](std::size_t i) -> unsigned { return i < packed.size() ? packed[i] : 0u; };
  for (std::size_t i = 0; i < size; ++i) {
    unsigned value = at(i) << n;
    if (i > 0 && n > 0) value |= at(i - 1) >> (8 - n);
    out[i] = static_cast<std::uint8_t>(value & 0xFFu);
  }
  return out;
}

// Shifts down by n bits, pulling the low bits of the next octet into the top. The output keeps the
// input size, and the last octet's top n bits become 0.
Octets RemoveFillBits(std::span<const std::uint8_t> octets, int n) {
  CheckFillBits(n, 7);
  Octets out(octets.size(), 0);
  for (std::size_t i = 0; i < octets.size(); ++i) {
    unsigned value = static_cast<unsigned>(octets[i]) >> n;
    if (i + 1 < octets.size() && n > 0) value |= static_cast<unsigned>(octets[i + 1]) << (8 - n);
    out[i] = static_cast<std::uint8_t>(value & 0xFFu);
  }
  return out;
}

// Each 16-bit unit becomes two octets, high first; a surrogate pair is written as its two units.
Octets Ucs2Octets(std::u16string_view text) {
  Octets out;
  out.reserve(text.size() * 2);
  for (char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  }
  return out;
}

// Pairs octets high first; an odd trailing octet is ignored.
std::u16string Ucs2Text(std::span<const std::uint8_t> octets) {
  std::u16string text(octets.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>((octets[2 * i] << 8) | octets[2 * i + 1]);
  }
  return text;
}

EncodedUserData WriteGsm7UserData(std::span<const std::uint8_t> header, std::string_view codes) {
  return Gsm7UserData(header, codes.size(), PackSeptets(codes, FillBitsAfterHeader(header.size())));
}

EncodedUserData WriteGsm7UserData(std::span<const std::uint8_t> header, std::u16string_view codes) {
  return Gsm7UserData(header, codes.size(), PackSeptets(codes, FillBitsAfterHeader(header.size())));
}

// Here the length field counts octets, header included; throws PduError beyond kMaxUserDataOctets.
EncodedUserData WriteOctetUserData(std::span<const std::uint8_t> header,
                                   std::span<const std::uint8_t> payload) {
  const std::size_t length = header.size() + payload.size();
  if (length > kMaxUserDataOctets) {
    throw PduError("user data too long: " + std::to_string(length) +
                   " octets, a PDU holds at most " + std::to_string(kMaxUserDataOctets));
  }
  EncodedUserData data;
  data.length = static_cast<std::uint8_t>(length);
  data.octets.assign(header.begin(), header.end());
  data.octets.insert(data.octets.end(), payload.begin(), payload.end());
  return data;
}

// Septets left for text after the header rounds up to septets; 0 once the header reaches the
// limit, so the subtraction never wraps.
std::size_t Gsm7Capacity(std::size_t header_octets) {
  const std::size_t used = HeaderSeptets(header_octets);
  return used >= kMaxUserDataSeptets ? 0 : kMaxUserDataSeptets - used;
}

std::size_t OctetCapacity(std::size_t header_octets) {
  return header_octets >= kMaxUserDataOctets ? 0 : kMaxUserDataOctets - header_octets;
}

}  // namespace tavorel::sms
