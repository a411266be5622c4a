// The ThreadSanitizer build must see races that meet on the main thread, also when the main
// thread's side runs in a Qt event handler: a planted race between a std::thread and a QTimer
// slot is reported with the project's suppressions in force.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

TEST(ThreadSanitizer, ReportsARaceBetweenAThreadAndAQtSlot) {
  QProcess helper;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TSAN_OPTIONS"),
                     QStringLiteral("halt_on_error=1:exitcode=66:suppressions=" TAVOREL_TSAN_SUPP));
  helper.setProcessEnvironment(environment);
  helper.start(QStringLiteral(TAVOREL_PLANTED_RACE), {});
  ASSERT_TRUE(helper.waitForFinished(60000));
  const QByteArray report = helper.readAllStandardError();
  EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(helper.exitCode(), 66) << report.toStdString();
  EXPECT_TRUE(report.contains("WARNING: ThreadSanitizer: data race")) << report.toStdString();
  EXPECT_TRUE(report.contains("tsan_planted_race.cpp")) << report.toStdString();
}

}  // namespace
