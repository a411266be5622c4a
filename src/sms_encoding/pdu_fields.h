#pragma once
// The SMS PDU fields (3GPP TS 23.040 TPDU, TS 27.005 PDU mode), written once for both codecs.
//
// A PDU text is hex, two digits per octet, high nibble first, no separators: written upper
// case, read in either case. It is the service-centre address field followed by the TPDU.
// Where the two codecs read or write a field differently, the difference is a parameter here
// (FillerRule, AlphanumericRule, DcsFlashForm, year pivot, strict or lenient reading).
//
// Malformed input raises PduError with a message that names the field, e.g.
//   "PDU too short: 12 octets, cannot read TP-DCS".
// Nothing here keeps state; every function may run on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

namespace tavorel::sms {

using Octets = std::vector<std::uint8_t>;

// A PDU that cannot be read as given, or a message that cannot be written as a PDU.
class PduError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Hex text

namespace detail {
// The value of each character as a hex digit, or 0xFF when it is not one.
inline constexpr std::array<std::uint8_t, 256> kHexDigitValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(0xFF);
  for (std::uint8_t i = 0; i < 10; ++i) values['0' + i] = i;
  for (std::uint8_t i = 0; i < 6; ++i)
    values['A' + i] = values['a' + i] = static_cast<std::uint8_t>(10 + i);
  return values;
}();
}  // namespace detail

// Value of one hex digit (0-9, A-F, a-f), or nullopt.
inline std::optional<std::uint8_t> HexDigitValue(char c) {
  const std::uint8_t value = detail::kHexDigitValues[static_cast<unsigned char>(c)];
  if (value > 0x0F) return std::nullopt;
  return value;
}
// The octet written by two hex digits, or nullopt when either is not a hex digit.
inline std::optional<std::uint8_t> HexOctet(char high, char low) {
  const unsigned h = detail::kHexDigitValues[static_cast<unsigned char>(high)];
  const unsigned l = detail::kHexDigitValues[static_cast<unsigned char>(low)];
  if ((h | l) > 0x0F) return std::nullopt;
  return static_cast<std::uint8_t>((h << 4) | l);
}
// Appends two upper-case hex digits.
void AppendHex(std::string& out, std::uint8_t octet);
std::string ToHex(std::span<const std::uint8_t> octets);
// Strict: throws PduError naming `what` for an odd length or a character that is not hex.
Octets FromHex(std::string_view hex, std::string_view what = "PDU");
// Converts hex digit pairs into `out` (as many as both hold) up to the first pair that is not
// hex; returns how many octets were written.
std::size_t HexToOctets(std::string_view hex, std::span<std::uint8_t> out);

// Reading cursor over PDU text, in the style of a bounds-checked next_octet: Octet() throws
// "PDU too short: N octets, cannot read <field>" rather than read past the end, and
// "PDU malformed: <field> at character P is not hex: "zz"" for a pair that is not hex.
// The Try/Or forms are for a codec that reads a missing or non-hex field as a default; they
// still advance by one octet (clamped at the end of the text).
class PduCursor {
 public:
  explicit PduCursor(std::string_view hex, std::size_t char_position = 0);

  std::uint8_t Octet(std::string_view field);
  Octets Take(std::size_t count, std::string_view field);
  std::optional<std::uint8_t> TryOctet() {
    if (RemainingChars() < 2) {
      position_ = text_.size();
      return std::nullopt;
    }
    const auto octet = HexOctet(text_[position_], text_[position_ + 1]);
    position_ += 2;
    return octet;
  }
  std::uint8_t OctetOr(std::uint8_t fallback) { return TryOctet().value_or(fallback); }
  // Up to `count` characters of raw text (fewer at the end), for fields read character-wise.
  std::string_view TakeChars(std::size_t count);
  void SkipOctets(std::size_t count);

  std::size_t Position() const { return position_; }  // in characters, from 0
  std::size_t RemainingChars() const { return text_.size() - position_; }
  bool AtEnd() const { return position_ >= text_.size(); }
  std::string_view Rest() const { return text_.substr(position_); }
  std::string_view Text() const { return text_; }

 private:
  [[noreturn]] void ThrowTooShort(std::string_view field) const;
  std::string_view text_;
  std::size_t position_;
};

// The AT+CMGS length of a whole PDU text: all octets minus the service-centre field.
// Throws PduError for malformed hex or a service-centre field longer than the text.
std::size_t AtCmgsLength(std::string_view pdu_hex);

// ---------------------------------------------------------------------------------------------
// First octet of the TPDU

inline constexpr std::uint8_t kMtiMask = 0x03;
inline constexpr std::uint8_t kMtiDeliver = 0x00;
inline constexpr std::uint8_t kMtiSubmit = 0x01;
inline constexpr std::uint8_t kMtiStatusReport = 0x02;
inline constexpr std::uint8_t kFoRejectDuplicatesOrMms = 0x04;  // RD (submit), MMS (deliver)
inline constexpr std::uint8_t kVpfMask = 0x18;
inline constexpr std::uint8_t kVpfNone = 0x00;
inline constexpr std::uint8_t kVpfRelative = 0x10;
inline constexpr std::uint8_t kVpfEnhanced = 0x08;
inline constexpr std::uint8_t kVpfAbsolute = 0x18;
inline constexpr std::uint8_t kFoStatusReport = 0x20;  // SRR / SRI / SRQ
inline constexpr std::uint8_t kFoUdhi = 0x40;
inline constexpr std::uint8_t kFoReplyPath = 0x80;

// Octets of TP-VP for the VPF of `first_octet`: 0, 1 (relative) or 7 (enhanced, absolute).
std::size_t ValidityPeriodOctets(std::uint8_t first_octet);

// ---------------------------------------------------------------------------------------------
// Semi-octets and addresses

inline constexpr std::uint8_t kTypeInternational = 0x91;
inline constexpr std::uint8_t kTypeUnknown = 0x81;
inline constexpr std::uint8_t kTypeAlphanumeric = 0xD0;

// Digits to semi-octet hex text: each pair swapped, an odd count completed with F:
// "123456789" -> "21436587F9". Characters are used as given (callers pass digits).
std::string SemiOctetText(std::string_view digits);

// How a reader treats an F nibble: the direct driver drops an F high nibble and goes on; the
// script driver stops at the first F.
enum class FillerRule : std::uint8_t { kSkipHighF, kStopAtF };
// Semi-octet hex text (pairs, second character first) back to digits; a nibble A-E reads as its
// upper-case hex character. An odd trailing character is read as one digit.
std::string DigitsFromSemiOctetText(std::string_view hex, FillerRule rule);

enum class AddressRole : std::uint8_t {
  kServiceCentre,  // length counts the octets that follow (type + digits)
  kTransfer,       // TP-DA / TP-OA / TP-RA: length counts semi-octets
};

// Numeric address field as hex text. An empty service-centre number gives "00"; an empty
// transfer address gives length 00 and the type.
std::string WriteNumericAddress(AddressRole role, std::uint8_t type, std::string_view digits);
// Alphanumeric TP address (type D0): GSM codes packed as septets without fill; the length is
// the number of hex digits of the packed value.
std::string WriteAlphanumericAddress(std::u16string_view gsm_codes);

// The direct driver knows alphanumeric only as exactly D0; the script driver as any type with
// bits 7, 6 and 4 set.
enum class AlphanumericRule : std::uint8_t { kExactD0, kTypeOfNumberBits };
bool IsAlphanumericType(std::uint8_t type, AlphanumericRule rule);

// An address field as read: the length octet as written, the type and the value's hex text.
struct AddressField {
  std::uint8_t length = 0;
  std::uint8_t type = 0;
  std::string value_hex;
};
// Strict read of an address field at the cursor; `field` names it in errors ("TP-OA").
// For kTransfer an odd length is raised by one and half of it is read as value octets; for
// kServiceCentre a length 0 means no centre (type and value stay empty).
AddressField ReadAddress(PduCursor& cursor, AddressRole role, std::string_view field);

// ---------------------------------------------------------------------------------------------
// Septets (GSM 7-bit user data packing)

inline constexpr std::size_t kMaxUserDataOctets = 140;
inline constexpr std::size_t kMaxUserDataSeptets = 160;

// Fill bits that put the text after a header of `header_octets` (UDHL included) on a septet
// boundary: (7 - (8u mod 7)) mod 7. The 6-octet concatenation header needs 1.
int FillBitsAfterHeader(std::size_t header_octets);
// Septets that a header occupies with its fill bits: ceil(8u / 7).
std::size_t HeaderSeptets(std::size_t header_octets);

// Packs the low 7 bits of each unit, least significant bit first, after `fill_bits` (0-6) zero
// bits; the last octet's unused high bits are zero: ceil((7n + fill) / 8) octets.
Octets PackSeptets(std::string_view codes, int fill_bits = 0);
Octets PackSeptets(std::u16string_view codes, int fill_bits = 0);
// Skips `fill_bits`, then reads up to `max_septets` septets, stopping at the end of the octets.
std::string UnpackSeptets(std::span<const std::uint8_t> octets, int fill_bits = 0,
                          std::size_t max_septets = SIZE_MAX);
// The same, one 16-bit unit per septet.
std::u16string UnpackSeptets16(std::span<const std::uint8_t> octets, int fill_bits = 0,
                               std::size_t max_septets = SIZE_MAX);
// Bit-stream shifts of packed septets. InsertFillBits moves the stream `n` bits up and gives
// ceil((7 * septets + n) / 8) octets; RemoveFillBits moves it `n` bits down, keeping the
// octet count, with zero bits at the top of the last octet.
Octets InsertFillBits(std::span<const std::uint8_t> packed, int n, std::size_t septets);
Octets RemoveFillBits(std::span<const std::uint8_t> octets, int n);

// UCS-2: two octets per unit, high octet first; an odd final octet is ignored when reading.
Octets Ucs2Octets(std::u16string_view text);
std::u16string Ucs2Text(std::span<const std::uint8_t> octets);

// ---------------------------------------------------------------------------------------------
// Data coding scheme

enum class UserDataCoding : std::uint8_t { kGsm7, kEightBit, kUcs2 };

// Flash (class 0) DCS: the direct driver writes F0/F4/18, the script driver 10/14/18.
enum class DcsFlashForm : std::uint8_t { kDataCodingGroup, kGeneralGroup };
std::uint8_t WriteDcs(UserDataCoding coding, bool flash, DcsFlashForm form);
// Direct driver's reading: the coding class of each DCS value, nullopt for "no text".
std::optional<UserDataCoding> DirectDcsCoding(std::uint8_t dcs);
// Script driver's reading: bits 3-2 alone (01 8-bit, 10 UCS-2, 00 and 11 GSM 7-bit).
UserDataCoding ScriptDcsCoding(std::uint8_t dcs);

// ---------------------------------------------------------------------------------------------
// Time stamps (TP-SCTS, TP-DT, absolute TP-VP) and relative validity

// Seven semi-octet decimal pairs as read: year (two digits), month, day, hour, minute, second,
// and the zone in signed quarter hours (sign in bit 3 of the octet). `decimal` is false when a
// nibble is above 9 (each field is still low * 10 + high).
struct RawTimeStamp {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int tz_quarters = 0;
  bool decimal = true;
};
RawTimeStamp ReadTimeStamp(std::span<const std::uint8_t, 7> octets);
// Years 00..last_2000s_year become 20yy, the rest 19yy (direct driver 95, script driver 90).
int WidenYear(int two_digit_year, int last_2000s_year);
// The date and time as sent (not moved by the zone), or nullopt when not decimal or invalid.
std::optional<platform::TDateTime> TimeStampDateTime(const RawTimeStamp& raw, int last_2000s_year);
// Writes the fields of `when` (year modulo 100) and the zone; throws PduError for a zone beyond
// +-79 quarter hours, which the octet cannot hold.
std::array<std::uint8_t, 7> WriteTimeStamp(const platform::CalendarFields& when, int tz_quarters);

inline constexpr std::uint8_t kValidityFourDays = 0xAA;
// Relative TP-VP octet for a duration in days; durations below five minutes write 0, above
// 63 weeks 255 (the nearest the octet can say).
std::uint8_t RelativeValidityOctet(double days);
// Duration in days of a relative TP-VP octet.
double RelativeValidityDays(std::uint8_t octet);

// ---------------------------------------------------------------------------------------------
// User data header and user data

inline constexpr std::uint8_t kIeiConcatenation8 = 0x00;
inline constexpr std::uint8_t kIeiPorts8 = 0x04;
inline constexpr std::uint8_t kIeiPorts16 = 0x05;
inline constexpr std::uint8_t kIeiConcatenation16 = 0x08;

struct InformationElement {
  std::uint8_t iei = 0;
  Octets data;
  bool operator==(const InformationElement&) const = default;
};

InformationElement ConcatenationElement(std::uint8_t reference, std::uint8_t total,
                                        std::uint8_t part);
InformationElement Concatenation16Element(std::uint16_t reference, std::uint8_t total,
                                          std::uint8_t part);
InformationElement PortElement8(std::uint8_t destination, std::uint8_t source);
InformationElement PortElement16(std::uint16_t destination, std::uint16_t source);

// UDHL followed by the elements in order; no elements give no octets. Throws PduError when an
// element holds more than 255 octets or the header would not fit a TPDU.
Octets WriteUserDataHeader(std::span<const InformationElement> elements);

struct UserDataHeader {
  std::vector<InformationElement> elements;
  std::size_t octets = 0;  // UDHL + 1
};
// How a reader treats a header that claims more octets than there are: throw, or read the
// missing octets as 0 (the script driver's rule).
enum class MissingOctets : std::uint8_t { kThrow, kReadAsZero };
UserDataHeader ReadUserDataHeader(std::span<const std::uint8_t> user_data, MissingOctets missing);

struct Concatenation {
  std::uint16_t reference = 0;
  std::uint8_t total = 0;
  std::uint8_t part = 0;
  bool sixteen_bit_reference = false;
  // Part 1..total with total >= 1.
  bool IsValid() const { return total >= 1 && part >= 1 && part <= total; }
};
// From element 00 (3 octets) or 08 (4 octets); nullopt for other elements or lengths.
std::optional<Concatenation> ConcatenationOf(const InformationElement& element);

struct PortAddressing {
  std::uint16_t destination = 0;
  std::uint16_t source = 0;
  bool sixteen_bit = false;
};
// From element 04 (2 octets) or 05 (4 octets); nullopt otherwise.
std::optional<PortAddressing> PortsOf(const InformationElement& element);

// TP-UDL and TP-UD ready to write, header included.
struct EncodedUserData {
  std::uint8_t length = 0;
  Octets octets;
};
// 7-bit: TP-UDL counts header septets (with fill) plus the text's septets, an extension
// character counting two. Refuses with PduError ("user data too long: ...") beyond 160 septets.
EncodedUserData WriteGsm7UserData(std::span<const std::uint8_t> header, std::string_view codes);
EncodedUserData WriteGsm7UserData(std::span<const std::uint8_t> header, std::u16string_view codes);
// 8-bit and UCS-2: TP-UDL counts octets, header included. Refuses beyond 140 octets.
EncodedUserData WriteOctetUserData(std::span<const std::uint8_t> header,
                                   std::span<const std::uint8_t> payload);

// Room left for text after a header of `header_octets`: septets, or octets.
std::size_t Gsm7Capacity(std::size_t header_octets);
std::size_t OctetCapacity(std::size_t header_octets);

}  // namespace tavorel::sms
