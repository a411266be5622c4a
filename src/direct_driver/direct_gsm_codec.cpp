/*
 * Builds SMS-SUBMIT PDUs for sending and decodes PDUs read from the modem, with the alphabet and
 * user-data conversions forwarded to the sms encoding helpers. StringToPDUSMS strips the prefixes
 * from both numbers, resolves meAuto, encodes the user data together with any concatenation
 * header, and joins the service-centre field to a TPDU written as hex. PDUSMSToString reads the
 * fields with ReadDirectPdu. It stores each part of a multi-part message in FSMSContainer through
 * CollectPart and returns empty text with Skip set until every part is present. It then decodes
 * the joined text and deletes the entry.
 */
#include "direct_driver/direct_gsm_codec.h"

#include <array>
#include <span>
#include <utility>

#include "direct_driver/direct_pdu_reader.h"
#include "platform/text.h"
#include "sms_encoding/pdu_fields.h"

namespace tavorel::direct_driver {
namespace {

constexpr std::uint8_t kFirstOctet =
    sms::kMtiSubmit | sms::kVpfRelative;  // 11, or 51 with a header

// The span borrows the string's storage without copying, so the string must outlive it; a
// temporary argument lasts only until the end of the enclosing call expression.
std::span<const std::uint8_t> AsOctets(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::string_view AsChars(std::span<const std::uint8_t> octets) {
  return {reinterpret_cast<const char*>(octets.data()), octets.size()};
}

std::string AsBytes(std::span<const std::uint8_t> octets) {
  return std::string(AsChars(octets));
}

// "+" then "00" come off a number; either makes it international.
struct Number {
  std::string digits;
  bool international = false;
};

// "+" is tested before "00", so "+441234" and "00441234" both become "441234" with international
// set, while "0441234" stays as it is with the flag cleared.
Number SplitPrefix(std::u16string_view wide) {
  Number number{platform::WideToAnsi(wide), false};
  std::string_view rest = number.digits;
  if (rest.starts_with('+')) {
    rest.remove_prefix(1);
    number.international = true;
  }
  if (rest.starts_with("00")) {
    rest.remove_prefix(2);
    number.international = true;
  }
  number.digits = std::string(rest);
  return number;
}

std::uint8_t TypeOf(const Number& number) {
  return number.international ? sms::kTypeInternational : sms::kTypeUnknown;
}

// meAuto and meUCS2 both take the default UCS-2 branch. The header is passed in so the user-data
// length and the septet packing account for it.
sms::EncodedUserData EncodeUserData(std::u16string_view text, TMessageEncoding encoding,
                                    std::span<const std::uint8_t> header) {
  switch (encoding) {
    case me7bit:
      return sms::WriteGsm7UserData(
          header, sms::StringToGSM7bitDefaultAlphabet(platform::WideToAnsi(text)));
    case me8bit:
      return sms::WriteOctetUserData(header, AsOctets(platform::WideToAnsi(text)));
    default:
      return sms::WriteOctetUserData(header, sms::Ucs2Octets(text));
  }
}

// Must agree with EncodeUserData's switch, or the DCS would describe a coding other than the one
// the user data was written in.
sms::UserDataCoding CodingOf(TMessageEncoding encoding) {
  if (encoding == me7bit) return sms::UserDataCoding::kGsm7;
  if (encoding == me8bit) return sms::UserDataCoding::kEightBit;
  return sms::UserDataCoding::kUcs2;
}

}  // namespace

const std::u16string& TDirectGsmCodec::GSM7bitDefaultAlphabet() const {
  return sms::GSM7bitDefaultAlphabet();
}

bool TDirectGsmCodec::IsGSM7bitDefaultAlphabet(std::u16string_view str) const {
  return sms::IsGSM7bitDefaultAlphabet(str);
}

bool TDirectGsmCodec::IsUnicode(std::u16string_view str) const {
  return sms::IsUnicode(str);
}

std::string TDirectGsmCodec::StringToGSM7bitDefaultAlphabet(
    std::string_view strMessage, TNationalLanguageShiftTables lockingShiftTable,
    TNationalLanguageShiftTables singleShiftTable) const {
  return sms::StringToGSM7bitDefaultAlphabet(strMessage, lockingShiftTable, singleShiftTable);
}

std::u16string TDirectGsmCodec::GSM7bitDefaultAlphabetToString(
    std::string_view strMessage, TNationalLanguageShiftTables lockingShiftTable,
    TNationalLanguageShiftTables singleShiftTable) const {
  return sms::GSM7bitDefaultAlphabetToString(strMessage, lockingShiftTable, singleShiftTable);
}

std::string TDirectGsmCodec::ReplaceControlChars(std::string_view strInput) const {
  return sms::ReplaceControlChars(strInput);
}

// Example: 161 codes are cut to 160; if code 160 is the escape, only 159 are packed.
std::string TDirectGsmCodec::StringToPDU7(std::string_view str) const {
  std::string codes = sms::StringToGSM7bitDefaultAlphabet(str);
  if (codes.size() > sms::kMaxUserDataSeptets) {
    codes.resize(sms::kMaxUserDataSeptets);
    // An escape whose code was cut off would change the next character the phone reads.
    if (codes.back() == static_cast<char>(sms::kGsmEscape)) codes.pop_back();
  }
  return AsBytes(sms::PackSeptets(codes));
}

std::string TDirectGsmCodec::StringToPDU16(std::u16string_view str) const {
  return AsBytes(sms::Ucs2Octets(str));
}

std::u16string TDirectGsmCodec::PDU7ToString(std::string_view str) const {
  return DecodePackedGsm7(AsOctets(str));
}

std::u16string TDirectGsmCodec::PDU8ToString(std::string_view str) const {
  return platform::AnsiToWide(str);
}

std::u16string TDirectGsmCodec::PDU16ToString(std::string_view str) const {
  return sms::Ucs2Text(AsOctets(str));
}

TPDUSMS TDirectGsmCodec::StringToPDUSMS(std::u16string_view PhoneNumber,
                                        std::u16string_view CenterNumber,
                                        std::u16string_view MessageText, TMessageEncoding Encoding,
                                        bool Flash,
                                        const std::optional<TUDH>& UserDataHeader) const {
  const Number centre = SplitPrefix(CenterNumber);
  const Number phone = SplitPrefix(PhoneNumber);
  // Auto never picks 8-bit: it is 7-bit only when every character is in the default alphabet,
  // otherwise UCS-2.
  if (Encoding == meAuto) Encoding = IsGSM7bitDefaultAlphabet(MessageText) ? me7bit : meUCS2;

  sms::Octets header;
  // The header carries a single concatenation element built from the TUDH fields.
  if (UserDataHeader) {
    const std::array elements = {sms::ConcatenationElement(
        UserDataHeader->ReferenceNo(), UserDataHeader->Count(), UserDataHeader->Index())};
    header = sms::WriteUserDataHeader(elements);
  }
  const sms::EncodedUserData userData = EncodeUserData(MessageText, Encoding, header);

  // A blank centre becomes a zero length octet, which leaves the service centre to the modem's own
  // setting.
  const std::string centreField = platform::Trim(centre.digits).empty()
                                      ? std::string("00")
                                      : sms::WriteNumericAddress(sms::AddressRole::kServiceCentre,
                                                                 TypeOf(centre), centre.digits);
  std::string tpdu;
  sms::AppendHex(tpdu, UserDataHeader ? kFirstOctet | sms::kFoUdhi : kFirstOctet);
  sms::AppendHex(tpdu, 0x00);  // TP-MR: the modem assigns it
  tpdu += sms::WriteNumericAddress(sms::AddressRole::kTransfer, TypeOf(phone), phone.digits);
  sms::AppendHex(tpdu, 0x00);  // TP-PID
  sms::AppendHex(tpdu,
                 sms::WriteDcs(CodingOf(Encoding), Flash, sms::DcsFlashForm::kDataCodingGroup));
  sms::AppendHex(tpdu, sms::kValidityFourDays);
  sms::AppendHex(tpdu, userData.length);
  tpdu += sms::ToHex(userData.octets);
  // Length counts only TPDU octets, not the centre field: 40 hex characters give "20".
  return {std::to_string(tpdu.size() / 2), centreField + tpdu};
}

std::u16string TDirectGsmCodec::PDUSMSToString(std::string_view MessageText,
                                               std::string& PhoneNumber, std::string& CenterNumber,
                                               platform::TDateTime& TimeStamp, int& TimeZone,
                                               bool& Skip) {
  // The outputs are cleared first, but TimeStamp and TimeZone keep the caller's values when the
  // PDU has no time stamp.
  Skip = false;
  PhoneNumber.clear();
  CenterNumber.clear();
  TDirectPduFields pdu = ReadDirectPdu(MessageText);
  CenterNumber = std::move(pdu.CenterNumber);
  PhoneNumber = std::move(pdu.PhoneNumber);
  if (pdu.TimeStampPresent) {
    TimeStamp = pdu.TimeStamp;
    TimeZone = pdu.TimeZone;
  }
  // An invalid concatenation header stores nothing and is reported as skipped.
  if (pdu.Concatenation && !pdu.Concatenation->IsValid()) {
    Skip = true;
    return {};
  }

  TConcatenatedSMS* entry = nullptr;
  if (pdu.Concatenation) {
    // Part numbers count from 1 and indexes from 0. The key holds sender, reference and total, so
    // equal references from different senders are kept apart.
    entry = &CollectPart({PhoneNumber, pdu.Concatenation->reference, pdu.Concatenation->total},
                         pdu.Concatenation->part - 1, AsBytes(pdu.UserData));
  }

  // An unknown coding returns empty text without Skip; a part collected above stays in the
  // container.
  const auto coding = sms::DirectDcsCoding(pdu.Dcs);
  if (!coding) return {};
  if (entry && !entry->IsComplete()) {
    Skip = true;
    return {};
  }

  std::u16string text;
  if (*coding == sms::UserDataCoding::kGsm7) {
    // Each part is decoded separately and the pieces are appended in the order Parts() gives;
    // every part is decoded with this PDU's fill bits.
    if (!entry) return DecodePackedGsm7(pdu.UserData, pdu.FillBits);
    for (const auto& part : entry->Parts()) {
      std::u16string piece = DecodePackedGsm7(AsOctets(*part), pdu.FillBits);
      if (text.empty()) {
        text = std::move(piece);
      } else {
        text += piece;
      }
    }
  } else {
    std::string whole;
    std::string_view octets = AsChars(pdu.UserData);
    // whole owns the joined octets so the view stays valid until the text is decoded.
    if (entry) octets = whole = entry->GetEntireSMS();
    text = *coding == sms::UserDataCoding::kEightBit ? PDU8ToString(octets) : PDU16ToString(octets);
  }
  if (entry) {
    // The key is copied before deletion because DeleteByID can destroy the entry it refers to, and
    // a later message that reuses the reference then starts a new entry.
    const TConcatenatedSMSKey done = entry->Key();
    FSMSContainer.DeleteByID(done);
  }
  return text;
}

TConcatenatedSMS& TDirectGsmCodec::CollectPart(const TConcatenatedSMSKey& key, int index,
                                               std::string octets) {
  // Obtain makes the entry, stamped from FClock, only when no entry has this key.
  TConcatenatedSMS& entry = FSMSContainer.Obtain(key, FClock);
  entry.SetPart(index, std::move(octets));
  return entry;
}

}  // namespace tavorel::direct_driver
