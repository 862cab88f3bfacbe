// The Weed page: herbicide field records.
#include "main/ui/weed_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zovo {

WeedPage::WeedPage(Program& program, QWidget* parent) : ProgramPage(program, ScreenPage::Weed, parent) {
  setObjectName("WeedPage");
  auto* v = new QVBoxLayout(this);
  auto* note = new QLabel("Herbicide field records.", this);
  note->setAlignment(Qt::AlignCenter);
  note->setEnabled(false);
  v->addWidget(note);
}

}  // namespace zovo
