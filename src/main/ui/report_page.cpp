// The Report page: the records of the record set with their AOI parameters.
#include "main/ui/report_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "main/main_charts.h"
#include "main/program_context.h"
#include "main/ui/chart_pages.h"
#include "main/ui/control_binding.h"
#include "main/ui/curve_select_form.h"
#include "widgets/string_grid_widget.h"

namespace zovo {

ReportPage::ReportPage(ProgramContext& run, MainCharts& mc, TextField& settingsText, QWidget* parent)
    : ProgramPage(run, ScreenPage::Report, parent) {
  setObjectName("ReportPage");
  auto* h = new QHBoxLayout(this);
  grid_ = new StringGridWidget(mc.reportGrid(), this);
  grid_->setObjectName("ReportGrid");
  // Columns as wide as their texts as the grid draws them: the font's
  // advance and the cell's margins on both sides and its grid line.
  mc.setReportTextWidth([grid = QPointer<StringGridWidget>(grid_)](const std::string& line) {
    if (!grid) return 9 * int(line.size());
    // The horizontal margin plus one, on each side, plus 3 for the grid line.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    return grid->fontMetrics().horizontalAdvance(QString::fromStdString(line)) + 2 * margin + 3;
  });
  h->addWidget(grid_, 1);

  auto* side = new QVBoxLayout;
  auto* columns = new QGroupBox("Columns", this);
  auto* gl = new QGridLayout(columns);
  for (size_t i = 0; i < reportColumns().size(); ++i) {
    auto* c = new QCheckBox(reportColumns()[i].caption, columns);
    c->setObjectName(reportColumns()[i].name);
    bindToggle(c, mc.reportChecks[i]);
    // The boxes fill columns of 7 rows each; column index 9, for example, goes to row 2 of the
    // second column.
    gl->addWidget(c, int(i % 7), int(i / 7));
  }
  side->addWidget(columns);
  auto* aoi = new QPushButton("AOI", this);
  aoi->setObjectName("AoiButton");
  connect(aoi, &QPushButton::clicked, this, [&run, &mc, aoi] { CurveSelectForm::showFor(run, mc, aoi); });
  side->addWidget(aoi);
  auto* exportButton = new QPushButton("Export selected recording as csv-file", this);
  exportButton->setObjectName("ExportReport");
  bindAction(exportButton, mc.exportReport);
  side->addWidget(exportButton);
  side->addWidget(commentEdit(run, mc, this, "RptComment"));
  auto* settings = new QLabel(this);
  settings->setObjectName("SettingsLabel");
  settings->setWordWrap(true);
  // Long settings texts wrap within the width of the Columns box instead of widening the side
  // column.
  settings->setMaximumWidth(columns->sizeHint().width());
  bindText(settings, settingsText);
  side->addWidget(settings);
  // The stretch keeps the side controls packed at the top.
  side->addStretch(1);
  h->addLayout(side);
}

}  // namespace zovo
