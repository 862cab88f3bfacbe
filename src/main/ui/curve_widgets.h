// The widgets of the light and induction curves on their pages: the light
// curve's run box (Light Curve page), the induction curve's box (Kinetics
// page), the "Slow Induction" times (Settings page), and the colour of the
// countdown label while an induction curve records.
#pragma once

class QLabel;
class QWidget;

namespace zovo {

class Curves;
class ProgramContext;

/// "Start", "Stop", "Edit", "Fit" and the running step; also runs the light
/// curve's timers and gives the table editor (on the run's light table).
QWidget* lightCurveRunBox(ProgramContext& run, Curves& curves, QWidget* parent);
/// The mode list, "Start" and "Stop"; also runs the induction curve's timers.
QWidget* inductionCurveBox(Curves& curves, QWidget* parent);
/// The group "Slow Induction" with "Delay", "Clock" and "Duration".
QWidget* slowInductionGroup(Curves& curves, QWidget* parent);
/// The label turns green and black as the induction curve's clock blinks.
void bindInductionClockColour(QLabel* label, Curves& curves);

}  // namespace zovo
