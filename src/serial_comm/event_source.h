#pragma once
// What the serial component needs from the main thread's event loop: a call when a descriptor
// becomes readable, and one-shot timers. The Qt application gives it a socket notifier and a
// QTimer (qt/qt_event_source.h); headless tools and tests give it a poll() loop
// (poll_event_loop.h). Every callback runs on the main thread, inside that loop.

#include <chrono>
#include <functional>
#include <memory>

namespace tavorel::platform {
class Clock;
class MainThread;
}  // namespace tavorel::platform

namespace tavorel::serial_comm {

// Watching stops when the object is destroyed, also from inside its own callback.
class ReadWatch {
 public:
  virtual ~ReadWatch() = default;
};

// Fires its callback once, `interval` after Start, while the loop runs. Start again re-arms;
// Stop (or destruction, also from inside the callback) disarms.
class OneShotTimer {
 public:
  virtual ~OneShotTimer() = default;
  virtual void Start(std::chrono::milliseconds interval) = 0;
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
};

class EventSource {
 public:
  virtual ~EventSource() = default;
  // `ready` runs when `fd` is readable, hung up or in error, until the watch is destroyed.
  virtual std::unique_ptr<ReadWatch> WatchReadable(int fd, std::function<void()> ready) = 0;
  virtual std::unique_ptr<OneShotTimer> CreateTimer(std::function<void()> elapsed) = 0;
};

// The services a serial component and its data processors are built with: the loop that
// delivers port events and timers, the main thread whose pending work a synchronous wait runs,
// and the clock every pause and time-out is measured on. All three outlive the components.
struct CommEnvironment {
  EventSource& events;
  platform::MainThread& mainThread;
  platform::Clock& clock;
};

}  // namespace tavorel::serial_comm
