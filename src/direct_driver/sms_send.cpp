// Sending a short message in text mode or in PDU mode, a long one in parts under one
// concatenation reference.
#include <random>

#include "direct_driver/at_reply.h"
#include "direct_driver/direct_gsm.h"
#include "direct_driver/transaction_scope.h"
#include "platform/text.h"
#include "sms_encoding/pdu_fields.h"
#include "sms_encoding/text_parts.h"

namespace tavorel::direct_driver {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kCtrlZ = 0x1A;
// GSM codes a text-mode body cannot carry: ESC (it cancels the send; every extension character
// starts with it) and ò, whose code is the backspace that the modem applies to the body.
constexpr char kGsmBackspace = 0x08;

struct PartSizes {
  std::size_t single;  // the whole message fits when it costs at most this
  std::size_t part;    // each part of a longer one
};

PartSizes SizesOf(TMessageEncoding encoding) {
  if (encoding == me7bit) return {160, 153};
  if (encoding == me8bit) return {140, 134};
  return {70, 67};
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

[[noreturn]] void RefuseText(std::string_view why) {
  throw EDirectGsmException("Invalid message text: " + std::string(why));
}

// +CMGS: 12 in a send's answer.
std::optional<int> MessageReference(const std::string& reply) {
  const std::size_t at = reply.find("+CMGS:");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t end = reply.find_first_of("\r\n", at);
  int reference = 0;
  if (!TryParseInt(platform::Trim(reply.substr(at + 6, end - at - 6)), reference)) {
    return std::nullopt;
  }
  return reference;
}

}  // namespace

std::vector<int> TDirectGsm::LastMessageReferences() const {
  std::lock_guard lock(FReferencesMutex);
  return FLastReferences;
}

std::string TDirectGsm::TextModeBody(const std::string& text) const {
  if (!FModemCharsetGsm.load()) {
    for (const char c : text) {
      if (c == kCtrlZ || c == kEsc || c == '\0') {
        RefuseText("Ctrl-Z, ESC and NUL would end or cancel the message.");
      }
    }
    return text;
  }
  std::string codes;
  for (const char c : text) {
    const std::string code = StringToGSM7bitDefaultAlphabet(std::string_view(&c, 1), {}, {});
    if (code.empty()) {
      RefuseText("\"" + platform::Utf16ToUtf8(platform::AnsiToWide(std::string_view(&c, 1))) +
                 "\" is not in the modem's GSM character set.");
    }
    if (code.find(kEsc) != std::string::npos || code.find(kGsmBackspace) != std::string::npos) {
      RefuseText("\"" + platform::Utf16ToUtf8(platform::AnsiToWide(std::string_view(&c, 1))) +
                 "\" cannot be sent in text mode; send the message as PDU.");
    }
    codes += code;
  }
  return codes;
}

bool TDirectGsm::SendSMSAsText(const std::string& PhoneNumber, const std::string& CenterNumber,
                               const std::string& MessageText) {
  if (platform::Trim(PhoneNumber).empty()) return false;
  CheckCommandText("phone number", PhoneNumber);
  CheckCommandText("service centre number", CenterNumber);
  const std::string body = TextModeBody(MessageText);
  {
    std::lock_guard lock(FReferencesMutex);
    FLastReferences.clear();
  }
  // No other transaction runs until the answer has come: it would take the answers to the
  // lines below for its own.
  TransactionScope scope(*this, *OpenLinkOrThrow());
  SendString(std::string(1, kEsc));  // closes a send prompt left open
  Sleep(500);
  SendString("AT\r");
  Sleep(500);
  SendString("AT+CMGF=1\r");
  Sleep(500);
  if (!platform::Trim(CenterNumber).empty()) {
    SendString("AT+CSCA=" + Quoted(CenterNumber) + "\r");
    Sleep(500);
  }
  ReadString();
  return SendPart("AT+CMGS=" + Quoted(PhoneNumber) + "\r", 500, body + kCtrlZ, 800);
}

std::vector<std::u16string_view> TDirectGsm::SplitForSending(std::u16string_view text,
                                                             TMessageEncoding encoding) const {
  if (encoding == meAuto) encoding = IsGSM7bitDefaultAlphabet(text) ? me7bit : meUCS2;
  const PartSizes sizes = SizesOf(encoding);
  // What a character costs in the user data: septets (two for an extension character),
  // octets, or UCS-2 units.
  const auto cost = [this, encoding](std::u16string_view piece) -> std::size_t {
    if (encoding == me7bit) {
      return StringToGSM7bitDefaultAlphabet(platform::WideToAnsi(piece), {}, {}).size();
    }
    if (encoding == me8bit) return platform::WideToAnsi(piece).size();
    return piece.size();
  };
  return sms::SplitText(text, sizes.single, sizes.part, cost);
}

std::uint8_t TDirectGsm::DrawReference() {
  std::mt19937 generator(static_cast<std::mt19937::result_type>(
      FTimeSource.TickCount() ^ FTimeSource.Now().time_since_epoch().count()));
  return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 254)(generator));
}

bool TDirectGsm::SendSMSAsPDU(const std::string& PhoneNumber, const std::string& CenterNumber,
                              const std::u16string& MessageText, TMessageEncoding Encoding,
                              bool Flash) {
  if (platform::Trim(PhoneNumber).empty()) return false;
  CheckCommandText("service centre number", CenterNumber);
  const std::vector<std::u16string_view> parts = SplitForSending(MessageText, Encoding);
  if (parts.size() > 255) throw EDirectGsmException("Message too long: more than 255 parts.");
  const bool single = parts.size() == 1;
  const std::uint8_t reference = single ? 0 : DrawReference();
  // Every part is built before anything is sent: what the codec refuses sends nothing.
  std::vector<TPDUSMS> pdus;
  try {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::optional<TUDH> header;
      if (!single) {
        header.emplace(reference, static_cast<std::uint8_t>(i + 1),
                       static_cast<std::uint8_t>(parts.size()));
      }
      // Parts are never flash messages.
      pdus.push_back(StringToPDUSMS(platform::AnsiToWide(PhoneNumber),
                                    platform::AnsiToWide(CenterNumber), parts[i], Encoding,
                                    Flash && single, header));
    }
  } catch (const sms::PduError& error) {
    throw EDirectGsmException(std::string("Invalid number or message: ") + error.what());
  }
  {
    std::lock_guard lock(FReferencesMutex);
    FLastReferences.clear();
  }
  const bool centre = !platform::Trim(CenterNumber).empty();
  const int setupPause = single ? 600 : 500;
  // No other transaction runs until the last answer has come: it would take the answers to the
  // lines below for its own.
  TransactionScope scope(*this, *OpenLinkOrThrow());
  if (single) {
    SendString(std::string(1, kEsc));
    Sleep(500);
    SendString("AT\r");
    Sleep(500);
  }
  SendString("AT+CMGF=0\r");
  Sleep(setupPause);
  if (centre) {
    SendString("AT+CSCA=" + Quoted(CenterNumber) + "\r");
    Sleep(setupPause);
  }
  if (single) {
    ReadString();
    return SendPart("AT+CMGS=" + pdus[0].Length + "\r", 600, pdus[0].Data + kCtrlZ, 800);
  }
  for (const TPDUSMS& pdu : pdus) {
    SendString(std::string(1, kEsc));
    Sleep(500);
    SendString("AT\r");
    Sleep(500);
    ReadString();
    if (!SendPart("AT+CMGS=" + pdu.Length + "\r", 500, pdu.Data + kCtrlZ, 4700)) return false;
  }
  return true;
}

bool TDirectGsm::SendPart(const std::string& command, int commandPause, const std::string& body,
                          int bodyPause) {
  const Reply reply = RunSend(command, commandPause, body, bodyPause);
  if (!IsOk(reply)) return false;
  if (const auto reference = MessageReference(reply.text)) {
    std::lock_guard lock(FReferencesMutex);
    FLastReferences.push_back(*reference);
  }
  return true;
}

}  // namespace tavorel::direct_driver
