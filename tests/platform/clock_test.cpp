/*
 * Tests the clocks: a manual clock whose sleeps and advances move virtual time at once, a scaled
 * clock running faster than real time, and the system clock's tick count.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavorel::platform {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, SleepAdvancesVirtualTimeAtOnce) {
  ManualClock clock(std::chrono::system_clock::time_point(1000s));
  clock.SleepFor(15000ms);
  clock.Advance(500ms);
  // Both the 15000 ms sleep and the 500 ms advance move the ticks, giving 15500, while Slept
  // counts only the sleep.
  EXPECT_EQ(clock.TickCount(), 15500u);
  EXPECT_EQ(clock.Now(), std::chrono::system_clock::time_point(1000s + 15500ms));
  EXPECT_EQ(clock.Slept(), 15000ms);
}

TEST(ManualClock, IsSafeToShareBetweenThreads) {
  ManualClock clock;
  std::thread sleeper([&] {
    for (int i = 0; i < 1000; ++i) clock.SleepFor(1ms);
  });
  for (int i = 0; i < 1000; ++i) clock.Advance(1ms);
  sleeper.join();
  // A thousand 1 ms sleeps on one thread and a thousand 1 ms advances on this one must total 2000,
  // with none lost.
  EXPECT_EQ(clock.TickCount(), 2000u);
}

TEST(ScaledClock, RunsFasterThanTheWallClock) {
  ScaledClock clock(1000.0);
  const auto startTick = clock.TickCount();
  const auto wallStart = std::chrono::steady_clock::now();
  clock.SleepFor(4000ms);  // 4 ms of real time
  const auto wall = std::chrono::steady_clock::now() - wallStart;
  EXPECT_GE(wall, 4ms);
  EXPECT_GE(clock.TickCount() - startTick, 4000u);
}

TEST(SystemClock, TickCountIsMonotonic) {
  Clock& clock = SystemClock();
  const auto first = clock.TickCount();
  clock.SleepFor(2ms);
  EXPECT_GE(clock.TickCount(), first + 2);
}

}  // namespace
}  // namespace tavorel::platform
