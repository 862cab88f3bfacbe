// What script commands act on in the main window: the controls and
// procedures that the program's parts fill when the command table is built
// (ProgramEvents::bindScriptCommands); and the script part's "Load Script"
// and "Run Script" as the remote commands use them. The script language over
// them is program_scripts.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "main/controls.h"

namespace zovo {

class MainThreadDispatcher;
class ProgramContext;
class ScriptActions;
class ScriptSystem;

/// The main window's controls and procedures that script commands use. The
/// program fills what it owns itself; every other part fills its own in a
/// handler of ProgramEvents::bindScriptCommands. What stays empty is not
/// available: a script command that needs it fails when it runs.
///
/// Who fills what. The program: measure, ML_Button, ML_Intens, Frequency,
/// AL_Button, AL_intens, Frameselect, showOverlay, HomogenAOIs, SP_dauer,
/// WMMeasureAbs. The measurement control and the record road: gain, Damping,
/// AL_dauer, SP_Intens, UserTime, FR_Button, UTimer_aktiv, UtimerAktor,
/// NewRecordButton, Fm_Button, SP_Button, FtfromScript,
/// setFmFactorFromScript, refreshMeasureCaption, measureComesBack. The
/// record files and the export: LoadParfileFromScript, LoadFromScript, SaveFromScript,
/// Export2TiffFromScript, Export2CSVFromScript, Exportall2CSVFromScript.
/// The remote-command object and its image writers: getFilename,
/// SaveNIRfromScript, SaveTiffFromScript, SaveJpegFromScript, and
/// recordForScript over the record road it asks for records too. The AOI
/// editing and the Kinetics page: DetectbyFo1, RptCommentQC. The light and
/// induction curves: IC_autoLight, WMStartLightCurve,
/// WMStartInductionCurve, WMStopInductionCurve, inductionCurveRunning.
struct ScriptCommandBindings {
  // Spin edits.
  SpinValue *gain = nullptr, *Damping = nullptr, *ML_Intens = nullptr, *AL_intens = nullptr,
            *AL_dauer = nullptr, *SP_Intens = nullptr, *SP_dauer = nullptr, *UserTime = nullptr;
  // Check boxes and menu check items.
  /// Why Measure is disabled (a script's switch of it is refused with it).
  std::function<std::string()> measureHeld;
  /// Measure, unchecked and disabled while the camera is away, goes on
  /// again by itself once it is back: a script's switch takes it as on.
  std::function<bool()> measureComesBack;
  Toggle *measure = nullptr, *ML_Button = nullptr, *AL_Button = nullptr, *FR_Button = nullptr,
         *UTimer_aktiv = nullptr, *showOverlay = nullptr, *HomogenAOIs = nullptr, *DetectbyFo1 = nullptr;
  // Combo boxes and radio groups.
  Choice *IC_autoLight = nullptr, *UtimerAktor = nullptr, *Frequency = nullptr, *Frameselect = nullptr;
  // Buttons and the record comment of the Kinetics page.
  Action *NewRecordButton = nullptr, *Fm_Button = nullptr, *SP_Button = nullptr;
  /// Why the record button `button` ("Fo, Fm", "SAT-Pulse") takes no
  /// click, in the words a peer's record command is refused with ("Measure
  /// is off: no record was made", Fo and Fm taken already, a pulse under
  /// way).
  std::function<std::string(const Action* button)> recordsHeld;
  /// Why the controls that follow Measure are disabled (the camera away,
  /// Measure off, what holds Measure); empty where the program names no
  /// cause (a line that would change a disabled one then passes over it:
  /// "New Record" of a set that holds no record yet).
  std::function<std::string()> controlsHeld;
  TextField* RptCommentQC = nullptr;

  // Procedures (the parameter has its loop counters filled in).
  std::function<void()> FtfromScript;
  std::function<void(const std::string&)> LoadParfileFromScript, LoadFromScript, SaveFromScript,
      SaveNIRfromScript, Export2TiffFromScript, Export2CSVFromScript, Exportall2CSVFromScript, SaveTiffFromScript,
      SaveJpegFromScript;
  std::function<void(double)> setFmFactorFromScript;
  // Handlers of the window messages.
  std::function<void()> WMMeasureAbs, WMStartLightCurve, WMStartInductionCurve, WMStopInductionCurve;
  /// Whether an induction curve runs (or its start waits for the live
  /// image): a stop without one is refused.
  std::function<bool()> inductionCurveRunning;

  // For "Load Script" and the run: the remote-command object's file name,
  // and the caption refresh after every line.
  std::function<std::string()> getFilename;
  std::function<void()> refreshMeasureCaption;
  /// What a line did beside its own work that the readers of its run must
  /// hear (the unsaved records a load kept in a file of their own): the
  /// run log, the run-control window's line and "_scriptError" name it
  /// with the line. Filled by the script language before the parts bind;
  /// outside a run it does nothing. GUI thread.
  std::function<void(const std::string& what)> tellLine;
  // The record commands of a run ("FvFm", "Yield", "Ft only"), whose line
  // waits for its record: for the record button bound above ("Fo, Fm",
  // "SAT-Pulse"; null: "Ft only") asks for its record as the button or the
  // procedure does and calls `ended` (GUI thread) with why none was made,
  // empty when one was. False for a button that is none of the road's: it
  // is clicked, nothing waits. Empty: nothing waits for a record.
  std::function<bool(const Action* button, std::function<void(const std::string& why)> ended)> recordForScript;

  /// The names of what is still empty.
  std::vector<std::string> unbound() const;
};

/// Why Measure is disabled, in the words a command it refuses names (the
/// camera away, a curve running, Live Video shown, ...).
std::string measureHeldWhy(const ProgramContext& run);

/// For the script commands that load a file by its name without extension
/// ("Load Vuv File = ", "Load Par File = "): why `file` (a full name without
/// extension) has nothing to load, naming the files tried; empty when one
/// of them is there, and for the other commands.
std::string nothingToLoad(const std::string& keyword, const std::string& file);

/// The script part's "Load Script" and "Run Script" (`ProgramScripts`), as
/// the remote commands load and run scripts and single commands through them.
class ScriptRunControls {
 public:
  /// "Load Script" (menu item and the "Load" button).
  Action loadScript;
  /// "Run Script" (the menu item) and the "Run" button: one handler, each
  /// its own enabled state (the button only while Measure is on); the check
  /// mark and the button's pressed state follow `runScriptCheck`.
  Action runScript;
  Action runButton;
  Toggle runScriptCheck;
  /// The script folder, whether a script runs, the command table; the
  /// script actions (why a load or a start failed); the dispatcher a
  /// command runs its GUI work through.
  virtual ScriptSystem& system() = 0;
  virtual ScriptActions& actions() = 0;
  virtual MainThreadDispatcher& dispatcher() = 0;

 protected:
  ScriptRunControls() = default;
  ~ScriptRunControls() = default;
  ScriptRunControls(const ScriptRunControls&) = delete;
  ScriptRunControls& operator=(const ScriptRunControls&) = delete;
};

}  // namespace zovo
