// The curves' controls and the start both curves share.
#include "main/curve_controls.h"

#include "main/main_controls.h"

namespace zovo {

CurveControls::CurveControls() : IC_autoLight({"Manual", "Ind.Curv.", "Ind.+Rec."}, 1) {
  IC_delay.setStep(10);
  IC_width.setStep(5);
  IC_duration.setStep(20);
}

CurveStart startCurve(MainControls& mc, bool running, uint32_t& run) {
  if (!mc.measure.enabled() || running) return CurveStart::Refused;
  ++run;
  mc.mlButton.setChecked(true);
  if (mc.measure.checked()) return CurveStart::Ready;
  mc.measure.setChecked(true);
  return CurveStart::MeasureSwitchedOn;
}

}  // namespace zovo
