// TPduSms encoding (AsPDU read) and decoding (AsPDU write).

#include <algorithm>

#include "platform/text.h"
#include "sms_encoding/gsm_alphabet.h"
#include "sms_encoding/pdu_sms.h"

namespace tavorel::sms {
namespace {

using namespace gsmpdu;

// Any DCS not read as 8-bit or UCS-2 decodes as 7-bit.
TPduCoding CodingOfDcs(std::uint8_t dcs) {
  switch (ScriptDcsCoding(dcs)) {
    case UserDataCoding::kEightBit:
      return TPduCoding::pc8bit;
    case UserDataCoding::kUcs2:
      return TPduCoding::pc16bit;
    case UserDataCoding::kGsm7:
      break;
  }
  return TPduCoding::pc7bit;
}

std::uint8_t DcsAlphabet(TPduCoding coding) {
  // Alphabet bits of TP-DCS; pcAuto gets the UCS-2 value, as EncodeUserData writes it as UCS-2.
  if (coding == TPduCoding::pc7bit) return 0x00;
  return coding == TPduCoding::pc8bit ? 0x04 : 0x08;
}

}  // namespace

EncodedUserData TPduSms::EncodeUserData(const Octets& header) {
  // PartMaxLen, set by PrepareText under AutoCutText, wins; otherwise the capacity is a single
  // message's after this header, and a negative value becomes 0.
  const int capacity = std::max(
      0, fPartMaxLen > 0 ? fPartMaxLen : SingleCapacity(fCoding, static_cast<int>(header.size())));
  // PartNumber counts from 1; without AutoCutText the first part is always written, so text beyond
  // the capacity is left out.
  const std::size_t part = fAutoCutText && fPartNumber > 1 ? std::size_t(fPartNumber) - 1 : 0;
  const std::u16string_view text = PartText(part, static_cast<std::size_t>(capacity));
  switch (fCoding) {
    case TPduCoding::pc7bit:
      return WriteGsm7UserData(header, UnicodeToGsm7(text));
    case TPduCoding::pc8bit: {
      Octets bytes;
      bytes.reserve(text.size());
      // 8-bit data keeps only the low byte of each UTF-16 unit.
      for (char16_t ch : text) bytes.push_back(static_cast<std::uint8_t>(ch & 0xFF));
      return WriteOctetUserData(header, bytes);
    }
    case TPduCoding::pcAuto:
    case TPduCoding::pc16bit:
      break;
  }
  return WriteOctetUserData(header, Ucs2Octets(text));
}

std::string TPduSms::AsPDU() {
  // Field order is SMSC address, first octet, TP-MR where present, then the other party's address.
  std::string pdu = EncodeAddress(fServiceCenter, true);
  // A message of more than 255 parts throws here.
  const Octets header = BuildUdh();
  AppendHex(pdu, GetFirstOctet());
  if (!fIncoming || fReport) AppendHex(pdu, fRefId);
  pdu += EncodeAddress(fPhone, false);
  // A status report ends with two time stamps, service centre and discharge, and the status; it
  // has no PID, DCS or user data.
  if (fReport) {
    pdu += WriteTimeField(true, fDateTime);
    pdu += WriteTimeField(true, fReportDateTime);
    AppendHex(pdu, fReportStatus);
    return pdu;
  }
  pdu += "00";  // TP-PID
  // Alert sets DCS bit 0x10, the bit SetAsPDU reads back into Alert.
  AppendHex(pdu, static_cast<std::uint8_t>((fAlert ? 0x10 : 0x00) | DcsAlphabet(fCoding)));
  // Incoming messages write their time stamp; outgoing ones write a validity field only when
  // TTLType is set, 7 octets for enhanced and absolute, one for offset.
  if (fIncoming) {
    pdu += WriteTimeField(true, fDateTime);
  } else if (fTTLType != TPduTTL::ttlNone) {
    pdu += WriteTimeField(fTTLType == TPduTTL::ttlExt || fTTLType == TPduTTL::ttlAbs, fTTLValue);
  }
  const EncodedUserData data = EncodeUserData(header);
  AppendHex(pdu, data.length);
  pdu += ToHex(data.octets);
  fIsEmpty = false;
  return pdu;
}

void TPduSms::SetAsPDU(std::string_view aPdu) {
  // Error starts true so that every early return reports an unfinished decode.
  fError = true;
  Clear();
  fPID = 0;
  fDCS = 0;
  // Hex is read in either case, so the text is not upper-cased first.
  const std::string trimmed = platform::Trim(aPdu);
  std::string_view text = trimmed;
  // Some modems list a stored message with four extra octets in front.
  if (platform::SameTextAscii(text.substr(0, 8), "000000FF")) text.remove_prefix(8);
  // Fewer than two octets cannot hold the SMSC length and the first octet.
  if (text.size() < 4) return;

  // Octets sit two characters apart, the SMSC length read at 1; with no SMSC the first octet
  // follows at 3.
  std::size_t position = 3;
  const std::size_t centre = HexToByte(text, 1);
  if (centre != 0 && centre < text.size()) {
    // The SMSC length counts its type octet, so 2 * centre - 2 characters of digits follow; centre
    // 7 puts the first octet at 17.
    fServiceCenter = DecodeAddress(text, 5, 2 * centre - 2, HexToByte(text, 3));
    position = 3 + 2 * centre;
  }
  SetFirstOctet(HexToByte(text, position));
  position += 2;
  // TP-MR is present only in SUBMIT and in status reports.
  if (!fIncoming || fReport) {
    fRefId = HexToByte(text, position);
    position += 2;
  }
  const std::size_t address_length = HexToByte(text, position);
  const std::uint8_t address_type = HexToByte(text, position + 2);
  position += 4;
  if (address_length != 0 && address_length < text.size()) {
    // The length counts digits, and an odd count is padded, so 11 digits take 12 characters.
    const std::size_t digits = address_length + address_length % 2;
    // "0DD0..." is a seven-character name: its odd length keeps the fill bits out of the text.
    const bool alphanumeric = IsAlphanumericType(address_type, AlphanumericRule::kTypeOfNumberBits);
    fPhone = DecodeAddress(text, position, alphanumeric ? address_length : digits, address_type);
    position += digits;
  }
  // Status reports have no PID or DCS.
  if (!fReport) {
    fPID = HexToByte(text, position);
    fDCS = HexToByte(text, position + 2);
    position += 4;
    fAlert = (fDCS & 0x10) != 0;
  }
  const platform::TDateTime stamp = ReadTimeField(text, position);
  (fIncoming ? fDateTime : fTTLValue) = stamp;
  if (fIncoming && fReport) {
    fReportDateTime = ReadTimeField(text, position);
    fReportStatus = HexToByte(text, position);
    position += 2;
    // A report that ends at its status finishes here; one with more octets goes on to user data
    // with the DCS still 0.
    if (position > text.size()) {
      fError = false;
      fIsEmpty = false;
      return;
    }
  }
  fCoding = CodingOfDcs(fDCS);
  const int user_data_length = HexToByte(text, position);
  position += 2;
  std::size_t header_octets = 0;
  if (fIsHeader) {
    // Counted before ParseUdh moves position past the header; includes the UDHL.
    header_octets = std::size_t{HexToByte(text, position)} + 1;
    position = ParseUdh(text, position);
  }
  DecodeText(text, position, header_octets, user_data_length);
  fError = false;
  fIsEmpty = false;
}

void TPduSms::DecodeText(std::string_view text, std::size_t position, std::size_t header_octets,
                         int user_data_length) {
  switch (fCoding) {
    case TPduCoding::pc8bit:
      // 8-bit and UCS-2 take everything after the header to the end of the text, not UDL.
      fText = HexToBytes(text, position);
      return;
    case TPduCoding::pc16bit:
      fText = HexToUcs2(text, position);
      return;
    case TPduCoding::pcAuto:
    case TPduCoding::pc7bit:
      break;
  }
  // For 7-bit, UDL counts septets including the header's, so those are subtracted, never below 0,
  // and the text starts after the fill bits that align it to a septet.
  const long long header_septets = static_cast<long long>(HeaderSeptets(header_octets));
  const long long septets = std::max(0LL, user_data_length - header_septets);
  fText = Gsm7ToUnicode(UnpackSeptets(text, position, static_cast<std::size_t>(septets),
                                      FillBitsAfterHeader(header_octets)));
}

}  // namespace tavorel::sms
