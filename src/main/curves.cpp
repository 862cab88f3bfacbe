// The curves of the program and their series.
#include "main/curves.h"

#include <algorithm>
#include <cmath>

#include "main/induction_curve.h"
#include "main/light_curve.h"
#include "main/live_series.h"
#include "main/main_controls.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/record_road.h"
#include "main/script_command_bindings.h"
#include "main/settings_files.h"
#include "model/video_record_set.h"
#include "platform/numerics.h"
#include "script/run_cmd.h"

namespace zovo {

Curves::Curves(ProgramContext& run, RecordRoad& road, MeasurementControl& measurement, MainCharts& charts,
               AoiEditor& aoiEditor)
    : run_(run),
      light_(std::make_unique<LightCurve>(run, c_, road, measurement, charts)),
      induction_(std::make_unique<InductionCurve>(run, c_, road, measurement, charts, aoiEditor)) {
  ProgramEvents& ev = run_.events();
  // Each new record set restarts the series clock, so the PAR and yield points of the set are
  // timed from its start.
  ev.recordSetStarted.add([this](const std::string&, const std::string&) { recordSetStarted(); });
  ev.recordPar.add([this](int32_t par) { PAR_EditChange(par); });
  ev.recordAppended.add([this](int32_t index) { recordAppended(index); });
  // The start commands switch to the curve's screen page before starting it. A non-empty reason
  // from the start button makes the script line fail with that reason.
  ev.bindScriptCommands.add([this](ScriptCommandBindings& b) {
    MainControls& mc = run_.controls();
    b.IC_autoLight = &c_.IC_autoLight;
    // A start refused is the line's refusal, with its cause.
    b.WMStartLightCurve = [this, &mc] {
      mc.screenPage.setIndex(int(ScreenPage::LightCurve));
      if (std::string why = light_->LC_StartButtonClick(); !why.empty()) throw ELineRefused(why);
    };
    b.WMStartInductionCurve = [this, &mc] {
      mc.screenPage.setIndex(int(ScreenPage::Kinetics));
      if (std::string why = induction_->IC_StartButtonClick(); !why.empty()) throw ELineRefused(why);
    };
    b.WMStopInductionCurve = [this, &mc] {
      mc.screenPage.setIndex(int(ScreenPage::Kinetics));
      induction_->ICancelButtonClick();
    };
    b.inductionCurveRunning = [this] { return induction_->running(); };
  });
  // On closing, the timers of both curves are switched off.
  ev.closing.add([this] {
    for (TimerState* t : {&c_.LcurveTimer, &c_.IcurveTimer, &c_.lcWait, &c_.icWait}) t->setEnabled(false);
  });
}

Curves::~Curves() = default;

// Milliseconds since the set's start, in seconds: a start at 10000 ms and a clock at 12500 ms give
// 2.5. Before any set has started, the start is 0, so the time counts from the clock's zero.
double Curves::seriesTime() const { return double(run_.clock().monotonicMs() - seriesStartMs_) / 1000.0; }

void Curves::PAR_EditChange(int32_t par) {
  if (run_.controls().measure.checked()) run_.liveSeries().PAR().appendAt(par, seriesTime());
}

void Curves::recordSetStarted() { seriesStartMs_ = run_.clock().monotonicMs(); }

void Curves::recordAppended(int32_t recordIndex) {
  TVideoRptSet& set = run_.recordSet();
  // Record indices count from 1. An index outside 1 .. Anzahl, or a missing record, adds no point.
  if (recordIndex < 1 || recordIndex > set.Anzahl()) return;
  const TVideoFldat* rec = set.record(recordIndex);
  if (!rec) return;
  LiveSeries& live = run_.liveSeries();
  const double t = seriesTime();
  // Only AOIs that both the set and the live series hold get a point. AOI i reads Yield[i - 1].
  const int n = std::min(set.Rangecount(), int32_t(LiveSeries::kAoiNumbers));
  for (int i = 1; i <= n; ++i) {
    const double y = rec->data.Yield[size_t(i - 1)];
    // An AOI without a yield (off the leaf) gets none: the fit skips it.
    const int32_t raw = std::isfinite(y) && std::abs(y) < 100 ? nearest(y * kYieldScale) : 0;
    live.Yield(i).appendAt(raw, t);
  }
}

// The three spin controls are read from and written to the [InductionCurve] section.
void Curves::bindSettings(SettingsFiles& settings) {
  settings.bindSpin("InductionCurve", "IC_delay", c_.IC_delay);
  settings.bindSpin("InductionCurve", "IC_width", c_.IC_width);
  settings.bindSpin("InductionCurve", "IC_duration", c_.IC_duration);
}

}  // namespace zovo
