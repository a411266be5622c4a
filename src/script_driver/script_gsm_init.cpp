// TScriptGsm: the initialisation queue and its reply parsing, the PIN step, the device-state
// queries, the diagnostic run, the end of a queue, and the placeholders.

#include "platform/clock.h"
#include "platform/text.h"
#include "script_driver/gsm_replies.h"
#include "script_driver/script_gsm.h"
#include "script_driver/script_sections.h"
#include "script_driver/script_text.h"

namespace tavorel::script_driver {

// The order matters. The PIN status query comes before gsmSetPIN so that PinStep can skip the
// set-PIN lines, and the IMEI reply loads the memory lists. Extra commands are expanded, split on
// CR or LF, trimmed, and each non-empty line is queued raw with a CR. For "A\r\nB", the empty
// piece between CR and LF is skipped. After the last piece start becomes size + 1, which ends the
// loop. A failed expansion queues no extra commands.
void TScriptGsm::BuildInitQueue() {
  for (const int section : {gsmInit, gsmGetManufacturer, gsmGetModel, gsmGetVersion,
                            gsmGetPINStatus, gsmSetPIN, gsmGetIMEI, gsmGetIMSI, gsmGetSMSMem,
                            gsmGetBatteryStatus, gsmGetSignalStatus, gsmSetPDUMode}) {
    QueueSection(section);
  }
  QueueSection(fNewSmsMode == nsmSkipSave ? gsmSMSNotifyDirect : gsmSMSNotifyEnable);
  QueueSection(gsmRingNotifyEnable);
  if (fInitCommands.empty()) return;
  const std::optional<std::string> extra = ExpandMacros(fInitCommands);
  if (!extra) return;
  std::size_t start = 0;
  while (start <= extra->size()) {
    std::size_t end = extra->find_first_of("\r\n", start);
    if (end == std::string::npos) end = extra->size();
    const std::string line = platform::Trim(std::string_view(*extra).substr(start, end - start));
    if (!line.empty()) QueueRaw(line + "\r");
    start = end + 1;
  }
}

// Only replies to queued lines are handled per state. A phone-book step returning false, or a
// diagnostic handler that clears flBreak, makes this return false without calling the base class.
bool TScriptGsm::HandleReplyOk() {
  if (ATState() == atQWaitReply) {
    const int section = SectionOfLine(fReply.idDriverCmd);
    const int state = CurrentState();
    if (state == gsInit && section != 0) {
      HandleInitReply(section, fReply);
    } else if (state == gsPhoneBook && section != 0) {
      if (!PhoneBookLoopReply(section, fReply)) return false;
    } else if (state == gsDiagnostic && section == gsmDiagnostics && OnDiagnostic) {
      const std::string command = platform::Trim(Driver().GetCommands(fReply.idDriverCmd).fCommand);
      bool flBreak = true;
      OnDiagnostic(*this, command, platform::Trim(fReply.sData), flBreak);
      LogText(1, "Diagnostic:" + command + " Reply:" + fReply.sData);
      if (!flBreak) return false;
    }
  }
  return TCustomATProcessor::HandleReplyOk();
}

// Battery and signal readings are parsed with the driver line's two Data values, and the current
// values are passed in as the fallback. Empty memory names keep the previous name, while the
// counts are always replaced. The result is always true.
bool TScriptGsm::HandleInitReply(int section, const TATReply& reply) {
  const std::string& text = reply.sDataUseful;
  const TATCommand& line = Driver().GetCommands(reply.idDriverCmd);
  switch (section) {
    case gsmGetModel:
      fDeviceName = text;
      break;
    case gsmGetIMEI:
      fDeviceIMEI = text;
      LoadMemoryLists();
      break;
    case gsmGetVersion:
      fDeviceVersion = text;
      break;
    case gsmGetManufacturer:
      fDeviceManufacturer = text;
      break;
    case gsmGetBatteryStatus: {
      const BatteryReading b =
          ParseBattery(text, line.Data[0], line.Data[1], {fBatteryIsCharging, fBatteryLevel});
      fBatteryIsCharging = b.charging;
      fBatteryLevel = b.level;
      break;
    }
    case gsmGetSignalStatus: {
      const SignalReading s =
          ParseSignal(text, line.Data[0], line.Data[1], {fSignalQuality, fSignalQualityMax});
      fSignalQuality = s.quality;
      fSignalQualityMax = s.max;
      break;
    }
    case gsmGetSMSMem: {
      const MemoryState m = ParseMemoryFull(text);
      if (!m.name[0].empty()) fMemoryRead = m.name[0];
      if (!m.name[1].empty()) fMemoryWrite = m.name[1];
      if (!m.name[2].empty()) fMemorySpecial = m.name[2];
      fMemReadUsed = m.used[0], fMemReadTotal = m.total[0];
      fMemWriteUsed = m.used[1], fMemWriteTotal = m.total[1];
      fMemSpecUsed = m.used[2], fMemSpecTotal = m.total[2];
      break;
    }
    case gsmGetPINStatus:
      PinStep(reply.sData, text);
      break;
    case gsmGetIMSI:
      fDeviceIMSI = text;
      break;
    default:
      break;
  }
  return true;
}

// The reply to the PIN query decides whether the gsmSetPIN lines queued next are sent.
void TScriptGsm::PinStep(const std::string& data, const std::string& useful) {
  // The parsed int is cast to the enum, so it must lie in TGsmPinStatus's range. The PIN is only
  // entered when one is set and was not refused before; otherwise the set-PIN lines are skipped
  // and the status is reported through OnGsmError. On a PUK the queue is cut at fCommandIndex, so
  // nothing after it is sent. fInitFailed then keeps OnAfterInit from firing.
  fPINStatus = static_cast<TGsmPinStatus>(ParsePinStatus(data));
  switch (fPINStatus) {
    case pinReady:
      LogText(1, "PIN is READY");
      return SkipQueuedSection(gsmSetPIN);
    case pinPIN:
      LogText(1, "PIN is NECESSARY");
      if (fPIN.empty()) {
        LogText(1, "PIN is empty. Entering is skipped.");
      } else if (fPinRefused) {
        LogText(0,
                "The modem refused this PIN before: it is not entered again until a PIN is set.");
      } else {
        return;  // the next line enters it
      }
      SkipQueuedSection(gsmSetPIN);
      if (OnGsmError) OnGsmError(*this, useful);
      return;
    case pinPUK:
    case pinPUK2:
      // The SIM is blocked: nothing more goes to it, the PUK is the operator's to enter.
      LogText(0, "SIM PUK required: the SIM is blocked. Initialisation stopped.");
      fInitFailed = true;
      slCommands.resize(static_cast<std::size_t>(fCommandIndex));
      if (OnGsmError) OnGsmError(*this, useful);
      return;
    default:
      LogText(1, "PIN has unacceptable status.");
      SkipQueuedSection(gsmSetPIN);
      if (OnGsmError) OnGsmError(*this, useful);
      return;
  }
}

// Advances past consecutive queued lines of the section, starting at fCommandIndex, and stops at
// the first line of another section or at the end. It has no effect unless those lines come next.
void TScriptGsm::SkipQueuedSection(int section) {
  while (fCommandIndex >= 0 && fCommandIndex < static_cast<int>(slCommands.size()) &&
         SectionOfLine(slCommands[static_cast<std::size_t>(fCommandIndex)].driverLine) == section) {
    ++fCommandIndex;
  }
}

void TScriptGsm::LoadMemoryLists() {
  const auto fill = [this](std::vector<std::string>& list, int id) {
    list.clear();
    for (int order = 1;; ++order) {
      const int at = Driver().IndexOfSetting(id, order);
      if (at < 0) break;
      list.push_back(Driver().GetSettings(at).fCommand);
    }
  };
  fill(fMemTypesWrite, gsmSMSMemWrite);
  fill(fMemTypesRead, gsmSMSMemRead);
  fill(fMemTypesSpecial, gsmSMSMemSpec);
  slPhoneBookType.assign(7, {});
  for (int order = 0; order <= 6; ++order) {
    const int at = Driver().IndexOfSetting(gsmPhoneBookMem, order);
    if (at >= 0)
      slPhoneBookType[static_cast<std::size_t>(order)] = Driver().GetSettings(at).fCommand;
  }
}

// Like StopOperation, it removes the topmost operation state and then raises that operation's end
// event. The diagnostic and list calls with empty values mark the end. Pending work is looked at
// once the base class has finished.
void TScriptGsm::QueueFinished() {
  int ended = gsIdle;
  for (auto it = lStateStack.rbegin(); it != lStateStack.rend(); ++it) {
    if (*it == gsInit || *it == gsSmsSend || *it == gsPhoneBook || *it == gsDiagnostic ||
        *it == gsSmsList) {
      ended = *it;
      lStateStack.erase(std::next(it).base());
      if (OnGsmChangeState) OnGsmChangeState(*this);
      break;
    }
  }
  switch (ended) {
    case gsInit:
      if (!fInitFailed && OnAfterInit) OnAfterInit(*this);
      break;
    case gsSmsSend:
      if (!slSmsFifo.empty()) EndSend(false, {});  // the queue ended before every confirmation
      break;
    case gsPhoneBook:
      if (OnPhoneListFinish) OnPhoneListFinish(*this);
      break;
    case gsDiagnostic:
      if (OnDiagnostic) {
        bool flBreak = false;
        OnDiagnostic(*this, "", "", flBreak);
      }
      break;
    case gsSmsList:
      if (OnSmsListItem) OnSmsListItem(*this, "", 0, nullptr);
      break;
    default:
      break;
  }
  TCustomATProcessor::QueueFinished();
  ScheduleDispatch();
}

// ---- properties and queries

void TScriptGsm::SetNewSmsMode(TgsmNewSmsMode value) {
  // An unchanged value does nothing. A new mode is sent at once only when the device is ready and
  // idle; otherwise BuildInitQueue applies it at the next initialisation.
  if (value == fNewSmsMode) return;
  fNewSmsMode = value;
  if (DeviceReady() && !IsBusy())
    RunOk(value == nsmSkipSave ? gsmSMSNotifyDirect : gsmSMSNotifyEnable);
}

// Only a different PIN clears the refusal; setting the same one again keeps it.
void TScriptGsm::SetPIN(const std::string& value) {
  if (value != fPIN) fPinRefused = false;
  fPIN = value;
}

// The status stays pinUnknown when the query fails.
std::string TScriptGsm::PINGetStatus() {
  fPINStatus = pinUnknown;
  if (RunOk(gsmGetPINStatus))
    fPINStatus = static_cast<TGsmPinStatus>(ParsePinStatus(ReplyLast().sData));
  return PinStatusName(fPINStatus);
}

// A failed entry marks the PIN refused, as during initialisation. A success is followed by a 500
// ms pause.
bool TScriptGsm::PINApply() {
  if (fPIN.empty()) return false;
  if (!RunOk(gsmSetPIN)) {
    fPinRefused = true;
    LogText(0, "Enter PIN/PUK is failed!");
    return false;
  }
  Environment().clock.SleepFor(std::chrono::milliseconds(500));
  return true;
}

void TScriptGsm::UpdateSignalInfo() {
  if (!RunOk(gsmGetSignalStatus)) return;
  const TATCommand& line = Driver().GetCommands(ReplyLast().idDriverCmd);
  const SignalReading s = ParseSignal(ReplyLast().sDataUseful, line.Data[0], line.Data[1],
                                      {fSignalQuality, fSignalQualityMax});
  fSignalQuality = s.quality;
  fSignalQualityMax = s.max;
}

void TScriptGsm::UpdateBatteryInfo() {
  if (!RunOk(gsmGetBatteryStatus)) return;
  const TATCommand& line = Driver().GetCommands(ReplyLast().idDriverCmd);
  const BatteryReading b = ParseBattery(ReplyLast().sDataUseful, line.Data[0], line.Data[1],
                                        {fBatteryIsCharging, fBatteryLevel});
  fBatteryIsCharging = b.charging;
  fBatteryLevel = b.level;
}

// Runs the set-memory section and takes only the counts from its reply; the memory names stay as
// they are.
void TScriptGsm::UpdateMemoryState() {
  if (!RunOk(gsmSetSMSMem)) return;
  const MemoryState m = ParseMemoryCounts(ReplyLast().sDataUseful);
  fMemReadUsed = m.used[0], fMemReadTotal = m.total[0];
  fMemWriteUsed = m.used[1], fMemWriteTotal = m.total[1];
  fMemSpecUsed = m.used[2], fMemSpecTotal = m.total[2];
}

// Asynchronous: the state is pushed before the queue starts, and QueueFinished or StopOperation
// removes it.
void TScriptGsm::RunDiagnostic() {
  PushState(gsDiagnostic);
  ClearQueue();
  QueueSection(gsmDiagnostics);
  StartQueue();
}

std::optional<std::string> TScriptGsm::ExpandMacros(const std::string& text) {
  const std::size_t type = static_cast<std::size_t>(fPhoneListType);
  const std::string phbkMem = type < slPhoneBookType.size() && !slPhoneBookType[type].empty()
                                  ? slPhoneBookType[type]
                                  : "??";
  const PlaceholderValue values[] = {
      {"SMSLen", std::to_string(fTmpSMSLength)},
      {"SMSPdu", fTmpSMSPdu},
      {"SMSid", std::to_string(fTmpSMSId)},
      {"SMSrmem", fMemoryRead},
      {"SMSwmem", fMemoryWrite},
      {"SMSsmem", fMemorySpecial},
      {"PhBkMem", phbkMem},
      {"PhBkRecNo", std::to_string(fTmpRecNo)},
      {"PhBkPhone", platform::WideToAnsi(fTmpRecPhone)},
      {"PhBkName", platform::WideToAnsi(fTmpRecName)},
      {"PhBkPhoneU", TextToUcs2Hex(fTmpRecPhone)},
      {"PhBkNameU", TextToUcs2Hex(fTmpRecName)},
      {"CallPhoneNumber", fCallPhoneNumber},
      {"RequestUSSD", fRequestUSSD},
      {"RequestUSSD7bit", fRequestUSSD7Bit},
      {"PIN", fPIN},
      {"SmsStatus", std::to_string(static_cast<int>(fGetSmsListStatus))},
  };
  return ExpandWithValues(text, values);
}

}  // namespace tavorel::script_driver
