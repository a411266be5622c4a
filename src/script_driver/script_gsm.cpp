// TScriptGsm: construction, the state stack, pending work, activation and detection, and the
// received bytes: the reply handlers, the error policy and the notice texts.

#include "script_driver/script_gsm.h"

#include "platform/clock.h"
#include "script_driver/builtin_scripts.h"
#include "script_driver/script_sections.h"
#include "script_driver/script_text.h"

namespace tavorel::script_driver {

// Counts nested synchronous operations in fSyncDepth, and IsBusy reports busy while the count is
// above zero. When the outermost guard ends, ScheduleDispatch lets deferred work run.
class TScriptGsm::SyncGuard {
 public:
  explicit SyncGuard(TScriptGsm& gsm) : gsm_(gsm) { ++gsm_.fSyncDepth; }
  ~SyncGuard() {
    if (--gsm_.fSyncDepth == 0) gsm_.ScheduleDispatch();
  }
  SyncGuard(const SyncGuard&) = delete;
  SyncGuard& operator=(const SyncGuard&) = delete;

 private:
  TScriptGsm& gsm_;
};

// Indexes kNames by the enum's ordinal, so the names must stay in TGsmPinStatus order (pinUnknown
// 0 … pinPhNetPIN 8), and status must be one of those nine values.
std::string PinStatusName(TGsmPinStatus status) {
  static constexpr const char* kNames[] = {"Unknown",  "Error",      "Ready",
                                           "SIM PIN",  "SIM PUK",    "SIM PIN2",
                                           "SIM PUK2", "PH-SIM PIN", "PH-NET PIN"};
  return kNames[status];
}

// fIdMultiPartPDU is seeded from the tick count masked to 31 bits, so the int is never negative.
// Each built-in driver is registered, with an empty script when its resource is not found. Driver
// 0 is then selected.
TScriptGsm::TScriptGsm(const serial_comm::CommEnvironment& env)
    : TCustomATProcessor(env),
      fPduSms(std::make_unique<sms::TPduSms>(true)),
      fIdMultiPartPDU(static_cast<int>(env.clock.TickCount() & 0x7FFFFFFF)),
      fDispatchTimer(env.events.CreateTimer([this] { Dispatch(); })) {
  SetLogPrefix("GSM: ");
  for (const BuiltinDriver& d : BuiltinDrivers()) {
    AddDriverFromString(std::string(d.caption), FindBuiltinScript(d.resource).value_or(""));
  }
  SetDriverIndex(0);
}

// The timer, whose callback captures this, is released before the other members go.
TScriptGsm::~TScriptGsm() {
  fDispatchTimer.reset();
}

std::int32_t TScriptGsm::CommandIdOf(const TATCommand& command) {
  return ScriptSectionIdOf(command.fName);
}

// Maps a driver line to its section id; a line outside the driver's commands gives 0, which
// callers treat as no section.
int TScriptGsm::SectionOfLine(int driverLine) const {
  if (driverLine < 0 || driverLine >= Driver().CommandCount()) return 0;
  return Driver().GetCommands(driverLine).idCmd;
}

// -1 when no response is defined at that position.
int TScriptGsm::ResponseId(int position) const {
  return ResponseIdAt(position).value_or(-1);
}

// The guard keeps the component busy for the whole run. Success needs both the section to run and
// its last reply not to be an error.
bool TScriptGsm::RunOk(int section) {
  SyncGuard busy(*this);
  return RunSection(section) && !IsErrorReply(ReplyLast());
}

// ---- state stack and pending work

void TScriptGsm::PushState(int s) {
  // Every push and pop reports the change through OnGsmChangeState.
  lStateStack.push_back(s);
  if (OnGsmChangeState) OnGsmChangeState(*this);
}

// Popping an empty stack returns gsIdle and still notifies.
int TScriptGsm::PopState() {
  const int s = CurrentState();
  if (!lStateStack.empty()) lStateStack.pop_back();
  if (OnGsmChangeState) OnGsmChangeState(*this);
  return s;
}

bool TScriptGsm::IsBusy() const {
  return CurrentState() != gsIdle || ATState() != atIdle || fSyncDepth > 0;
}

void TScriptGsm::Defer(std::function<void()> work) {
  fPending.push_back(std::move(work));
  ScheduleDispatch();
}

// Starts the timer with no delay rather than calling Dispatch here. The timer is only started when
// there is work waiting.
void TScriptGsm::ScheduleDispatch() {
  if (!fPending.empty() && fDispatchTimer) fDispatchTimer->Start(std::chrono::milliseconds(0));
}

// fDispatching stops a nested call, for example from work that schedules dispatch, from running
// the loop twice. The loop stops as soon as a work item makes the component busy, and the rest
// waits for the next ScheduleDispatch. Each item is moved out and popped before it runs, so it can
// Defer more work safely.
void TScriptGsm::Dispatch() {
  if (fDispatching) return;
  fDispatching = true;
  while (!fPending.empty() && !IsBusy()) {
    std::function<void()> work = std::move(fPending.front());
    fPending.pop_front();
    work();
  }
  fDispatching = false;
}

// The running operation's state leaves the stack (notices above it stay); its number, or 0.
void TScriptGsm::StopOperation() {
  // Scans from the top for the first operation state, so notice states above it remain.
  // erase(std::next(it).base()) turns the reverse iterator into the forward iterator of that same
  // element. A stopped send with PDUs still unconfirmed is ended as failed.
  for (auto it = lStateStack.rbegin(); it != lStateStack.rend(); ++it) {
    const int s = *it;
    if (s == gsInit || s == gsSmsSend || s == gsPhoneBook || s == gsDiagnostic || s == gsSmsList) {
      lStateStack.erase(std::next(it).base());
      if (OnGsmChangeState) OnGsmChangeState(*this);
      if (s == gsSmsSend && !slSmsFifo.empty()) EndSend(false, {});
      break;
    }
  }
  ScheduleDispatch();
}

// ---- activation

void TScriptGsm::Update() {
  if (Comm() != nullptr && DeviceReady() && Active()) DeviceOpened();
}

// The SMS FIFO is cleared before activation, so no part of an earlier send is carried over.
void TScriptGsm::DeviceOpened() {
  TCustomATProcessor::DeviceOpened();
  slSmsFifo.clear();
  if (Active()) Activate();
}

// A running send is reported failed before the FIFO is cleared. Pending work, the state stack and
// collected message parts are dropped, and the time-out is disarmed, before the base class closes.
void TScriptGsm::DeviceClosed() {
  fDeviceManufacturer.clear();
  fDeviceIMEI.clear();
  fDeviceVersion.clear();
  fDeviceName.clear();
  if (!slSmsFifo.empty()) EndSend(false, {});
  slSmsFifo.clear();
  fPending.clear();
  lStateStack.clear();
  fReceivedParts.Clear();
  ArmTimeout(0);
  TCustomATProcessor::DeviceClosed();
}

// Without an initialisation section, it returns before gsInit is pushed, so OnAfterInit never
// fires. gsInit is pushed before the queue starts so that replies to the queued lines see the
// initialisation state.
void TScriptGsm::Activate() {
  fPINStatus = pinUnknown;
  lStateStack.clear();
  if (fAutodetect) {
    DetectDriver();
  } else {
    LogText(1, "=== Use selected driver: " + Driver().Caption());
  }
  fGsmAT = gtNokia;
  if (Driver().FindCommand(gsmInit, 1) < 0) {
    LogText(0, "Driver \"" + Driver().Caption() +
                   "\" has no initialisation section: the modem is not initialised.");
    return;
  }
  fInitFailed = false;
  PushState(gsInit);
  ClearQueue();
  BuildInitQueue();
  StartQueue();
}

// Tries the drivers in order, and the first whose detect section succeeds stays selected; with
// three drivers where the second passes, index 1 remains. The gsDetect state switches IsErrorReply
// to its stricter detection rule.
void TScriptGsm::DetectDriver() {
  SyncGuard busy(*this);
  SetReplyCache(true);
  PushState(gsDetect);
  ClearQueue();
  bool found = false;
  for (int i = 0; i < DriverCount() && !found; ++i) {
    SetDriverIndex(i);
    LogText(1, "Check driver: " + Driver().Caption());
    found = RunSection(gsmDetect) && !IsErrorReply(ReplyLast());
    if (found) LogText(1, "=== Autodetect driver: " + Driver().Caption());
  }
  if (!found) {
    // No driver at all leaves the default one, which has no sections: nothing is initialised.
    SetDriverIndex(DriverCount() > 0 ? 0 : -1);
    LogText(1, "=== Autodetect failed. Use default driver: " + Driver().Caption());
  }
  PopState();
  SetReplyCache(false);
}

// ---- replies

bool TScriptGsm::IsErrorReply(const TATReply& reply) {
  // Outside detection, a reply at a position whose id is 103 counts as an error as well.
  if (CurrentState() != gsDetect) {
    return TCustomATProcessor::IsErrorReply(reply) || ResponseId(reply.idResponse) == 103;
  }
  // Detection: only the expected response passes, and a driver line only by a response of
  // its own order.
  if (ResponseId(reply.idResponse) != fExpectedReplyID) return true;
  // A reply with a valid driver line is rejected when that line's idOrder differs from the
  // response's iOrder. A reply with no valid driver line passes once its id matches.
  return reply.idDriverCmd >= 0 && reply.idDriverCmd < Driver().CommandCount() &&
         Driver().GetCommands(reply.idDriverCmd).idOrder !=
             Driver().GetResponse(reply.idResponse).iOrder;
}

// AddReplyByte returns true when a reply is complete; other bytes go to the notice collector. A
// 103 reply is not judged here because its error code only arrives in the following notice text.
bool TScriptGsm::ProcessByte(char ch) {
  if (AddReplyByte(ch)) {
    // "+CMS ERROR:" is judged once its code is there (HandleGsmError).
    const bool cmsError = ResponseId(fReply.idResponse) == 103;
    if (ATState() != atIdle && !cmsError && IsErrorReply(fReply)) {
      DoError();
    } else {
      HandleReply(fReply);
    }
    ClearReply();
    return true;
  }
  CollectNoticeByte(ch);
  return false;
}

// During diagnostics every reply goes to the base class. Each notice id clears its buffer and
// pushes a notice state, so the following bytes are collected by CollectNoticeByte. Id 106 is
// taken only while a list runs; 106 and 107 expect two lines.
void TScriptGsm::HandleReply(TATReply& reply) {
  if (CurrentState() == gsDiagnostic) return TCustomATProcessor::HandleReply(reply);
  const int position = reply.idResponse;
  switch (ResponseId(position)) {
    case 102:
      sSmsSentNotifyData.clear();
      return PushState(gsSmsSentNotice);
    case 103:
      fCmsErrorPosition = position;
      sGsmErrorNotifyData.clear();
      return PushState(gsGsmErrorNotice);
    case 104:
      flSmsNotifyNokiaMode = Driver().GetResponse(position).Data == 1;
      sSmsNotifyData.clear();
      return PushState(gsSmsNotice);
    case 105:
      sRingNotifyData.clear();
      return PushState(gsRingNotice);
    case 106:
      if (CurrentState() != gsSmsList) return;
      fReplyLinesCnt = 2;
      sSmsListItemData.clear();
      return PushState(gsSmsListItem);
    case 107:
      fReplyLinesCnt = 2;
      sSmsNotifyData.clear();
      return PushState(gsSmsDirect);
    case 111:
      sOtherNotifyData.clear();
      return PushState(gsOtherNotice);
    case 112:
      sOtherNotifyData.clear();
      return PushState(gsUssdNotice);
    default:
      return TCustomATProcessor::HandleReply(reply);
  }
}

// oneLine gathers bytes up to CR without storing the CR. twoLines stores every byte and ends at
// the fReplyLinesCnt-th CR: with 2, the first CR leaves 1 and goes on, and the second ends. Both
// pop the notice state before the handler, so the handler sees the interrupted state, and both
// pass it a copy of the text. New-message handlers are deferred because reading needs the line.
// The Nokia flag is captured when the notice ends, because a later notice can change it.
void TScriptGsm::CollectNoticeByte(char ch) {
  const bool cr = ch == '\r';
  const auto oneLine = [&](std::string& text, auto&& handle) {
    if (!cr) return void(text += ch);
    const std::string done = text;
    PopState();
    handle(done);
    ScheduleDispatch();
  };
  const auto twoLines = [&](std::string& text, auto&& handle) {
    text += ch;
    if (!cr || --fReplyLinesCnt > 0) return;
    const std::string done = text;
    PopState();
    handle(done);
    ScheduleDispatch();
  };
  switch (CurrentState()) {
    case gsSmsSentNotice:
      return oneLine(sSmsSentNotifyData, [&](const std::string& t) { HandleSmsSent(t); });
    case gsSmsNotice:
      return oneLine(sSmsNotifyData, [&](const std::string& t) {
        const bool nokia = flSmsNotifyNokiaMode;
        Defer([this, t, nokia] {
          flSmsNotifyNokiaMode = nokia;
          HandleSmsNotify(t);
        });
      });
    case gsSmsDirect:
      return twoLines(sSmsNotifyData,
                      [&](const std::string& t) { Defer([this, t] { HandleSmsDirect(t); }); });
    case gsRingNotice:
      return oneLine(sRingNotifyData, [&](const std::string& t) { HandleRing(t); });
    case gsOtherNotice:
      return oneLine(sOtherNotifyData, [&](const std::string& t) { HandleUnsolicited(t); });
    case gsGsmErrorNotice:
      return oneLine(sGsmErrorNotifyData, [&](const std::string& t) { HandleGsmError(t); });
    case gsSmsListItem:
      return twoLines(sSmsListItemData, [&](const std::string& t) { HandleSmsListItem(t); });
    case gsUssdNotice:
      return oneLine(sOtherNotifyData, [&](const std::string& t) { HandleUssd(t); });
    default:
      return;
  }
}

// ---- error policy

void TScriptGsm::DoError() {
  // Only a command from the queue has a section; the state is read before anything changes it.
  const bool queued = ATState() == atQWaitReply;
  const int section = queued ? SectionOfLine(fReply.idDriverCmd) : 0;
  const int state = CurrentState();
  // fPinRefused is checked by PinStep and cleared by SetPIN when a different PIN is set.
  if (state == gsInit && section == gsmSetPIN) {
    LogText(0, "Enter PIN/PUK is failed!");
    fPinRefused = true;  // a SIM locks after three wrong tries: never again on its own
  }
  // Passed over: phone-book errors except memory selection, any diagnostic error, and
  // initialisation errors when IgnoreInitErrors is set. The queue then moves on to the next line.
  const bool passOver = queued && ((state == gsPhoneBook && section != gsmSetPhoneBookMem) ||
                                   state == gsDiagnostic || (state == gsInit && fIgnoreInitErrors));
  if (passOver) {
    LogText(1, "ERROR passed over: " + fReply.sData);
    QueueNext();
    return;
  }
  // Otherwise the base class handles the error, and a queued operation is stopped.
  TCustomATProcessor::DoError();
  if (queued) StopOperation();
}

void TScriptGsm::TimeoutElapsed() {
  // Read before the base class handles the time-out, so the decision follows the state at the
  // moment it elapsed.
  const bool queued = ATState() == atQWaitReply;
  TCustomATProcessor::TimeoutElapsed();
  if (queued) StopOperation();
}

// While a command runs, the notice text becomes a synthetic error reply. Its position is the one
// saved by HandleReply for id 103. Its line is the queue entry before fCommandIndex, or -1 outside
// the queue. A running send is ended as failed before DoError runs.
void TScriptGsm::HandleGsmError(const std::string& text) {
  LogFmt(1, "GSM Error: %s", text.c_str());
  if (ATState() != atIdle) {
    // "+CMS ERROR" is the final result of the command in progress: it fails that command
    // (and a running send), nothing else.
    const int line = fCommandIndex >= 1 && fCommandIndex <= static_cast<int>(slCommands.size())
                         ? slCommands[static_cast<std::size_t>(fCommandIndex - 1)].driverLine
                         : -1;
    fReply.Clear();
    fReply.sData = "\r\n+CMS ERROR:" + text + "\r\n";
    fReply.sDataUseful = "+CMS ERROR:" + text;
    fReply.idResponse = fCmsErrorPosition;
    fReply.idDriverCmd = ATState() == atQWaitReply ? line : -1;
    fReply.flReady = true;
    const bool sending = ATState() == atQWaitReply && CurrentState() == gsSmsSend;
    if (sending) EndSend(false, {});
    DoError();
    ClearReply();
  }
  if (OnGsmError) OnGsmError(*this, text);
}

void TScriptGsm::HandleRing(const std::string& text) {
  LogFmt(1, "Ring Notify: %s", text.c_str());
  // Passes GetField(text, 1) to the handler, not the whole line, while the log shows the full
  // text.
  if (OnRing) OnRing(*this, GetField(text, 1));
}

void TScriptGsm::HandleUnsolicited(const std::string& text) {
  LogFmt(1, "Other Notify: %s", text.c_str());
  if (OnUnsolicited) OnUnsolicited(*this, text);
}

}  // namespace tavorel::script_driver
