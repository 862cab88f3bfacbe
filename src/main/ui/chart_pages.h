// The Kinetics and Light Curve pages: the charts of the live series and of
// the light curve.
#pragma once

#include "main/ui/program_page.h"

namespace zovo {

class ChartWidget;

class KineticsPage : public ProgramPage {
  Q_OBJECT

 public:
  explicit KineticsPage(Program& program, QWidget* parent = nullptr);
  QString title() const override { return "Kinetics"; }
  ChartWidget* chart() const { return chart_; }

 private:
  ChartWidget* chart_ = nullptr;
};

class LightCurvePage : public ProgramPage {
  Q_OBJECT

 public:
  explicit LightCurvePage(Program& program, QWidget* parent = nullptr);
  QString title() const override { return "Light Curve"; }
  ChartWidget* yieldChart() const { return yield_; }
  ChartWidget* etrChart() const { return etr_; }

 private:
  ChartWidget* yield_ = nullptr;
  ChartWidget* etr_ = nullptr;
};

}  // namespace zovo
