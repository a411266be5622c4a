#include "platform/qt/qt_main_thread.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavorel::platform {
namespace {

TEST(QtMainThread, WorkerWorkRunsOnTheApplicationThread) {
  QtMainThread main(QCoreApplication::instance());
  EXPECT_TRUE(main.IsMainThread());

  QThread* ranOn = nullptr;
  std::string caught;
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    EXPECT_FALSE(main.IsMainThread());
    main.InvokeAndWait([&] { ranOn = QThread::currentThread(); });
    try {
      main.InvokeAndWait([] { throw std::runtime_error("handler failed"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    workerDone = true;
  });
  while (!workerDone) main.ProcessPending();
  worker.join();
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
  EXPECT_EQ(caught, "handler failed");
}

// Plain data written before the hand-over, changed by the work on the main thread and read
// after it: ThreadSanitizer must see both hand-overs, without any suppression of Qt. The work
// is run by the application's own event loop.
TEST(QtMainThread, HandOverOrdersPlainDataBothWays) {
  QtMainThread main(QCoreApplication::instance());
  std::vector<int> values;  // no lock: the hand-over orders every access
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      values.push_back(i);
      main.InvokeAndWait([&] { values.back() *= 2; });
      EXPECT_EQ(values.back(), 2 * i);
    }
    main.InvokeAndWait([] { QCoreApplication::quit(); });
  });
  QCoreApplication::exec();
  worker.join();
  ASSERT_EQ(values.size(), 100u);
  EXPECT_EQ(values[99], 198);
}

TEST(QtMainThread, OnTheMainThreadWorkRunsAtOnce) {
  QtMainThread main(QCoreApplication::instance());
  int calls = 0;
  main.InvokeAndWait([&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tavorel::platform

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
