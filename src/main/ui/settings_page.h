// The Settings page: the light and camera settings of the measurement.
#pragma once

#include "main/ui/program_page.h"

namespace zovo {

class AbsMeasurement;
class Curves;
class MeasurementControl;

class SettingsPage : public ProgramPage {
  Q_OBJECT

 public:
  SettingsPage(ProgramContext& run, MeasurementControl& measurement, Curves& curves, AbsMeasurement& abs,
               QWidget* parent = nullptr);
  QString title() const override { return "Settings"; }
};

}  // namespace zovo
