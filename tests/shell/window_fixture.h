#pragma once
// The main window on the offscreen platform with its settings file in a temporary folder, a
// port registry that lists only what the test puts in it, a fixed clock and dialogs that
// record what they would show.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/clock.h"
#include "platform/qt/qt_main_thread.h"
#include "shell/dialogs.h"
#include "shell/event_list.h"
#include "shell/form_principal.h"
#include "support/temp_dir.h"
#include "support/temp_port_map.h"

namespace tavorel::shell::test {

class RecordingDialogs final : public Dialogs {
 public:
  void ShowMessage(const QString& text) override { messages.append(text); }
  void ShowException(const QString& message) override { errorBoxes.append(message); }
  std::optional<QString> OpenFileName(const QString& filter) override {
    fileFilters.append(filter);
    return fileToPick;
  }

  QStringList messages;
  QStringList errorBoxes;
  QStringList fileFilters;
  std::optional<QString> fileToPick;
};

// Runs the event loop until done holds; false after timeoutMs of real time.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

inline std::chrono::system_clock::time_point LocalTime(int h, int m, int s) {
  const QDateTime local(QDate(2026, 3, 4), QTime(h, m, s));
  return std::chrono::system_clock::time_point(
      std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

// Discovery of real devices looks into an empty tree while the object lives.
class NoDevices {
 public:
  NoDevices() {
    if (const char* old = ::getenv("TAVOREL_DEVICE_ROOT")) previous_ = old;
    ::setenv("TAVOREL_DEVICE_ROOT", root_.Path().c_str(), 1);
  }
  // The fake device root, for a test that puts devices in it.
  const std::filesystem::path& Root() const { return root_.Path(); }
  ~NoDevices() {
    if (previous_) {
      ::setenv("TAVOREL_DEVICE_ROOT", previous_->c_str(), 1);
    } else {
      ::unsetenv("TAVOREL_DEVICE_ROOT");
    }
  }

 private:
  tavorel::test::TempDir root_;
  std::optional<std::string> previous_;
};

class WindowTest : public testing::Test {
 protected:
  // The settings file exists (empty) unless a test removes it.
  WindowTest() { Store(""); }

  void Store(const std::string& content) const {
    std::ofstream(settingsFile_, std::ios::binary) << content;
  }
  std::string Settings() const {
    std::ifstream in(settingsFile_, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // Creates the window (FormCreate) without showing it.
  TFormPrincipal& Create() {
    form_ = std::make_unique<TFormPrincipal>(ConsoleServices{
        .appDir = dir_.Path() / "",
        .settingsFile = settingsFile_,
        .dialogs = dialogs_,
        .mainThread = mainThread_,
        .clock = clock_,
    });
    return *form_;
  }
  // Creates and shows it (FormShow) and makes it the active window, so focus moves for real.
  TFormPrincipal& Open() {
    Create();
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    return *form_;
  }

  template <typename Control>
  Control* Find(const char* name) const {
    auto* control = form_->findChild<Control*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // The event list's lines without their "hh:nn:ss  " stamps.
  QStringList Events() const {
    const QAbstractItemModel* model = Find<EventListView>("OutputBox")->model();
    QStringList lines;
    for (int row = 0; row < model->rowCount(); ++row) {
      lines.append(model->index(row, 0).data(Qt::UserRole).toString().mid(10));
    }
    return lines;
  }

  // Focus into control, then on to another, as the operator's Tab would do.
  void Leave(QWidget* control, QWidget* next) {
    control->setFocus(Qt::TabFocusReason);
    next->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(next->hasFocus());
  }

  tavorel::test::TempDir dir_;
  std::filesystem::path settingsFile_ = dir_.Path() / "tavorel.cfg";
  tavorel::test::TempPortMap ports_;
  NoDevices noDevices_;
  platform::ManualClock clock_{LocalTime(9, 5, 3)};
  platform::QtMainThread mainThread_{QCoreApplication::instance()};
  RecordingDialogs dialogs_;
  std::unique_ptr<TFormPrincipal> form_;
};

}  // namespace tavorel::shell::test
