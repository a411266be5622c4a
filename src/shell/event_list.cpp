/*
 * Keeps logged lines as UTF-8 packed into large string blocks and shows them in a view whose row
 * positions come from arithmetic rather than from per-row layout. The model records only each
 * line's block and start offset; a line ends where the next line of its block starts, so earlier
 * text must never move. The view maps rows to pixels through kItemHeight and the scroll bar's
 * value, and it lays out once per event-loop turn through the delayed layout. Painting covers only
 * the rows in the viewport. Display text shows line breaks as arrows, while tool tips and copy use
 * the line as logged.
 */
#include "shell/event_list.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace tavorel::shell {

namespace {

// One row shows one logged text; its line breaks ("\r\nOK\r\n" from a modem) become arrows.
QString OnOneRow(QString line) {
  // CR LF is replaced first so that the pair becomes one arrow, not two.
  line.replace(QStringLiteral("\r\n"), QStringLiteral("\u21b5"));
  line.replace(u'\r', u'\u21b5');
  line.replace(u'\n', u'\u21b5');
  return line;
}

}  // namespace

int EventListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant EventListModel::data(const QModelIndex& index, int role) const {
  // Rows past the end give an empty value instead of reaching the at() in Line, which throws.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return OnOneRow(Line(index.row()));
    case Qt::ToolTipRole:
    case Qt::UserRole:
      return Line(index.row());
    default:
      return {};
  }
}

void EventListModel::Append(const QString& line) {
  const QByteArray utf8 = line.toUtf8();
  const auto size = static_cast<std::size_t>(utf8.size());
  // A new block starts when the line would pass the current block's capacity, so blocks never
  // reallocate and offsets stay valid. For example, 900 KiB used plus a 200 KiB line opens a new 1
  // MiB block; a line larger than 1 MiB gets a block of its own size.
  if (blocks_.empty() || blocks_.back().size() + size > blocks_.back().capacity()) {
    blocks_.emplace_back().reserve(std::max(size, kBlockSize));
  }
  std::string& block = blocks_.back();
  const int row = rowCount();
  // beginInsertRows runs before lines_ grows, so attached views still see the old row count.
  beginInsertRows({}, row, row);
  lines_.push_back(
      {static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size())});
  block.append(utf8.constData(), size);
  endInsertRows();
}

void EventListModel::Clear() {
  beginResetModel();
  blocks_.clear();
  blocks_.shrink_to_fit();
  // Swapping with an empty deque releases its memory, which clear alone need not do.
  std::deque<Start>().swap(lines_);
  endResetModel();
}

QString EventListModel::Line(int row) const {
  const auto index = static_cast<std::size_t>(row);
  const Start& start = lines_.at(index);
  const std::string& block = blocks_[start.block];
  // For example, with lines at offsets 0 and 12 of block 0, row 0 is bytes 0 to 11; the last line
  // of a block runs to block.size().
  const bool nextInBlock = index + 1 < lines_.size() && lines_[index + 1].block == start.block;
  const std::size_t end = nextInBlock ? lines_[index + 1].offset : block.size();
  return QString::fromUtf8(block.data() + start.offset, static_cast<qsizetype>(end - start.offset));
}

EventListView::EventListView(QWidget* parent) : QAbstractItemView(parent) {
  setSelectionMode(SingleSelection);
  setSelectionBehavior(SelectRows);
  setEditTriggers(NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextElideMode(Qt::ElideNone);
  verticalScrollBar()->setSingleStep(1);
}

int EventListView::RowCount() const {
  return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

int EventListView::FirstVisibleRow() const {
  return verticalScrollBar()->value();
}

int EventListView::VisibleRows() const {
  // A 100-pixel viewport fits 7 whole rows (100/13); a viewport under 13 pixels still counts as 1.
  return std::max(1, viewport()->height() / kItemHeight);
}

int EventListView::RowAt(int y) const {
  // Negative y maps to the row above the first visible one, because y/13 alone would truncate -5
  // to 0.
  return FirstVisibleRow() + (y < 0 ? -1 : y / kItemHeight);
}

QRect EventListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  return {0, (index.row() - FirstVisibleRow()) * kItemHeight, viewport()->width(), kItemHeight};
}

void EventListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  // Any pending layout runs first, so the scroll range already includes newly appended rows before
  // the value is set.
  executeDelayedItemsLayout();
  const int row = index.row();
  const int first = FirstVisibleRow();
  const int visible = VisibleRows();
  switch (hint) {
    case PositionAtTop:
      verticalScrollBar()->setValue(row);
      break;
    case PositionAtBottom:
      // The scroll value is the first visible row and the bar clamps it to its range; for example,
      // row 50 with 7 visible rows sets 44, which shows rows 44 to 50.
      verticalScrollBar()->setValue(row - visible + 1);
      break;
    case PositionAtCenter:
      verticalScrollBar()->setValue(row - visible / 2);
      break;
    case EnsureVisible:
      if (row < first) verticalScrollBar()->setValue(row);
      if (row >= first + visible) verticalScrollBar()->setValue(row - visible + 1);
      break;
  }
}

QModelIndex EventListView::indexAt(const QPoint& point) const {
  const int row = RowAt(point.y());
  // Points below the last row or beside the viewport give an invalid index.
  if (row < 0 || row >= RowCount() || point.x() < 0 || point.x() >= viewport()->width()) return {};
  return model()->index(row, 0, rootIndex());
}

QModelIndex EventListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int count = RowCount();
  if (count == 0) return {};
  // With no current row, MoveDown gives 0, and MoveUp gives -1, which is clamped to 0.
  const int current = currentIndex().isValid() ? currentIndex().row() : -1;
  int row = current;
  switch (action) {
    case MoveUp:
    case MovePrevious:
      row = current - 1;
      break;
    case MoveDown:
    case MoveNext:
      row = current + 1;
      break;
    case MovePageUp:
      row = current - VisibleRows();
      break;
    case MovePageDown:
      row = current + VisibleRows();
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = count - 1;
      break;
    default:
      break;
  }
  return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

int EventListView::verticalOffset() const {
  return FirstVisibleRow() * kItemHeight;
}

void EventListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  const int count = RowCount();
  const int top = std::max(0, RowAt(rect.top()));
  const int bottom = std::min(count - 1, RowAt(rect.bottom()));
  // A rect wholly outside the rows still passes an empty selection with the same flags, so
  // clearing flags still take effect.
  if (count == 0 || top > bottom) {
    selectionModel()->select(QItemSelection(), command);
    return;
  }
  const QItemSelection rows(model()->index(top, 0, rootIndex()),
                            model()->index(bottom, 0, rootIndex()));
  selectionModel()->select(rows, command);
}

QRegion EventListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const int first = FirstVisibleRow();
  // last is one past the wholly visible rows, so a partly shown bottom row is included.
  const int last = first + VisibleRows();
  for (const QItemSelectionRange& range : selection) {
    const int top = std::max(range.top(), first);
    const int bottom = std::min(range.bottom(), last);
    if (top > bottom) continue;
    region += QRect(0, (top - first) * kItemHeight, viewport()->width(),
                    (bottom - top + 1) * kItemHeight);
  }
  return region;
}

void EventListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  // The scroll range follows once per turn of the event loop, however many lines came: each
  // range change queues an event of its own in the scroll area. The list does not scroll.
  scheduleDelayedItemsLayout();
}

void EventListView::doItemsLayout() {
  // Lines appended below the visible rows change the scroll range only, not what is painted.
  const int count = RowCount();
  // The view repaints only when rows were removed or the earlier end was in view. For example,
  // with 100 rows laid out, first row 40 and 7 visible, 100 > 47, so appended rows repaint
  // nothing.
  const bool changedRowsShow =
      count < laidOutRows_ || laidOutRows_ <= FirstVisibleRow() + VisibleRows();
  laidOutRows_ = count;
  updateGeometries();
  if (changedRowsShow) viewport()->update();
}

void EventListView::updateGeometries() {
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(VisibleRows());
  // For example, 100 rows with 7 visible gives a range of 0 to 93, and the value 93 shows rows 93
  // to 99.
  bar->setRange(0, std::max(0, RowCount() - VisibleRows()));
  QAbstractItemView::updateGeometries();
}

void EventListView::scrollContentsBy(int, int) {
  // Painting reads the scroll value itself, so every scroll repaints the whole viewport rather
  // than shifting pixels.
  viewport()->update();
}

void EventListView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int count = RowCount();
  const int first = FirstVisibleRow();
  // first + height/13 includes the partly visible row below; for example, a 100-pixel viewport
  // with first row 0 paints rows 0 to 7.
  const int last = std::min(count - 1, first + viewport()->height() / kItemHeight);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex current = currentIndex();
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    option.rect = visualRect(index);
    // One option object serves every row, so the previous row's selected and focus flags are
    // cleared first.
    option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    if (index == current && hasFocus()) option.state |= QStyle::State_HasFocus;
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
}

// A line that shows whole on its row needs no tool tip; one cut at the edge or holding line
// breaks shows itself whole in one.
bool EventListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const QModelIndex index = indexAt(static_cast<QHelpEvent*>(event)->pos());
    const QString shown = index.data().toString();
    // The usable width leaves the focus-frame margin plus one pixel on each side.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const bool whole = shown == index.data(Qt::UserRole).toString() &&
                       viewport()->fontMetrics().horizontalAdvance(shown) <=
                           visualRect(index).width() - 2 * margin;
    if (!index.isValid() || whole) {
      QToolTip::hideText();
      // Returning true without calling the base class keeps any tool tip from showing.
      return true;
    }
  }
  return QAbstractItemView::viewportEvent(event);
}

void EventListView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy && currentIndex().isValid()) {
    // Copy takes the line as logged, with its real line breaks rather than the arrows.
    QApplication::clipboard()->setText(currentIndex().data(Qt::UserRole).toString());
    return;
  }
  QAbstractItemView::keyPressEvent(event);
}

}  // namespace tavorel::shell
