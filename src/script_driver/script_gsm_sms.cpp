// TScriptGsm: sending with the confirmation FIFO, new-message notices and direct delivery,
// reading, listing and deleting stored messages, USSD and calls.

#include <stdexcept>

#include "platform/date_time.h"
#include "platform/text.h"
#include "script_driver/gsm_replies.h"
#include "script_driver/script_gsm.h"
#include "script_driver/script_sections.h"
#include "script_driver/script_text.h"

namespace tavorel::script_driver {
namespace {

// The text after the first line of a two-line notice: the PDU of "+CMT: ,21" CR LF "0791...".
std::string SecondLine(const std::string& text) {
  // A CR that is missing or is the last character gives an empty result. Otherwise the character
  // after the CR is skipped as well, normally the LF.
  const std::size_t cr = text.find('\r');
  if (cr == std::string::npos || cr + 2 > text.size()) return {};
  return platform::Trim(std::string_view(text).substr(cr + 2));
}

bool IsHex(std::string_view text, std::size_t unit) {
  // A unit of 4 checks for whole UCS2 characters and a unit of 2 for whole bytes, so "00E" fails
  // both.
  if (text.empty() || text.size() % unit != 0) return false;
  return text.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos;
}

}  // namespace

// ---- sending

bool TScriptGsm::SmsSend(const std::u16string& aPhone, const std::u16string& aText, bool aConfirm) {
  sms::TPduSms message(false);
  message.SetPhone(aPhone);
  message.SetAutoCutText(true);
  message.SetText(aText);
  message.SetDateTime(platform::LocalDateTime(std::chrono::system_clock::now()));
  message.SetConfirm(aConfirm);
  return SmsSend(message);
}

bool TScriptGsm::SmsSend(sms::TPduSms& aPDU) {
  if (!DeviceReady()) return false;
  // Each call takes a new part id, and every part cut from this one message shares it.
  aPDU.SetServiceCenter(u"");
  aPDU.SetIncoming(false);
  aPDU.SetPartId(fIdMultiPartPDU++);
  std::vector<std::string> pdus;
  try {
    // Every part from 1 to PartCount is rendered before anything is queued. A build exception is
    // logged and returns false, so nothing is sent.
    if (aPDU.AutoCutText()) {
      const int n = aPDU.PartCount();
      for (int p = 1; p <= n; ++p) {
        aPDU.SetPartNumber(p);
        pdus.push_back(aPDU.AsPDU());
      }
    } else {
      pdus.push_back(aPDU.AsPDU());
    }
  } catch (const std::exception& e) {
    LogText(0, std::string("Sms not sent: ") + e.what());
    return false;
  }
  // The event and the last result are cleared before the send is started or deferred. This ensures
  // SmsSendWait never sees an earlier send's outcome.
  hSmsSentEvent.Reset();
  fReplyLastSentSms.Clear();
  if (IsBusy()) {
    // While busy, the send is deferred with its own copy of the part list.
    Defer([this, pdus] { StartSend(pdus); });
  } else {
    StartSend(pdus);
  }
  return true;
}

void TScriptGsm::StartSend(const std::vector<std::string>& pdus) {
  PushState(gsSmsSend);
  ClearQueue();
  // The FIFO holds each part's PDU in send order, and HandleSmsSent pairs each confirmation with
  // its front entry.
  slSmsFifo.clear();
  fSendParts = static_cast<int>(pdus.size());
  fSendConfirmed = 0;
  for (const std::string& pdu : pdus) {
    fTmpSMSPdu = pdu;
    // The length is one less than the PDU's byte count: a 44-character hex PDU is 22 bytes, giving
    // 21.
    fTmpSMSLength = static_cast<int>(pdu.size() / 2) - 1;
    slSmsFifo.push_back(pdu);
    QueueSection(gsmSendSMSPdu);
  }
  hSmsSentEvent.Reset();
  StartQueue();
}

// The send ends: confirmed by its last part, or stopped (its unconfirmed parts are dropped so
// a later confirmation is never paired with them).
void TScriptGsm::EndSend(bool confirmed, const std::string& text) {
  fReplyLastSentSms.Clear();
  fReplyLastSentSms.sDataUseful = confirmed ? text : std::string();
  // SmsSendWait succeeds only on idResponse 0; a stopped send gets 3 and an empty result.
  fReplyLastSentSms.idResponse = confirmed ? 0 : 3;
  if (!confirmed && !slSmsFifo.empty()) {
    LogFmt(0, "Sms send stopped: %d of %d parts sent", fSendConfirmed, fSendParts);
  }
  slSmsFifo.clear();
  hSmsSentEvent.Set();
}

void TScriptGsm::HandleSmsSent(const std::string& text) {
  LogFmt(1, "Sms Sent Notify: %s", text.c_str());
  std::optional<std::string> pdu;
  // The oldest unconfirmed part takes this confirmation. When it was the last part, this
  // confirmation's text becomes the send's result. With an empty FIFO, the callback gets no
  // message.
  if (!slSmsFifo.empty()) {
    pdu = slSmsFifo.front();
    slSmsFifo.pop_front();
    ++fSendConfirmed;
    if (slSmsFifo.empty()) EndSend(true, text);
  }
  if (!OnSmsSent) return;
  // A reference that is not a number becomes 0, and the message keeps only its low eight bits: 300
  // becomes 44.
  const int reference = IntOrDefault(platform::Trim(text), 0);
  if (!pdu) return OnSmsSent(*this, text, reference, nullptr);
  sms::TPduSms sent(false);
  sent.SetAsPDU(*pdu);
  sent.SetRefId(static_cast<std::uint8_t>(reference & 0xFF));
  OnSmsSent(*this, text, reference, &sent);
}

bool TScriptGsm::SmsSendWait() {
  return WaitReply(&hSmsSentEvent, 10000) && fReplyLastSentSms.idResponse == 0;
}

std::string TScriptGsm::SmsSendWaitRefID(const std::u16string& aPhone, const std::u16string& aText,
                                         bool aConfirm) {
  LogFmt(2, "SmsSendWaitRefID (\"%s\" , \"%s\", %u) ... ", platform::Utf16ToUtf8(aPhone).c_str(),
         platform::Utf16ToUtf8(aText).c_str(), aConfirm ? 1u : 0u);
  const bool started = SmsSend(aPhone, aText, aConfirm);
  LogText(2, "... wait reply SmsSendWaitRefID ... ");
  // The result is empty when the send never started, the wait failed, or the send was stopped.
  const std::string result = started && SmsSendWait() ? fReplyLastSentSms.sDataUseful : "";
  LogFmt(2, "... SmsSendWaitRefID done: %s", result.c_str());
  return result;
}

std::string TScriptGsm::SmsSendWaitRefID(sms::TPduSms& aPDU) {
  LogText(2, "SmsSendWaitRefID(PDU) ... ");
  const bool started = SmsSend(aPDU);
  LogText(2, "... wait reply SmsSendWaitRefID(pdu) ... ");
  const std::string result = started && SmsSendWait() ? fReplyLastSentSms.sDataUseful : "";
  LogFmt(2, "... SmsSendWaitRefID (pdu) done: %s ", result.c_str());
  return result;
}

// ---- receiving

void TScriptGsm::HandleSmsNotify(const std::string& text) {
  if (!OnSmsReceived) return;
  std::string mem = GetField(text, 1);
  int index = IntOrDefault(GetField(text, 2), 1);
  int total = 0;
  // Example: with 50 SIM records, an index of 53 in ME or MT becomes ME index 3. fMemoryRead is
  // left as "SM" unless the message is read below.
  if (flSmsNotifyNokiaMode && (mem == "ME" || mem == "MT")) {
    // A combined index (SIM first, then phone memory) becomes a phone-memory index.
    fMemoryRead = "SM";
    UpdateMemoryState();
    total = fMemReadTotal;
    mem = "ME";
  }
  if (total > 0 && total < index) index -= total;  // only with a known SIM size
  LogFmt(1, "Sms Notify: %s mem: %s, id: %u", text.c_str(), mem.c_str(),
         static_cast<unsigned>(index));
  // Outside read mode, only the memory and index are reported, with no message.
  if (fNewSmsMode != nsmRead) return OnSmsReceived(*this, mem, index, nullptr);
  fMemoryRead = mem;
  DeliverReceived(mem, index, SmsGet(index));
}

void TScriptGsm::HandleSmsDirect(const std::string& text) {
  LogFmt(1, "Sms Direct Notify: %s", text.c_str());
  // The confirmation is sent before the handler check, so it goes out even when nobody listens.
  RunOk(gsmSMSDirectConfirm);  // sent with the line free: never inside a prompt or a reply
  if (!OnSmsReceived) return;
  // fPduSms is one shared object, decoded into again by SmsGet, direct notices and list items. A
  // pointer passed to a callback keeps showing its contents only until the next decode.
  fPduSms->Clear();
  fPduSms->SetAsPDU(SecondLine(text));
  DeliverReceived("", 0, fPduSms->Error() ? nullptr : fPduSms.get());
}

// A part of a longer message is held until the message is whole; then it is reported once.
void TScriptGsm::DeliverReceived(const std::string& mem, int index, sms::TPduSms* message) {
  if (message == nullptr) {
    LogText(0, "Sms not read: the message is not passed on");
    return OnSmsReceived(*this, mem, index, nullptr);
  }
  // Add yields the whole text only once every part is held; until then the part is not reported.
  const std::optional<std::u16string> whole = fReceivedParts.Add(*message);
  if (!whole) return;
  if (message->PartCount() > 1) message->SetText(*whole);
  OnSmsReceived(*this, mem, index, message);
}

sms::TPduSms* TScriptGsm::SmsGet(int index) {
  // Without a chosen memory, messages are read from "SM".
  if (fMemoryRead.empty()) fMemoryRead = "SM";
  fTmpSMSId = index;
  // The state is pushed only for the synchronous run and popped whatever its result.
  PushState(gsSmsRead);
  const bool ok = RunOk(gsmSMSReadPDU);
  PopState();
  if (!ok) return nullptr;
  // The line after "+CMGR: <stat>,,<length>" is the PDU.
  const std::string& data = ReplyLast().sData;
  const std::size_t header = data.find("+CMGR:");
  if (header == std::string::npos) return nullptr;
  // The search starts at the header, so any earlier lines in the raw reply are skipped; only the
  // first line after the header is decoded.
  const std::string pdu = SecondLine(data.substr(header));
  fPduSms->Clear();
  fPduSms->SetAsPDU(pdu.substr(0, pdu.find_first_of("\r\n")));
  return fPduSms->Error() ? nullptr : fPduSms.get();
}

std::u16string TScriptGsm::SmsGetText(int index) {
  const sms::TPduSms* message = SmsGet(index);
  return message != nullptr ? message->Text() : std::u16string();
}

bool TScriptGsm::SmsDelete(int aIndex) {
  fTmpSMSId = aIndex;
  return RunOk(gsmSMSDelete);
}

bool TScriptGsm::SmsList(bool flWait, TSmsStatus status) {
  if (IsBusy() || !DeviceReady()) return false;
  // The status is stored before the section runs. The waiting form pops its state itself, while
  // the queued form leaves it pushed.
  fGetSmsListStatus = status;
  PushState(gsSmsList);
  if (flWait) {
    const bool ok = RunOk(gsmSMSList);
    PopState();
    return ok;
  }
  ClearQueue();
  QueueSection(gsmSMSList);
  StartQueue();
  return true;
}

void TScriptGsm::HandleSmsListItem(const std::string& text) {
  LogFmt(1, "Sms List Item: %s", text.c_str());
  if (!OnSmsListItem) return;
  // A missing index gives 1, and the item is reported against the current read memory.
  const int index = IntOrDefault(GetField(text, 1), 1);
  fPduSms->Clear();
  fPduSms->SetAsPDU(SecondLine(text));
  OnSmsListItem(*this, fMemoryRead, index, fPduSms->Error() ? nullptr : fPduSms.get());
}

// ---- USSD and calls

bool TScriptGsm::SendUSSD(const std::string& request) {
  fRequestUSSD = request;
  // The request is kept both as written and as septet-packed hex.
  fRequestUSSD7Bit = PackSeptetsHex(request);
  return RunOk(gsmRequestUSSD);
}

void TScriptGsm::HandleUssd(const std::string& text) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  LogFmt(1, "USSD Notify: %s", text.c_str());
  if (!OnUssd) return;
  // Pattern 112's Data picks the decoding: hundreds give the mode and the last two digits the
  // field. For example, 101 means mode 1 and field 1. Without that pattern, the raw text is passed
  // on.
  const TReplyPattern* r = Driver().GetResponseById(112);
  if (r == nullptr) return OnUssd(*this, platform::AnsiToWide(text));
  // The coding byte is read only from a reply of exactly three fields, keeping its low eight bits.
  const int dcs = parts.size() == 3 ? IntOrDefault(platform::Trim(parts[2]), 0) & 0xFF : 0;
  const int mode = r->Data / 100;
  const std::size_t k = static_cast<std::size_t>(r->Data % 100);
  std::string answer = text;
  // A field index beyond the reply keeps the whole text; surrounding quotes are removed.
  if (k < parts.size()) {
    answer = platform::Trim(parts[k]);
    if (answer.size() >= 2 && answer.front() == '"' && answer.back() == '"') {
      answer = answer.substr(1, answer.size() - 2);
    }
  }
  // A modem that answers in its character set (not hex) is passed on as it wrote.
  const bool ucs2 = mode == 1 || (mode != 2 && (dcs & 12) == 8);
  const bool eightBit = mode != 1 && mode != 2 && (dcs & 12) == 4;
  std::u16string decoded;
  // Each decoding needs whole hex units of its kind; text that fails the check is widened as ANSI.
  if (ucs2 && IsHex(answer, 4))
    decoded = Ucs2HexToText(answer);
  else if (eightBit && IsHex(answer, 2))
    decoded = EightBitHexToText(answer);
  else if (!ucs2 && !eightBit && IsHex(answer, 2))
    decoded = UnpackSeptetsHex(answer);
  else
    decoded = platform::AnsiToWide(answer);
  OnUssd(*this, decoded);
}

bool TScriptGsm::MakeCall(const std::string& aPhoneNumber) {
  // The number is stored before gsmCallVoice runs.
  fCallPhoneNumber = aPhoneNumber;
  return RunOk(gsmCallVoice);
}

bool TScriptGsm::AnswerCall() {
  return RunOk(gsmCallAnswer);
}

bool TScriptGsm::Hungup() {
  return RunOk(gsmCallHungup);
}

}  // namespace tavorel::script_driver
