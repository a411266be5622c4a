// Pauses that end early: every clock's WaitFor returns as soon as its condition holds, and
// after the whole pause (in that clock's time) when it never does.
#include <gtest/gtest.h>

#include "sms_encoding/case_name.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace tavorel::platform {
namespace {

using namespace std::chrono_literals;

struct ClockCase {
  const char* name;
  std::shared_ptr<Clock> (*make)();
};

std::shared_ptr<Clock> Real() {
  return {&SystemClock(), [](Clock*) {}};
}
std::shared_ptr<Clock> Scaled() {
  return std::make_shared<ScaledClock>(100.0);
}
std::shared_ptr<Clock> Manual() {
  return std::make_shared<ManualClock>();
}

class ClockWait : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockWait, EndsWhenTheConditionHolds) {
  auto clock = GetParam().make();
  std::mutex mutex;
  std::condition_variable cv;
  bool stop = false;
  std::thread stopper([&] {
    std::this_thread::sleep_for(5ms);
    std::lock_guard lock(mutex);
    stop = true;
    cv.notify_all();
  });
  std::unique_lock lock(mutex);
  // A day of any clock's time: only the condition can end this wait in a test's time.
  const bool done = clock->WaitFor(cv, lock, std::chrono::hours(24), [&] { return stop; });
  EXPECT_TRUE(done);
  EXPECT_TRUE(lock.owns_lock());
  lock.unlock();
  stopper.join();
}

TEST_P(ClockWait, WaitsTheWholePauseWhenTheConditionNeverHolds) {
  auto clock = GetParam().make();
  std::mutex mutex;
  std::condition_variable cv;
  const auto startTick = clock->TickCount();
  std::unique_lock lock(mutex);
  EXPECT_FALSE(clock->WaitFor(cv, lock, 300ms, [] { return false; }));
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_GE(clock->TickCount() - startTick, 300u);
}

INSTANTIATE_TEST_SUITE_P(Clocks, ClockWait,
                         testing::Values(ClockCase{"system", Real}, ClockCase{"scaled", Scaled},
                                         ClockCase{"manual", Manual}),
                         test::CaseName());

}  // namespace
}  // namespace tavorel::platform
