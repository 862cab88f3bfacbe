// The AOI chooser.
#include "main/ui/curve_select_form.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>

#include <algorithm>

#include "main/aoi_curve_list.h"
#include "main/main_charts.h"
#include "main/program_context.h"
#include "main/ui/text_fit.h"
#include "widgets/chart_widget.h"

namespace zovo {

// A tool window that stays on top and is not modal, with a multi-selection list and a legend drawn
// on charts_.legendChart(). The model holds a single onChange callback, so constructing a form
// replaces any callback set earlier.
CurveSelectForm::CurveSelectForm(ProgramContext& run, MainCharts& charts, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), run_(run), charts_(charts) {
  setObjectName("CurveSelectForm");
  setWindowTitle("AOI");
  setModal(false);
  auto* h = new QHBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName("CurveListBox");
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  list_->setMinimumWidth(110);
  h->addWidget(list_);
  legend_ = new ChartWidget(charts_.legendChart(), this);
  legend_->setObjectName("LegendChart");
  legend_->setFixedWidth(legendWidth());
  legend_->setMinimumHeight(160);
  h->addWidget(legend_);
  resize(240, 260);

  AoiCurveListModel& model = run_.aoiCurveList();
  model.onChange = [this] { fillFromModel(); };
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { userSelection(); });
  fillFromModel();
}

// The callback captures `this`, so it is cleared here.
CurveSelectForm::~CurveSelectForm() { run_.aoiCurveList().onChange = nullptr; }

// Looks for a direct child named "CurveSelectForm" on the top-level window and creates one there
// only if none is found. With a null `anyWidget`, each call makes a new form with no parent.
CurveSelectForm* CurveSelectForm::showFor(ProgramContext& run, MainCharts& charts, QWidget* anyWidget) {
  QWidget* top = anyWidget ? anyWidget->window() : nullptr;
  auto* form = top ? top->findChild<CurveSelectForm*>("CurveSelectForm", Qt::FindDirectChildrenOnly) : nullptr;
  if (!form) form = new CurveSelectForm(run, charts, top);
  form->show();
  form->raise();
  return form;
}

// Refreshes the legend width and the symbols before the form is drawn.
void CurveSelectForm::showEvent(QShowEvent* event) {
  legend_->setFixedWidth(legendWidth());
  charts_.updateSymbols();
  QDialog::showEvent(event);
}

// For example, if "100" is 20 pixels wide: 5 * (20 + 8) + 24 = 164; narrower text falls back to
// the 104 minimum.
int CurveSelectForm::legendWidth() const {
  // At least as wide as it always was.
  return std::max(104, 5 * (textWidth(this, "100") + 8) + 24);
}

void CurveSelectForm::fillFromModel() {
  // The earlier flag is saved and restored, so a nested call does not clear it early. While it is
  // set, userSelection ignores the selection signals this method triggers.
  const bool was = syncing_;
  syncing_ = true;
  const AoiCurveListModel& m = run_.aoiCurveList();
  while (list_->count() > m.itemCount()) delete list_->takeItem(list_->count() - 1);
  for (int i = 0; i < m.itemCount(); ++i) {
    const QString text = QString::fromStdString(m.itemText(i));
    if (i >= list_->count()) list_->addItem(text);
    QListWidgetItem* it = list_->item(i);
    if (it->text() != text) it->setText(text);
    if (it->isSelected() != m.selected(i)) it->setSelected(m.selected(i));
  }
  syncing_ = was;
}

// Copies the selection for the rows that exist both in the list and in the model, then fires the
// model's click.
void CurveSelectForm::userSelection() {
  if (syncing_) return;
  AoiCurveListModel& m = run_.aoiCurveList();
  syncing_ = true;
  for (int i = 0; i < list_->count() && i < m.itemCount(); ++i) m.setSelected(i, list_->item(i)->isSelected());
  syncing_ = false;
  // `CurveListBoxClick`: the window redraws its charts and grid.
  m.click();
}

}  // namespace zovo
