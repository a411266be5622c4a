#pragma once
// TScriptGsm: the GSM modem component of the script driver. It detects the modem model among
// its drivers, initialises the modem, reads device data, PIN, signal, battery and memory
// state, sends and receives short messages in PDU mode, runs USSD, call and phone-book
// sections, and turns unsolicited modem lines into events.
//
// Threads: everything runs on the main thread, where the serial component delivers bytes.
// Work that needs the line for itself (a new-message notice read or acknowledged, a send asked
// for while another operation runs) waits in fPending and runs, in arrival order, once the
// component is idle: one operation at a time, never inside an open "> " prompt.
//
// State stack: an operation pushes its state and pops it when it ends (also when it stops on
// an error or a time-out); a notice pushes its own state on top and pops it when its text is
// complete, so it never ends the operation it interrupted.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script_driver/at_processor.h"
#include "script_driver/phone_book.h"
#include "script_driver/sms_parts.h"
#include "sms_encoding/pdu_sms.h"

namespace tavorel::script_driver {

enum TgsmATType { gtNokia, gtSE };
enum TgsmNewSmsMode { nsmNotifyOnly, nsmSkipSave, nsmRead };
enum TGsmPinStatus {
  pinUnknown,
  pinError,
  pinReady,
  pinPIN,
  pinPUK,
  pinPIN2,
  pinPUK2,
  pinPhSimPIN,
  pinPhNetPIN
};
enum TSmsStatus { ssUnRead, ssRead, ssUnSent, ssSent, ssAll };

enum TGsmState {
  gsIdle = 0,
  gsInit = 1,
  gsSmsSend = 2,
  gsSmsSentNotice = 3,
  gsSmsRead = 4,
  gsSmsNotice = 6,
  gsSmsDirect = 7,
  gsRingNotice = 8,
  gsOtherNotice = 9,
  gsGsmErrorNotice = 10,
  gsPhoneBook = 11,
  gsDiagnostic = 12,
  gsSmsList = 13,
  gsSmsListItem = 14,
  gsDetect = 15,
  gsUssdNotice = 16
};

class TScriptGsm;
using TSmsNotifyEvent =
    std::function<void(TScriptGsm& sender, const std::string& aMem, int idSms, sms::TPduSms* aSms)>;
using TGsmNotifyEvent = std::function<void(TScriptGsm& sender, const std::string& sData)>;
using TGsmTextEvent = std::function<void(TScriptGsm& sender, const std::u16string& text)>;
using TGsmProgressEvent = std::function<void(TScriptGsm& sender, bool& flBreak)>;
using TGsmEvent = std::function<void(TScriptGsm& sender)>;

// "Unknown", "Ready", "SIM PIN", ...
std::string PinStatusName(TGsmPinStatus status);

class TScriptGsm : public TCustomATProcessor {
 public:
  explicit TScriptGsm(const serial_comm::CommEnvironment& env);
  ~TScriptGsm() override;

  // ---- component, activation, device state (script_gsm.cpp, script_gsm_init.cpp)
  void Update();
  bool Autodetect() const { return fAutodetect; }
  void SetAutodetect(bool value) { fAutodetect = value; }
  TgsmNewSmsMode NewSmsMode() const { return fNewSmsMode; }
  void SetNewSmsMode(TgsmNewSmsMode value);
  const std::string& PIN() const { return fPIN; }
  void SetPIN(const std::string& value);
  TGsmPinStatus PINStatus() const { return fPINStatus; }
  bool IgnoreInitErrors() const { return fIgnoreInitErrors; }
  void SetIgnoreInitErrors(bool value) { fIgnoreInitErrors = value; }
  const std::string& InitCommands() const { return fInitCommands; }
  void SetInitCommands(std::string value) { fInitCommands = std::move(value); }
  TgsmATType GsmAT() const { return fGsmAT; }
  void SetGsmAT(TgsmATType value) { fGsmAT = value; }

  const std::string& DeviceManufacturer() const { return fDeviceManufacturer; }
  const std::string& DeviceName() const { return fDeviceName; }
  const std::string& DeviceVersion() const { return fDeviceVersion; }
  const std::string& DeviceIMEI() const { return fDeviceIMEI; }
  const std::string& DeviceIMSI() const { return fDeviceIMSI; }
  int SignalQuality() const { return fSignalQuality; }
  int SignalQualityMax() const { return fSignalQualityMax; }
  bool BatteryIsCharging() const { return fBatteryIsCharging; }
  int BatteryLevel() const { return fBatteryLevel; }

  const std::string& MemoryRead() const { return fMemoryRead; }
  void SetMemoryRead(std::string v) { fMemoryRead = std::move(v); }
  const std::string& MemoryWrite() const { return fMemoryWrite; }
  void SetMemoryWrite(std::string v) { fMemoryWrite = std::move(v); }
  const std::string& MemorySpecial() const { return fMemorySpecial; }
  void SetMemorySpecial(std::string v) { fMemorySpecial = std::move(v); }
  const std::vector<std::string>& MemTypesRead() const { return fMemTypesRead; }
  const std::vector<std::string>& MemTypesWrite() const { return fMemTypesWrite; }
  const std::vector<std::string>& MemTypesSpecial() const { return fMemTypesSpecial; }
  int MemReadUsed() const { return fMemReadUsed; }
  int MemReadTotal() const { return fMemReadTotal; }
  int MemWriteUsed() const { return fMemWriteUsed; }
  int MemWriteTotal() const { return fMemWriteTotal; }
  int MemSpecUsed() const { return fMemSpecUsed; }
  int MemSpecTotal() const { return fMemSpecTotal; }

  std::string PINGetStatus();
  bool PINApply();
  void UpdateSignalInfo();
  void UpdateBatteryInfo();
  void UpdateMemoryState();
  void RunDiagnostic();
  bool IsBusy() const;
  void Abort() {}
  int CurrentState() const { return lStateStack.empty() ? gsIdle : lStateStack.back(); }

  // ---- SMS, USSD, calls (script_gsm_sms.cpp, script_gsm_notices.cpp)
  const std::u16string& Text() const { return fText; }
  void SetText(std::u16string v) { fText = std::move(v); }
  const std::u16string& PhoneNumber() const { return fPhoneNumber; }
  void SetPhoneNumber(std::u16string v) { fPhoneNumber = std::move(v); }

  // Queues every part and starts (or, while another operation runs, schedules) the send.
  // False when nothing can be sent: a text no message can carry, a port not open.
  bool SmsSend(const std::u16string& aPhone, const std::u16string& aText, bool aConfirm);
  bool SmsSend(sms::TPduSms& aPDU);
  bool Send() { return SmsSend(fPhoneNumber, fText, false); }
  // Waits (pumping) up to 10 s for the running send: true when every part was confirmed.
  bool SmsSendWait();
  std::string SmsSendWaitRefID(const std::u16string& aPhone, const std::u16string& aText,
                               bool aConfirm);
  std::string SmsSendWaitRefID(sms::TPduSms& aPDU);
  // The last send: parts confirmed (in order) and parts it had.
  int LastSendPartsConfirmed() const { return fSendConfirmed; }
  int LastSendPartCount() const { return fSendParts; }

  // Reads one stored message; nullptr when the read failed.
  sms::TPduSms* SmsGet(int index);
  std::u16string SmsGetText(int index);
  bool SmsDelete(int aIndex);
  bool SmsList(bool flWait, TSmsStatus status = ssAll);
  bool MakeCall(const std::string& aPhoneNumber);
  bool AnswerCall();
  bool Hungup();
  bool SendUSSD(const std::string& request);

  // ---- phone book (script_gsm_phonebook.cpp)
  TPhoneBook& PhoneList() { return fPhoneList; }
  TPhoneBookType PhoneListType() const { return fPhoneListType; }
  void SetPhoneListType(TPhoneBookType t) { fPhoneListType = t; }
  bool UpdatePhoneListState();
  bool PhoneBookRead();
  bool PhoneBookWrite(const std::u16string& aPhone, const std::u16string& aName, int aIndex,
                      TPhoneRecordType aType = prtUnknown);
  bool PhoneBookDel(int aIndex);

  // ---- events
  TSmsNotifyEvent OnSmsReceived, OnSmsSent, OnSmsListItem;
  TGsmEvent OnAfterInit, OnGsmChangeState, OnPhoneListFinish;
  TGsmNotifyEvent OnRing, OnUnsolicited, OnGsmError;
  TGsmTextEvent OnUssd;
  TGsmProgressEvent OnPhoneListProgress;

  void DeviceOpened() override;
  void DeviceClosed() override;
  void TimeoutElapsed() override;

 protected:
  virtual void BuildInitQueue();
  virtual void Activate();
  virtual void HandleSmsNotify(const std::string& text);
  virtual void HandleSmsDirect(const std::string& text);
  virtual void HandleRing(const std::string& text);
  virtual void HandleUnsolicited(const std::string& text);
  virtual void HandleUssd(const std::string& text);
  virtual void HandleSmsSent(const std::string& text);
  virtual void HandleGsmError(const std::string& text);
  virtual void HandleSmsListItem(const std::string& text);

  std::optional<std::string> ExpandMacros(const std::string& text) override;
  bool ProcessByte(char ch) override;
  bool IsErrorReply(const TATReply& reply) override;
  void HandleReply(TATReply& reply) override;
  void DoError() override;
  bool HandleReplyOk() override;
  void QueueFinished() override;
  std::int32_t CommandIdOf(const TATCommand& command) override;

  void PushState(int s);
  int PopState();

 private:
  // Marks a synchronous operation: the component is busy while one lives; pending work is
  // looked at again when the last one ends.
  class SyncGuard;

  int SectionOfLine(int driverLine) const;
  int ResponseId(int position) const;
  bool RunOk(int section);  // RunSection and a reply that is not an error
  void DetectDriver();
  bool HandleInitReply(int section, const TATReply& reply);
  void PinStep(const std::string& data, const std::string& useful);
  void SkipQueuedSection(int section);
  void LoadMemoryLists();
  void StopOperation();
  void CollectNoticeByte(char ch);
  void Defer(std::function<void()> work);
  void ScheduleDispatch();
  void Dispatch();
  void StartSend(const std::vector<std::string>& pdus);
  void EndSend(bool confirmed, const std::string& text);
  void DeliverReceived(const std::string& mem, int index, sms::TPduSms* sms);
  bool PhoneBookLoopReply(int section, const TATReply& reply);
  void ParsePhoneRecord(const TATReply& reply, const TATCommand& line);

  std::u16string fText, fPhoneNumber;
  std::string sSmsNotifyData, sRingNotifyData, sSmsSentNotifyData, sGsmErrorNotifyData,
      sOtherNotifyData, sSmsListItemData;
  std::string fDeviceManufacturer, fDeviceName, fDeviceIMEI, fDeviceIMSI, fDeviceVersion;
  std::unique_ptr<sms::TPduSms> fPduSms;
  std::vector<std::string> fMemTypesWrite, fMemTypesRead, fMemTypesSpecial;
  std::string fMemorySpecial, fMemoryWrite = "SM", fMemoryRead = "SM";
  int fMemReadTotal = -1, fMemSpecTotal = -1, fMemSpecUsed = -1, fMemWriteUsed = -1,
      fMemWriteTotal = -1, fMemReadUsed = -1;
  bool flSmsNotifyNokiaMode = false;
  TPhoneBook fPhoneList;
  TPhoneBookType fPhoneListType = pltMem;
  std::vector<std::string> slPhoneBookType;  // memory name by TPhoneBookType ordinal
  std::vector<int> lStateStack;
  TgsmATType fGsmAT = gtNokia;
  std::string fTmpSMSPdu;
  int fTmpSMSLength = 0, fTmpSMSId = 0, fTmpRecNo = 0;
  std::u16string fTmpRecPhone, fTmpRecName;
  bool fBatteryIsCharging = false;
  int fBatteryLevel = 0, fSignalQuality = 0, fSignalQualityMax = 0;
  bool fAutodetect = true;
  int fIdMultiPartPDU = 0;
  TgsmNewSmsMode fNewSmsMode = nsmNotifyOnly;
  int fReplyLinesCnt = 0;
  std::string fCallPhoneNumber, fRequestUSSD, fRequestUSSD7Bit;
  SyncEvent hSmsSentEvent{false};
  std::deque<std::string> slSmsFifo;  // PDUs of the running send not yet confirmed
  int fSendParts = 0, fSendConfirmed = 0;
  std::string fPIN;
  bool fPinRefused = false;  // the modem refused fPIN: it is not entered again on its own
  TGsmPinStatus fPINStatus = pinUnknown;
  bool fIgnoreInitErrors = false;
  TSmsStatus fGetSmsListStatus = ssAll;
  std::string fInitCommands;
  TATReply fReplyLastSentSms{this};
  int fSyncDepth = 0;
  std::deque<std::function<void()>> fPending;
  std::unique_ptr<serial_comm::OneShotTimer> fDispatchTimer;
  bool fDispatching = false;
  bool fInitFailed = false;  // the initialisation was stopped: no OnAfterInit
  int fCmsErrorPosition = -1;
  SmsPartCollector fReceivedParts;
};

}  // namespace tavorel::script_driver
