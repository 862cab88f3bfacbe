// The widgets of the light and induction curves on their pages: the light
// curve's run box (Light Curve page), the induction curve's box (Kinetics
// page), the "Slow Induction" times (Settings page), and the colour of the
// countdown label while an induction curve records.
#pragma once

class QLabel;
class QWidget;

namespace zovo {

class Program;

/// "Start", "Stop", "Edit", "Fit" and the running step; also runs the light
/// curve's timers and gives the table editor.
QWidget* lightCurveRunBox(Program& program, QWidget* parent);
/// The mode list, "Start" and "Stop"; also runs the induction curve's timers.
QWidget* inductionCurveBox(Program& program, QWidget* parent);
/// The group "Slow Induction" with "Delay", "Clock" and "Duration".
QWidget* slowInductionGroup(Program& program, QWidget* parent);
/// The label turns green and black as the induction curve's clock blinks.
void bindInductionClockColour(QLabel* label, Program& program);

}  // namespace zovo
