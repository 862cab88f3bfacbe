// The command table.
#include "script/command_table.h"

#include "model/parameter_kinds.h"
#include "script/action_cmds.h"
#include "script/flow_cmds.h"
#include "script/script_binding.h"
#include "script/value_cmds.h"

namespace zovo {

namespace {

// Passed as the constructors' `sync` flag. TactionWM and TCompareDouble take none.
constexpr bool kMain = true;     // doit runs on the GUI thread
constexpr bool kScript = false;  // doit runs on the script thread

}  // namespace

// Each group opens with its caption and, except the last, closes with a blank entry. The lambdas
// capture `b` by reference and TCall keeps `&system`, so both must outlive the table.
std::unique_ptr<TCmdList> buildCommandTable(ScriptBinding& b, ScriptSystem& system) {
  auto t = std::make_unique<TCmdList>();
  // Takes each command by value and moves it into the table, which owns it from then on.
  auto add = [&](auto cmd) { t->Add(std::move(cmd)); };
  using std::make_unique;
  // Adapts a ScriptBinding member with a string parameter into the callable that TactionProcParstr
  // takes.
  auto proc = [&b](void (ScriptBinding::*fn)(const std::string&)) {
    return [&b, fn](const std::string& par) { (b.*fn)(par); };
  };
  // Adapts a parameterless ScriptBinding member into a TactionWM handler.
  auto wm = [&b](void (ScriptBinding::*fn)()) { return [&b, fn] { (b.*fn)(); }; };

  // Group 0: the script's own control.
  add(make_unique<TGroupCaption>(0, "-- Program Control Commands--"));
  add(make_unique<TTimeStep>(0, "TimeStep(s) =", 10, 1, 32000));
  add(make_unique<TWait>(0, "Wait(s) =", 10, 1, 32000));
  add(make_unique<TCall>(0, "Call ", &system));
  add(make_unique<TRepeat_Begin>(0, "Begin of Repetition Block "));
  add(make_unique<TRepeat_End>(0, "End of Repetition Block; Loops = ", 2, 1, 32000));
  // Gets the record comment's edit control. TsetComment is not remoteable, so ExtCommand never
  // runs it.
  add(make_unique<TsetComment>(0, "Paste to Comment Line", kMain, b.RptCommentQC()));
  add(make_unique<TmessageBox>(0, "Message = ", "Message 1"));
  add(make_unique<Tremark>(0, "Remark = "));
  add(make_unique<TSpacer>(0, "Spacer"));
  add(make_unique<TExit>(0, "Exit"));
  // Every group's blank has the keyword "", so findCmd answers an empty key with the next blank
  // behind the last match.
  add(make_unique<TBlank>(0, ""));

  // Group 1: general commands.
  add(make_unique<TGroupCaption>(1, "-- General Commands --"));
  // The fourth argument is `dur`, handed to TRunaction: 0 here, 3 for FvFm, 1 for Yield.
  add(make_unique<TactionButton>(1, "New Record", kMain, 0, b.NewRecordButton()));
  add(make_unique<TactionButton>(1, "FvFm", kMain, 3, b.Fm_Button()));
  add(make_unique<TactionButton>(1, "Yield", kMain, 1, b.SP_Button()));
  // Given both callables, a run calls the awaited one, and the line ends only when its work has.
  add(make_unique<TactionProc>(1, "Ft only", kMain, 0, [&b] { b.FtfromScript(); },
                               [&b](const LineEnded& ended) { b.FtfromScriptAwaited(ended); }));
  // TactionWM takes no sync flag because its synchronize answers false; doit sends WM_MEASURE_ABS
  // and waits until the handler has run.
  add(make_unique<TactionWM>(1, "Abs", 0, WM_MEASURE_ABS, wm(&ScriptBinding::WMMeasureAbs)));
  // The final true is the check box's Default.
  add(make_unique<TCheck>(1, "Measure", kMain, b.measure(), true));
  add(make_unique<TactionWM>(1, "Start Light Curve", 0, WM_START_LIGHT_CURVE,
                             wm(&ScriptBinding::WMStartLightCurve)));
  add(make_unique<TactionWM>(1, "Start Induction Curve", 0, WM_START_INDUCTION_CURVE,
                             wm(&ScriptBinding::WMStartInductionCurve)));
  add(make_unique<TactionWM>(1, "Stop Induction Curve", 0, WM_STOP_INDUCTION_CURVE,
                             wm(&ScriptBinding::WMStopInductionCurve)));
  add(make_unique<TCheck>(1, "Clock", kMain, b.UTimer_aktiv(), true));
  add(make_unique<TsettingSpin>(1, "Clock Time ", kScript, 5, b.UserTime(), 3, 3600));
  // The combo's choices, given in order.
  add(make_unique<TCombo>(1, "Clock Mode = ", kMain, 0, b.UtimerAktor(),
                          std::vector<std::string>{"SAT-Pulse", "AL", "AL + Y", "Ft only"}));
  // The other constructor arguments are defaulted: the edit caption is "Edit" and no comment is
  // generated. A "$" in the file name takes the loop pass numbers.
  add(make_unique<TactionProcParstr>(1, "Load Par File = ", kMain, 0,
                                     proc(&ScriptBinding::LoadParfileFromScript)));
  add(make_unique<TactionProcParstr>(1, "Load Vuv File = ", kMain, 0, proc(&ScriptBinding::LoadFromScript)));
  add(make_unique<TactionProcParstr>(1, "Save Vuv File = ", kMain, 0, proc(&ScriptBinding::SaveFromScript)));
  add(make_unique<TactionProcParstr>(1, "Save NIR File = ", kMain, 0, proc(&ScriptBinding::SaveNIRfromScript)));
  add(make_unique<TactionProcParstr>(1, "Export to Tiff File = ", kMain, 0,
                                     proc(&ScriptBinding::Export2TiffFromScript)));
  add(make_unique<TactionProcParstr>(1, "Export to CSV File = ", kMain, 0,
                                     proc(&ScriptBinding::Export2CSVFromScript)));
  add(make_unique<TactionProcParstr>(1, "Export all to CSV File = ", kMain, 0,
                                     proc(&ScriptBinding::Exportall2CSVFromScript)));
  // The same Select Image choices as imageChoiceTexts answers.
  add(make_unique<Tradio>(1, "Select Image = ", kMain, 0, b.Frameselect(), imageChoiceTexts()));
  add(make_unique<TactionProcParstr>(1, "Save Tiff Image = ", kMain, 0,
                                     proc(&ScriptBinding::SaveTiffFromScript)));
  add(make_unique<TactionProcParstr>(1, "Save Jpeg Image = ", kMain, 0,
                                     proc(&ScriptBinding::SaveJpegFromScript)));
  add(make_unique<TBlank>(1, ""));

  // Group 2: actinic light.
  add(make_unique<TGroupCaption>(2, "-- Actinic Light Commands --"));
  add(make_unique<TCheck>(2, "ML", kMain, b.ML_Button(), true));
  add(make_unique<TCheck>(2, "AL", kMain, b.AL_Button(), true));
  add(make_unique<TCheck>(2, "Ext", kMain, b.FR_Button(), true));
  add(make_unique<TBlank>(2, ""));

  // Group 3: general settings.
  add(make_unique<TGroupCaption>(3, "-- General Settings --"));
  add(make_unique<TCombo>(3, "Recording Mode = ", kMain, 0, b.IC_autoLight(),
                          std::vector<std::string>{"Manual", "Ind.Curv.", "Ind.+Rec."}));
  add(make_unique<TsettingSpin>(3, "Set Gain = ", kScript, 5, b.gain(), 1, 20));
  add(make_unique<TsettingSpin>(3, "Set Damping = ", kScript, 2, b.Damping(), 0, 5));
  // Default 1.0, limits 0.874 to 1.127; a value beyond the limits is refused and
  // setFmFactorFromScript is not called.
  add(make_unique<TLimitedDblProc>(3, "Set Fm Factor = ", kMain, 0,
                                   [&b](double f) { b.setFmFactorFromScript(f); }, 1.0, 0.874, 1.127));
  add(make_unique<TBlank>(3, ""));

  // Group 4: light settings.
  add(make_unique<TGroupCaption>(4, "-- Light Settings --"));
  // Takes the same ML_Button control as the "ML" check in group 2, besides the intensity setting.
  add(make_unique<TswitchedSpin>(4, "Set Meas. Light = ", kScript, 3, b.ML_Intens(), b.ML_Button(), 0, 20));
  add(make_unique<Tradio>(4, "Set Meas. Freq. = ", kScript, 3, b.Frequency(),
                          std::vector<std::string>{"8", "4", "2", "1"}));
  add(make_unique<TswitchedSpin>(4, "Set Act. Light = ", kScript, 5, b.AL_intens(), b.AL_Button(), 0, 20));
  add(make_unique<TsettingSpin>(4, "Set Act. Width = ", kScript, 0, b.AL_dauer(), 0, 900));
  add(make_unique<TsettingSpin>(4, "Set Sat. Light = ", kScript, 10, b.SP_Intens(), 1, 10));
  add(make_unique<TsettingSpin>(4, "Set Sat. Width = ", kScript, 4, b.SP_dauer(), 4, 20));
  add(make_unique<TBlank>(4, ""));

  // Group 5: options.
  add(make_unique<TGroupCaption>(5, "-- Options --"));
  // The menu item's check does not run its click handler, so doit runs the handler itself.
  add(make_unique<TMenuCheck>(5, "Mean over AOI", kMain, b.HomogenAOIs(), true));
  // Unlike its neighbours, this runs on the script thread and its check defaults to off.
  add(make_unique<TMenuCheck>(5, "Detect by Fo", kScript, b.DetectbyFo1(), false));
  add(make_unique<TCheck>(5, "Show AOIs", kMain, b.showOverlay(), true));
  // Hands ownership of the finished table to the caller.
  return t;
}

}  // namespace zovo
