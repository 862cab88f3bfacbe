// The RGB-Fit page: the colour images and fits of the RGB head.
#include "main/ui/rgb_fit_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zovo {

RgbFitPage::RgbFitPage(Program& program, QWidget* parent) : ProgramPage(program, ScreenPage::RgbFit, parent) {
  setObjectName("RgbFitPage");
  auto* v = new QVBoxLayout(this);
  auto* note = new QLabel("The colour images and fits of the RGB head.", this);
  note->setAlignment(Qt::AlignCenter);
  note->setEnabled(false);
  v->addWidget(note);
}

}  // namespace zovo
