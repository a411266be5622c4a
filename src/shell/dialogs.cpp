#include "shell/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>

namespace tavorel::shell {

namespace {

// Texts are shown as they are: a server's message is never read as markup.
void ShowBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void WidgetDialogs::ShowMessage(const QString& text) {
  ShowBox(QMessageBox::Information, text);
}

void WidgetDialogs::ShowException(const QString& message) {
  ShowBox(QMessageBox::Critical, message);
}

std::optional<QString> WidgetDialogs::OpenFileName(const QString& filter) {
  const QString file = QFileDialog::getOpenFileName(QApplication::activeWindow(), {}, {}, filter);
  if (file.isEmpty()) return std::nullopt;
  return file;
}

QString ExceptionText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown exception");
  }
}

void RunGuarded(Dialogs& dialogs, const std::function<void()>& work) noexcept {
  std::exception_ptr error;
  try {
    work();
    return;
  } catch (...) {
    error = std::current_exception();
  }
  try {
    dialogs.ShowException(ExceptionText(error));
  } catch (...) {
    // The box itself failed (out of memory): say so where a terminal shows it.
    std::fputs("tavorel: an error box could not be shown\n", stderr);
  }
}

}  // namespace tavorel::shell
