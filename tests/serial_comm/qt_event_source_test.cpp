// The serial component on a Qt event loop: a socket notifier delivers the bytes, a QTimer
// fires the reply timer, and a port that goes away is noticed.

#include "serial_comm/qt/qt_event_source.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

#include "platform/clock.h"
#include "platform/qt/qt_main_thread.h"
#include "serial_fixture.h"

namespace tavorel::serial_comm {
namespace {

// Runs the Qt loop until `done` or about five seconds passed.
bool ProcessUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

class QtEventSourceTest : public ::testing::Test {
 protected:
  test::NoMachineDevices noDevices_;
  test::TempPortMap map_;
  QObject context_;
  QtEventSource events_{&context_};
  platform::QtMainThread mainThread_{&context_};
  CommEnvironment env_{events_, mainThread_, platform::SystemClock()};
  TSerialComm comm_{env_};
  test::RecordingProcessor processor_{env_};
};

TEST_F(QtEventSourceTest, DeliversBytesFiresTheTimerAndNoticesALostPort) {
  auto port = map_.AddVirtualPort("COM4");
  comm_.Update();
  comm_.SetComPortNo(4);
  comm_.SetDataProcessor(&processor_);
  comm_.SetActive(true);
  ASSERT_TRUE(comm_.Active());

  port->Write("\r\nOK\r\n");
  ASSERT_TRUE(ProcessUntil([&] { return processor_.received == "\r\nOK\r\n"; }));

  processor_.ArmTimeout(10);
  ASSERT_TRUE(ProcessUntil([&] { return processor_.timeouts == 1; }));

  port->CloseMaster();
  ASSERT_TRUE(ProcessUntil([&] { return !comm_.Active(); }));
  EXPECT_EQ(processor_.closed, 1);
  QCoreApplication::processEvents();  // the retired notifier is deleted, nothing fires
}

}  // namespace
}  // namespace tavorel::serial_comm

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
