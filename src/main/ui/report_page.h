// The Report page of the main window.
#pragma once

#include "main/ui/program_page.h"

namespace zovo {

class ReportPage : public ProgramPage {
  Q_OBJECT

 public:
  explicit ReportPage(Program& program, QWidget* parent = nullptr);
  QString title() const override { return "Report"; }
};

}  // namespace zovo
