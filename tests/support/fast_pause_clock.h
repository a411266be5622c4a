#pragma once
// A clock whose pauses run `factor` times faster while its time runs as the wall clock: the
// fixed sleeps and poll periods of a driver take little real time, and its time-outs stay as
// long as in real life, so a loaded machine never trips one by chance.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace tavorel::test {

class FastPauseClock final : public platform::Clock {
 public:
  explicit FastPauseClock(double factor) : factor_(factor) {}

  std::chrono::system_clock::time_point Now() override { return real_.Now(); }
  std::uint64_t TickCount() override { return real_.TickCount(); }
  void SleepFor(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(Scaled(duration));
  }
  bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               std::chrono::milliseconds duration, const std::function<bool()>& done) override {
    return cv.wait_for(lock, Scaled(duration), done);
  }

 private:
  std::chrono::duration<double, std::milli> Scaled(std::chrono::milliseconds duration) const {
    return std::chrono::duration<double, std::milli>(static_cast<double>(duration.count()) /
                                                     factor_);
  }

  double factor_;
  platform::Clock& real_ = platform::SystemClock();
};

}  // namespace tavorel::test
