/*
 * Tests a hand-off of work to the main thread: InvokeAndWait runs work at once when called on the
 * main thread, and from another thread blocks until the main thread's WaitAndProcess has run it,
 * carrying any exception back to the caller.
 */
#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavorel::platform {
namespace {

using namespace std::chrono_literals;

TEST(QueuedMainThread, OnTheMainThreadWorkRunsAtOnce) {
  QueuedMainThread main;
  bool ran = false;
  main.InvokeAndWait([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(main.IsMainThread());
}

TEST(QueuedMainThread, WorkerWaitsUntilTheMainThreadRunsItsWork) {
  QueuedMainThread main;
  std::vector<int> order;  // touched only on the main thread
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    EXPECT_FALSE(main.IsMainThread());
    main.InvokeAndWait([&] { order.push_back(1); });
    returned = true;
    main.InvokeAndWait([&] { order.push_back(2); });
  });
  while (order.size() < 2) main.WaitAndProcess(1000ms);
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QueuedMainThread, ExceptionReachesTheCaller) {
  QueuedMainThread main;
  std::string caught;
  std::thread worker([&] {
    try {
      main.InvokeAndWait([] { throw std::runtime_error("handler failed"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  });
  // WaitAndProcess gives false when nothing arrived within its timeout, so this loops until the
  // throwing work has been run.
  while (!main.WaitAndProcess(1000ms)) {
  }
  worker.join();
  EXPECT_EQ(caught, "handler failed");
}

TEST(QueuedMainThread, NothingArrivesWithinTheTimeout) {
  QueuedMainThread main;
  EXPECT_FALSE(main.WaitAndProcess(1ms));
}

}  // namespace
}  // namespace tavorel::platform
