// The controls of the measurement: the light widths and pulse settings, the
// extended pulse, the pulse series, the clock, the battery display, the
// record buttons, the correction factors and the image correction, with the
// timers that belong to them. The controls the start-up and the live picture
// share (Measure, ML, AL, frequency, pulse width, Ext, Booster, e-SP box,
// gain) are MainControls'. GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "main/controls.h"

namespace zovo {

/// The actions of the clock, in list order.
enum class ClockAction : int { SatPulse = 0, AL = 1, ALY = 2, FtOnly = 3 };

struct MeasureControls {
  MeasureControls();

  // ---- Light (Settings page) ----
  SpinValue alDauer{0, 0, 900};   ///< `AL_dauer`: actinic width in s (0: until switched off)
  Action alYButton;               ///< "AL + Y"
  SpinValue frIntens{3, 1, 20};   ///< `FR_Intens`
  SpinValue frDauer{0, 0, 10};    ///< `FR_dauer`: external-light width in s
  SpinValue spIntens{9, 1, 10};   ///< `SP_Intens`
  SpinValue fmSpIntens{9, 1, 10}; ///< `FmSP_Intens`
  SpinValue fmSpDauer{8, 4, 20};  ///< `FmSP_dauer` (step 2)
  SpinValue eSpIntens{9, 1, 10};  ///< `eSP_Intens`
  SpinValue eSpDauer{8, 4, 20};   ///< `eSP_dauer` (step 2)
  SpinValue damping{2, 0, 5};     ///< `Damping`

  // ---- The extended saturation pulse (e-SP) ----
  SpinValue eSpN{5, 3, 15};          ///< `eSPNEdit` ("N", step 2): MT points of the curve
  SpinValue eSpWidth{2, 1, 7};       ///< `eSPwidth` ("Width", ms)
  SpinValue eSpDarkCycles{0, 0, 16}; ///< `eSPdarkcycles` ("Dark")
  SpinValue eSpAv{1, 1, 16};         ///< `eSpAvEdit` ("Av"): pulses averaged
  Toggle doublePuls;                 ///< "doublePuls"
  /// The label "Dark" of the e-SP group: red while the dark mode is on.
  Toggle eSpDarkMode;
  Action showESPs;                   ///< "show e-SPs"
  TextField eSpFmsCorr, eSpMTSat;    ///< the fit's Fm' correction and MT saturation (second AOI)

  // ---- Image values ----
  SpinValue psLimit{50, 50, 250};  ///< `PS_Limit` (step 50)
  SpinValue inhRefNr{1, 1, 100};   ///< `Inh_refNr`: reference AOI of the inhibition

  // ---- Pulses and records (online panel) ----
  ControlState onlinePanel;
  Action satPulse;       ///< "SAT-Pulse" (reads "e-SP" in e-SP mode)
  TextField satPulseCaption{"SAT-Pulse"};
  /// The e-SP switch colours the pulse button's face and the pulse width
  /// labels (0xRRGGBB): a yellow "e-SP" with the labels in the e-SP colour,
  /// a white "SAT-Pulse" with black labels. They follow `satPulseCaption`.
  static constexpr uint32_t kESPFace = 0xFFFF00, kSPFace = 0xFFFFFF;
  static constexpr uint32_t kESPWidthLabel = 0x0000FF, kSPWidthLabel = 0x000000;
  bool eSPMode() const { return satPulseCaption.text() == "e-SP"; }
  uint32_t satPulseFace() const { return eSPMode() ? kESPFace : kSPFace; }
  uint32_t widthLabelColour() const { return eSPMode() ? kESPWidthLabel : kSPWidthLabel; }
  Action ftPulse;        ///< the hidden "Ft-Pulse" button
  Action fmButton;       ///< "Fo, Fm"
  Action newRecord;      ///< "New Record"
  Action showPulse;      ///< "Show Pulse"
  /// The record set's settings summary as the Report page shows it.
  TextField settingsLabel;
  /// The record count of the set (the animation bar's maximum).
  SpinValue recordCount{0, 0, 650};

  // ---- Pulse series ----
  SpinValue nrPulses{1, 1, 100};      ///< "No"
  SpinValue deltaPulses{30, 10, 300}; ///< "Interval" in s
  TextField nrPulsLeft{"1"};          ///< pulses left (shown when "No" > 1)
  TimerState fastTimerMW{30000};      ///< the series timer

  // ---- Clock ----
  ControlState clockGroup;
  Toggle uTimerAktiv;                 ///< "On"
  SpinValue userTime{20, 3, 3600};    ///< clock interval in s
  Choice utimerAktor;                 ///< "SAT-Pulse", "AL", "AL + Y", "Ft only"
  TimerState userTimer{1000};

  // ---- Light timers ----
  TimerState alTimer{1000};
  TimerState frTimer{1000};

  // ---- Battery ----
  ControlState batteryPanel;
  SpinValue batteryGauge{0, 0, 100};    ///< charge
  SpinValue batterySpGauge{0, 0, 100};  ///< charge under pulse load
  TextField batteryVolt;
  /// The pulse-load gauge is the visible one (a double click swaps them).
  Toggle batterySpShown;
  Action batteryVoltDblClick;
  TimerState batteryTimer{3000};

  // ---- Correction factors ----
  Toggle fsKorrektur{true};   ///< "Fm Factor"
  Toggle fKorrektur;          ///< " F Factor"
  TextField fsFaktor{"1.000"};///< the Fm factor label
  TextField fFaktor{"1.000"}; ///< the F factor label
  Action fsFaktorClick, fFaktorClick;  ///< the labels and menu "Recalc"

  // ---- Image correction ----
  Choice imageCorrGroup;      ///< "Off", "Min. Area", "Actual Area", "Max. Area"
  Action measureKorrFrame;    ///< "Measure" of "Image Correction"
  Action korrHelp;            ///< "Help" of "Image Correction"
};

}  // namespace zovo
