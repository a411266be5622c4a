#pragma once
// TDirectGsm: the direct modem driver component. It owns one serial port, a reader thread that
// polls it (TComThread), a reconnect thread after a fault (TReconnectThread) and the AT
// dialogue on top.
//
// Threads and their rules:
// - Public operations run on the caller's thread. AT transactions (and every dispatch of
//   received text) are serialised by FTransactionMutex, which the same thread may take again
//   (a handler that starts a transaction while its text is dispatched); a transaction pauses
//   the reader with the nesting count FPauseThread and waits for a read pass in progress.
// - The reader raises OnReceive (and the response events) and OnFault on itself, or on the
//   main thread while it waits when NeedSynchronization is set and a MainThread was given;
//   OnDisconnect always on itself. OnConnect and OnSend come on the thread that opened or sent.
// - Close and the destructor wait for the reader to end, serving the main thread's hand-over
//   meanwhile. A reader only ever changes the state of its own link.
// - Events and the device factory are set before Open; the other properties may change at
//   any time (they are atomics or guarded).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "direct_driver/comm_device.h"
#include "direct_driver/comm_port.h"
#include "direct_driver/direct_gsm_codec.h"
#include "direct_driver/direct_gsm_types.h"
#include "direct_driver/phone_book.h"
#include "direct_driver/reentrant_lock.h"
#include "platform/clock.h"
#include "platform/main_thread.h"

namespace tavorel::direct_driver {

class TComThread;
class TReconnectThread;
struct TResponsePiece;

// The capability word of TestGSMModemCapabilities: one flag per accepted probe.
struct TCapabilityProbe {
  std::uint16_t flag;
  const char* command;
};
extern const TCapabilityProbe kCapabilityProbes[7];

class TDirectGsm : public TDirectGsmCodec {
 public:
  // `clock` times every pause and time-out; `mainThread` is the hand-over that Close, the
  // modem search and NeedSynchronization use (none: nothing is handed over).
  explicit TDirectGsm(platform::Clock& clock = platform::SystemClock(),
                      platform::MainThread* mainThread = nullptr);
  // Stops both threads and waits for them; never call it from one of the driver's events.
  virtual ~TDirectGsm();
  TDirectGsm(const TDirectGsm&) = delete;
  TDirectGsm& operator=(const TDirectGsm&) = delete;

  // ---- Port naming (direct_gsm_ports.cpp)
  TCommPort StringToCommPort(const std::string& port) const;
  std::string CommPortToString(TCommPort port) const;
  TCommPort Port() const;
  void SetPort(TCommPort value);
  std::string CustomPortName() const;
  void SetCustomPortName(const std::string& value);
  void GetExistingCommPortNames(std::vector<std::string>& strings) const;
  TCommPortSet GetExistingCommPorts() const;
  bool IsExistingCommPort(const std::string& pport) const;

  // ---- Line speeds (direct_gsm_ports.cpp)
  int BaudRateToInt(TBaudRate pBaudRate) const;
  TBaudRate IntToBaudRate(int value) const;
  TBaudRate BaudRate() const;
  void SetBaudRate(TBaudRate value);
  int CustomBaudRate() const { return FCustomBaudRate.load(); }
  void SetCustomBaudRate(int value);

  // ---- Line settings: a change is applied to the open port at once
  TDataWidth DataWidth() const;
  // Throws EDirectGsmException for 5 bits with 2 stop bits, or 6..8 bits with 1.5.
  void SetDataWidth(TDataWidth value);
  TStopBits StopBits() const { return static_cast<TStopBits>(FStopBits.load()); }
  void SetStopBits(TStopBits value);
  TParityBits Parity() const { return static_cast<TParityBits>(FParity.load()); }
  void SetParity(TParityBits value);
  bool EnableDTROnOpen() const { return FEnableDTROnOpen.load(); }
  void SetEnableDTROnOpen(bool value);
  bool EnableRTSOnOpen() const { return FEnableRTSOnOpen.load(); }
  void SetEnableRTSOnOpen(bool value);
  THwFlowControl HwFlowControl() const { return FHwFlowControl.load(); }
  void SetHwFlowControl(THwFlowControl value);
  TSwFlowControl SwFlowControl() const { return FSwFlowControl.load(); }
  void SetSwFlowControl(TSwFlowControl value);
  TThreadPriority Priority() const { return FPriority.load(); }
  void SetPriority(TThreadPriority value);

  // ---- Other properties
  bool AutoReadNewMessage() const { return FAutoReadNewMessage.load(); }
  void SetAutoReadNewMessage(bool value) { FAutoReadNewMessage.store(value); }
  TMessageFormat MessageFormat() const { return FMessageFormat.load(); }
  // Switches the open modem to the format (mfDefault sends nothing) and stores it.
  void SetMessageFormat(TMessageFormat v);
  int Delay() const { return FDelay.load(); }
  void SetDelay(int value) { FDelay.store(value); }
  int Interval() const { return Delay(); }
  void SetInterval(int value) { SetDelay(value); }
  bool IsFaulted() const { return FIsFaulted.load(); }
  std::string PIN() const;
  void SetPIN(const std::string& value);
  bool IsListing() const { return FIsListing.load(); }
  double Version() const { return FVersion; }
  bool NeedSynchronization() const { return FNeedSynchronization.load(); }
  void SetNeedSynchronization(bool value) { FNeedSynchronization.store(value); }
  platform::TDateTime LastReceived() const { return FLastReceived.load(); }
  void SetLastReceived(platform::TDateTime value) { FLastReceived.store(value); }
  std::u16string LogFile() const;
  void SetLogFile(const std::u16string& value);
  bool Log() const { return FLog.load(); }
  void SetLog(bool value) { FLog.store(value); }
  int MinCheckDisconnectedInterval() const { return FMinCheckDisconnectedInterval.load(); }
  void SetMinCheckDisconnectedInterval(int value) { FMinCheckDisconnectedInterval.store(value); }
  bool AutoReconnect() const { return FAutoReconnect.load(); }
  void SetAutoReconnect(bool value) { FAutoReconnect.store(value); }
  int AutoReconnectCheckInterval() const { return FAutoReconnectCheckInterval.load(); }
  void SetAutoReconnectCheckInterval(int value) { FAutoReconnectCheckInterval.store(value); }
  bool CloseWhenLineStatusIsZero() const { return FCloseWhenLineStatusIsZero.load(); }
  void SetCloseWhenLineStatusIsZero(bool value) { FCloseWhenLineStatusIsZero.store(value); }
  bool SkipSetupFailed() const { return FSkipSetupFailed.load(); }
  void SetSkipSetupFailed(bool value) { FSkipSetupFailed.store(value); }
  // The modem status lines at the last reader pass.
  TLineStatusSet LineStatus() const { return TLineStatusSet(FLineStatus.load()); }
  // Where the link and the modem search get their device objects (tests stand in fakes).
  void SetDeviceFactory(TCommDeviceFactory factory);

  // ---- Raw port access (direct_gsm_io.cpp); "not open" raises EDirectGsmException
  // Writes `str` up to its first NUL byte; returns the count written.
  unsigned SendString(const std::string& str);
  // What is waiting after 50 ms, also dispatched (OnReceive and the response events).
  std::string ReadString();
  // As ReadString, for the caller only.
  std::string ReadBuffer();
  bool ClearInputBuffer();
  // Appends "date time Received|Sent: data" to LogFile; throws on failure.
  void WriteLog(const std::string& data, bool received);

  // ---- AT transactions (at_transaction.cpp)
  // Sends strAT and the terminator and collects the reply up to its final result line. Fills
  // ResultList (when given) with the reply's lines; returns their count, 0 without a final
  // result within the time-out (the collected text is still dispatched).
  int ExecuteATCommand(const std::string& strAT, std::vector<std::string>* ResultList,
                       int timeOutSeconds, char CommandTerminator = '\r');
  // True when the reply ended in OK within 15 s.
  bool ExecuteATCommand(const std::string& strAT, char CommandTerminator = '\r');

  // ---- Connection lifecycle (connection.cpp)
  bool Open(bool skipInit);
  void Close();
  TCommPort IsConnected() const;
  void InitGSMModem();
  std::uint16_t TestGSMModemCapabilities();
  bool SetDefaultStorage(const std::string& Location);
  // Digits only; a blank PIN returns false and sends nothing. The PIN never reaches OnSend or
  // OnReceive: it shows there as asterisks.
  bool EnterPIN(const std::string& strPin);
  bool EnterPIN();

  // ---- Modem search (detection.cpp); leaves no port open and the link alone
  bool DetectGSM(TCommPort startPort, TBaudRate startBaudRate, TBaudRate endBaudRate,
                 TCommPort& pPort, TBaudRate& pBaudRate);
  bool DetectGSM(TBaudRate startBaudRate, TBaudRate endBaudRate, TCommPort& pPort,
                 TBaudRate& pBaudRate);
  bool DetectGSM(TCommPort& pPort, TBaudRate& pBaudRate);
  bool DetectGSM(TBaudRate startBaudRate, TBaudRate endBaudRate, std::string& pPort,
                 TBaudRate& pBaudRate);
  bool DetectGSM(std::string& pPort, TBaudRate& pBaudRate);

  // ---- Sending (sms_send.cpp). True only when the modem confirmed every part within 15 s;
  // false at once for a blank number. A number, centre or text that would end or alter the AT
  // command, or that the modem's character set or the codec cannot carry, throws
  // EDirectGsmException before anything is sent.
  bool SendSMSAsText(const std::string& PhoneNumber, const std::string& CenterNumber,
                     const std::string& MessageText);
  bool SendSMSAsPDU(const std::string& PhoneNumber, const std::string& CenterNumber,
                    const std::u16string& MessageText, TMessageEncoding Encoding, bool Flash);
  // The message references (+CMGS: <mr>) of the parts the last send got confirmed.
  std::vector<int> LastMessageReferences() const;

  // ---- Reading and deleting messages (messages.cpp); the answers arrive as OnReadMessage
  void GetSMS(const std::string& Location, int Index);
  // SmsType: 0 unread, 1 read, 2 unsent, 3 sent, 4 all.
  void GetAllSMS(const std::string& Location, int SmsType);
  // Index from 0: that message; -1 .. -4: the delete flag 1 .. 4 of AT+CMGD; below: false.
  bool DeleteSMS(const std::string& Location, int Index);
  // A text-mode +CMGR answer after its prefix: header line, CR LF, message line.
  std::u16string TextSMSToString(const std::string& MessageText, std::string& PhoneNumber,
                                 std::string& CenterNumber, platform::TDateTime& TimeStamp,
                                 int& TimeZone, int& Status) const;

  // ---- Phone books and calls (phone_book_commands.cpp)
  TPhoneBookContacts& SimPhoneBook() { return FSimPhoneBook; }
  TPhoneBookContacts& MemoryPhoneBook() { return FMemoryPhoneBook; }
  int MaxSimContactCount() const { return FMaxSimContactCount.load(); }
  void SetMaxSimContactCount(int value) { FMaxSimContactCount.store(value); }
  int MaxMemoryContactCount() const { return FMaxMemoryContactCount.load(); }
  void SetMaxMemoryContactCount(int value) { FMaxMemoryContactCount.store(value); }
  // Empties the local copy and asks for the entries; they arrive as OnContactLoad.
  void LoadPhoneBook(const std::string& Location);
  void AddContact(const std::string& location, const std::string& number, const std::string& name);
  void DeleteContact(const std::string& location, int index);
  // Empty when the modem refused or gave nothing.
  std::string GetIMEI();
  // 0..31, or 99 when unknown.
  int GetSignalStrength();
  bool HideMyPhoneNumber(bool hideNumber);
  bool SetAutoAnswer(int noRings);
  bool SetEcho(bool state);
  bool DialVoice(const std::string& PhoneNumber);
  bool DialData(const std::string& PhoneNumber);
  bool AnswerCall();
  bool TerminateCall();

  // ---- Events
  TSendReceiveEvent OnReceive;
  TSendReceiveEvent OnSend;
  TConnectEvent OnConnect;
  TConnectEvent OnDisconnect;
  TRingEvent OnRing;
  TNewMessageEvent OnNewMessage;
  TReadMessageEvent OnReadMessage;
  TDetectEvent OnDetect;
  TConnectEvent OnFault;
  TSendReceiveEvent OnError;
  TContactLoadEvent OnContactLoad;
  TDetectSkipEvent OnDetectSkip;

 private:
  friend class TComThread;
  friend class TReconnectThread;
  class TransactionScope;
  struct Reply {
    std::string text;       // as collected, echo included; empty without a final result
    std::string finalLine;  // the final result that ended it ("OK", "+CME ERROR: 10")
  };
  struct DetectCandidate;

  // ---- links and threads (connection.cpp, com_thread.cpp, reconnect_thread.cpp)
  std::shared_ptr<TComThread> CurrentLink() const;
  // The current link with an open device, or "not open".
  std::shared_ptr<TComThread> OpenLinkOrThrow() const;
  [[noreturn]] void RaiseNotOpen() const;
  void RunReader(TComThread& link);
  void ReaderLoop(TComThread& link);
  // kQuiet: nothing came, the port list is to be checked (outside the pass lock).
  enum class PassResult { kPaused, kRead, kQuiet, kFault };
  PassResult ReaderPass(TComThread& link, std::string& chunk);
  // The presence check of a quiet pass (skipped while Delay is below its minimum).
  bool PortStillListed(const TComThread& link) const;
  void RunOnMainThreadIfSynchronized(const std::function<void()>& fn);
  void RaiseFault(TComThread& link);
  void DoFault(TCommPort port);
  void FinishLink(TComThread& link);
  // Ends `link` if it is still the current one (the reader closing its own link).
  void CloseLink(TComThread& link);
  // Waits for every ended or ending link but the calling thread's own.
  void WaitForRetiredLinks();
  void ReportThreadError(const std::string& what);
  void RunReconnect(TReconnectThread& self);
  void StartReconnectThread();
  void StopReconnectThread();

  // ---- transactions (at_transaction.cpp)
  // Takes FTransactionMutex (again, on the thread that holds it), serving the main thread's
  // hand-over while it waits; raises "not open" once `link` is asked to stop.
  void LockTransactions(const TComThread& link);
  static bool IsOk(const Reply& reply);
  Reply RunTransaction(const std::string& command, int timeOutSeconds,
                       const std::string& secret = {});
  // A send: `command`, a pause, `body` (NUL bytes included), a pause, then the answer (15 s),
  // with the reader paused throughout.
  Reply RunSend(const std::string& command, int commandPause, const std::string& body,
                int bodyPause);
  // kNotSeen: the modem gave no prompt; the body goes anyway, as the pause stood for it.
  enum class Prompt { kGiven, kRefused, kNotSeen };
  Prompt AwaitPrompt(TComThread& link, std::string& seen);
  // Collects the reply up to a final result line (text1, text2 or a standard one); an empty
  // reply after the time-out, a close, or a line that failed. `secret` (with its quotes)
  // shows as asterisks in what is dispatched and returned.
  Reply ReadUntil(TComThread& link, const std::string& text1, const std::string& text2,
                  int timeOutSeconds, const std::string& secret);
  // Reads what is waiting (at most `most` bytes) into `bytes`, nothing when nothing waits;
  // false when the device failed (the line hung up).
  bool ReadSome(TComThread& link, std::string& bytes, std::size_t most = SIZE_MAX);
  // Sends without the "not open" check of the public form; `shown` is what OnSend gets.
  // `whole`: NUL bytes are written too (a message body in the GSM character set).
  unsigned SendBytes(TComThread& link, const std::string& str, const std::string& shown,
                     bool whole = false);

  // ---- received text (direct_gsm_io.cpp)
  void AppendReadBuffer(const std::string& text);
  // Takes and dispatches FReadBuffer: OnReceive, then DispatchResponses.
  void ProcessReadBuffer();
  // Cuts the text (after what an earlier read of `link` left incomplete) into responses and
  // raises their events.
  void DispatchResponses(const TComThread& link, const std::string& text);

  // ---- responses (responses_dispatch.cpp)
  void HandleResponse(const TResponsePiece& piece);
  void HandleNewMessage(const std::string& piece);
  void HandleReadMessage(const std::string& piece);
  void HandleListEntry(const std::string& piece);
  void HandleDirectMessage(const std::string& piece);
  void HandlePhoneBookEntry(const std::string& piece);
  // Decodes one PDU line and raises OnReadMessage unless it is an incomplete part or unreadable.
  void RaisePduMessage(const std::string& pdu, int status, int index);
  // Message text from the modem, in the character set it was told to use.
  std::u16string FromModemText(std::string_view bytes) const;

  // ---- sending (sms_send.cpp)
  // The text as bytes of the modem's character set; throws for what cannot be sent.
  std::string TextModeBody(const std::string& text) const;
  std::vector<std::u16string_view> SplitForSending(std::u16string_view text,
                                                   TMessageEncoding encoding) const;
  std::uint8_t DrawReference();
  // The AT+CMGS dialogue with the reader paused: the command, a pause standing for the prompt,
  // the body, a pause, the answer. True when it ended in OK.
  bool SendPart(const std::string& command, int commandPause, const std::string& body,
                int bodyPause);

  // ---- port operations (direct_gsm.cpp)
  platform::LineSettings BuildLineSettings(TBaudRate baud) const;
  bool ApplyPortSettings(TCommDevice& device);
  bool ApplyPortSettings(TCommDevice& device, TBaudRate baud);
  bool ApplyTimeouts(TCommDevice& device);
  bool ApplyDefaultTimeouts(TCommDevice& device);
  bool SetupBuffers(TCommDevice& device);
  TLineStatusSet GetLineStatus(TCommDevice& device);
  void ReapplyPortSettings();
  std::shared_ptr<TCommDevice> MakeDevice() const;
  int NiceOfPriority() const;
  void Sleep(int milliseconds) { FTimeSource.SleepFor(std::chrono::milliseconds(milliseconds)); }
  void ServeMainThread();
  std::string PortName() const;

  // ---- modem search (detection.cpp)
  bool DetectOver(const std::vector<DetectCandidate>& candidates, TBaudRate startBaudRate,
                  TBaudRate endBaudRate, int attempts, std::size_t& found, TBaudRate& rate);
  bool ProbeRate(TCommDevice& device, TBaudRate rate, int attempts);
  // Why a port could not be opened: "not found", "in use by minicom (pid 4242)", or the
  // system's text with the way out (platform::ExplainOpenFailure).
  std::string WhyNotOpened(const std::optional<std::string>& path, const TCommDevice& device) const;

  platform::Clock& FTimeSource;
  platform::MainThread* const FMainThread;

  mutable std::mutex FSettingsMutex;  // guards the texts below and FDeviceFactory
  std::string FPort;
  std::string FCustomPortName = "vcom1";
  std::u16string FLogFile;
  std::string FPin;
  TCommDeviceFactory FDeviceFactory;

  std::atomic<int> FBaudRate{4800};
  std::atomic<int> FCustomBaudRate{0};
  std::atomic<std::uint8_t> FDataWidth{8};
  std::atomic<std::uint8_t> FParity{0};
  std::atomic<std::uint8_t> FStopBits{0};
  std::atomic<bool> FEnableDTROnOpen{true};
  std::atomic<bool> FEnableRTSOnOpen{true};
  std::atomic<THwFlowControl> FHwFlowControl{hfNONE};
  std::atomic<TSwFlowControl> FSwFlowControl{sfNONE};
  const std::uint32_t FReadIntervalTimeout = 0xFFFFFFFF;
  const std::uint32_t FReadTotalTimeoutMultiplier = 0;
  const std::uint32_t FReadTotalTimeoutConstant = 0;
  const std::uint32_t FWriteTotalTimeoutMultiplier = 100;
  const std::uint32_t FWriteTotalTimeoutConstant = 1000;
  std::atomic<TThreadPriority> FPriority{tpNormal};
  std::atomic<bool> FNeedSynchronization{false};
  std::atomic<platform::TDateTime> FLastReceived{0};
  std::atomic<bool> FAutoReconnect{false};
  std::atomic<int> FAutoReconnectCheckInterval{4000};
  std::atomic<int> FDelay{600};
  std::atomic<int> FMinCheckDisconnectedInterval{50};
  std::atomic<bool> FIsFaulted{false};
  std::atomic<bool> FIsListing{false};
  const std::uint32_t FInputBuffer = 4096;
  const std::uint32_t FOutputBuffer = 4096;
  std::atomic<std::uint8_t> FLineStatus{0};
  const double FVersion = 1.44;
  std::atomic<bool> FAutoReadNewMessage{true};
  std::atomic<TMessageFormat> FMessageFormat{mfDefault};
  std::atomic<bool> FCancelDetect{false};
  std::atomic<int> FMaxLineLength{0};
  std::atomic<bool> FCloseWhenLineStatusIsZero{true};
  std::atomic<bool> FSkipSetupFailed{false};
  std::atomic<bool> FLog{false};
  // The modem accepted AT+CSCS="GSM" on this link: message texts go and come in GSM codes.
  std::atomic<bool> FModemCharsetGsm{false};
  std::atomic<int> FLastReadIndex{-1};
  std::atomic<int> FMaxSimContactCount{500};
  std::atomic<int> FMaxMemoryContactCount{2500};
  TPhoneBookContacts FSimPhoneBook;
  TPhoneBookContacts FMemoryPhoneBook;
  mutable std::mutex FReferencesMutex;
  std::vector<int> FLastReferences;

  // Guarded by FTransactionMutex (held by every dispatch): a response whose end has not come
  // yet and the link it came from; the storage the +CPBR entries now arriving belong to.
  std::string FHeldResponse;
  const TComThread* FHeldLink = nullptr;
  std::string FLastPhoneBookLoaded = "SM";
  int FReadDepth = 0;  // GetSMS calls running, one inside another's dispatch

  // Received text not yet dispatched; appended to, taken whole by the dispatch.
  std::mutex FReadBufferMutex;
  std::string FReadBuffer;

  // Transactions pause the reader: a nesting count, so an inner transaction's end leaves the
  // outer one's pause in place. The reader holds FCriticalSection for each read pass.
  std::atomic<int> FPauseThread{0};
  std::mutex FCriticalSection;
  TReentrantLock FTransactionMutex;

  // The links and threads (guarded by FLinkMutex). ConnectedTo belongs to the link that set
  // it (FConnectedLink): a link that ends clears it only while it is still its own.
  mutable std::mutex FLinkMutex;
  std::shared_ptr<TComThread> ComThread;
  std::shared_ptr<TReconnectThread> ReconnectThread;
  // Threads asked to stop and not yet waited for.
  std::vector<std::shared_ptr<TComThread>> FRetiredLinks;
  std::vector<std::shared_ptr<TReconnectThread>> FRetiredReconnects;
  TCommPort ConnectedTo = spNone;
  const TComThread* FConnectedLink = nullptr;
  bool FDestroying = false;
};

}  // namespace tavorel::direct_driver
