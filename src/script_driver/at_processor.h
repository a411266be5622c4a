#pragma once
// TCustomATProcessor: turns the modem's byte stream into recognised replies and runs the
// command sections of the current driver script: synchronously (RunSection, SendAndWait,
// CmdSendAndWaitResult), through a queue that sends the next line when the previous one is
// answered (QueueSection, StartQueue), or all at once (SendSectionNoWait). It owns the driver
// list and the selected driver.
//
// Threads: the processor belongs to the main thread, where its serial component delivers the
// received bytes and its reply timer fires. A synchronous wait runs the main thread's pending
// work in 50 ms slices (so bytes, the timer and user events are handled inside the call, also
// re-entrantly); a synchronous operation called on another thread is handed to the main
// thread and waited for there.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script_driver/at_driver.h"
#include "script_driver/at_reply.h"
#include "script_driver/macros.h"
#include "script_driver/sync_event.h"
#include "serial_comm/data_processor.h"

namespace tavorel::script_driver {

enum TatInternalState { atIdle, atWaitReply, atQWaitReply };

using TDiagnosticEvent =
    std::function<void(class TCustomATProcessor& sender, const std::string& aAT,
                       const std::string& aReply, bool& flBreak)>;

class TCustomATProcessor : public serial_comm::TCustomDataProcessor {
 public:
  static constexpr std::uint32_t kDefaultTimeOut = 7000;
  static constexpr std::chrono::milliseconds kWaitSlice{50};
  static constexpr std::chrono::milliseconds kReplyPause{20};
  // A reply that grows past this without completing is dropped (logged), as a modem's own
  // buffer would overflow.
  static constexpr std::size_t kMaxReplyBytes = 65536;

  explicit TCustomATProcessor(const serial_comm::CommEnvironment& env);
  ~TCustomATProcessor() override;

  std::uint32_t TimeOut() const { return fTimeOut; }
  void SetTimeOut(std::uint32_t ms) { fTimeOut = ms; }
  const TATReply& ReplyLast() const { return fReplyLast; }
  TatInternalState ATState() const { return fATState; }

  // Sends the expanded text and waits: the whole raw reply (final result included), or ""
  // when the wait failed or a value was refused.
  virtual std::string CmdSendAndWaitResult(const std::string& sAT);
  // Reads the file (ReadScriptFile) and adds its driver, named `aCaption` or, when that is
  // empty, after the file (name and extension). Throws ScriptFileError when the file cannot
  // be read or its text with its includes is too large; nothing is added then.
  virtual TCustomATDriver& AddDriverFromFile(const std::string& aCaption,
                                             const std::filesystem::path& aFilePath);
  // Frees every driver; the default driver becomes the current one, DriverIndex -1.
  virtual void DriversClearAll();

  int DriverCount() const { return static_cast<int>(fDrivers.size()); }
  TCustomATDriver& GetDriver(int index);  // std::out_of_range outside the list
  int DriverIndex() const { return fDriverIndex; }
  // -1 or below selects the default driver; a position outside the list throws
  // std::out_of_range and changes nothing.
  void SetDriverIndex(int index);
  TCustomATDriver& Driver() { return *fCurrentDriver; }
  const TCustomATDriver& Driver() const { return *fCurrentDriver; }

  TDiagnosticEvent OnDiagnostic;

  // Each byte goes through ProcessByte while Active; then the block goes down the chain.
  void DoProcessing(const char* data, std::size_t len) override;
  void DeviceClosed() override;
  void TimeoutElapsed() override;

 protected:
  // A line of the command queue: its expanded text and the position of its driver line, or -1
  // for a raw line (answered by the OK class, id 0).
  struct QueueLine {
    std::string text;
    int driverLine = -1;
    int expectedReply = 0;  // the driver line's, taken when it was queued
  };

  // Macros replaced (see macros.h); nothing when a value was refused. The GSM component adds
  // its placeholders through ExpandWithValues.
  virtual std::optional<std::string> ExpandMacros(const std::string& text);
  // Macros and these placeholders in one pass; a refused value is logged (level 0).
  std::optional<std::string> ExpandWithValues(const std::string& text,
                                              std::span<const PlaceholderValue> values);

  // Sends a non-empty text when the device is ready: the reply timer is armed, the state is
  // atWaitReply, the OK class expected and the reply cleared. False when nothing was sent.
  bool SendCommand(const std::string& text);
  bool SendAndWait(const std::string& text);
  // Runs the lines 1, 2, ... of section `id`, each answered before the next; false at the
  // first line that fails (error reply, time-out, a refused value) or when line 1 is missing.
  bool RunSection(int id);
  // Waits for `event` (the reply event) at most `ms` (TimeOut) in 50 ms slices, running the
  // main thread's pending work between them. False on a time-out, a closed device, or when
  // the reply timer ended the wait.
  bool WaitReply(SyncEvent* event = nullptr, std::uint32_t ms = 0);
  bool SendSectionNoWait(int id);
  // Appends the section's lines, filled in now; nothing when a value is refused (false).
  bool QueueSection(int id);
  void QueueRaw(const std::string& text);
  void ClearQueue();
  void StartQueue();
  void SetReplyCache(bool on);
  void SetExpectedReply(int id);
  void ClearReply();
  TCustomATDriver& AddDriverFromString(const std::string& aCaption, std::string_view aText);

  // True when the byte completed a response.
  virtual bool ProcessByte(char ch);
  bool AddReplyByte(char ch);
  // Replays a stored reply against the current driver; true when a response completed it.
  bool ParseReply(const std::string& text);
  virtual bool IsErrorReply(const TATReply& reply);
  virtual void HandleReply(TATReply& reply);
  virtual void DoError();
  void QueueNext();
  // False makes the queue send the same line again.
  virtual bool HandleReplyOk();
  virtual void QueueFinished();
  virtual std::int32_t CommandIdOf(const TATCommand& command);

  // The id of the response at a position of the current driver, or nothing.
  std::optional<int> ResponseIdAt(int position) const;

  TatInternalState fATState = atIdle;
  SyncEvent hReplyEvent{true};
  TATReply fReply{this};
  TATReply fReplyLast{this};
  std::vector<QueueLine> slCommands;
  int fExpectedReplyID = 0;
  int fCommandIndex = -1;

 private:
  // Runs `run` on the main thread (at once when this is the main thread).
  template <typename Fn>
  auto OnMainThread(Fn run) -> decltype(run());
  // The section's lines filled in, with their positions; nothing when a value was refused.
  std::optional<std::vector<QueueLine>> ExpandSection(int id);
  // Gives the loaded driver its command ids and response order, and appends it.
  TCustomATDriver& AddLoadedDriver(std::unique_ptr<TCustomATDriver> driver);
  void CompleteReply(int position);
  int CachedReplyIndex(const std::string& command) const;

  std::vector<std::unique_ptr<TCustomATDriver>> fDrivers;
  std::uint32_t fTimeOut = kDefaultTimeOut;
  int fDriverIndex = -1;
  TCustomATDriver* fCurrentDriver = nullptr;
  bool fCashReply = false;
  std::unique_ptr<TCustomATDriver> fDefaultDriver;
  std::vector<std::string> slCashCommands;
  std::vector<std::string> slCashReplies;  // the replies' bytes as received
  bool fWaitFailed = false;  // the reply timer or a closed device ended the outstanding wait
  // Received bytes not yet through ProcessByte. A handler that waits inside ProcessByte lets
  // later blocks arrive; they queue up here and are taken in order by whichever call runs.
  std::string fInput;
  std::size_t fInputAt = 0;
  int fInputDepth = 0;
};

}  // namespace tavorel::script_driver
