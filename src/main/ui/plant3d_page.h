// The 3-D page of the main window.
#pragma once

#include "main/ui/program_page.h"

namespace zovo {

class Plant3DPage : public ProgramPage {
  Q_OBJECT

 public:
  explicit Plant3DPage(Program& program, QWidget* parent = nullptr);
  QString title() const override { return "3-D"; }
};

}  // namespace zovo
