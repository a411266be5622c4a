#pragma once
// An event loop on poll() for programs and tests without a Qt event loop: readable
// descriptors, one-shot timers on an injectable clock, and work handed over from other threads.
// The thread that constructs it is the main thread; everything runs there, inside
// ProcessEvents (or ProcessPending).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/main_thread.h"
#include "serial_comm/event_source.h"

namespace tavorel::platform {
class Clock;
}

namespace tavorel::serial_comm {

class PollEventLoop final : public EventSource, public platform::MainThread {
 public:
  explicit PollEventLoop(platform::Clock& clock);
  ~PollEventLoop() override;
  PollEventLoop(const PollEventLoop&) = delete;
  PollEventLoop& operator=(const PollEventLoop&) = delete;

  std::unique_ptr<ReadWatch> WatchReadable(int fd, std::function<void()> ready) override;
  std::unique_ptr<OneShotTimer> CreateTimer(std::function<void()> elapsed) override;

  void InvokeAndWait(const std::function<void()>& fn) override;
  // ProcessEvents with the idle wait.
  void ProcessPending() override;
  bool IsMainThread() const override;

  // Runs the handed-over work, the timers that are due (by the clock) and the callbacks of the
  // readable descriptors. When nothing was ready it first waits, up to `wait` of real time and
  // never past the next timer, for a descriptor or handed-over work.
  void ProcessEvents(std::chrono::milliseconds wait);
  // How long ProcessPending may wait when nothing is ready; 0 (the default) never blocks.
  // Tests on a virtual clock give it a real-time bound so a wait slice lasts until the
  // modem's bytes are there.
  void SetIdleWait(std::chrono::milliseconds wait) { idleWait_ = wait; }

 private:
  class Watch;
  class Timer;
  using Callback = std::shared_ptr<std::function<void()>>;
  struct WatchEntry {
    int fd;
    Callback ready;
  };
  struct TimerEntry {
    Callback elapsed;
    std::optional<std::uint64_t> due;  // tick count; empty while stopped
  };

  void Wake();
  bool RunDueTimers();
  std::optional<std::uint64_t> NextDue() const;
  void PollAndDispatch(std::chrono::milliseconds wait);

  platform::Clock& clock_;
  int wakeFd_ = -1;
  platform::QueuedMainThread jobs_;
  std::chrono::milliseconds idleWait_{0};
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, WatchEntry> watches_;
  std::map<std::uint64_t, TimerEntry> timers_;
};

}  // namespace tavorel::serial_comm
