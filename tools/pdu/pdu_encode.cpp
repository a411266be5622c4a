// EncodeSubmit: the SMS-SUBMIT part(s) of a text with either codec.

#include <algorithm>
#include <cctype>

#include "pdu_tool.h"
#include "platform/text.h"
#include "sms_encoding/gsm_alphabet.h"
#include "sms_encoding/pdu_sms.h"
#include "sms_encoding/text_parts.h"

namespace tavorel::sms {
namespace {

using direct_driver::TMessageEncoding;

constexpr std::size_t kMaxAddressDigits = 20;
constexpr int kMinValidityMinutes = 5;
constexpr int kMaxValidityMinutes = 63 * 7 * 24 * 60;
constexpr std::size_t kMaxParts = 255;

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits with an optional leading + (the direct codec also takes a leading 00 as +).
void CheckPhoneNumber(std::u16string_view number, std::string_view option) {
  std::string ansi = platform::WideToAnsi(number);
  std::string_view digits = ansi;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (!IsDigits(digits) || digits.size() > kMaxAddressDigits) {
    throw PduToolError(std::string(option) + " must be a number of 1 to 20 digits, optionally " +
                       "with a leading +: \"" + platform::Utf16ToUtf8(number) + "\"");
  }
}

// ---- Direct codec: one part, or parts of 153 septets, 134 octets or 67 UCS-2 units ----

TMessageEncoding DirectEncoding(const EncodeRequest& request, const std::u16string& text) {
  switch (request.coding) {
    case PduCoding::kGsm7:
      return direct_driver::me7bit;
    case PduCoding::kEightBit:
      return direct_driver::me8bit;
    case PduCoding::kUcs2:
      return direct_driver::meUCS2;
    case PduCoding::kAuto:
      break;
  }
  return IsGSM7bitDefaultAlphabet(text) ? direct_driver::me7bit : direct_driver::meUCS2;
}

// What a piece of text costs in the user data: septets, octets or UCS-2 units.
std::size_t Cost(std::u16string_view text, TMessageEncoding encoding) {
  if (encoding == direct_driver::me7bit) {
    return StringToGSM7bitDefaultAlphabet(platform::WideToAnsi(text)).size();
  }
  if (encoding == direct_driver::me8bit) return platform::WideToAnsi(text).size();
  return text.size();
}

std::vector<std::u16string_view> SplitDirect(std::u16string_view text, TMessageEncoding encoding) {
  const bool septets = encoding == direct_driver::me7bit;
  const std::size_t single = septets ? 160 : encoding == direct_driver::me8bit ? 140 : 70;
  const std::size_t part = septets ? 153 : encoding == direct_driver::me8bit ? 134 : 67;
  return SplitText(text, single, part,
                   [encoding](std::u16string_view character) { return Cost(character, encoding); });
}

std::vector<EncodedPart> EncodeDirect(const EncodeRequest& request, std::uint8_t reference) {
  if (request.report) throw PduToolError("--report is not supported by the direct codec");
  if (request.validity_minutes) {
    throw PduToolError("--validity is not supported by the direct codec (it writes four days)");
  }
  const TMessageEncoding encoding = DirectEncoding(request, request.text);
  const std::vector<std::u16string_view> texts = SplitDirect(request.text, encoding);
  if (texts.size() > kMaxParts) {
    throw PduToolError("text too long: " + std::to_string(texts.size()) + " parts, at most 255");
  }
  const direct_driver::TDirectGsmCodec codec;
  std::vector<EncodedPart> parts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // As the driver sends: flash only for a single message, a header only for parts.
    const direct_driver::TPDUSMS pdu =
        texts.size() == 1
            ? codec.StringToPDUSMS(request.to, request.smsc, texts[i], encoding, request.flash)
            : codec.StringToPDUSMS(request.to, request.smsc, texts[i], encoding, false,
                                   direct_driver::TUDH(reference, static_cast<std::uint8_t>(i + 1),
                                                       static_cast<std::uint8_t>(texts.size())));
    parts.push_back({std::stoul(pdu.Length), pdu.Data});
  }
  return parts;
}

// ---- Script codec: TPduSms cuts the text itself ----

TPduCoding ScriptCoding(PduCoding coding) {
  switch (coding) {
    case PduCoding::kGsm7:
      return TPduCoding::pc7bit;
    case PduCoding::kEightBit:
      return TPduCoding::pc8bit;
    case PduCoding::kUcs2:
      return TPduCoding::pc16bit;
    case PduCoding::kAuto:
      break;
  }
  return TPduCoding::pcAuto;
}

std::vector<EncodedPart> EncodeScript(const EncodeRequest& request, std::uint8_t reference) {
  TPduSms sms(false);
  sms.SetPhone(request.to);
  sms.SetServiceCenter(request.smsc);
  sms.SetCoding(ScriptCoding(request.coding));
  sms.SetAlert(request.flash);
  sms.SetConfirm(request.report);
  if (request.validity_minutes) {
    sms.SetTTLType(TPduTTL::ttlOffset);
    sms.SetTTLValue(*request.validity_minutes / (24.0 * 60.0));
  }
  sms.SetAutoCutText(true);
  sms.SetPartId(reference);
  sms.SetText(request.text);
  if (sms.PartCount() > static_cast<int>(kMaxParts)) {
    throw PduToolError("text too long: " + std::to_string(sms.PartCount()) + " parts, at most 255");
  }
  std::vector<EncodedPart> parts;
  for (int part = 1; part <= sms.PartCount(); ++part) {
    sms.SetPartNumber(part);
    std::string pdu = sms.AsPDU();
    parts.push_back({AtCmgsLength(pdu), std::move(pdu)});
  }
  return parts;
}

}  // namespace

std::vector<EncodedPart> EncodeSubmit(const EncodeRequest& request, std::uint8_t reference) {
  if (request.codec == PduCodec::kDirect || IsDigits(platform::WideToAnsi(request.to)) ||
      request.to.starts_with(u'+')) {
    CheckPhoneNumber(request.to, "--to");
  } else if (request.to.empty()) {
    throw PduToolError("--to must not be empty");
  }
  if (!request.smsc.empty()) CheckPhoneNumber(request.smsc, "--smsc");
  if (request.validity_minutes && (*request.validity_minutes < kMinValidityMinutes ||
                                   *request.validity_minutes > kMaxValidityMinutes)) {
    throw PduToolError("--validity must be 5 to 635040 minutes (63 weeks)");
  }
  return request.codec == PduCodec::kDirect ? EncodeDirect(request, reference)
                                            : EncodeScript(request, reference);
}

}  // namespace tavorel::sms
