#pragma once
// The console's main window.

#include <QMainWindow>

class QListWidget;
class QGroupBox;

namespace tavorel::shell {

class TFormPrincipal : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFormPrincipal(QWidget* parent = nullptr);

  // The event list: one item per logged text.
  QListWidget* OutputBox() const { return OutputBox_; }

 private:
  QGroupBox* groupLog_ = nullptr;
  QListWidget* OutputBox_ = nullptr;
};

}  // namespace tavorel::shell
