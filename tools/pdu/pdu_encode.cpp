// EncodeSubmit: the SMS-SUBMIT part(s) of a text with either codec, unless the text would
// arrive changed.

#include <algorithm>
#include <cstdio>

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
// 63 weeks: 63 × 7 × 24 × 60 = 635040 minutes.
constexpr int kMaxValidityMinutes = 63 * 7 * 24 * 60;
constexpr std::size_t kMaxParts = 255;
constexpr std::size_t kMaxAlphanumericSeptets = 11;  // the ten octets of a TP-DA value
// Only this many changed characters are listed; the rest are counted.
constexpr std::size_t kChangesListed = 10;

bool IsDigits(std::string_view s) {
  // An empty string is not digits, so "" and a lone "+" fail the check.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits with an optional leading + (the direct codec also takes a leading 00 as +).
void CheckPhoneNumber(std::u16string_view number, std::string_view option) {
  std::string ansi = platform::WideToAnsi(number);
  std::string_view digits = ansi;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // One to twenty digits after the optional '+': "+4912345" passes, "12-34" and a 21-digit number
  // fail.
  if (!IsDigits(digits) || digits.size() > kMaxAddressDigits) {
    throw PduToolError(std::string(option) + " must be a number of 1 to 20 digits, optionally " +
                       "with a leading +: \"" + platform::Utf16ToUtf8(number) + "\"");
  }
}

// True for an alphanumeric destination (script codec only); refuses a malformed number.
bool CheckAddresses(const EncodeRequest& request) {
  bool alphanumeric = false;
  // The number check applies for the direct codec, for all digits, or for a leading '+', so "+abc"
  // is refused as a bad number and not taken as alphanumeric; e.g. "Shop" with the script codec is
  // alphanumeric.
  if (request.codec == SmsCodec::kDirect || IsDigits(platform::WideToAnsi(request.to)) ||
      request.to.starts_with(u'+')) {
    CheckPhoneNumber(request.to, "--to");
  } else if (request.to.empty()) {
    throw PduToolError("--to must not be empty");
  } else if (Gsm7Length(request.to) > kMaxAlphanumericSeptets) {
    throw PduToolError(
        "--to: an alphanumeric address holds at most 11 GSM characters (one of the extension "
        "table, such as \"{\", counts two): \"" +
        platform::Utf16ToUtf8(request.to) + "\"");
  } else {
    alphanumeric = true;
  }
  // An empty --smsc means none was given and is not checked.
  if (!request.smsc.empty()) CheckPhoneNumber(request.smsc, "--smsc");
  return alphanumeric;
}

// ---- What a text becomes ----

const char* CodingName(UserDataCoding coding) {
  switch (coding) {
    case UserDataCoding::kEightBit:
      return "8-bit";
    case UserDataCoding::kUcs2:
      return "UCS-2";
    case UserDataCoding::kGsm7:
      break;
  }
  return "7-bit";
}

// "\"é\" (U+00E9)", or only "U+0009" for a character that would not show.
std::string CharacterName(std::u16string_view character) {
  char32_t code = character.front();
  // A surrogate pair is joined into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
  // = 0x1F600.
  if (character.size() == 2) code = 0x10000 + ((code - 0xD800) << 10) + (character[1] - 0xDC00);
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code));
  // C0 controls, DEL with the C1 range, and lone surrogates are named by number only.
  const bool shows =
      code >= 0x20 && !(code >= 0x7F && code <= 0x9F) && !(code >= 0xD800 && code <= 0xDFFF);
  if (!shows) return number;
  return "\"" + platform::Utf16ToUtf8(character) + "\" (" + number + ")";
}

std::string ChangeLine(const CharacterChange& change) {
  // index is 0-based; the message counts characters from 1.
  std::string line = "  character " + std::to_string(change.written.index + 1) + ", " +
                     CharacterName(change.written.text) + ": ";
  // Nothing received for the character means the coding drops it.
  if (change.received.empty()) return line + "dropped\n";
  line += "arrives as";
  const std::u16string_view received = change.received;
  // Steps by CharacterLength so a surrogate pair is named as one character.
  for (std::size_t i = 0, length = 0; i < received.size(); i += length) {
    length = CharacterLength(received, i);
    line += ' ' + CharacterName(received.substr(i, length));
  }
  return line + '\n';
}

// `remedy` names another way to send the field unchanged, if there is one.
std::string DescribeChanges(const ChangedField& field, SmsCodec codec, std::string_view remedy) {
  const std::vector<CharacterChange>& changes = field.check.changes;
  std::string text = field.name + " would arrive changed in " + CodingName(field.check.coding) +
                     " with the " + (codec == SmsCodec::kDirect ? "direct" : "script") +
                     " codec, " + std::to_string(changes.size()) + " character" +
                     (changes.size() == 1 ? "" : "s") + ":\n";
  // Example: 13 changes print 10 lines and then "... and 3 more".
  for (std::size_t i = 0; i < changes.size() && i < kChangesListed; ++i) {
    text += ChangeLine(changes[i]);
  }
  if (changes.size() > kChangesListed) {
    text += "  ... and " + std::to_string(changes.size() - kChangesListed) + " more\n";
  }
  // A remedy ends in "; " so it runs on into the --allow-changes hint.
  return text + std::string(remedy) + "--allow-changes sends it as it would arrive";
}

// Keeps a field that would arrive changed only when the request allows it.
void Accept(EncodedMessage& message, ChangedField field, const EncodeRequest& request,
            std::string_view remedy = {}) {
  // An exact field adds nothing; otherwise encoding stops with PduRefused unless changes are
  // allowed, in which case the field is recorded in message.changed and encoding goes on.
  if (field.check.Exact()) return;
  if (!request.allow_changes) throw PduRefused(DescribeChanges(field, request.codec, remedy));
  message.changed.push_back(std::move(field));
}

// ---- Direct codec: one part, or parts of 153 septets, 134 octets or 67 UCS-2 units ----

TMessageEncoding DirectEncoding(UserDataCoding coding) {
  switch (coding) {
    case UserDataCoding::kGsm7:
      return direct_driver::me7bit;
    case UserDataCoding::kEightBit:
      return direct_driver::me8bit;
    case UserDataCoding::kUcs2:
      break;
  }
  return direct_driver::meUCS2;
}

// What a piece of text costs in the user data: septets, octets or UCS-2 units.
std::size_t Cost(std::u16string_view text, TMessageEncoding encoding) {
  if (encoding == direct_driver::me7bit) {
    // A character costs the length of the GSM 7-bit conversion of its ANSI form.
    return StringToGSM7bitDefaultAlphabet(platform::WideToAnsi(text)).size();
  }
  if (encoding == direct_driver::me8bit) return platform::WideToAnsi(text).size();
  return text.size();
}

std::vector<std::u16string_view> SplitDirect(std::u16string_view text, TMessageEncoding encoding) {
  const bool septets = encoding == direct_driver::me7bit;
  const std::size_t single = septets ? 160 : encoding == direct_driver::me8bit ? 140 : 70;
  // Each part size leaves room for the concatenation header: 160 − 153 = 7 septets, 140 − 134 = 6
  // octets, 70 − 67 = 3 UCS-2 units.
  const std::size_t part = septets ? 153 : encoding == direct_driver::me8bit ? 134 : 67;
  return SplitText(text, single, part,
                   [encoding](std::u16string_view character) { return Cost(character, encoding); });
}

// `coding` is the one the automatic choice made, or the one the request gives.
std::vector<EncodedPart> EncodeDirect(const EncodeRequest& request, UserDataCoding coding,
                                      std::uint8_t reference) {
  const TMessageEncoding encoding = DirectEncoding(coding);
  const std::vector<std::u16string_view> texts = SplitDirect(request.text, encoding);
  // Checked after splitting and before any PDU is built, so a too-long text yields no parts.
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
    // The codec gives the length as text; stoul throws if it is not a number.
    parts.push_back({std::stoul(pdu.Length), pdu.Data});
  }
  return parts;
}

// ---- Script codec: TPduSms cuts the text itself ----

TPduCoding ScriptCoding(std::optional<UserDataCoding> coding) {
  // No coding asked for leaves the choice to TPduSms.
  if (!coding) return TPduCoding::pcAuto;
  switch (*coding) {
    case UserDataCoding::kGsm7:
      return TPduCoding::pc7bit;
    case UserDataCoding::kEightBit:
      return TPduCoding::pc8bit;
    case UserDataCoding::kUcs2:
      break;
  }
  return TPduCoding::pc16bit;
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
    // The TTL value is in days: e.g. 90 minutes gives 90 / 1440 = 0.0625.
    sms.SetTTLValue(*request.validity_minutes / (24.0 * 60.0));
  }
  // With auto cut, SetText splits the text and PartCount gives the number of parts, so it must
  // come after SetText.
  sms.SetAutoCutText(true);
  sms.SetPartId(reference);
  sms.SetText(request.text);
  if (sms.PartCount() > static_cast<int>(kMaxParts)) {
    throw PduToolError("text too long: " + std::to_string(sms.PartCount()) + " parts, at most 255");
  }
  std::vector<EncodedPart> parts;
  for (int part = 1; part <= sms.PartCount(); ++part) {
    // The same object yields each part: select the part number, then take its PDU; AtCmgsLength
    // works out the length from that PDU.
    sms.SetPartNumber(part);
    std::string pdu = sms.AsPDU();
    parts.push_back({AtCmgsLength(pdu), std::move(pdu)});
  }
  return parts;
}

}  // namespace

EncodedMessage EncodeSubmit(const EncodeRequest& request, std::uint8_t reference) {
  // Checks run before any encoding: addresses, the validity range, what the direct codec refuses,
  // then the text; any refusal throws and no parts are returned.
  const bool alphanumeric = CheckAddresses(request);
  if (request.validity_minutes && (*request.validity_minutes < kMinValidityMinutes ||
                                   *request.validity_minutes > kMaxValidityMinutes)) {
    throw PduToolError("--validity must be 5 to 635040 minutes (63 weeks)");
  }
  const bool direct = request.codec == SmsCodec::kDirect;
  if (direct && request.report) {
    throw PduToolError("--report is not supported by the direct codec");
  }
  if (direct && request.validity_minutes) {
    // The direct codec takes neither a delivery report nor a validity period.
    throw PduToolError("--validity is not supported by the direct codec (it writes four days)");
  }
  EncodedMessage message;
  if (alphanumeric) {
    // An alphanumeric address goes out in GSM 7-bit, so it is checked as 7-bit text of the script
    // codec.
    Accept(message, {"--to", CheckTextCoding(request.to, SmsCodec::kScript, UserDataCoding::kGsm7)},
           request);
  }
  // CheckTextCoding gives the coding the text will be sent in: the one asked for, or the automatic
  // choice when none was asked for.
  const TextCodingCheck text = CheckTextCoding(request.text, request.codec, request.coding);
  const UserDataCoding coding = text.coding;
  Accept(message, {"TEXT", text}, request, "--coding ucs2 sends it unchanged; ");
  message.parts =
      direct ? EncodeDirect(request, coding, reference) : EncodeScript(request, reference);
  return message;
}

}  // namespace tavorel::sms
