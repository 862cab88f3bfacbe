// The 3-D page: the 3-D plant evaluation.
#include "main/ui/plant3d_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zovo {

Plant3DPage::Plant3DPage(Program& program, QWidget* parent) : ProgramPage(program, ScreenPage::Plant3D, parent) {
  setObjectName("Plant3DPage");
  auto* v = new QVBoxLayout(this);
  auto* note = new QLabel("The 3-D plant evaluation.", this);
  note->setAlignment(Qt::AlignCenter);
  note->setEnabled(false);
  v->addWidget(note);
}

}  // namespace zovo
