// The Settings page: the light and camera settings of the measurement.
#pragma once

#include "main/ui/program_page.h"

namespace zovo {

class SettingsPage : public ProgramPage {
  Q_OBJECT

 public:
  explicit SettingsPage(Program& program, QWidget* parent = nullptr);
  QString title() const override { return "Settings"; }
};

}  // namespace zovo
