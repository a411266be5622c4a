/*
 * Three clocks behind the Clock interface. RealClock reads the system and steady clocks.
 * ScaledClock multiplies elapsed real time by a factor and divides pauses by it. ManualClock's
 * time moves only through SleepFor and Advance. The base WaitFor polls done() through TickCount
 * and SleepFor; ManualClock relies on it because it does not override WaitFor, so its waits
 * advance virtual time slice by slice.
 */
#include "platform/clock.h"

#include <algorithm>
#include <thread>

namespace tavorel::platform {
namespace {

class RealClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
  std::uint64_t TickCount() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  void SleepFor(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
  bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               std::chrono::milliseconds duration, const std::function<bool()>& done) override {
    // wait_for with a predicate returns the predicate's last value, so a time-out still returns
    // done() as the interface asks.
    return cv.wait_for(lock, duration, done);
  }
};

}  // namespace

bool Clock::WaitFor(std::condition_variable&, std::unique_lock<std::mutex>& lock,
                    std::chrono::milliseconds duration, const std::function<bool()>& done) {
  // Slices of at most 10 ms, the last one cut to what remains. On a ManualClock a 25 ms wait
  // sleeps 10, 10, then 5 and returns false unless done() turned true. The condition variable is
  // never waited on, so a notify is only seen at the next check.
  constexpr std::chrono::milliseconds kSlice{10};
  const std::uint64_t end = TickCount() + static_cast<std::uint64_t>(duration.count());
  while (!done()) {
    const std::uint64_t now = TickCount();
    if (now >= end) return false;
    // The lock is released during each slice so that the thread that makes done() true can take
    // it.
    lock.unlock();
    SleepFor(std::min(kSlice, std::chrono::milliseconds(end - now)));
    lock.lock();
  }
  return true;
}

Clock& SystemClock() {
  // Function-local static: built on the first call, with thread-safe initialisation, and shared by
  // every caller.
  static RealClock clock;
  return clock;
}

ScaledClock::ScaledClock(double factor)
    : factor_(factor),
      steadyStart_(std::chrono::steady_clock::now()),
      systemStart_(std::chrono::system_clock::now()) {}

std::chrono::system_clock::time_point ScaledClock::Now() {
  // Based on the steady clock, so that changes to the wall clock do not move it. With factor 100,
  // two real seconds give systemStart_ plus 200 s.
  const auto real = std::chrono::steady_clock::now() - steadyStart_;
  return systemStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::duration<double, std::nano>(real) * factor_);
}

std::uint64_t ScaledClock::TickCount() {
  const auto real = std::chrono::steady_clock::now() - steadyStart_;
  // Starts at 0 when the clock is built; fractions of a scaled millisecond are truncated.
  return static_cast<std::uint64_t>(std::chrono::duration<double, std::milli>(real).count() *
                                    factor_);
}

void ScaledClock::SleepFor(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(
      std::chrono::duration<double, std::milli>(static_cast<double>(duration.count()) / factor_));
}

bool ScaledClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          std::chrono::milliseconds duration, const std::function<bool()>& done) {
  // The wait is shortened by the factor like SleepFor, and a notify still wakes it at once.
  return cv.wait_for(
      lock,
      std::chrono::duration<double, std::milli>(static_cast<double>(duration.count()) / factor_),
      done);
}

ManualClock::ManualClock(std::chrono::system_clock::time_point start) : start_(start) {}

std::chrono::system_clock::time_point ManualClock::Now() {
  std::lock_guard lock(mutex_);
  return start_ + elapsed_;
}

std::uint64_t ManualClock::TickCount() {
  std::lock_guard lock(mutex_);
  // Counts from 0 whatever start_ is, because only elapsed_ feeds it.
  return static_cast<std::uint64_t>(elapsed_.count());
}

void ManualClock::SleepFor(std::chrono::milliseconds duration) {
  {
    std::lock_guard lock(mutex_);
    // Advance moves only elapsed_, so Slept counts pauses and not outside moves.
    elapsed_ += duration;
    slept_ += duration;
  }
  // Let other threads run, as a real pause would.
  std::this_thread::yield();
}

void ManualClock::Advance(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  elapsed_ += duration;
}

std::chrono::milliseconds ManualClock::Slept() {
  std::lock_guard lock(mutex_);
  return slept_;
}

}  // namespace tavorel::platform
