/*
 * Builds and parses SMS PDUs as hex strings: SMS-DELIVER (split into concatenated parts when
 * needed), SMS-STATUS-REPORT and SMS-SUBMIT. Building writes the service-centre address and then
 * each TPDU field in order, appending each as hex. Parsing walks a PduCursor over the same fields
 * in the same order and lets ReadUserData decode the user data by the coding in the DCS. Failures
 * surface as sms::PduError; DescribeSent catches it into SentSms::error, while the other public
 * functions let it propagate.
 */
#include "sms_pdu.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "charset.h"
#include "platform/text.h"
#include "sms_encoding/gsm_alphabet.h"

namespace tavorel::modemsim {

namespace {

using sms::Octets;
using sms::UserDataCoding;

constexpr std::size_t kMaxAddressDigits = 20;
// An alphanumeric address holds at most 11 septets, counted after conversion, so each escape pair
// counts twice.
constexpr std::size_t kMaxAlphanumericSeptets = 11;

// Accepts an optional leading '+' followed only by digits; "" and "+" both count as numbers.
bool IsNumber(std::string_view number) {
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  for (char c : number) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// "+4917..." -> 91 and its digits; anything else -> an alphanumeric address ("Tavorel").
std::string WriteTransferAddress(std::string_view number) {
  // Anything that is not a number is converted to the GSM default alphabet and written as an
  // alphanumeric address.
  if (!IsNumber(number)) {
    std::u16string wide = platform::Utf8ToUtf16(number);
    std::string codes = sms::StringToGSM7bitDefaultAlphabet(platform::WideToAnsi(wide));
    if (codes.size() > kMaxAlphanumericSeptets) {
      throw sms::PduError("alphanumeric address longer than 11 characters: " + std::string(number));
    }
    return sms::WriteAlphanumericAddress(std::u16string(codes.begin(), codes.end()));
  }
  if (number.size() > kMaxAddressDigits + 1) {
    throw sms::PduError("address longer than 20 digits: " + std::string(number));
  }
  // A leading '+' selects the international type and is dropped from the digits.
  if (!number.empty() && number.front() == '+') {
    return sms::WriteNumericAddress(sms::AddressRole::kTransfer, sms::kTypeInternational,
                                    number.substr(1));
  }
  return sms::WriteNumericAddress(sms::AddressRole::kTransfer, sms::kTypeUnknown, number);
}

std::string WriteCentre(std::string_view centre) {
  // An empty centre writes a single zero length octet, so the PDU carries no centre address.
  if (centre.empty()) return "00";
  if (centre.front() == '+') {
    return sms::WriteNumericAddress(sms::AddressRole::kServiceCentre, sms::kTypeInternational,
                                    centre.substr(1));
  }
  return sms::WriteNumericAddress(sms::AddressRole::kServiceCentre, sms::kTypeUnknown, centre);
}

// The text cut into parts of at most `capacity` units, never inside an escape pair (7-bit) or a
// surrogate pair (UCS-2).
template <typename Text>
std::vector<Text> Cut(const Text& text, std::size_t capacity, bool gsmEscapes) {
  std::vector<Text> parts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = std::min(text.size(), pos + capacity);
    if (end < text.size()) {
      auto last = static_cast<unsigned>(text[end - 1]);
      bool splitsPair = gsmEscapes ? last == sms::kGsmEscape : (last >= 0xD800 && last <= 0xDBFF);
      if (splitsPair) --end;
    }
    parts.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  if (parts.empty()) parts.emplace_back();
  return parts;
}

// The encoded user data of one part, and whether it begins with a header (which sets TP-UDHI).
struct PartData {
  sms::EncodedUserData userData;
  bool hasHeader = false;
};

// A concatenated message numbers its parts in one octet.
constexpr std::size_t kMaxParts = 255;

// Throws a PduError when the text needs more than kMaxParts parts.
void CheckPartCount(std::size_t parts) {
  if (parts > kMaxParts) {
    throw sms::PduError("the text needs " + std::to_string(parts) +
                        " parts; a message has at most 255");
  }
}

// A text that fits one message gets no header. Longer text is cut with room left for a 6-octet
// concatenation header in every part, and all parts share `reference` and are numbered from 1.
std::vector<PartData> EncodeParts(const IncomingSms& message, std::uint8_t reference) {
  std::vector<PartData> out;
  auto header = [&](std::size_t part, std::size_t total) {
    if (total == 1) return Octets{};
    sms::InformationElement element = sms::ConcatenationElement(
        reference, static_cast<std::uint8_t>(total), static_cast<std::uint8_t>(part + 1));
    return sms::WriteUserDataHeader(std::span(&element, 1));
  };
  const std::size_t concatHeader = 6;
  if (message.coding == UserDataCoding::kGsm7) {
    std::string codes = sms::StringToGSM7bitDefaultAlphabet(
        platform::WideToAnsi(platform::Utf8ToUtf16(message.text)));
    auto parts = codes.size() <= sms::kMaxUserDataSeptets
                     ? std::vector<std::string>{codes}
                     : Cut(codes, sms::Gsm7Capacity(concatHeader), true);
    CheckPartCount(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      Octets udh = header(i, parts.size());
      out.push_back({sms::WriteGsm7UserData(udh, parts[i]), !udh.empty()});
    }
    return out;
  }
  Octets payload;
  if (message.coding == UserDataCoding::kUcs2) {
    std::u16string wide = platform::Utf8ToUtf16(message.text);
    // UCS-2 text fits one message when its octet size (two per UTF-16 unit) is within the limit;
    // otherwise it is cut in units of half the octet capacity.
    auto parts = wide.size() * 2 <= sms::kMaxUserDataOctets
                     ? std::vector<std::u16string>{wide}
                     : Cut(wide, sms::OctetCapacity(concatHeader) / 2, false);
    CheckPartCount(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      Octets udh = header(i, parts.size());
      out.push_back({sms::WriteOctetUserData(udh, sms::Ucs2Octets(parts[i])), !udh.empty()});
    }
    return out;
  }
  // Any other coding sends the UTF-8 bytes of the text unchanged as 8-bit data.
  std::string bytes = message.text;
  auto parts = bytes.size() <= sms::kMaxUserDataOctets
                   ? std::vector<std::string>{bytes}
                   : Cut(bytes, sms::OctetCapacity(concatHeader), false);
  CheckPartCount(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Octets udh = header(i, parts.size());
    Octets data(parts[i].begin(), parts[i].end());
    out.push_back({sms::WriteOctetUserData(udh, data), !udh.empty()});
  }
  return out;
}

std::string TimeStampHex(const platform::CalendarFields& when, int tzQuarters) {
  auto octets = sms::WriteTimeStamp(when, tzQuarters);
  return sms::ToHex(octets);
}

// Formats "yy/MM/dd,hh:mm:ss" plus a signed zone in quarter hours; tz_quarters -8 gives "-08".
// Each %100 keeps a field to two digits.
std::string TimeStampText(const sms::RawTimeStamp& t) {
  char buffer[40];
  int zone = t.tz_quarters;
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d,%02d:%02d:%02d%c%02d", t.year % 100,
                t.month % 100, t.day % 100, t.hour % 100, t.minute % 100, t.second % 100,
                zone < 0 ? '-' : '+', (zone < 0 ? -zone : zone) % 100);
  return buffer;
}

// Takes the seven timestamp octets from the cursor and decodes them.
sms::RawTimeStamp ReadStamp(sms::PduCursor& cursor, std::string_view field) {
  Octets raw = cursor.Take(7, field);
  std::array<std::uint8_t, 7> octets{};
  std::copy(raw.begin(), raw.end(), octets.begin());
  return sms::ReadTimeStamp(octets);
}

std::string AddressText(const sms::AddressField& field, sms::AddressRole role) {
  if (role == sms::AddressRole::kTransfer &&
      sms::IsAlphanumericType(field.type, sms::AlphanumericRule::kTypeOfNumberBits)) {
    // For an alphanumeric address the length counts semi-octets, so length*4/7 gives the septets:
    // 14 gives 8.
    Octets packed = sms::FromHex(field.value_hex, "alphanumeric address");
    std::size_t septets = field.length * 4 / 7;
    std::string codes = sms::UnpackSeptets(packed, 0, septets);
    return Utf8(sms::GSM7bitDefaultAlphabetToString(codes));
  }
  // A numeric address skips the F filler, and NumberField adds '+' for the international type.
  return NumberField(sms::DigitsFromSemiOctetText(field.value_hex, sms::FillerRule::kSkipHighF),
                     field.type);
}

// The octets TP-UDL says the user data fills, or why it cannot be so long.
std::size_t UserDataOctets(int length, UserDataCoding coding) {
  if (coding == UserDataCoding::kGsm7) {
    if (length > static_cast<int>(sms::kMaxUserDataSeptets)) {
      throw sms::PduError("TP-UDL " + std::to_string(length) + " is more than 160 septets");
    }
    return (static_cast<std::size_t>(length) * 7 + 7) / 8;
  }
  if (length > static_cast<int>(sms::kMaxUserDataOctets)) {
    throw sms::PduError("TP-UDL " + std::to_string(length) + " is more than 140 octets");
  }
  return static_cast<std::size_t>(length);
}

void ReadUserData(sms::PduCursor& cursor, MessageView& view) {
  view.userDataLength = cursor.Octet("TP-UDL");
  Octets userData = sms::FromHex(cursor.Rest(), "TP-UD");
  view.coding = sms::ScriptDcsCoding(static_cast<std::uint8_t>(view.dcs));
  std::size_t claimed = UserDataOctets(view.userDataLength, view.coding);
  // Throws when the PDU holds fewer octets than TP-UDL needs.
  if (userData.size() < claimed) {
    throw sms::PduError("TP-UDL " + std::to_string(view.userDataLength) + " needs " +
                        std::to_string(claimed) + " octets of TP-UD, the PDU holds " +
                        std::to_string(userData.size()));
  }
  userData.resize(claimed);  // octets after the user data are none of the message
  std::span<const std::uint8_t> body(userData);
  std::size_t headerOctets = 0;
  if ((view.firstOctet & sms::kFoUdhi) != 0) {
    sms::UserDataHeader header = sms::ReadUserDataHeader(userData, sms::MissingOctets::kThrow);
    headerOctets = header.octets;
    for (const auto& element : header.elements) {
      // Keeps the concatenation element of the header, if any; when there are several, the last
      // one wins.
      if (auto concat = sms::ConcatenationOf(element)) view.part = concat;
    }
    // The min keeps a header longer than the data from running past the body.
    body = body.subspan(std::min(headerOctets, body.size()));
  }
  if (view.coding == UserDataCoding::kGsm7) {
    std::size_t headerSeptets = headerOctets == 0 ? 0 : sms::HeaderSeptets(headerOctets);
    // The header takes up some of the septets that TP-UDL counts. The remainder is clamped at 0,
    // and the fill bits skip the padding after the header.
    std::size_t septets = view.userDataLength > static_cast<int>(headerSeptets)
                              ? view.userDataLength - headerSeptets
                              : 0;
    int fill = headerOctets == 0 ? 0 : sms::FillBitsAfterHeader(headerOctets);
    view.text = sms::GSM7bitDefaultAlphabetToString(sms::UnpackSeptets(body, fill, septets));
  } else if (view.coding == UserDataCoding::kUcs2) {
    view.text = sms::Ucs2Text(body);
  } else {
    view.payload.assign(body.begin(), body.end());
  }
}

}  // namespace

std::string Utf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

std::string NumberField(const std::string& digits, int type) {
  // Adds '+' only for the international type and only to a non-empty string of digits.
  return type == sms::kTypeInternational && !digits.empty() ? "+" + digits : digits;
}

NetworkTime NetworkTimeAt(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The zone in quarter hours comes from tm_gmtoff: an offset of +3600 s gives 4.
  return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
           local.tm_sec, 0},
          static_cast<int>(local.tm_gmtoff / (15 * 60))};
}

std::vector<std::string> BuildDeliverPdus(const IncomingSms& message, std::uint8_t reference,
                                          const NetworkTime& arrival) {
  // The stamp the message itself carries is used when present; otherwise the arrival time is used.
  const NetworkTime& stamp = message.sent ? *message.sent : arrival;
  std::vector<std::string> pdus;
  std::uint8_t dcs = sms::WriteDcs(message.coding, message.flash, sms::DcsFlashForm::kGeneralGroup);
  for (const PartData& part : EncodeParts(message, reference)) {
    std::uint8_t firstOctet = sms::kMtiDeliver | sms::kFoRejectDuplicatesOrMms;
    // Only parts that carry a concatenation header set TP-UDHI.
    if (part.hasHeader) firstOctet |= sms::kFoUdhi;
    std::string pdu = WriteCentre(message.centre);
    sms::AppendHex(pdu, firstOctet);
    pdu += WriteTransferAddress(message.from);
    sms::AppendHex(pdu, 0x00);  // TP-PID
    sms::AppendHex(pdu, dcs);
    pdu += TimeStampHex(stamp.local, stamp.tzQuarters);
    // TP-UDL comes from the encoder: septets for 7-bit data, octets otherwise.
    sms::AppendHex(pdu, part.userData.length);
    pdu += sms::ToHex(part.userData.octets);
    pdus.push_back(std::move(pdu));
  }
  return pdus;
}

std::string BuildStatusReportPdu(const StatusReportSpec& report) {
  // Both the submit time and the discharge time are required; a report missing either throws.
  if (!report.sent || !report.done) throw sms::PduError("status report without its times");
  std::string pdu = WriteCentre(report.centre);
  sms::AppendHex(pdu, sms::kMtiStatusReport | sms::kFoRejectDuplicatesOrMms);
  // The reference is cut to one octet, so 300 becomes 44.
  sms::AppendHex(pdu, static_cast<std::uint8_t>(report.reference));
  pdu += WriteTransferAddress(report.recipient);
  pdu += TimeStampHex(report.sent->local, report.sent->tzQuarters);
  pdu += TimeStampHex(report.done->local, report.done->tzQuarters);
  sms::AppendHex(pdu, static_cast<std::uint8_t>(report.status));
  return pdu;
}

// Parses the SCA and the first octet. A status report reads MR, RA, both timestamps and ST, and
// returns without user data. SUBMIT reads MR and DA; DELIVER reads OA and SCTS. Both then read
// PID, DCS and the user data.
MessageView ReadMessage(std::string_view pduHex) {
  MessageView view;
  sms::PduCursor cursor(pduHex);
  sms::AddressField centre = sms::ReadAddress(cursor, sms::AddressRole::kServiceCentre, "SCA");
  view.centreType = centre.type;
  view.centre = AddressText(centre, sms::AddressRole::kServiceCentre);
  view.firstOctet = cursor.Octet("TP-MTI");
  view.mti = view.firstOctet & sms::kMtiMask;
  if (view.mti == sms::kMtiStatusReport) {
    view.reference = cursor.Octet("TP-MR");
    sms::AddressField ra = sms::ReadAddress(cursor, sms::AddressRole::kTransfer, "TP-RA");
    view.number = AddressText(ra, sms::AddressRole::kTransfer);
    view.numberType = ra.type;
    view.timestamp = TimeStampText(ReadStamp(cursor, "TP-SCTS"));
    view.discharge = TimeStampText(ReadStamp(cursor, "TP-DT"));
    view.status = cursor.Octet("TP-ST");
    return view;
  }
  if (view.mti == sms::kMtiSubmit) view.reference = cursor.Octet("TP-MR");
  sms::AddressField address = sms::ReadAddress(cursor, sms::AddressRole::kTransfer,
                                               view.mti == sms::kMtiSubmit ? "TP-DA" : "TP-OA");
  view.number = AddressText(address, sms::AddressRole::kTransfer);
  view.numberType = address.type;
  view.pid = cursor.Octet("TP-PID");
  view.dcs = cursor.Octet("TP-DCS");
  if (view.mti == sms::kMtiSubmit) {
    std::size_t vpOctets = sms::ValidityPeriodOctets(static_cast<std::uint8_t>(view.firstOctet));
    // A one-octet validity period is kept; a longer one is skipped, and nothing records it.
    if (vpOctets == 1) view.validity = cursor.Octet("TP-VP");
    if (vpOctets > 1) cursor.Take(vpOctets, "TP-VP");
  } else {
    view.timestamp = TimeStampText(ReadStamp(cursor, "TP-SCTS"));
  }
  ReadUserData(cursor, view);
  return view;
}

std::string TextModeBody(const MessageView& view, std::string_view charset) {
  // 8-bit and UCS-2 data show as hex whatever the character set.
  if (view.coding == UserDataCoding::kEightBit) return sms::ToHex(view.payload);
  if (view.coding == UserDataCoding::kUcs2) return sms::ToHex(sms::Ucs2Octets(view.text));
  // Seven-bit text is converted to the terminal character set.
  return ToTerminal(view.text, charset);
}

std::string BuildSubmitPdu(std::string_view destination, std::u16string_view text, int reference,
                           std::string_view centre, const SubmitOptions& options) {
  if (destination.empty()) throw sms::PduError("no destination address");
  // Picks 7-bit coding when the whole text is in the default alphabet, and UCS-2 otherwise. No
  // header is written, so the text is never split.
  bool gsm = sms::IsGSM7bitDefaultAlphabet(text);
  sms::EncodedUserData userData =
      gsm ? sms::WriteGsm7UserData({},
                                   sms::StringToGSM7bitDefaultAlphabet(platform::WideToAnsi(text)))
          : sms::WriteOctetUserData({}, sms::Ucs2Octets(text));
  // The options' reply path and status report request stay; the validity is relative or none.
  constexpr int kKeptBits = 0x80 | 0x20;
  // Any of the bits 0x18 in the options makes the validity relative and adds one VP octet. With
  // the default <fo> 17, 0x10 is set, so the PDU gets a relative VP.
  bool relative = (options.firstOctet & 0x18) != 0;
  std::string pdu = WriteCentre(centre);
  sms::AppendHex(pdu, static_cast<std::uint8_t>(sms::kMtiSubmit | (options.firstOctet & kKeptBits) |
                                                (relative ? sms::kVpfRelative : 0)));
  sms::AppendHex(pdu, static_cast<std::uint8_t>(reference));
  pdu += WriteTransferAddress(destination);
  sms::AppendHex(pdu, static_cast<std::uint8_t>(options.pid));
  sms::AppendHex(pdu, sms::WriteDcs(gsm ? UserDataCoding::kGsm7 : UserDataCoding::kUcs2, false,
                                    sms::DcsFlashForm::kGeneralGroup));
  if (relative) sms::AppendHex(pdu, static_cast<std::uint8_t>(options.validity));
  sms::AppendHex(pdu, userData.length);
  pdu += sms::ToHex(userData.octets);
  return pdu;
}

// Copies the PDU up to and including TP-MR, writes the new TP-DA, then appends the rest unchanged.
// Throws for an empty destination or when the PDU is not a SUBMIT.
std::string WithDestination(std::string_view pduHex, std::string_view destination) {
  if (destination.empty()) throw sms::PduError("no destination address");
  sms::PduCursor cursor(pduHex);
  sms::ReadAddress(cursor, sms::AddressRole::kServiceCentre, "SCA");
  if ((cursor.Octet("TP-MTI") & sms::kMtiMask) != sms::kMtiSubmit) {
    throw sms::PduError("not an SMS-SUBMIT");
  }
  cursor.Octet("TP-MR");
  std::size_t start = cursor.Position();
  sms::ReadAddress(cursor, sms::AddressRole::kTransfer, "TP-DA");
  return std::string(pduHex.substr(0, start)) + WriteTransferAddress(destination) +
         std::string(cursor.Rest());
}

// Never lets a PduError out; an unreadable PDU, or one that is not a SUBMIT, comes back with
// `error` set. The text is hex for 8-bit data and UTF-8 otherwise.
SentSms DescribeSent(std::string pduHex, int reference, bool textMode) {
  SentSms sent;
  sent.reference = reference;
  sent.textMode = textMode;
  sent.pdu = std::move(pduHex);
  try {
    MessageView view = ReadMessage(sent.pdu);
    if (view.mti != sms::kMtiSubmit) throw sms::PduError("not an SMS-SUBMIT");
    sent.destination = view.number;
    sent.dcs = view.dcs;
    sent.part = view.part;
    sent.text =
        view.coding == UserDataCoding::kEightBit ? sms::ToHex(view.payload) : Utf8(view.text);
  } catch (const sms::PduError& error) {
    sent.error = error.what();
  }
  return sent;
}

}  // namespace tavorel::modemsim
