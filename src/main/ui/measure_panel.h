// The measurement panel beside the pages: the Measure box, the record
// buttons ("Fo, Fm", "SAT-Pulse" with the e-SP mode on its right button,
// "New Record"), the light controls, the pulse series, the clock, the
// battery display and the records of the set as they are made. It also runs
// the measurement's timers and gives the corrections and the light
// calibration their dialogs. A thin layer over MeasurementControl. GUI thread.
#pragma once

#include <QWidget>

#include <memory>

class QListWidget;

namespace zovo {

class MeasurementControl;
class ProgramContext;
class CorrectionDialogs;

class MeasurePanel : public QWidget {
  Q_OBJECT

 public:
  MeasurePanel(ProgramContext& run, MeasurementControl& measurement, QWidget* parent = nullptr);
  ~MeasurePanel() override;

  /// The list of the set's records (number, time, PAR, Y(II) of AOI 1).
  QListWidget* recordList() const { return records_; }

 private:
  QWidget* makeMeasureGroup();
  QWidget* makeLightGroup();
  QWidget* makeSeriesGroup();
  QWidget* makeClockGroup();
  QWidget* makeBatteryGroup();
  void refreshRecords();

  ProgramContext& run_;
  MeasurementControl& measurement_;
  QListWidget* records_ = nullptr;
  std::unique_ptr<CorrectionDialogs> correctionDialogs_;
};

}  // namespace zovo
