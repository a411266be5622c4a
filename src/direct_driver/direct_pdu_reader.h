#pragma once
// The direct driver's reading of one PDU text, field by field, before any multi-part handling.
//
// Header fields that are missing or not hex read as 0 (the address type as 00, so no + and not
// alphanumeric); the user data itself must be hex. Time stamps use the 1996-2095 year window.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/date_time.h"
#include "sms_encoding/pdu_fields.h"

namespace tavorel::direct_driver {

struct TDirectPduFields {
  std::string CenterNumber;  // "+" in front for type 91
  std::uint8_t FirstOctet = 0;
  std::string PhoneNumber;  // "+" in front for type 91
  std::uint8_t Dcs = 0;
  // A time stamp field was present (SMS-DELIVER, or an absolute validity period). When its
  // digits or date are invalid, TimeStamp and TimeZone are 0.
  bool TimeStampPresent = false;
  platform::TDateTime TimeStamp = 0;
  int TimeZone = 0;  // signed quarter hours
  std::optional<sms::UserDataHeader> Header;
  // The first concatenation element of the header (00 or 08), valid or not.
  std::optional<sms::Concatenation> Concatenation;
  sms::Octets UserData;  // TP-UD after the header; TP-UDL plays no part
  int FillBits = 0;      // before the first septet of 7-bit text that follows a header

  int Mti() const { return FirstOctet & sms::kMtiMask; }
};

// Throws sms::PduError when the user data is not hex or has an odd number of digits.
TDirectPduFields ReadDirectPdu(std::string_view hex);

// Packed septets to text: `fill_bits` (0-6) are passed over, k octets give floor(8k/7)
// septets, a last septet of 0 is dropped (it is taken for padding), and the codes are read
// with the default and extension tables.
std::u16string DecodePackedGsm7(std::span<const std::uint8_t> octets, int fill_bits = 0);

}  // namespace tavorel::direct_driver
