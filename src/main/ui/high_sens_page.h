// The High Sens. page of the main window.
#pragma once

#include "main/ui/program_page.h"

namespace zovo {

class HighSensPage : public ProgramPage {
  Q_OBJECT

 public:
  explicit HighSensPage(Program& program, QWidget* parent = nullptr);
  QString title() const override { return "High Sens."; }
};

}  // namespace zovo
