// The Kinetics and Light Curve pages: the record set's charts with their
// check boxes and buttons.
#pragma once

#include "main/ui/program_page.h"

class QLabel;
class QLineEdit;

namespace zovo {

class ChartWidget;
class Curves;
class MainCharts;

/// A comment edit of the record set (the Report, Kinetics and Light Curve
/// pages each have one; they show one text).
QLineEdit* commentEdit(ProgramContext& run, MainCharts& charts, QWidget* parent, const char* name);

class KineticsPage : public ProgramPage {
  Q_OBJECT

 public:
  KineticsPage(ProgramContext& run, MainCharts& charts, Curves& curves, QWidget* parent = nullptr);
  QString title() const override { return "Kinetics"; }
  ChartWidget* chart() const { return chart_; }

 private:
  ChartWidget* chart_ = nullptr;
  QLabel* x_ = nullptr;
  QLabel* y_ = nullptr;
};

class LightCurvePage : public ProgramPage {
  Q_OBJECT

 public:
  LightCurvePage(ProgramContext& run, MainCharts& charts, Curves& curves, QWidget* parent = nullptr);
  QString title() const override { return "Light Curve"; }
  ChartWidget* yieldChart() const { return yield_; }
  ChartWidget* etrChart() const { return etr_; }

 private:
  ChartWidget* yield_ = nullptr;
  ChartWidget* etr_ = nullptr;
};

}  // namespace zovo
