#include "pdu_layout.h"

namespace tavorel::sms {
namespace {

void ReadUserData(PduCursor& cursor, PduLayout& layout) {
  const std::uint8_t length = cursor.Octet("TP-UDL");
  const bool septets = ScriptDcsCoding(layout.dcs.value_or(0)) == UserDataCoding::kGsm7;
  const std::size_t octets = septets ? (std::size_t{length} * 7 + 7) / 8 : length;
  const Octets data = cursor.Take(octets, "TP-UD");
  if ((layout.first_octet & kFoUdhi) != 0) {
    layout.header = ReadUserDataHeader(data, MissingOctets::kThrow);
  }
}

}  // namespace

PduLayout ReadPduLayout(std::string_view hex) {
  PduCursor cursor(hex);
  PduLayout layout;
  layout.smsc = ReadAddress(cursor, AddressRole::kServiceCentre, "SMSC address");
  layout.first_octet = cursor.Octet("first octet");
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
      break;
  }
  return "SMS-DELIVER";
}

}  // namespace tavorel::sms
