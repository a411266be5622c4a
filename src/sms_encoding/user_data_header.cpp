/*
 * Builds and parses the user data header: a length octet followed by elements, each an identifier,
 * a length and data. The element builders write 16-bit values high octet first.
 * WriteUserDataHeader serializes the elements and fills in the length afterwards.
 * ReadUserDataHeader walks the elements through HeaderOctets, which throws or reads zero past the
 * data as the caller chooses, and ConcatenationOf and PortsOf interpret single elements.
 */
#include <string>

#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {
namespace {

std::uint8_t High(std::uint16_t v) {
  return static_cast<std::uint8_t>(v >> 8);
}
std::uint8_t Low(std::uint16_t v) {
  return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint16_t Word(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>((high << 8) | low);
}

// Reads header octets under the chosen rule for octets past the end.
class HeaderOctets {
 public:
  HeaderOctets(std::span<const std::uint8_t> data, MissingOctets missing)
      : data_(data), missing_(missing) {}
  // Past the data, returns 0 under kReadAsZero or throws PduError naming the 1-based octet.
  std::uint8_t At(std::size_t index) const {
    if (index < data_.size()) return data_[index];
    if (missing_ == MissingOctets::kReadAsZero) return 0;
    throw PduError("PDU too short: user data holds " + std::to_string(data_.size()) +
                   " octets, cannot read the TP-UDH octet " + std::to_string(index + 1));
  }

 private:
  std::span<const std::uint8_t> data_;
  MissingOctets missing_;
};

}  // namespace

InformationElement ConcatenationElement(std::uint8_t reference, std::uint8_t total,
                                        std::uint8_t part) {
  return {kIeiConcatenation8, {reference, total, part}};
}

InformationElement Concatenation16Element(std::uint16_t reference, std::uint8_t total,
                                          std::uint8_t part) {
  return {kIeiConcatenation16, {High(reference), Low(reference), total, part}};
}

InformationElement PortElement8(std::uint8_t destination, std::uint8_t source) {
  return {kIeiPorts8, {destination, source}};
}

InformationElement PortElement16(std::uint16_t destination, std::uint16_t source) {
  return {kIeiPorts16, {High(destination), Low(destination), High(source), Low(source)}};
}

Octets WriteUserDataHeader(std::span<const InformationElement> elements) {
  // No elements give no header at all, not a lone zero length octet.
  if (elements.empty()) return {};
  // The first octet is a placeholder until the total size is known.
  Octets out{0};
  for (const InformationElement& element : elements) {
    if (element.data.size() > 0xFF) {
      throw PduError("user data header element too long: " + std::to_string(element.data.size()) +
                     " octets");
    }
    out.push_back(element.iei);
    out.push_back(static_cast<std::uint8_t>(element.data.size()));
    out.insert(out.end(), element.data.begin(), element.data.end());
  }
  if (out.size() > kMaxUserDataOctets) {
    throw PduError("user data header too long: " + std::to_string(out.size()) +
                   " octets, a PDU holds at most " + std::to_string(kMaxUserDataOctets));
  }
  // The length excludes itself: one 8-bit concatenation element is 1 + 2 + 3 = 6 octets, so the
  // length octet is 5.
  out[0] = static_cast<std::uint8_t>(out.size() - 1);
  return out;
}

UserDataHeader ReadUserDataHeader(std::span<const std::uint8_t> user_data, MissingOctets missing) {
  const HeaderOctets octets(user_data, missing);
  UserDataHeader header;
  const std::size_t udhl = octets.At(0);
  // Counts the length octet too, so the loop below walks indices 1 to udhl.
  header.octets = udhl + 1;
  std::size_t index = 1;
  while (index < header.octets) {
    InformationElement element;
    element.iei = octets.At(index);
    // An identifier in the header's last octet has no length octet inside the header and gets
    // length 0.
    const std::size_t length = index + 1 < header.octets ? octets.At(index + 1) : 0;
    const std::size_t start = index + 2;
    // Under kReadAsZero an overlong element keeps its stated length and reads past the header. The
    // index then jumps past header.octets, which ends the loop.
    if (start + length > header.octets && missing == MissingOctets::kThrow) {
      throw PduError("PDU malformed: TP-UDH element " + std::to_string(element.iei) + " of " +
                     std::to_string(length) + " octets runs past the header of " +
                     std::to_string(udhl) + " octets");
    }
    element.data.resize(length);
    for (std::size_t i = 0; i < length; ++i) element.data[i] = octets.At(start + i);
    header.elements.push_back(std::move(element));
    index = start + length;
  }
  return header;
}

std::optional<Concatenation> ConcatenationOf(const InformationElement& element) {
  const Octets& d = element.data;
  // Only the exact data sizes are recognised; anything else gives nullopt. A 16-bit reference of
  // 0x12, 0x34 reads as 0x1234.
  if (element.iei == kIeiConcatenation8 && d.size() == 3) {
    return Concatenation{d[0], d[1], d[2], false};
  }
  if (element.iei == kIeiConcatenation16 && d.size() == 4) {
    return Concatenation{Word(d[0], d[1]), d[2], d[3], true};
  }
  return std::nullopt;
}

std::optional<PortAddressing> PortsOf(const InformationElement& element) {
  const Octets& d = element.data;
  if (element.iei == kIeiPorts8 && d.size() == 2) return PortAddressing{d[0], d[1], false};
  if (element.iei == kIeiPorts16 && d.size() == 4) {
    return PortAddressing{Word(d[0], d[1]), Word(d[2], d[3]), true};
  }
  return std::nullopt;
}

}  // namespace tavorel::sms
