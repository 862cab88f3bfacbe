// The Report page: the records of the record set with their AOI parameters.
#include "main/ui/report_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zovo {

ReportPage::ReportPage(Program& program, QWidget* parent) : ProgramPage(program, ScreenPage::Report, parent) {
  setObjectName("ReportPage");
  auto* v = new QVBoxLayout(this);
  auto* note = new QLabel("The records of the record set with their AOI parameters.", this);
  note->setAlignment(Qt::AlignCenter);
  note->setEnabled(false);
  v->addWidget(note);
}

}  // namespace zovo
