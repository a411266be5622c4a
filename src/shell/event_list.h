#pragma once
// The event list: a model that holds any number of lines compactly, and a list view of fixed
// 13-pixel rows whose cost per appended line does not grow with the list (QListView lays out
// every row again after each insertion).

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tavorel::shell {

class EventListModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  // DisplayRole: the line with each line break shown as an arrow; ToolTipRole and Qt::UserRole:
  // the line as logged.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void Append(const QString& line);
  void Clear();
  QString Line(int row) const;

 private:
  // Lines are kept as UTF-8 in large blocks, one after the other; a line never spans two
  // blocks, so it ends where the next line of its block starts, or at the block's end.
  struct Start {
    std::uint32_t block;
    std::uint32_t offset;
  };
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  std::vector<std::string> blocks_;
  std::deque<Start> lines_;  // grows without moving what it holds
};

class EventListView final : public QAbstractItemView {
 public:
  static constexpr int kItemHeight = 13;

  explicit EventListView(QWidget* parent = nullptr);

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void doItemsLayout() override;
  // Typing does not search the list: one key could walk a million lines.
  void keyboardSearch(const QString&) override {}

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override { return 0; }
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;

  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  int RowCount() const;
  int FirstVisibleRow() const;
  int VisibleRows() const;  // rows that fit wholly in the viewport, at least 1
  int RowAt(int y) const;   // may lie outside the model

  int laidOutRows_ = 0;  // rows the scroll range was last set for
};

}  // namespace tavorel::shell
