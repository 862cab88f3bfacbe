// StringGridWidget: shows a StringGrid in a QTableWidget and hands the
// user's edits back to it.
#pragma once

#include <QTableWidget>

#include "model/string_grid.h"

namespace zovo {

/// Cell (column, row) of the grid is the table's item (row, column); fixed
/// rows and columns are shaded headings that cannot be edited, the table's
/// own headers are hidden. Texts with "\r" show as several lines. A change
/// of the grid is shown once control returns to the event loop (or at
/// refresh). GUI thread; the grid must outlive the widget.
class StringGridWidget : public QTableWidget {
  Q_OBJECT

 public:
  explicit StringGridWidget(StringGrid& grid, QWidget* parent = nullptr);
  ~StringGridWidget() override;

  StringGrid& grid() const { return grid_; }
  /// Whether the cells outside the fixed rows and columns can be edited.
  void setEditable(bool on);
  bool editable() const { return editable_; }
  /// Shows the grid now: sizes, texts, widths, heights, colours and merges.
  void refresh();

 private:
  void scheduleRefresh();
  void itemEdited(QTableWidgetItem* item);

  StringGrid& grid_;
  bool editable_ = false;
  bool syncing_ = false;   // the items are being filled from the grid
  bool pending_ = false;   // a refresh is queued
};

}  // namespace zovo
