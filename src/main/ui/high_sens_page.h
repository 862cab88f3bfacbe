// The High Sens. page of the main window.
#pragma once

#include <memory>

#include "main/ui/program_page.h"

namespace zovo {

class HighSensForm;

class HighSensPage : public ProgramPage {
  Q_OBJECT

 public:
  /// Over its logic, built by the pages' composition.
  HighSensPage(ProgramContext& run, std::unique_ptr<HighSensForm> form, QWidget* parent = nullptr);
  ~HighSensPage() override;
  QString title() const override { return "High Sens."; }
  void activated() override;
  HighSensForm& form() { return *form_; }

 private:
  std::unique_ptr<HighSensForm> form_;
};

}  // namespace zovo
