// The High Sens. page: the settings of the high-sensitivity heads.
#include "main/ui/high_sens_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zovo {

HighSensPage::HighSensPage(Program& program, QWidget* parent) : ProgramPage(program, ScreenPage::HighSens, parent) {
  setObjectName("HighSensPage");
  auto* v = new QVBoxLayout(this);
  auto* note = new QLabel("The settings of the high-sensitivity heads.", this);
  note->setAlignment(Qt::AlignCenter);
  note->setEnabled(false);
  v->addWidget(note);
}

}  // namespace zovo
