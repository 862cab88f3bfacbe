// The Weed page of the main window.
#pragma once

#include <memory>

#include "main/ui/program_page.h"

namespace zovo {

class WeedForm;

class WeedPage : public ProgramPage {
  Q_OBJECT

 public:
  /// Over its logic, built by the pages' composition.
  WeedPage(ProgramContext& run, std::unique_ptr<WeedForm> form, QWidget* parent = nullptr);
  ~WeedPage() override;
  QString title() const override { return "Weed"; }
  /// The page's logic (the page changes of the window reach its GPS search).
  WeedForm& form() { return *form_; }

 private:
  std::unique_ptr<WeedForm> form_;
};

}  // namespace zovo
