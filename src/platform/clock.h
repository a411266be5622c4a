#pragma once
// Injectable time source: every pause and time-out of the drivers goes through a Clock so tests
// can run the described timings on a faster or virtual clock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tavorel::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point Now() = 0;
  // Milliseconds since an arbitrary start, monotonic (GetTickCount).
  virtual std::uint64_t TickCount() = 0;
  virtual void SleepFor(std::chrono::milliseconds duration) = 0;
  // A pause that ends early once `done()` holds: waits on `cv` (`lock` held on entry and on
  // return) for at most `duration` of this clock's time. Returns done(). The base waits in
  // short slices through SleepFor; clocks on real time wait on the condition variable.
  virtual bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                       std::chrono::milliseconds duration, const std::function<bool()>& done);
};

// The real clock; shared by the whole process.
Clock& SystemClock();

// Real time running `factor` times faster: SleepFor(1000 ms) with factor 100 sleeps 10 ms,
// and Now/TickCount advance 100 times as fast as the wall clock.
class ScaledClock final : public Clock {
 public:
  explicit ScaledClock(double factor);
  std::chrono::system_clock::time_point Now() override;
  std::uint64_t TickCount() override;
  void SleepFor(std::chrono::milliseconds duration) override;
  bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               std::chrono::milliseconds duration, const std::function<bool()>& done) override;

 private:
  double factor_;
  std::chrono::steady_clock::time_point steadyStart_;
  std::chrono::system_clock::time_point systemStart_;
};

// Virtual time that moves only when told: SleepFor advances it at once (so a single-threaded
// test sees every pause take no real time), Advance moves it from outside. Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point start = {});
  std::chrono::system_clock::time_point Now() override;
  std::uint64_t TickCount() override;
  void SleepFor(std::chrono::milliseconds duration) override;
  void Advance(std::chrono::milliseconds duration);
  // Total virtual time slept through SleepFor, for tests that check a pause happened.
  std::chrono::milliseconds Slept();

 private:
  std::mutex mutex_;
  std::chrono::system_clock::time_point start_;
  std::chrono::milliseconds elapsed_{0};
  std::chrono::milliseconds slept_{0};
};

}  // namespace tavorel::platform
