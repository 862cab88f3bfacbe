// The RGB reference dialog's widgets.
#include "model/ui/reference_dlg.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "widgets/modal_result.h"
#include "widgets/string_grid_widget.h"

namespace zovo {

// The grid's labels are written before the widget that shows the grid is created. `fitColumns`
// comes after that creation because it measures with the widget's font and style.
TReferenceDlg::TReferenceDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Reference-Lists for RGB-Fit");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  const char* rows[] = {"Ref. 1", "Ref. 2", "Ref. 3"};
  // Column 0 of rows 1 to 3 carries the row labels; row 0 carries the headings set by
  // `setHeadings`.
  for (int r = 1; r <= 3; ++r) grid_.setCell(0, r, rows[r - 1]);
  setHeadings();
  RefGrid = new StringGridWidget(grid_, this);
  RefGrid->setEditable(true);
  fitColumns();

  LoadButtonSlow = new QToolButton(this);
  LoadButtonSlow->setText("Open");
  LoadButtonSlow->setToolTip("Open xmf-file");
  SaveButtonSlow = new QToolButton(this);
  SaveButtonSlow->setText("Save");
  SaveButtonSlow->setToolTip("Save as xmf-file");
  OKBtn = new QPushButton("OK", this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  ResetSettingsButton = new QPushButton("Default", this);
  // OK, Default and Cancel each end `exec` with their own code. The caller decides what Default
  // (`mrYes`) restores; this dialog changes nothing for it.
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(CancelBtn, &QPushButton::clicked, this, &TReferenceDlg::reject);
  connect(ResetSettingsButton, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(LoadButtonSlow, &QToolButton::clicked, this, &TReferenceDlg::LoadButtonSlowClick);

  // `ExistingFile` mode makes the dialog accept only files that exist. Cancelling, or a selection
  // with no file, gives an empty path.
  chooseOpenFile = [this] {
    QFileDialog dlg(this, windowTitle(), QString(), "Ref. List (*.xmf)");
    dlg.setDefaultSuffix("xmf");
    dlg.setFileMode(QFileDialog::ExistingFile);
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()
               ? std::filesystem::path(dlg.selectedFiles().first().toStdString())
               : std::filesystem::path();
  };
  showError = [this](const std::string& text) {
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(text));
  };

  auto* tools = new QHBoxLayout;
  tools->addWidget(LoadButtonSlow);
  tools->addWidget(SaveButtonSlow);
  tools->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ResetSettingsButton);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(RefGrid);
  layout->addLayout(buttons);
}

TReferenceDlg::~TReferenceDlg() {
  // The widget shows grid_, which goes before the dialog's children do.
  delete RefGrid;
}

// Sets only row 0, columns 1 to 3. Cell (0, 0) keeps whatever it holds.
void TReferenceDlg::setHeadings() {
  const char* headings[] = {"Red Exc.", "Green Exc.", "Blue Exc."};
  for (int c = 1; c <= 3; ++c) grid_.setCell(c, 0, headings[c - 1]);
}

void TReferenceDlg::fitColumns() {
  // Every cell whole: its text beside the margins the style gives an item's
  // text, and the grid line.
  const QFontMetrics fm(RefGrid->font());
  // Worked example: a focus-frame margin of 2 pixels gives 2 * (2 + 1) + 2 = 8 pixels beside each
  // text.
  const int margins = 2 * (RefGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, RefGrid) + 1) + 2;
  int total = 0;
  for (int c = 0; c < grid_.colCount(); ++c) {
    // Starts from the default width, so a column is never made narrower than that width even when
    // all of its texts are short.
    int w = StringGrid::kDefaultColWidth;
    for (int r = 0; r < grid_.rowCount(); ++r)
      w = std::max(w, fm.horizontalAdvance(QString::fromStdString(grid_.cell(c, r))) + margins);
    // Only widths that actually differ are written back to the grid.
    if (grid_.colWidth(c) != w) grid_.setColWidth(c, w);
    total += w;
  }
  RefGrid->refresh();
  // The 8 pixels on each axis sit beyond the columns' total width and the rows' default heights.
  RefGrid->setMinimumSize(total + 8, grid_.rowCount() * StringGrid::kDefaultRowHeight + 8);
}

void TReferenceDlg::showEvent(QShowEvent* e) {
  // The references shown may have come since (copyToGrid, a file).
  fitColumns();
  QDialog::showEvent(e);
}

// The file can bring a different size or headings. The grid is therefore forced back to 4 x 4, the
// headings are rewritten, and the columns are refitted to the new texts.
void TReferenceDlg::LoadGrid(const std::filesystem::path& fname) {
  grid_.loadFromFile(fname);
  grid_.setColCount(4);
  grid_.setRowCount(4);
  setHeadings();
  fitColumns();
}

void TReferenceDlg::LoadButtonSlowClick() {
  const std::filesystem::path file = chooseOpenFile();
  std::error_code ec;
  // A cancelled choice, or a file that is gone or cannot be checked, returns without a message.
  if (file.empty() || !std::filesystem::exists(file, ec)) return;
  try {
    LoadGrid(file);
  } catch (const std::exception& e) {
    showError(e.what());
  }
}

void TReferenceDlg::reject() { done(mrCancel); }

}  // namespace zovo
