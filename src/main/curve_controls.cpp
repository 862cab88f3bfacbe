// The curves' controls and the start both curves share.
#include "main/curve_controls.h"

#include "main/main_controls.h"

namespace zovo {

CurveControls::CurveControls() : IC_autoLight({"Manual", "Ind.Curv.", "Ind.+Rec."}, 1) {
  IC_delay.setStep(10);
  IC_width.setStep(5);
  IC_duration.setStep(20);
}

CurveStart startCurve(MainControls& mc, CurveControls& curves, bool running, uint32_t& run, const char* ours) {
  // While a curve's start waits for the live image, Measure is still free;
  // the other curve would start beside it.
  if (!mc.measure.enabled() || running || !curves.starting.empty()) return CurveStart::Refused;
  ++run;
  mc.mlButton.setChecked(true);
  if (mc.measure.checked()) return CurveStart::Ready;
  mc.measure.setChecked(true);
  curves.starting = ours;
  return CurveStart::MeasureSwitchedOn;
}

void startWaitEnded(CurveControls& curves, const char* ours) {
  if (curves.starting == ours) curves.starting.clear();
}

}  // namespace zovo
