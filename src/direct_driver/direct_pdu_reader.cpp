/*
 * Reads one PDU text into TDirectPduFields. A single PduCursor walks the hex from left to right,
 * and ReadDirectPdu calls the field readers in the order the fields stand: service centre, first
 * octet, message reference (submit only), address, protocol identifier, coding scheme, time stamp
 * or validity period, length, user data. Every reader takes its characters from that shared
 * cursor, so a field read too short or skipped shifts every field after it. DecodePackedGsm7 is
 * the septet decoder that ReadPhone uses for alphanumeric addresses.
 */
#include "direct_driver/direct_pdu_reader.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "platform/text.h"
#include "sms_encoding/gsm_alphabet.h"

namespace tavorel::direct_driver {
namespace {

using sms::PduCursor;

// Passed to sms::TimeStampDateTime as the last two-digit year read as 20yy, which gives the
// 1996-2095 window: 95 is 2095 and 96 is 1996.
constexpr int kLastYearOf2000s = 95;

// The direct driver compares the type octet as written: "91" (international, a + in front)
// and "D0" in either case (alphanumeric).
std::string InternationalPrefix(std::string_view type) {
  // Only an exact "91" gets the plus sign. Any other type gets nothing, including the "00" that
  // missing octets produce.
  return type == "91" ? std::string("+") : std::string();
}

// Octets of a header field read one by one; a pair that is not hex gives 0.
sms::Octets LenientOctets(std::string_view hex) {
  sms::Octets octets;
  // Works pair by pair, so a trailing odd digit is dropped: "ABC" gives the single octet 0xAB.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    octets.push_back(sms::HexOctet(hex[i], hex[i + 1]).value_or(0));
  }
  return octets;
}

std::string ReadCentre(PduCursor& cursor) {
  const std::uint8_t length = cursor.OctetOr(0);
  if (length == 0) return {};
  const std::string_view type = cursor.TakeChars(2);
  // The length counts the type octet too, so a length of 7 takes 2 type characters and then 12
  // digit characters. A length of 0 returns before any type is read.
  const std::string_view digits = cursor.TakeChars(2 * (std::size_t{length} - 1));
  return InternationalPrefix(type) +
         sms::DigitsFromSemiOctetText(digits, sms::FillerRule::kSkipHighF);
}

void ReadPhone(PduCursor& cursor, TDirectPduFields& pdu) {
  std::size_t semi_octets = cursor.OctetOr(0);
  const std::string_view type = cursor.TakeChars(2);
  // The length counts semi-octets, and an odd count is padded to a whole octet: 11 digits take 12
  // characters, and the filler F is skipped.
  if (semi_octets % 2 != 0) ++semi_octets;
  const std::string_view value = cursor.TakeChars(semi_octets);
  if (platform::SameTextAscii(type, "D0")) {
    // An alphanumeric address is packed 7-bit text with no fill bits; it is narrowed to the
    // driver's code page.
    pdu.PhoneNumber = platform::WideToAnsi(DecodePackedGsm7(LenientOctets(value)));
  } else {
    pdu.PhoneNumber = InternationalPrefix(type) +
                      sms::DigitsFromSemiOctetText(value, sms::FillerRule::kSkipHighF);
  }
}

void ReadTimeStamp(PduCursor& cursor, TDirectPduFields& pdu) {
  pdu.TimeStampPresent = true;
  std::array<std::uint8_t, 7> octets{};
  bool complete = true;
  // Seven tries are always made, and one missing octet marks the stamp incomplete. An incomplete
  // stamp is never converted.
  for (auto& octet : octets) {
    const auto value = cursor.TryOctet();
    complete = complete && value.has_value();
    octet = value.value_or(0);
  }
  const sms::RawTimeStamp raw = sms::ReadTimeStamp(octets);
  const auto when = complete ? sms::TimeStampDateTime(raw, kLastYearOf2000s) : std::nullopt;
  pdu.TimeStamp = when.value_or(0);
  // The zone is kept only with a valid date, so an invalid stamp leaves both fields at 0.
  pdu.TimeZone = when ? raw.tz_quarters : 0;
}

void ReadUserData(PduCursor& cursor, TDirectPduFields& pdu) {
  // Everything left in the text counts as user data. Unlike the header fields, this conversion is
  // strict.
  sms::Octets data = sms::FromHex(cursor.Rest(), "PDU user data");
  if ((pdu.FirstOctet & sms::kFoUdhi) == 0) {
    pdu.UserData = std::move(data);
    return;
  }
  // Header octets missing past the end of the data read as zero, so a short header still parses.
  sms::UserDataHeader header = sms::ReadUserDataHeader(data, sms::MissingOctets::kReadAsZero);
  for (const auto& element : header.elements) {
    pdu.Concatenation = sms::ConcatenationOf(element);
    if (pdu.Concatenation) break;
  }
  // These are the bits that bring the first septet after the header to a septet boundary; they are
  // worked out whatever the coding scheme is.
  pdu.FillBits = sms::FillBitsAfterHeader(header.octets);
  // The header length is capped at the data size, so a header that claims more than there is
  // leaves empty user data rather than erasing past the end.
  data.erase(data.begin(),
             data.begin() + static_cast<std::ptrdiff_t>(std::min(header.octets, data.size())));
  pdu.UserData = std::move(data);
  pdu.Header = std::move(header);
}

}  // namespace

TDirectPduFields ReadDirectPdu(std::string_view hex) {
  TDirectPduFields pdu;
  PduCursor cursor(hex);
  pdu.CenterNumber = ReadCentre(cursor);
  pdu.FirstOctet = cursor.OctetOr(0);
  // Only SMS-SUBMIT has a message reference before the address.
  if (pdu.Mti() == sms::kMtiSubmit) cursor.SkipOctets(1);  // TP-MR
  ReadPhone(cursor, pdu);
  cursor.SkipOctets(1);  // TP-PID
  pdu.Dcs = cursor.OctetOr(0);
  const std::uint8_t vpf = pdu.FirstOctet & sms::kVpfMask;
  // A deliver always has a service centre stamp. A submit has a 7-octet field only with absolute
  // validity, or a single octet with relative validity; other formats skip nothing here.
  if (pdu.Mti() == sms::kMtiDeliver || vpf == sms::kVpfAbsolute) {
    ReadTimeStamp(cursor, pdu);
  } else if (vpf == sms::kVpfRelative) {
    cursor.SkipOctets(1);
  }
  cursor.SkipOctets(1);  // TP-UDL: the user data runs to the end of the text
  ReadUserData(cursor, pdu);
  return pdu;
}

std::u16string DecodePackedGsm7(std::span<const std::uint8_t> octets, int fill_bits) {
  if (octets.empty()) return {};
  std::string codes = sms::UnpackSeptets(octets, fill_bits);
  // With the fill bits shifted out, k octets still give floor(8k/7) septets: the last one
  // holds the remaining bits of the final octet, zero above them.
  const std::size_t septets = octets.size() * 8 / 7;
  // When UnpackSeptets came back one septet short, the missing septet starts at bit fill_bits + 7
  // × count of the last octet. For example, with 2 octets, fill 0 and 1 code, septets is 2 and bit
  // is 7, so the new septet is the top bit of the last octet.
  if (codes.size() < septets) {
    const std::size_t bit = static_cast<std::size_t>(fill_bits) + 7 * codes.size();
    codes += static_cast<char>((octets.back() >> (bit % 8)) & 0x7F);
  }
  // The check comes after the added septet, so a zero septet built above is dropped as padding
  // too.
  if (!codes.empty() && codes.back() == 0) codes.pop_back();
  return sms::GSM7bitDefaultAlphabetToString(codes);
}

}  // namespace tavorel::direct_driver
