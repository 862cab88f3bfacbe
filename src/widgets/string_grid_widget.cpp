// The string grid's widget.
#include "widgets/string_grid_widget.h"

#include <QHeaderView>
#include <QTimer>

namespace zovo {

namespace {

QString shownText(const std::string& s) {
  QString t = QString::fromStdString(s);
  // "\r\n" is replaced first, so the pair becomes one line break instead of two.
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  return t;
}

std::string storedText(const QString& s) {
  QString t = s;
  // Line breaks return as "\r" alone, so an edited "\r\n" text comes back with "\r" only.
  t.replace('\n', '\r');
  return t.toStdString();
}

}  // namespace

StringGridWidget::StringGridWidget(StringGrid& grid, QWidget* parent) : QTableWidget(parent), grid_(grid) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setWordWrap(false);
  // The grid reports every change here; the destructor clears the listener so the grid never calls
  // a destroyed widget.
  grid_.setChangeListener([this] { scheduleRefresh(); });
  connect(this, &QTableWidget::itemChanged, this, &StringGridWidget::itemEdited);
  refresh();
}

StringGridWidget::~StringGridWidget() { grid_.setChangeListener(nullptr); }

void StringGridWidget::setEditable(bool on) {
  editable_ = on;
  refresh();
}

void StringGridWidget::scheduleRefresh() {
  // Changes made while the widget fills or writes items add nothing, and while a refresh is queued
  // further changes add nothing, so many changes give one refresh.
  if (syncing_ || pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    // A direct refresh meanwhile clears pending_, so the queued call then does nothing.
    if (pending_) refresh();
  });
}

void StringGridWidget::refresh() {
  pending_ = false;
  syncing_ = true;
  // Updates are off while the items are filled, so the table repaints once at the end.
  setUpdatesEnabled(false);
  const int cols = grid_.colCount();
  const int rows = grid_.rowCount();
  setColumnCount(cols);
  setRowCount(rows);
  // Old spans are cleared before the merges are set again, so a merge the grid dropped does not
  // linger.
  clearSpans();
  const QBrush headingBrush = palette().button();
  for (int r = 0; r < rows; ++r) {
    const bool fixedRow = r < grid_.fixedRows();
    for (int c = 0; c < cols; ++c) {
      // Existing items are reused. Changing their text or flags emits itemChanged, which
      // itemEdited ignores while syncing_ is set.
      QTableWidgetItem* it = item(r, c);
      if (!it) {
        it = new QTableWidgetItem;
        setItem(r, c, it);
      }
      const bool fixed = fixedRow || c < grid_.fixedCols();
      // The grid is indexed (column, row), the table (row, column).
      it->setText(shownText(grid_.cell(c, r)));
      it->setForeground(QColor::fromRgb(grid_.fontColor(c, r)));
      it->setBackground(fixed ? headingBrush : QBrush());
      it->setFlags(editable_ && !fixed ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                       : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    // Each merge spans columns within this single row.
    for (const auto& [col, span] : grid_.merges(r)) setSpan(r, col, 1, span);
    setRowHeight(r, grid_.rowHeight(r));
  }
  for (int c = 0; c < cols; ++c) setColumnWidth(c, grid_.colWidth(c));
  setUpdatesEnabled(true);
  syncing_ = false;
}

void StringGridWidget::itemEdited(QTableWidgetItem* it) {
  if (syncing_ || !it) return;
  syncing_ = true;  // the grid's change needs no refresh: the item shows it already
  grid_.setCell(it->column(), it->row(), storedText(it->text()));
  syncing_ = false;
}

}  // namespace zovo
