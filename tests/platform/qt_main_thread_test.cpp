#include "platform/qt/qt_main_thread.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <thread>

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
