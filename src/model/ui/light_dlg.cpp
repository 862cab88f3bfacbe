// The light-curve editor dialog's widgets.
#include "model/ui/light_dlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "widgets/modal_result.h"

namespace zovo {

namespace {

// Converts editor strings for Qt widgets; used for every cell, label and caption this dialog sets.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Grid rows are the editor's rows 1..20; the editor's title row is the header.
constexpr int kGridRows = LightEditor::kRows - 1;

}  // namespace

// `editor_` works on `table` itself, so the grid shows and edits the steps of the table the caller
// passed in.
TLightDlg::TLightDlg(const MeasuringLightTexts& texts, TLight_Table& table, QWidget* parent)
    : QDialog(parent), editor_(table, texts) {
  setWindowTitle("Light Curve Edit");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  // Grid row r shows editor row r + 1. Editor row 0 holds the column titles, which go into the
  // horizontal header instead.
  LightGrid = new QTableWidget(kGridRows, LightEditor::kColumns, this);
  LightGrid->setObjectName("LightGrid");
  LightGrid->verticalHeader()->hide();
  LightGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  QStringList titles;
  // `cell` takes the column first and the row second; row 0 gives each column's title.
  for (int c = 0; c < LightEditor::kColumns; ++c) titles << qs(editor_.cell(c, 0));
  LightGrid->setHorizontalHeaderLabels(titles);
  // The designed widths, or what a heading needs in the desktop's font.
  for (int c = 0; c < LightEditor::kColumns; ++c)
    LightGrid->setColumnWidth(c, std::max(LightEditor::kColumnWidths[size_t(c)],
                                          LightGrid->horizontalHeader()->sectionSizeHint(c)));
  // Each item is created once here. `refresh` only replaces texts, so no item pointer is ever null
  // later on.
  for (int r = 0; r < kGridRows; ++r) {
    for (int c = 0; c < LightEditor::kColumns; ++c) {
      auto* item = new QTableWidgetItem;
      // Only the intensity and time columns accept typing. The other columns are derived by the
      // editor and are shown for reading and selecting only.
      const bool editable = c == LightEditor::kIntensCol || c == LightEditor::kTimeCol;
      item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                              : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      LightGrid->setItem(r, c, item);
    }
  }
  // Uses the header length summed from the widths set above, so the dialog cannot shrink below the
  // full set of columns.
  LightGrid->setMinimumWidth(LightGrid->horizontalHeader()->length() + 24);
  // Both signals also fire when the code itself moves the cursor or sets a text. The handlers
  // ignore them while `syncing_` is set.
  connect(LightGrid, &QTableWidget::currentCellChanged, this, &TLightDlg::currentCellChanged);
  connect(LightGrid, &QTableWidget::cellChanged, this, &TLightDlg::cellEdited);

  TotalTime = new QLabel(this);
  UniformTime = new QCheckBox("Uniform time", this);
  // The checkbox writes the editor's flag directly. Nothing is redrawn until the next edit or
  // refresh reads it.
  connect(UniformTime, &QCheckBox::toggled, this, [this](bool on) { editor_.uniformTime = on; });

  LoadButton = new QToolButton(this);
  LoadButton->setText("Load");
  LoadButton->setToolTip("Load Parameters");
  SaveButton = new QToolButton(this);
  SaveButton->setText("Save");
  SaveButton->setToolTip("Save Parameters");
  ShowButton = new QToolButton(this);
  ShowButton->setToolTip("Show Parameters");
  ShowButton->hide();
  HelpBtn = new QPushButton("Help", this);
  HelpBtn->hide();
  DefaultBtn = new QPushButton("Default", this);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  connect(OKBtn, &QPushButton::clicked, this, &TLightDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TLightDlg::reject);
  connect(DefaultBtn, &QPushButton::clicked, this, &TLightDlg::DefaultBtnClick);
  connect(LoadButton, &QToolButton::clicked, this, &TLightDlg::LoadButtonClick);
  connect(SaveButton, &QToolButton::clicked, this, &TLightDlg::SaveButtonClick);

  // `getOpenFileName` gives an empty string on cancel, and that becomes the empty path the Load
  // handler tests for.
  chooseOpenFile = [this] {
    const QString f = QFileDialog::getOpenFileName(this, "Load Parameters", qs(dataPath_.string()),
                                                   "Light Curve Parameter (*.lcp)");
    return std::filesystem::path(f.toStdString());
  };
  chooseSaveFile = [this] {
    const QString f = QFileDialog::getSaveFileName(this, "Save Parameters", qs(dataPath_.string()),
                                                   "Light Curve Param. (*.lcp)");
    return std::filesystem::path(f.toStdString());
  };
  // True only when the user answers Yes. Closing the box counts as No.
  confirmOverwrite = [this](const std::filesystem::path& file) {
    return QMessageBox::question(this, windowTitle(), qs(file.string() + " already exists.\nDo you want to replace it?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  showError = [this](const std::string& text) { QMessageBox::warning(this, windowTitle(), qs(text)); };

  auto* tools = new QHBoxLayout;
  tools->addWidget(LoadButton);
  tools->addWidget(SaveButton);
  tools->addWidget(ShowButton);
  tools->addStretch();
  auto* options = new QHBoxLayout;
  options->addWidget(UniformTime);
  options->addStretch();
  options->addWidget(TotalTime);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(DefaultBtn);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(LightGrid);
  layout->addLayout(options);
  layout->addLayout(buttons);
}

// Sets both the start folder of the file dialogs and the data folder of the table that is being
// edited.
void TLightDlg::setDataPath(const std::filesystem::path& s) {
  dataPath_ = s;
  editor_.table().tablePath = s;
}

// Without `syncing_`, each `setText` below would raise `cellChanged`, and `cellEdited` would write
// the displayed text back into the editor.
void TLightDlg::refresh() {
  syncing_ = true;
  for (int r = 0; r < kGridRows; ++r)
    for (int c = 0; c < LightEditor::kColumns; ++c) LightGrid->item(r, c)->setText(qs(editor_.cell(c, r + 1)));
  TotalTime->setText(qs(editor_.totalTimeText()));
  setWindowTitle(qs(editor_.caption()));
  syncing_ = false;
}

// The editor is prepared first, then the widgets are filled. Only after that is the cursor placed,
// at grid row `cursorRow() - 1`, with `syncing_` set so `selectCell` does not run for this
// placement.
void TLightDlg::formShow() {
  editor_.formShow();
  refresh();
  syncing_ = true;
  LightGrid->setCurrentCell(editor_.cursorRow() - 1, editor_.cursorCol());
  syncing_ = false;
}

// `formShow` runs before the base class shows the window, so the grid never appears with stale
// cells.
void TLightDlg::showEvent(QShowEvent* e) {
  formShow();
  QDialog::showEvent(e);
}

// If `editor_.load` throws, `formShow` is skipped and the widgets keep showing what they showed
// before.
void TLightDlg::LoadLcpfile(const std::filesystem::path& fname) {
  editor_.load(fname);
  formShow();
}

// Qt reports -1 when no cell is current. Such calls, and calls made while the code moves the
// cursor itself, are ignored.
void TLightDlg::currentCellChanged(int row, int col, int prevRow, int prevCol) {
  if (syncing_ || row < 0 || col < 0) return;
  // The editor may refuse the move; the grid is then put back on the previous cell under
  // `syncing_`, so this handler does not run again. `refresh` follows in every case, because
  // choosing a cell can change cell texts.
  const bool allowed = editor_.selectCell(col, row + 1);
  syncing_ = true;
  if (!allowed && prevRow >= 0 && prevCol >= 0) LightGrid->setCurrentCell(prevRow, prevCol);
  syncing_ = false;
  refresh();
}

void TLightDlg::cellEdited(int row, int col) {
  if (syncing_) return;
  // The edited text goes to the editor at row `row + 1`. The following `refresh` replaces the
  // typed text with whatever the editor keeps or derives from it.
  editor_.setCell(col, row + 1, LightGrid->item(row, col)->text().toStdString());
  refresh();
}

void TLightDlg::leaveCurrentCell() {
  // A cell editor still open hands its text over first.
  if (QWidget* w = LightGrid->focusWidget(); w && w != LightGrid) w->clearFocus();
  // Passes the cursor's column and row in editor numbering, so the editor runs the same checks it
  // runs when the cursor moves to another cell.
  editor_.leaveCell(editor_.cursorCol(), editor_.cursorRow(), -1);
  refresh();
}

// The cell being edited is left first, so its pending text and its leave checks are part of what
// `applyOK` sees.
void TLightDlg::OKBtnClick() {
  leaveCurrentCell();
  try {
    // When this throws, the dialog stays open and nothing is accepted.
    editor_.applyOK();
  } catch (const std::exception& e) {
    // The table keeps every step; the user can mend the cell.
    showError(e.what());
    return;
  }
  accept();
}

void TLightDlg::DefaultBtnClick() {
  editor_.defaultTable();
  formShow();
}

void TLightDlg::LoadButtonClick() {
  const std::filesystem::path file = chooseOpenFile();
  // An empty path means the user cancelled, and nothing changes.
  if (file.empty()) return;
  try {
    LoadLcpfile(file);
  } catch (const std::exception& e) {
    showError(e.what());
  }
}

// The cursor cell is left only after a file was chosen, so cancelling the save dialog leaves the
// editing state as it was.
void TLightDlg::SaveButtonClick() {
  const std::filesystem::path chosen = chooseSaveFile();
  if (chosen.empty()) return;
  leaveCurrentCell();
  // The file dialog asked only about the path it returned. When `lightCurveSavePath` maps that
  // path to another file that already exists, the user is asked here. An error while checking for
  // the file counts as the file being absent.
  const std::filesystem::path target = lightCurveSavePath(chosen);
  std::error_code ec;
  if (target != chosen && std::filesystem::exists(target, ec) && !confirmOverwrite(target)) return;
  try {
    editor_.save(chosen);
  } catch (const std::exception& e) {
    showError(e.what());
  }
  // Runs whether or not the save threw, so the widgets match the editor again after
  // `leaveCurrentCell`.
  refresh();
}

// Closes with `mrCancel` instead of `QDialog::Rejected`, so callers compare against the
// `modal_result` codes.
void TLightDlg::reject() { done(mrCancel); }

}  // namespace zovo
