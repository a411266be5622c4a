#pragma once
// TCustomDataProcessor: what sits on a serial component and handles its traffic. The component
// hands it every received block on the main thread, in arrival order; the processor writes
// through the component, arms a one-shot reply timer and logs through a log file. Processors
// form a chain: each passes every block, and the port's opened and closed notices, to the next.
//
// Main thread only, apart from LogText/LogFmt, which any thread may call (the log file locks).

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "serial_comm/event_source.h"

namespace tavorel::serial_comm {

class TSerialComm;
class TCommLogFile;

class TCustomDataProcessor {
 public:
  explicit TCustomDataProcessor(const CommEnvironment& env);
  virtual ~TCustomDataProcessor();
  TCustomDataProcessor(const TCustomDataProcessor&) = delete;
  TCustomDataProcessor& operator=(const TCustomDataProcessor&) = delete;

  // A plain flag: received bytes are ignored while it is false. False after construction.
  bool Active() const { return fActive; }
  void SetActive(bool active) { fActive = active; }

  // The next processor of the chain (not owned); it unlinks itself when destroyed.
  TCustomDataProcessor* DataProcessor() const { return fNext; }
  void SetDataProcessor(TCustomDataProcessor* next);

  // The log file entries go to (not owned); none: nothing is logged.
  TCommLogFile* Log() const { return fLog; }
  void SetLog(TCommLogFile* log) { fLog = log; }
  TSerialComm* Comm() const { return fComm; }

  // A serial device is attached and open.
  bool DeviceReady() const;
  // Writes the bytes to the device; nothing for an empty block or a closed device.
  void SendBytes(std::string_view bytes);
  // The one-shot reply timer: stopped, then started with `ms` unless it is 0. It calls
  // TimeoutElapsed on the main thread, while the main thread's loop runs.
  void ArmTimeout(std::uint32_t ms);
  // One log entry: the log prefix followed by the text. Levels: 0 failures, 1 trace, 2 wire.
  void LogText(int level, std::string_view text) const;
  void LogFmt(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

  // Every block written, after it went out.
  std::function<void(TCustomDataProcessor& sender, std::string_view bytes)> OnDataSend;
  // The device went away under this processor.
  std::function<void(TCustomDataProcessor& sender, const std::string& message)> OnFatalError;

  // One received block; the base passes it on to the next processor.
  virtual void DoProcessing(const char* data, std::size_t len);
  // The port opened or closed; the base logs it (level 2) and tells the next processor.
  virtual void DeviceOpened();
  virtual void DeviceClosed();
  // The reply timer ran out; the base does nothing.
  virtual void TimeoutElapsed();

 protected:
  const CommEnvironment& Environment() const { return fEnv; }
  const std::string& LogPrefix() const { return fLogPrefix; }
  void SetLogPrefix(std::string prefix) { fLogPrefix = std::move(prefix); }

 private:
  friend class TSerialComm;
  // This processor and the chain after it now sit on `comm` (or on nothing).
  void AttachTo(TSerialComm* comm);
  void DeviceLost(const std::string& message);

  CommEnvironment fEnv;
  bool fActive = false;
  TSerialComm* fComm = nullptr;
  TCustomDataProcessor* fNext = nullptr;
  TCustomDataProcessor* fPrevious = nullptr;
  TCommLogFile* fLog = nullptr;
  std::string fLogPrefix;
  std::unique_ptr<OneShotTimer> fTimer;
};

}  // namespace tavorel::serial_comm
