// The poll() loop: timers on the virtual clock, readable descriptors, work handed over from
// another thread.

#include "serial_comm/poll_event_loop.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace tavorel::serial_comm {
namespace {

using namespace std::chrono_literals;

// The loop reads the manual clock, so a timer is due only when the test advances that clock.
class PollEventLoopTest : public ::testing::Test {
 protected:
  platform::ManualClock clock_;
  PollEventLoop loop_{clock_};
};

// "late" is created first but due later. After 99 ms neither timer is due; after another second
// both are, and they fire in deadline order.
TEST_F(PollEventLoopTest, TimersFireOnceWhenTheClockReachesThemEarliestFirst) {
  std::vector<std::string> fired;
  auto late = loop_.CreateTimer([&] { fired.push_back("late"); });
  auto early = loop_.CreateTimer([&] { fired.push_back("early"); });
  late->Start(300ms);
  early->Start(100ms);
  // A zero wait makes each pass handle only what is ready and return at once.
  loop_.ProcessEvents(0ms);
  EXPECT_TRUE(fired.empty());
  clock_.Advance(99ms);
  loop_.ProcessEvents(0ms);
  EXPECT_TRUE(fired.empty());
  clock_.Advance(1s);
  loop_.ProcessEvents(0ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
  EXPECT_FALSE(early->IsActive());
  loop_.ProcessEvents(0ms);
  EXPECT_EQ(fired.size(), 2u);  // one-shot
}

TEST_F(PollEventLoopTest, StoppedRestartedAndDestroyedTimers) {
  int count = 0;
  std::unique_ptr<OneShotTimer> self;
  self = loop_.CreateTimer([&] {
    ++count;
    // Resetting the pointer destroys the running timer inside its own callback, and the loop must
    // survive that.
    self.reset();  // a timer may end itself in its own callback
  });
  auto stopped = loop_.CreateTimer([&] { count += 100; });
  self->Start(10ms);
  stopped->Start(10ms);
  stopped->Stop();
  clock_.Advance(20ms);
  loop_.ProcessEvents(0ms);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(self, nullptr);
  // Start counts from the clock's current value, 20 ms, so the timer is due at 25 ms: nothing
  // fires at 24 ms and it fires at 25 ms.
  stopped->Start(5ms);  // re-armed from now
  clock_.Advance(4ms);
  loop_.ProcessEvents(0ms);
  EXPECT_EQ(count, 1);
  clock_.Advance(1ms);
  loop_.ProcessEvents(0ms);
  EXPECT_EQ(count, 101);
}

TEST_F(PollEventLoopTest, ReadableDescriptorsRunTheirCallbackUntilTheWatchEnds) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string got;
  // Each call reads one byte. Once the '.' arrives the watch ends itself, so the 'c' after it is
  // never read, even over ten passes.
  std::unique_ptr<ReadWatch> watch = loop_.WatchReadable(fds[0], [&] {
    char c;
    if (::read(fds[0], &c, 1) == 1) got += c;
    if (c == '.') watch.reset();  // ends itself from inside
  });
  ASSERT_EQ(::write(fds[1], "ab.c", 4), 4);
  for (int i = 0; i < 10; ++i) loop_.ProcessEvents(0ms);
  EXPECT_EQ(got, "ab.");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(PollEventLoopTest, HandedOverWorkWakesALoopWaitingForIo) {
  std::atomic<bool> ran{false};
  // InvokeAndWait blocks the worker until the loop runs the function. That wakes a ProcessEvents
  // call that would otherwise wait a minute.
  std::thread worker([&] { loop_.InvokeAndWait([&] { ran = true; }); });
  // Would wait a minute for I/O; the hand-over wakes it.
  while (!ran) loop_.ProcessEvents(60s);
  worker.join();
  EXPECT_TRUE(loop_.IsMainThread());
}

}  // namespace
}  // namespace tavorel::serial_comm
