/*
 * Starts the program. It names the application and locates the settings file from the executable's
 * path and the home directory. It creates a missing user settings file, then builds the main
 * window with its services.
 */
#include "shell/console.h"

#include <QDir>

#include "shell/settings_file.h"

namespace tavorel::shell {

namespace {

const char* const kTitle = "Corvane Tavorel";

}  // namespace

Console::Console(QApplication& app) : mainThread_(&app) {
  QApplication::setApplicationName(QStringLiteral("tavorel"));
  QApplication::setApplicationDisplayName(QString::fromLatin1(kTitle));

  const std::filesystem::path executable = QCoreApplication::applicationFilePath().toStdString();
  const SettingsLocation settings = LocateSettingsFile(executable, QDir::homePath().toStdString());
  try {
    CreateMissingUserSettingsFile(settings);
  } catch (const SettingsError& error) {
    // A settings error is shown in a box, and start-up goes on to build the window anyway.
    dialogs_.ShowMessage(QStringLiteral("error: ") + QString::fromUtf8(error.what()));
  }
  window_ = std::make_unique<TFormPrincipal>(ConsoleServices{
      .appDir = executable.parent_path() / "",
      .settingsFile = settings.file,
      .dialogs = dialogs_,
      .mainThread = mainThread_,
      .clock = platform::SystemClock(),
  });
}

}  // namespace tavorel::shell
