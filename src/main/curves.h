// The light and induction curves of the program: their controls and runs,
// the record series the light-curve charts and the fit read (each record's
// PAR and per-AOI Y(II) against the time since the set's start), the script
// commands of both curves and the induction curve's settings keys. Made by
// the program after the measurement control. GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "main/curve_controls.h"

namespace zovo {

class AoiEditor;
class InductionCurve;
class LightCurve;
class MainCharts;
class MeasurementControl;
class ProgramContext;
class RecordRoad;
class SettingsFiles;


class Curves {
 public:
  /// Raw readings of the "Yield_" series are Y(II) x this.
  static constexpr double kYieldScale = 10000.0;

  /// `road`: the curves' records; `measurement`: the lights and the online
  /// controls a run takes over; `charts`: the light-curve and kinetics
  /// charts; `aoiEditor`: its buttons wait while the induction curve runs.
  Curves(ProgramContext& run, RecordRoad& road, MeasurementControl& measurement, MainCharts& charts,
         AoiEditor& aoiEditor);
  ~Curves();
  Curves(const Curves&) = delete;
  Curves& operator=(const Curves&) = delete;

  CurveControls& controls() { return c_; }
  LightCurve& light() { return *light_; }
  InductionCurve& induction() { return *induction_; }

  /// `PAR_EditChange`: while Measure is on, the PAR series takes the value
  /// with the current time.
  void PAR_EditChange(int32_t par);
  /// A record was appended: its Y(II) of each AOI goes into the AOI's yield
  /// series.
  void recordAppended(int32_t recordIndex);
  /// A record set started (its series with it, `starte_Bereiche`): the
  /// series' times count from now, in seconds.
  void recordSetStarted();

  /// The induction-curve times in the settings file ([InductionCurve]).
  void bindSettings(SettingsFiles& settings);

 private:
  double seriesTime() const;

  ProgramContext& run_;
  CurveControls c_;
  std::unique_ptr<LightCurve> light_;
  std::unique_ptr<InductionCurve> induction_;
  int64_t seriesStartMs_ = 0;
};

}  // namespace zovo
