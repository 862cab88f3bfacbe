// The light-curve fit dialog's widgets.
#include "fit/ui/lc_fit_dlg.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace zovo {

namespace {
// Columns in the order they stand on the form: Ch2..Ch6, then the pigments.
constexpr int kShownOrder[] = {1, 2, 3, 4, 9, 5, 6, 7, 8};
}  // namespace

TLC_Fit_Dlg::TLC_Fit_Dlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Light Curve Fit");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* grid = new QGridLayout;
  const char* rowNames[] = {"alpha", "ETRmax", "Ik"};
  // Row 0 holds the headings, rows 1 .. 3 the alpha, ETRmax and Ik fields, and grid column 0 the
  // row names.
  for (int r = 0; r < 3; ++r) grid->addWidget(new QLabel(rowNames[r], this), r + 1, 0);
  const auto& headings = LcFitDialogModel::headings();
  for (int pos = 0; pos < LcFitDialogModel::kColumns; ++pos) {
    // Form position and column number differ: the fifth column of fields shows column 9.
    const int column = kShownOrder[pos];
    auto* heading = new QLabel(headings[size_t(column)], this);
    heading->setAlignment(Qt::AlignCenter);
    grid->addWidget(heading, 0, pos + 1);
    // Columns 1 .. 4 give headings 2 .. 5 and column 9 heading 6; columns 5 .. 8 get no entry in
    // LCwave.
    if (column <= 4) LCwave[size_t(column + 1)] = heading;
    if (column == 9) LCwave[6] = heading;
    for (int r = 0; r < 3; ++r) {
      auto* field = new QLineEdit(this);
      // Object names join the row's name and the column number, e.g. "Pmax9" for the ETRmax field
      // of column 9.
      field->setObjectName(QString("%1%2").arg(r == 0 ? "alpha" : r == 1 ? "Pmax" : "Ik").arg(column));
      field->setMaximumWidth(70);
      grid->addWidget(field, r + 1, pos + 1);
      (r == 0 ? alpha : r == 1 ? Pmax : Ik)[size_t(column)] = field;
    }
  }

  ExportLCFitButton = new QToolButton(this);
  ExportLCFitButton->setText("CSV");
  ExportLCFitButton->setToolTip("Export Fit results to csv-file");
  OKBtn = new QPushButton("OK", this);
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ExportLCFitButton, &QToolButton::clicked, this, &TLC_Fit_Dlg::ExportLCFitButtonClick);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ExportLCFitButton);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // Every column 1 .. 9 stands once in kShownOrder, so each field that refresh writes exists by
  // now.
  refresh();
}

void TLC_Fit_Dlg::refresh() {
  // Looped by column number, not form position, so each field gets its own column's text.
  for (int c = 1; c <= LcFitDialogModel::kColumns; ++c) {
    alpha[size_t(c)]->setText(QString::fromStdString(model_.text(LcFitDialogModel::kAlpha, c)));
    Pmax[size_t(c)]->setText(QString::fromStdString(model_.text(LcFitDialogModel::kETRmax, c)));
    Ik[size_t(c)]->setText(QString::fromStdString(model_.text(LcFitDialogModel::kIk, c)));
  }
}

void TLC_Fit_Dlg::showEvent(QShowEvent* e) {
  model_.formShow();
  // Centred on the primary screen when there is one, before the base class shows the dialog.
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  QDialog::showEvent(e);
}

void TLC_Fit_Dlg::ExportLCFitButtonClick() {
  // The model handles the export request before the dialog closes.
  model_.exportClicked();
  reject();  // closing the dialog otherwise than by OK
}

}  // namespace zovo
