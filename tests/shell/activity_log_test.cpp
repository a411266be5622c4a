#include "shell/activity_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/qt/qt_main_thread.h"
#include "shell/event_list.h"

namespace tavorel::shell {
namespace {

std::chrono::system_clock::time_point LocalTime(int h, int m, int s) {
  const QDateTime local(QDate(2026, 3, 4), QTime(h, m, s));
  return std::chrono::system_clock::time_point(
      std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

QStringList Lines(const EventListModel& model) {
  QStringList lines;
  for (int row = 0; row < model.rowCount(); ++row) lines.append(model.Line(row));
  return lines;
}

// The lines without their "hh:nn:ss  " stamps.
QStringList Texts(const EventListModel& model) {
  QStringList texts;
  for (const QString& line : Lines(model)) texts.append(line.mid(10));
  return texts;
}

// Counts the callers from other threads that have handed work over and wait for it.
class CountingMainThread final : public platform::MainThread {
 public:
  void InvokeAndWait(const std::function<void()>& fn) override {
    if (!IsMainThread()) ++waiting_;
    inner_.InvokeAndWait(fn);
  }
  void ProcessPending() override { inner_.ProcessPending(); }
  bool IsMainThread() const override { return inner_.IsMainThread(); }
  bool WaitAndProcess() { return inner_.WaitAndProcess(std::chrono::milliseconds(10)); }
  int Waiting() const { return waiting_; }

 private:
  platform::QueuedMainThread inner_;
  std::atomic<int> waiting_{0};
};

class ActivityLogTest : public testing::Test {
 protected:
  platform::ManualClock clock_{LocalTime(9, 5, 3)};
  CountingMainThread mainThread_;
  EventListModel model_;
  ActivityLog log_{model_, mainThread_, clock_};
};

TEST_F(ActivityLogTest, StampsLocalTimeAndSkipsBlankTexts) {
  log_.LogEvent(QStringLiteral("GSM disconnected."));
  for (const char* blank : {"", " ", "\r\n", "\t \x01"}) log_.LogEvent(QString::fromLatin1(blank));
  log_.LogEvent(QStringLiteral("  leading blanks stay"));
  log_.LogEvent(QStringLiteral("twice"));
  log_.LogEvent(QStringLiteral("twice"));
  clock_.Advance(std::chrono::hours(14));
  log_.LogEvent(QStringLiteral("\r\nOK\r\n"));
  EXPECT_EQ(Lines(model_),
            (QStringList{"09:05:03  GSM disconnected.", "09:05:03    leading blanks stay",
                         "09:05:03  twice", "09:05:03  twice", "23:05:03  \r\nOK\r\n"}));
  // A text with line breaks is one row; the breaks show as arrows.
  EXPECT_EQ(model_.index(4).data().toString(), QStringLiteral("23:05:03  \u21b5OK\u21b5"));
  EXPECT_EQ(model_.index(4).data(Qt::ToolTipRole).toString(),
            QStringLiteral("23:05:03  \r\nOK\r\n"));

  log_.ClearLog();
  EXPECT_EQ(model_.rowCount(), 0);
  log_.LogEvent(QStringLiteral("after clear"));
  EXPECT_EQ(Texts(model_), QStringList{"after clear"});
}

// Lines from other threads arrive whole, each thread's in its order, and only the window's
// thread touches the list.
TEST_F(ActivityLogTest, LinesFromOtherThreadsArriveWholeAndInOrder) {
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        log_.LogEvent(QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, u'x')));
      }
      ++finished;
    });
  }
  int own = 0;
  while (finished < kThreads) {
    mainThread_.WaitAndProcess();
    log_.LogEvent(QStringLiteral("main %1").arg(own++));
  }
  for (std::thread& thread : threads) thread.join();

  const QStringList texts = Texts(model_);
  EXPECT_EQ(texts.size(), kThreads * kLines + own);
  std::vector<int> next(kThreads, 0);
  int nextOwn = 0;
  for (const QString& text : texts) {
    if (text.startsWith(QStringLiteral("main "))) {
      EXPECT_EQ(text, QStringLiteral("main %1").arg(nextOwn++));
      continue;
    }
    const int t = text.section(u' ', 1, 1).toInt();
    ASSERT_TRUE(t >= 0 && t < kThreads) << text.toStdString();
    EXPECT_EQ(text,
              QStringLiteral("thread %1 line %2 %3").arg(t).arg(next[t]++).arg(QString(40, u'x')));
  }
}

// A caller on another thread returns only once its line is in the list, and a line it handed
// over comes before the window thread's own later line.
TEST_F(ActivityLogTest, OtherThreadWaitsForItsLineWhichKeepsItsPlace) {
  std::atomic<bool> returned{false};
  std::thread reader([&] {
    log_.LogEvent(QStringLiteral("from the reader"));
    returned = true;
  });
  while (mainThread_.Waiting() == 0) std::this_thread::yield();
  log_.LogEvent(QStringLiteral("from the window"));
  EXPECT_FALSE(returned);
  mainThread_.ProcessPending();
  reader.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(Texts(model_), (QStringList{"from the reader", "from the window"}));
}

// The window's thread waits for a reader thread to end (a driver's Close) while the reader is
// still logging: the wait serves the hand-over, so neither blocks the other.
TEST(ActivityLogOnQt, WindowWaitingInCloseServesTheReadersLines) {
  platform::ManualClock clock(LocalTime(12, 0, 0));
  platform::QtMainThread mainThread(QCoreApplication::instance());
  EventListModel model;
  ActivityLog log(model, mainThread, clock);
  constexpr int kLines = 200;
  std::atomic<bool> readerEnded{false};
  std::thread reader([&] {
    for (int i = 0; i < kLines; ++i) log.LogEvent(QStringLiteral("RING %1").arg(i));
    readerEnded = true;
  });
  while (!readerEnded) mainThread.ProcessPending();  // what Close does while it waits
  reader.join();
  ASSERT_EQ(model.rowCount(), kLines);
  for (int i = 0; i < kLines; ++i)
    EXPECT_EQ(model.Line(i), QStringLiteral("12:00:00  RING %1").arg(i));
}

TEST(EventListModel, KeepsEveryLineExactlyAcrossStorageBlocks) {
  EventListModel model;
  QStringList expected;
  for (int i = 0; i < 3000; ++i) {
    expected.append(QStringLiteral("%1 Olá \U0001F600 ").arg(i) +
                    QString(500, QChar(u'a' + i % 26)));
  }
  expected.insert(1500, QString(3 << 20, u'z'));  // longer than a block
  for (const QString& line : expected) model.Append(line);
  ASSERT_EQ(model.rowCount(), expected.size());
  for (int row = 0; row < model.rowCount(); ++row) ASSERT_EQ(model.Line(row), expected[row]) << row;
}

}  // namespace
}  // namespace tavorel::shell
