// The RGB-Fit page of the main window.
#pragma once

#include <memory>

#include "main/ui/program_page.h"

namespace zovo {

class AoiEditor;
class RgbFitForm;
class TRGB_GainDlg;
class TReferenceDlg;
class RgbGainDialog;
class ReferenceDialog;

class RgbFitPage : public ProgramPage {
  Q_OBJECT

 public:
  /// Over its logic, built by the pages' composition.
  RgbFitPage(ProgramContext& run, AoiEditor& aoiEditor, std::unique_ptr<RgbFitForm> form, QWidget* parent = nullptr);
  ~RgbFitPage() override;
  QString title() const override { return "RGB-Fit"; }
  RgbFitForm& form() { return *form_; }
  TRGB_GainDlg& gainDialog() { return *gainDlg_; }

 private:
  std::unique_ptr<RgbFitForm> form_;
  TRGB_GainDlg* gainDlg_ = nullptr;
  TReferenceDlg* refDlg_ = nullptr;
  std::unique_ptr<RgbGainDialog> gainAdapter_;
  std::unique_ptr<ReferenceDialog> refAdapter_;
};

}  // namespace zovo
