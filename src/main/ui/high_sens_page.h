// The High Sens. page of the main window.
#pragma once

#include <memory>

#include "main/ui/program_page.h"

namespace zovo {

class HighSensForm;

class HighSensPage : public ProgramPage {
  Q_OBJECT

 public:
  explicit HighSensPage(Program& program, QWidget* parent = nullptr);
  ~HighSensPage() override;
  QString title() const override { return "High Sens."; }
  void activated() override;
  HighSensForm& form() { return *form_; }

 private:
  std::unique_ptr<HighSensForm> form_;
};

}  // namespace zovo
