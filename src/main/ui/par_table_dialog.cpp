// The "Actinic Light" window.
#include "main/ui/par_table_dialog.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "main/par_table.h"
#include "main/program_events.h"
#include "widgets/string_grid_widget.h"

namespace zovo {

// The window's caption follows the form's caption: it is set once here, and the listener sets it
// again on each change until the destructor removes it. The listener's id is kept for that
// removal; without it, a caption change after the dialog is gone would call setWindowTitle on a
// destroyed object.
ParTableDialog::ParTableDialog(ParTableForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  setObjectName("PARtableForm");
  auto applyCaption = [this] { setWindowTitle(QString::fromStdString(form_.caption.text())); };
  applyCaption();
  captionListener_ = form_.caption.addListener(applyCaption);

  auto* v = new QVBoxLayout(this);
  grid_ = new StringGridWidget(form.grid(), this);
  grid_->setObjectName("PARgrid");
  grid_->setEditable(true);
  grid_->refresh();
  v->addWidget(grid_, 1);
  // The cell left is taken (PAR) or shown again; an edit is checked once the
  // editor closes, when the grid holds the text.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int, int, int prevRow, int prevCol) {
    // The previous row and column are -1 when no cell was current before (the grid's first current
    // cell), so nothing is handed on then.
    if (prevRow >= 0 && prevCol >= 0) form_.cellLeft(prevCol, prevRow);
  });
  connect(grid_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
    form_.cellEdited(grid_->currentColumn(), grid_->currentRow());
  });

  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const char* text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    // With no auto-default button, Enter pressed in a cell editor closes the editor without also
    // pressing OK or another button.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  connect(button("Open PAR-file", "OpenButton"), &QPushButton::clicked, this, [this] { form_.OpenParButtonClick(); });
  connect(button("Save as PAR-file", "SaveButton"), &QPushButton::clicked, this,
          [this] { form_.SaveParButtonClick(); });
  connect(button("Show comment file", "CommentButton"), &QPushButton::clicked, this,
          [this] { form_.CommentButtonClick(); });
  connect(button("Help", "HelpButton"), &QPushButton::clicked, this, [this] { form_.HelpButtonClick(); });
  buttons->addStretch(1);
  // The current cell was never left when OK is pressed, so it is handed to cellLeft before OkClick
  // takes the table.
  connect(button("OK", "OKButton"), &QPushButton::clicked, this, [this] {
    // The cell being edited counts.
    form_.cellLeft(grid_->currentColumn(), grid_->currentRow());
    form_.OkClick();
    accept();
  });
  connect(button("Cancel", "CancelButton"), &QPushButton::clicked, this, &QDialog::reject);
  v->addLayout(buttons);
  resize(360, 620);
}

ParTableDialog::~ParTableDialog() { form_.caption.removeListener(captionListener_); }

// The question box is found only by its text matching kAskForTable, and done(0) closes it with
// result 0. An open table window is rejected, as Cancel would do. Hidden top-level widgets are
// skipped.
void closeParTableQuestion() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->text() == QLatin1String(ParTableChoice::kAskForTable))
      box->done(0);
    else if (auto* form = qobject_cast<ParTableDialog*>(w))
      form->reject();
  }
}

}  // namespace zovo
