// The transaction lock: the holder takes it again, others wait until the last hold is given up.
#include "direct_driver/reentrant_lock.h"

#include <gtest/gtest.h>

#include <future>

namespace tavorel::direct_driver {
namespace {

using namespace std::chrono_literals;

TEST(ReentrantLock, TheHolderTakesItAgainOthersWaitForTheLastHold) {
  TReentrantLock lock;
  ASSERT_TRUE(lock.TryLockFor(0ms));
  ASSERT_TRUE(lock.TryLockFor(0ms));  // again, on the same thread
  const auto tryElsewhere = [&](std::chrono::milliseconds timeout) {
    return std::async(std::launch::async, [&, timeout] {
      const bool taken = lock.TryLockFor(timeout);
      if (taken) lock.Unlock();
      return taken;
    });
  };
  EXPECT_FALSE(tryElsewhere(10ms).get());
  lock.Unlock();
  EXPECT_FALSE(tryElsewhere(10ms).get());  // one hold is left
  auto waiting = tryElsewhere(60s);        // only the release can end this wait in time
  lock.Unlock();
  EXPECT_TRUE(waiting.get());
  EXPECT_TRUE(lock.TryLockFor(0ms));
  lock.Unlock();
}

}  // namespace
}  // namespace tavorel::direct_driver
