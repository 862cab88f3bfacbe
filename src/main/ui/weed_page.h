// The Weed page of the main window.
#pragma once

#include "main/ui/program_page.h"

namespace zovo {

class WeedPage : public ProgramPage {
  Q_OBJECT

 public:
  explicit WeedPage(Program& program, QWidget* parent = nullptr);
  QString title() const override { return "Weed"; }
};

}  // namespace zovo
