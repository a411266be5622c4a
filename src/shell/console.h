#pragma once
// Program start: the application's title, the settings file's place, the dialogs, the
// main-thread hand-over and the one main window, in the order the console starts them.

#include <QApplication>
#include <memory>

#include "platform/qt/qt_main_thread.h"
#include "shell/dialogs.h"
#include "shell/form_principal.h"

namespace tavorel::shell {

class Console {
 public:
  // After the QApplication; creates the window (not shown yet).
  explicit Console(QApplication& app);
  TFormPrincipal& Window() { return *window_; }

 private:
  WidgetDialogs dialogs_;
  platform::QtMainThread mainThread_;
  std::unique_ptr<TFormPrincipal> window_;
};

}  // namespace tavorel::shell
