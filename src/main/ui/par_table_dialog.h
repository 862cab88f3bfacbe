// The "Actinic Light" window over the PAR table's logic.
#pragma once

#include <QDialog>

namespace zovo {

class ParTableForm;
class StringGridWidget;

/// Modal; made each time the table is shown. GUI thread.
class ParTableDialog : public QDialog {
  Q_OBJECT

 public:
  ParTableDialog(ParTableForm& form, QWidget* parent);
  ~ParTableDialog() override;
  StringGridWidget* grid() const { return grid_; }

 private:
  ParTableForm& form_;
  StringGridWidget* grid_ = nullptr;
  int captionListener_ = 0;
};

/// The start-up's question for the table (ParTableChoice::kAskForTable) and
/// the "Actinic Light" window close where they are open: a client chose the
/// table.
void closeParTableQuestion();

}  // namespace zovo
