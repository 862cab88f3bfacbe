// The RGB-Fit page of the main window.
#pragma once

#include "main/ui/program_page.h"

namespace zovo {

class RgbFitPage : public ProgramPage {
  Q_OBJECT

 public:
  explicit RgbFitPage(Program& program, QWidget* parent = nullptr);
  QString title() const override { return "RGB-Fit"; }
};

}  // namespace zovo
