#pragma once
// The boxes the console shows, behind one small service so tests can see and answer them.

#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace tavorel::shell {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A plain message box with an OK button (settings-file errors, server "N" messages, ...).
  virtual void ShowMessage(const QString& text) = 0;
  // The application's default error box for an exception no handler caught.
  virtual void ShowException(const QString& message) = 0;
  // The file-open dialog; filter in Qt's form ("*.inf;;*.*"). Nothing when cancelled.
  virtual std::optional<QString> OpenFileName(const QString& filter) = 0;
};

// Qt message boxes and file dialogs over the active window.
class WidgetDialogs final : public Dialogs {
 public:
  void ShowMessage(const QString& text) override;
  void ShowException(const QString& message) override;
  std::optional<QString> OpenFileName(const QString& filter) override;
};

// The text of an escaping exception as the default error box shows it.
QString ExceptionText(const std::exception_ptr& error);

// Runs work and turns an exception escaping it into the default error box: no exception ever
// reaches the Qt event loop, and the window stays usable.
void RunGuarded(Dialogs& dialogs, const std::function<void()>& work) noexcept;

}  // namespace tavorel::shell
