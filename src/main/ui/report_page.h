// The Report page of the main window: the report grid with its column check
// boxes and the record set's settings.
#pragma once

#include "main/ui/program_page.h"

namespace zovo {

class MainCharts;
class StringGridWidget;
class TextField;

class ReportPage : public ProgramPage {
  Q_OBJECT

 public:
  /// `settingsText`: "Settings: " and the record header's settings text,
  /// which the page change sets (WindowKeys::reportSettingsLabel).
  ReportPage(ProgramContext& run, MainCharts& charts, TextField& settingsText, QWidget* parent = nullptr);
  QString title() const override { return "Report"; }
  StringGridWidget* grid() const { return grid_; }

 private:
  StringGridWidget* grid_ = nullptr;
};

}  // namespace zovo
