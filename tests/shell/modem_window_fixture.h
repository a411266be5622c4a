#pragma once
// The main window, created and not shown, against the simulated modem on COM7 of a temporary
// port map: the direct driver's pauses run fast (its time-outs as in real life), the window's
// thread is the Qt main thread and hand-overs to it are counted, dialogs are recorded.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "modem.h"
#include "platform/qt/qt_main_thread.h"
#include "shell/event_list.h"
#include "shell/form_principal.h"
#include "support/fast_pause_clock.h"
#include "support/temp_dir.h"
#include "support/temp_port_map.h"
#include "window_fixture.h"

namespace tavorel::shell::test {

// QtMainThread that counts the work handed to it, so a test can know a thread is waiting.
class CountingMainThread final : public platform::MainThread {
 public:
  void InvokeAndWait(const std::function<void()>& fn) override {
    if (!IsMainThread()) {
      std::lock_guard lock(mutex_);
      ++arrived_;
      changed_.notify_all();
    }
    inner_.InvokeAndWait(fn);
  }
  void ProcessPending() override { inner_.ProcessPending(); }
  bool IsMainThread() const override { return inner_.IsMainThread(); }
  int Arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }
  // Blocks the main thread (its event loop does not run) until `count` hand-overs came.
  bool WaitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ >= count; });
  }

 private:
  platform::QtMainThread inner_{QCoreApplication::instance()};
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
};

class ModemWindowTest : public testing::Test {
 protected:
  static constexpr double kPauseFactor = 50;

  ModemWindowTest() { std::ofstream(settingsFile_, std::ios::binary) << "PortNr 7\r\n"; }
  ~ModemWindowTest() override {
    form_.reset();
    modem_.reset();
  }

  void StartModem() {
    modemsim::ModemOptions options;
    options.clock = &modemClock_;
    modem_ = std::make_unique<modemsim::Modem>(*port_, std::move(options));
  }

  // Created (FormCreate) and, unless it is to be shown, pointed at COM7 as the reconnect button
  // does (showing restores the saved port itself).
  TFormPrincipal& Create(bool show = false) {
    form_ = std::make_unique<TFormPrincipal>(ConsoleServices{
        .appDir = dir_.Path() / "",
        .settingsFile = settingsFile_,
        .dialogs = dialogs_,
        .mainThread = mainThread_,
        .clock = clock_,
    });
    if (show) {
      form_->show();
    } else {
      form_->SerialCommRecon();
    }
    return *form_;
  }

  // The operator's choice of the direct driver, then the "Open/Connected" box.
  void ConnectDirect() {
    Find<QRadioButton>("rbHArd")->setChecked(true);
    Find<QCheckBox>("gsmAtivo")->setChecked(true);
  }

  template <typename Control>
  Control* Find(const char* name) const {
    auto* control = form_->findChild<Control*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  QStringList Events() const {
    const QAbstractItemModel* model = Find<EventListView>("OutputBox")->model();
    QStringList lines;
    for (int row = 0; row < model->rowCount(); ++row) {
      lines.append(model->index(row, 0).data(Qt::UserRole).toString().mid(10));
    }
    return lines;
  }
  // Runs the event loop until the list holds `line` (20 s at most, a safety limit).
  bool WaitForLine(const QString& line) {
    return WaitFor([&] { return Events().contains(line); }, 20000);
  }

  tavorel::test::TempDir dir_;
  std::filesystem::path settingsFile_ = dir_.Path() / "tavorel.cfg";
  tavorel::test::TempPortMap ports_;
  NoDevices noDevices_;
  std::unique_ptr<platform::VirtualPort> port_ = ports_.AddVirtualPort("COM7");
  tavorel::test::FastPauseClock clock_{kPauseFactor};
  tavorel::test::FastPauseClock modemClock_{kPauseFactor};
  CountingMainThread mainThread_;
  RecordingDialogs dialogs_;
  std::unique_ptr<modemsim::Modem> modem_;
  std::unique_ptr<TFormPrincipal> form_;
};

}  // namespace tavorel::shell::test
