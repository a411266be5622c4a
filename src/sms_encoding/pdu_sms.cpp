/*
 * Holds the parts of a TPduSms that encoding and decoding share: the text capacity per part,
 * cutting the text into parts and caching where each part starts, the user data header with port
 * and concatenation elements, the first octet, and the time fields. Writing the text resolves an
 * automatic coding and, with AutoCutText, sets PartMaxLen and PartCount. PartText later serves
 * each part from the cached offsets and cuts again only when the coding or capacity differs.
 * SetFirstOctet sets the direction and validity type that ReadTimeField relies on, so it has to
 * run before ReadTimeField.
 */
#include "sms_encoding/pdu_sms.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "sms_encoding/gsm_alphabet.h"
#include "sms_encoding/text_parts.h"

namespace tavorel::sms {
namespace {

using namespace gsmpdu;

// Indexed by the TPduTTL value, so the entries follow the enum's order ttlNone, ttlOffset, ttlExt,
// ttlAbs; reordering either one breaks VpfBits.
constexpr std::array<std::uint8_t, 4> kVpfBitsByTtl = {kVpfNone, kVpfRelative, kVpfEnhanced,
                                                       kVpfAbsolute};

std::uint8_t VpfBits(TPduTTL ttl) {
  return kVpfBitsByTtl[static_cast<std::size_t>(ttl)];
}

// Port element plus the header length octet.
int PortHeaderOctets(TPduPort port) {
  // 8-bit ports take IEI, length and two port octets plus the UDHL, 5 in all; 16-bit ports take
  // two more octets, 7 in all.
  switch (port) {
    case TPduPort::pp8bit:
      return 5;
    case TPduPort::pp16bit:
      return 7;
    case TPduPort::ppNone:
      break;
  }
  return 0;
}

}  // namespace

int SingleCapacity(TPduCoding coding, int u) {
  switch (coding) {
    case TPduCoding::pc8bit:
      return 140 - u;
    case TPduCoding::pc7bit: {
      // With no header all 160 septets are free.
      if (u == 0) return 160;
      // A header of u octets fills whole septets: u = 6 gives (6 + 6) / 7 * 7 = 7 and 153 septets;
      // u = 7 gives 8 and 152.
      const int rounded = u % 7 == 0 ? u + 1 : (u + 6) / 7 * 7;
      return 160 - rounded;
    }
    case TPduCoding::pcAuto:
    case TPduCoding::pc16bit:
      break;
  }
  // pcAuto falls here with pc16bit and gets the UCS-2 count.
  return 70 - u;
}

TPduSms::TPduSms(bool aIncoming) {
  // Clear leaves coding and validity alone, so they are set after it; only outgoing messages get a
  // default offset validity of 4.0, which WriteTimeField writes as one relative octet.
  Clear();
  fIncoming = aIncoming;
  fCoding = TPduCoding::pcAuto;
  if (!aIncoming) {
    fTTLType = TPduTTL::ttlOffset;
    fTTLValue = 4.0;
  }
}

void TPduSms::Clear() {
  fPhone.clear();
  fServiceCenter.clear();
  fText.clear();
  fCuts.starts.clear();
  fDateTime = 0;
  fPartCount = 1;
  fPartNumber = 1;
  fPartId = 0;
  fIsEmpty = true;
  fAutoCutText = false;
  fReport = false;
  fAlert = false;
  fReportStatus = 0;
  fRefId = 0;
  fPortType = TPduPort::ppNone;
  fPortSrc = 0;
  fPortDest = 0;
}

void TPduSms::Assign(const TPduSms* aSrc) {
  if (aSrc == nullptr || aSrc == this) return;
  fPhone = aSrc->fPhone;
  fServiceCenter = aSrc->fServiceCenter;
  fDateTime = aSrc->fDateTime;
  // SetText runs with this object's own AutoCutText, and before the source's ports and coding are
  // copied, so the parts are computed with the old ones; PartText cuts again once the coding
  // differs.
  SetText(aSrc->fText);
  fReport = aSrc->fReport;
  fAlert = aSrc->fAlert;
  fPortType = aSrc->fPortType;
  fPortSrc = aSrc->fPortSrc;
  fPortDest = aSrc->fPortDest;
  fCoding = aSrc->fCoding;
}

void TPduSms::SetText(std::u16string_view value) {
  fText = value;
  // Offsets in fCuts point into the old text, so they are dropped before anything reads them.
  fCuts.starts.clear();
  fIsEmpty = fText.empty();
  PrepareText();
}

void TPduSms::PrepareText() {
  // An automatic coding is resolved once from this text; later texts keep that coding unless it is
  // set back to pcAuto.
  if (fCoding == TPduCoding::pcAuto) fCoding = DetectCoding(fText);
  // Without AutoCutText, PartMaxLen and PartCount keep their values.
  if (!fAutoCutText) return;
  const int ports = PortHeaderOctets(fPortType);
  const int single = SingleCapacity(fCoding, ports);
  // A part also carries the concatenation element: 6 octets with no ports, or the port header plus
  // 5 under the same UDHL. In 7-bit without ports that gives 160 for a single message and 153 per
  // part.
  const int part = SingleCapacity(fCoding, ports == 0 ? 6 : ports + 5);
  const std::vector<std::u16string_view> parts =
      SplitText(fText, static_cast<std::size_t>(std::max(0, single)),
                static_cast<std::size_t>(std::max(0, part)), TextCostIn(fCoding));
  fPartMaxLen = parts.size() == 1 ? single : part;
  // Cut with `part` units each, or whole within `single`: what AsPDU cuts with PartMaxLen.
  KeepCuts(parts, static_cast<std::size_t>(std::max(0, fPartMaxLen)));
  // A text that fits one message leaves PartCount unchanged.
  if (parts.size() > 1) fPartCount = static_cast<int>(parts.size());
}

void TPduSms::KeepCuts(const std::vector<std::u16string_view>& parts, std::size_t capacity) {
  fCuts.coding = fCoding;
  fCuts.capacity = capacity;
  fCuts.starts.clear();
  for (const std::u16string_view piece : parts) {
    // Offsets are pointer differences, so every piece must be a view into fText itself.
    fCuts.starts.push_back(static_cast<std::size_t>(piece.data() - fText.data()));
  }
}

std::u16string_view TPduSms::PartText(std::size_t index, std::size_t capacity) {
  // Cuts are reused only when made for the same coding and capacity; otherwise the text is cut
  // again, with that capacity for every part.
  if (fCuts.starts.empty() || fCuts.coding != fCoding || fCuts.capacity != capacity) {
    KeepCuts(SplitText(fText, capacity, capacity, TextCostIn(fCoding)), capacity);
  }
  const std::vector<std::size_t>& starts = fCuts.starts;
  if (index >= starts.size()) return {};
  // A part ends where the next begins; the last runs to the end of the text.
  const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : fText.size();
  return std::u16string_view(fText).substr(starts[index], end - starts[index]);
}

Octets TPduSms::BuildUdh() const {
  std::vector<InformationElement> elements;
  if (fPortType == TPduPort::pp8bit) {
    // Ports are truncated to 8 or 16 bits; the destination goes before the source.
    elements.push_back(
        PortElement8(static_cast<std::uint8_t>(fPortDest), static_cast<std::uint8_t>(fPortSrc)));
  } else if (fPortType == TPduPort::pp16bit) {
    elements.push_back(
        PortElement16(static_cast<std::uint16_t>(fPortDest), static_cast<std::uint16_t>(fPortSrc)));
  }
  // The concatenation element counts parts in one octet, so more than 255 parts cannot be
  // numbered.
  if (fPartCount > 0xFF) {
    throw PduError("message too long: " + std::to_string(fPartCount) +
                   " parts, a concatenated message holds at most 255");
  }
  // A single-part message carries no concatenation element; part id and number are cut to one
  // octet.
  if (fPartCount > 1) {
    elements.push_back(ConcatenationElement(static_cast<std::uint8_t>(fPartId),
                                            static_cast<std::uint8_t>(fPartCount),
                                            static_cast<std::uint8_t>(fPartNumber)));
  }
  return WriteUserDataHeader(elements);
}

std::size_t TPduSms::ParseUdh(std::string_view text, std::size_t position) {
  // position is at the UDHL, and the count includes the UDHL itself: UDHL 05 gives 6 octets, 12
  // hex characters.
  const std::size_t octets = std::size_t{HexToByte(text, position)} + 1;
  Octets raw;
  raw.reserve(octets);
  for (std::size_t i = 0; i < octets; ++i) raw.push_back(HexToByte(text, position + 2 * i));
  const UserDataHeader header = ReadUserDataHeader(raw, MissingOctets::kReadAsZero);
  for (const InformationElement& element : header.elements) {
    // An element shorter than its kind yields 0 for the missing fields.
    const auto at = [&](std::size_t i) -> int {
      return i < element.data.size() ? element.data[i] : 0;
    };
    // Elements of other kinds are skipped; a later element of the same kind overwrites an earlier
    // one.
    if (element.iei == kIeiConcatenation8) {
      fPartId = at(0);
      fPartCount = at(1);
      fPartNumber = at(2);
    } else if (element.iei == kIeiPorts8) {
      fPortType = TPduPort::pp8bit;
      fPortDest = at(0);
      fPortSrc = at(1);
    } else if (element.iei == kIeiPorts16) {
      fPortType = TPduPort::pp16bit;
      // 16-bit ports are big-endian, destination first: octets 0x23 0xF0 give 9200.
      fPortDest = (at(0) << 8) | at(1);
      fPortSrc = (at(2) << 8) | at(3);
    }
  }
  return position + 2 * octets;
}

std::uint8_t TPduSms::GetFirstOctet() {
  std::uint8_t fo = 0;
  if (fIncoming) {
    // For incoming messages the bit is set when NotLast is false, the reverse of the flag.
    fo = fNotLast ? 0x00 : kFoRejectDuplicatesOrMms;
    if (fReport) fo |= kMtiStatusReport;
  } else {
    // Outgoing messages are SUBMIT with the validity-format bits of TTLType.
    fo = kMtiSubmit | VpfBits(fTTLType);
  }
  if (fConfirm) fo |= kFoStatusReport;
  // Parts or ports turn IsHeader on here and nothing in this method turns it off, which is why the
  // method is not const.
  if (!fIsHeader && (fPartCount > 1 || fPortType != TPduPort::ppNone)) fIsHeader = true;
  if (fIsHeader) fo |= kFoUdhi;
  return fo;
}

void TPduSms::SetFirstOctet(std::uint8_t fo) {
  // Incoming covers an MTI of 3 and every MTI with bit 0 clear, so only MTI 1 reads as outgoing.
  fIncoming = (fo & kMtiMask) == 3 || (fo & 0x01) == 0;
  fIsHeader = (fo & kFoUdhi) != 0;
  fReport = (fo & 0x02) != 0;
  fConfirm = (fo & kFoStatusReport) != 0;
  fNotLast = (fo & kFoRejectDuplicatesOrMms) == 0;
  fTTLType = TPduTTL::ttlNone;
  // A type matches when all its bits are set, so when several match, the first in this order wins;
  // no match leaves ttlNone.
  for (TPduTTL ttl : {TPduTTL::ttlAbs, TPduTTL::ttlExt, TPduTTL::ttlOffset}) {
    if ((fo & VpfBits(ttl)) == VpfBits(ttl)) {
      fTTLType = ttl;
      break;
    }
  }
  // The raw octet is kept for FirstOctet().
  fFo = fo;
}

platform::TDateTime TPduSms::ReadTimeField(std::string_view text, std::size_t& position) {
  // Incoming messages carry a 7-octet time stamp, and enhanced and absolute validity are read as 7
  // octets too; position moves past what is read.
  if (fIncoming || fTTLType == TPduTTL::ttlExt || fTTLType == TPduTTL::ttlAbs) {
    std::array<std::uint8_t, 7> octets{};
    for (std::uint8_t& octet : octets) {
      octet = HexToByte(text, position);
      position += 2;
    }
    const RawTimeStamp raw = ReadTimeStamp(octets);
    // Quarter hours become whole hours by truncation: 22 quarters gives 5.
    fGmt = raw.tz_quarters / 4;
    // A stamp that does not convert yields 0.
    return TimeStampDateTime(raw, 90).value_or(0);
  }
  // Relative validity is one octet, converted to days.
  if (fTTLType == TPduTTL::ttlOffset) {
    const std::uint8_t octet = HexToByte(text, position);
    position += 2;
    return RelativeValidityDays(octet);
  }
  // ttlNone reads nothing and leaves position unchanged.
  return 0;
}

std::string TPduSms::WriteTimeField(bool absolute, platform::TDateTime value) const {
  // Hours go back as quarter hours, so a zone of 5 is written as 20.
  if (absolute) return ToHex(WriteTimeStamp(platform::DecodeDateTime(value), fGmt * 4));
  std::string hex;
  AppendHex(hex, RelativeValidityOctet(value));
  return hex;
}

std::u16string TPduSms::ReportText() const {
  if (!fReport) return {};
  const platform::CalendarFields f = platform::DecodeDateTime(fDateTime);
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  const std::string at(when);
  // The ASCII date is widened one char per UTF-16 unit.
  return u"REPORT: Sms is Delivered to " + fPhone + u" at " + std::u16string(at.begin(), at.end());
}

}  // namespace tavorel::sms
