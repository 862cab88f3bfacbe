// What the script commands call in the program: the main window's controls,
// the procedures that the file-name and factor commands call and the window
// messages of the curve and absorptivity commands. The program implements it
// over its main window; tests record the calls.
#pragma once

#include <string>

#include "script/controls.h"

namespace zovo {

/// The main window as the script language sees it. The controls are asked
/// for when the command table is built (their limits and items are copied
/// then) and must live as long as the table; nullptr means that this build
/// of the program has no such control: the table then uses the design
/// limits and items, and a command that needs the control fails when it
/// runs. Every call comes on the GUI thread.
class ScriptBinding {
 public:
  virtual ~ScriptBinding() = default;

  // Spin edits.
  virtual SpinControl* gain() = 0;        ///< camera gain (1..20)
  virtual SpinControl* Damping() = 0;     ///< live-image damping (0..5)
  virtual SpinControl* ML_Intens() = 0;   ///< measuring-light intensity (0..20)
  virtual SpinControl* AL_intens() = 0;   ///< actinic-light step (0..20)
  virtual SpinControl* AL_dauer() = 0;    ///< actinic-light width (0..900 s)
  virtual SpinControl* SP_Intens() = 0;   ///< saturation-pulse intensity (1..10)
  virtual SpinControl* SP_dauer() = 0;    ///< saturation-pulse width (4..20 frames)
  virtual SpinControl* UserTime() = 0;    ///< clock interval (3..3600 s)

  // Check boxes and menu check items.
  virtual CheckControl* measure() = 0;       ///< "Measure"
  virtual CheckControl* ML_Button() = 0;     ///< "ML"
  virtual CheckControl* AL_Button() = 0;     ///< "AL"
  virtual CheckControl* FR_Button() = 0;     ///< "Ext"
  virtual CheckControl* UTimer_aktiv() = 0;  ///< clock "On"
  virtual CheckControl* showOverlay() = 0;   ///< AOI overlay "Show"
  virtual CheckControl* HomogenAOIs() = 0;   ///< menu "Mean over AOI"
  virtual CheckControl* DetectbyFo1() = 0;   ///< menu "Detect by Fo"

  // Combo boxes and radio groups.
  virtual ChoiceControl* IC_autoLight() = 0;  ///< induction-curve mode
  virtual ChoiceControl* UtimerAktor() = 0;   ///< clock action
  virtual ChoiceControl* Frequency() = 0;     ///< measuring-light frequency
  virtual ChoiceControl* Frameselect() = 0;   ///< "Select type of Image"

  // Buttons and the record comment edit.
  virtual ButtonControl* NewRecordButton() = 0;  ///< "New Record"
  virtual ButtonControl* Fm_Button() = 0;        ///< "Fo, Fm"
  virtual ButtonControl* SP_Button() = 0;        ///< "SAT-Pulse"
  virtual TextEditControl* RptCommentQC() = 0;   ///< record comment (Kinetics page)

  // Procedures of the main window. `par` is the command's parameter with
  // the loop counters filled in.
  virtual void FtfromScript() = 0;
  /// "Ft only" in a run, which waits for the record: `ended` once it was
  /// made or refused (the default: at once).
  virtual void FtfromScriptAwaited(const LineEnded& ended) {
    FtfromScript();
    ended({});
  }
  virtual void LoadParfileFromScript(const std::string& par) = 0;
  virtual void LoadFromScript(const std::string& par) = 0;
  virtual void SaveFromScript(const std::string& par) = 0;
  virtual void SaveNIRfromScript(const std::string& par) = 0;
  virtual void Export2TiffFromScript(const std::string& par) = 0;
  virtual void Export2CSVFromScript(const std::string& par) = 0;
  virtual void Exportall2CSVFromScript(const std::string& par) = 0;
  virtual void SaveTiffFromScript(const std::string& par) = 0;
  virtual void SaveJpegFromScript(const std::string& par) = 0;
  virtual void setFmFactorFromScript(double factor) = 0;

  // Handlers of the window messages that script commands send.
  virtual void WMMeasureAbs() = 0;            ///< WM_MEASURE_ABS ($0C34)
  virtual void WMStartLightCurve() = 0;       ///< WM_START_LIGHT_CURVE ($0BD1)
  virtual void WMStartInductionCurve() = 0;   ///< WM_START_INDUCTION_CURVE ($0BD2)
  virtual void WMStopInductionCurve() = 0;    ///< WM_STOP_INDUCTION_CURVE ($0BD3)
};

}  // namespace zovo
