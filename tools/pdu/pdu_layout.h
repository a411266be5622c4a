#pragma once
// A strict walk over the fields of one PDU text, for the PDU tool: every field must be there
// and be hex, so a truncated or garbled PDU is reported instead of read leniently.

#include <cstdint>
#include <optional>
#include <string_view>

#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {

enum class TpduType : std::uint8_t { kDeliver, kSubmit, kStatusReport };

struct PduLayout {
  TpduType type = TpduType::kDeliver;
  std::uint8_t first_octet = 0;
  AddressField smsc;
  std::optional<std::uint8_t> reference;  // TP-MR of SMS-SUBMIT and SMS-STATUS-REPORT
  AddressField address;                   // TP-DA, TP-OA or TP-RA
  std::optional<std::uint8_t> pid;
  std::optional<std::uint8_t> dcs;
  std::optional<std::uint8_t> status;  // TP-ST
  std::optional<UserDataHeader> header;
};

// Throws PduError naming the first field that is missing, not hex or out of range: a reserved
// TP-MTI (11), a TP-UDL above 160 septets or 140 octets, a concatenation element whose part is
// not 1..total. Octets after the last field are not examined.
PduLayout ReadPduLayout(std::string_view hex);

const char* TpduTypeName(TpduType type);

}  // namespace tavorel::sms
