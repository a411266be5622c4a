/*
 * Reads one PDU hex text into a PduLayout, throwing PduError at the first missing, non-hex or
 * out-of-range field. ReadPduLayout reads the service-centre address and the first octet, and
 * picks the TPDU type from the TP-MTI bits. It then reads that type's fields in order from one
 * shared PduCursor; the timestamps and TP-VP are consumed but not kept. ReadUserData runs only for
 * SMS-SUBMIT and SMS-DELIVER, after TP-DCS, because the DCS decides whether TP-UDL counts septets
 * or octets.
 */
#include "pdu_layout.h"

#include <string>

namespace tavorel::sms {
namespace {

std::string HexOctetText(std::uint8_t octet) {
  std::string hex;
  AppendHex(hex, octet);
  return hex;
}

// Every concatenation element must say which part of how many: part 1..total.
void CheckConcatenation(const UserDataHeader& header) {
  for (const InformationElement& element : header.elements) {
    if (element.iei != kIeiConcatenation8 && element.iei != kIeiConcatenation16) continue;
    // ConcatenationOf yields nothing when the element's data has the wrong length, and that case
    // is reported apart from a bad part number.
    const std::optional<Concatenation> concat = ConcatenationOf(element);
    if (!concat) {
      throw PduError("PDU malformed: TP-UDH concatenation element " + HexOctetText(element.iei) +
                     " holds " + std::to_string(element.data.size()) + " octets, not " +
                     (element.iei == kIeiConcatenation8 ? "3" : "4"));
    }
    if (!concat->IsValid()) {
      throw PduError("PDU malformed: TP-UDH concatenation part " + std::to_string(concat->part) +
                     " of " + std::to_string(concat->total) + " (parts count from 1 to the total)");
    }
  }
}

void ReadUserData(PduCursor& cursor, PduLayout& layout) {
  const std::uint8_t length = cursor.Octet("TP-UDL");
  // Both callers set dcs before calling, so value_or(0) never decides here; a GSM 7-bit coding
  // makes TP-UDL a septet count.
  const bool septets = ScriptDcsCoding(layout.dcs.value_or(0)) == UserDataCoding::kGsm7;
  const std::size_t most = septets ? kMaxUserDataSeptets : kMaxUserDataOctets;
  if (length > most) {
    const std::string unit = septets ? " septets" : " octets";
    throw PduError("PDU malformed: TP-UDL " + std::to_string(length) + unit +
                   ", a PDU holds at most " + std::to_string(most) + unit);
  }
  // Septets are packed 7 bits each and rounded up to whole octets: 160 septets give (1120 + 7) / 8
  // = 140 octets, and 10 septets give 77 / 8 = 9.
  const std::size_t octets = septets ? (std::size_t{length} * 7 + 7) / 8 : length;
  const Octets data = cursor.Take(octets, "TP-UD");
  if ((layout.first_octet & kFoUdhi) != 0) {
    layout.header = ReadUserDataHeader(data, MissingOctets::kThrow);
    CheckConcatenation(*layout.header);
  }
}

}  // namespace

PduLayout ReadPduLayout(std::string_view hex) {
  PduCursor cursor(hex);
  PduLayout layout;
  layout.smsc = ReadAddress(cursor, AddressRole::kServiceCentre, "SMSC address");
  layout.first_octet = cursor.Octet("first octet");
  // The reserved value is refused before the switch, so the default branch takes only what is left
  // after SMS-SUBMIT and SMS-STATUS-REPORT.
  if ((layout.first_octet & kMtiMask) == kMtiMask) {
    throw PduError("PDU malformed: TP-MTI 11 is reserved (first octet " +
                   HexOctetText(layout.first_octet) + ")");
  }
  switch (layout.first_octet & kMtiMask) {
    case kMtiSubmit:
      layout.type = TpduType::kSubmit;
      layout.reference = cursor.Octet("TP-MR");
      layout.address = ReadAddress(cursor, AddressRole::kTransfer, "TP-DA");
      layout.pid = cursor.Octet("TP-PID");
      layout.dcs = cursor.Octet("TP-DCS");
      cursor.Take(ValidityPeriodOctets(layout.first_octet), "TP-VP");
      ReadUserData(cursor, layout);
      break;
    case kMtiStatusReport:
      layout.type = TpduType::kStatusReport;
      layout.reference = cursor.Octet("TP-MR");
      layout.address = ReadAddress(cursor, AddressRole::kTransfer, "TP-RA");
      // Each timestamp spans seven octets and is skipped unread, but it must still be present for
      // the read to go on.
      cursor.Take(7, "TP-SCTS");
      cursor.Take(7, "TP-DT");
      layout.status = cursor.Octet("TP-ST");
      break;
    default:
      layout.type = TpduType::kDeliver;
      layout.address = ReadAddress(cursor, AddressRole::kTransfer, "TP-OA");
      layout.pid = cursor.Octet("TP-PID");
      layout.dcs = cursor.Octet("TP-DCS");
      cursor.Take(7, "TP-SCTS");
      ReadUserData(cursor, layout);
      break;
  }
  return layout;
}

const char* TpduTypeName(TpduType type) {
  switch (type) {
    case TpduType::kSubmit:
      return "SMS-SUBMIT";
    case TpduType::kStatusReport:
      return "SMS-STATUS-REPORT";
    case TpduType::kDeliver:
      // kDeliver falls out of the switch to the final return, which also answers for any value
      // outside the enumerators.
      break;
  }
  return "SMS-DELIVER";
}

}  // namespace tavorel::sms
