// The absorptivity settings of the Settings page: the NIR and red
// intensities and the red gain of the absorptivity measurement, and
// "Adjust", which opens the adjustment dialog (TAdjustDlg) at the lower
// right of the screen; its changes come back to these settings.
#pragma once

class QGroupBox;
class QWidget;

namespace zovo {

class AbsMeasurement;
class ProgramContext;

QGroupBox* absorptivityGroup(ProgramContext& run, AbsMeasurement& abs, QWidget* parent);

}  // namespace zovo
