// Program start and the real dialogs service.
#include "shell/console.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include "shell/settings_file.h"

namespace tavorel::shell {
namespace {

TEST(Console, StartsTheWindowWithTheTitleAndTheProgramFolder) {
  Console console(*qApp);
  EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Corvane Tavorel"));
  const std::filesystem::path program = QCoreApplication::applicationFilePath().toStdString();
  EXPECT_EQ(console.Window().AppDir(), program.parent_path() / "");
  EXPECT_EQ(console.Window().AppDir().string().back(), '/');
}

// The build leaves an empty settings file beside the console, where the console looks for it.
TEST(Console, BuildTreeCarriesTheSettingsFileBesideTheConsole) {
  const std::filesystem::path console = TAVOREL_CONSOLE;
  ASSERT_TRUE(std::filesystem::exists(console));
  const SettingsLocation settings = LocateSettingsFile(console, "/nonexistent-home");
  EXPECT_FALSE(settings.inUserFolder);
  EXPECT_TRUE(std::filesystem::is_regular_file(settings.file)) << settings.file;
}

// Message boxes show their text as it is, never as markup.
TEST(WidgetDialogs, BoxesShowPlainText) {
  WidgetDialogs dialogs;
  for (const bool error : {false, true}) {
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shown = box->text();
      format = box->textFormat();
      icon = box->icon();
      box->accept();
    });
    const QString text = QStringLiteral("<b>from the server</b>");
    error ? dialogs.ShowException(text) : dialogs.ShowMessage(text);
    EXPECT_EQ(shown, text);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, error ? QMessageBox::Critical : QMessageBox::Information);
  }
}

}  // namespace
}  // namespace tavorel::shell
