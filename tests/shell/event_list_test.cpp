/*
 * Drives a real, shown EventListView over an EventListModel to check fixed 13-pixel rows,
 * scrolling that stays put as lines arrive, batched updates for bursts of appends, tool tips for
 * lines cut short, and keyboard moves with copy. The fixture sizes the view so exactly ten rows
 * fit, which fixes the scroll bar numbers the tests expect.
 */
#include "shell/event_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

namespace tavorel::shell {
namespace {

class EventListViewTest : public testing::Test {
 protected:
  EventListViewTest() {
    view_.setModel(&model_);
    // The frame is added twice so the viewport is exactly ten rows tall, 130 pixels, making the
    // scroll maximum the row count minus ten.
    view_.resize(300, 10 * EventListView::kItemHeight + 2 * view_.frameWidth());
    view_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view_));
  }
  void Append(int count) {
    for (int i = 0; i < count; ++i) model_.Append(QStringLiteral("line %1").arg(model_.rowCount()));
  }

  EventListModel model_;
  EventListView view_;
};

TEST_F(EventListViewTest, RowsAreThirteenPixelsAndTheListDoesNotFollowNewLines) {
  Append(1000);
  QCoreApplication::processEvents();
  const QRect second = view_.visualRect(model_.index(1));
  EXPECT_EQ(second.top(), 13);
  EXPECT_EQ(second.height(), 13);
  EXPECT_EQ(second.width(), view_.viewport()->width());
  // y = 13*3+6 = 45 falls inside row 3, which spans pixels 39 to 51.
  EXPECT_EQ(view_.indexAt(QPoint(5, 13 * 3 + 6)).row(), 3);

  QScrollBar* bar = view_.verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  // The bar scrolls by whole rows: 1000 rows with 10 visible gives a maximum of 990.
  EXPECT_EQ(bar->maximum(), 1000 - 10);
  Append(1);  // scrolling right after an append takes the new line into account
  view_.scrollTo(model_.index(1000));
  // With 1001 rows, bringing row 1000 into view puts it on the bottom row, so rows 991 to 1000
  // show and the value is 1000 - 9.
  EXPECT_EQ(bar->value(), 991);
  view_.scrollTo(model_.index(999));
  EXPECT_EQ(bar->value(), 991);
  EXPECT_EQ(view_.indexAt(QPoint(5, 13 * 8 + 1)).row(), 999);
  EXPECT_EQ(view_.indexAt(QPoint(5, 13 * 9 + 1)).row(), 1000);
  // Pixel 131 lies below the tenth row, past the 130-pixel viewport, so no row is hit.
  EXPECT_FALSE(view_.indexAt(QPoint(5, 13 * 10 + 1)).isValid());
  Append(5);
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), 991);
  EXPECT_EQ(bar->maximum(), 1006 - 10);
}

// A burst of lines logged without a turn of the event loop queues no event per line (each held
// a couple of hundred bytes until the loop ran: a million lines took 200 MB more).
TEST_F(EventListViewTest, BurstOfLinesQueuesNoEventPerLine) {
  struct CountQueuedCalls : QObject {
    int calls = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::MetaCall) ++calls;
      return false;
    }
  } counter;
  // Flushes events left from construction so the filter counts only those caused by the burst.
  QCoreApplication::processEvents();
  view_.installEventFilter(&counter);
  Append(5000);
  QCoreApplication::processEvents();
  // Two queued calls at most for 5000 appends shows the updates are batched, and the scroll
  // maximum still reflects every line.
  EXPECT_LE(counter.calls, 2);
  EXPECT_EQ(view_.verticalScrollBar()->maximum(), 5000 - 10);
}

// Only a line that does not show whole on its row has a tool tip: the line as logged.
TEST_F(EventListViewTest, ToolTipShowsCutOrMultiLineLinesWhole) {
  model_.Append(QStringLiteral("short"));
  model_.Append(QStringLiteral("+CMGR: 1\r\nhello"));
  model_.Append(QString(400, u'x'));
  for (int row : {0, 1, 2}) {
    // Hiding first keeps one row's tip text from showing through as another row's result.
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, row * 13 + 6),
                    view_.viewport()->mapToGlobal(QPoint(5, row * 13 + 6)));
    QCoreApplication::sendEvent(view_.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), row == 0 ? QString() : model_.Line(row)) << row;
  }
}

TEST_F(EventListViewTest, KeysMoveTheCurrentLineAndCopyCopiesItAsLogged) {
  model_.Append(QStringLiteral("first"));
  model_.Append(QStringLiteral("+CMGR: \"REC UNREAD\"\r\nhello"));
  view_.setFocus();
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, QPoint(5, 3));
  EXPECT_EQ(view_.currentIndex().row(), 0);
  QTest::keyClick(&view_, Qt::Key_Down);
  EXPECT_EQ(view_.currentIndex().row(), 1);
  EXPECT_TRUE(view_.selectionModel()->isSelected(model_.index(1)));
  QTest::keyClick(&view_, Qt::Key_C, Qt::ControlModifier);
  // The copy keeps the CRLF inside the line instead of the text shown on its single row.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("+CMGR: \"REC UNREAD\"\r\nhello"));
  QTest::keyClick(&view_, Qt::Key_Home);
  EXPECT_EQ(view_.currentIndex().row(), 0);

  model_.Clear();
  QCoreApplication::processEvents();
  EXPECT_EQ(view_.verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(view_.currentIndex().isValid());
}

}  // namespace
}  // namespace tavorel::shell
