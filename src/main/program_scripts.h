// The script language in the program: what script commands act on in the
// main window (the bindings that the program's parts fill), the script
// state, and the main window's "Load Script" and "Run Script".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/controls.h"
#include "script/dispatcher.h"
#include "script/script_actions.h"
#include "script/script_binding.h"
#include "script/script_system.h"

namespace zovo {

class AbsMeasurement;
class AoiEditor;
class MyVexmoHandler;
class ProgramContext;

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
/// setFmFactorFromScript, refreshMeasureCaption. The record files and the
/// export: LoadParfileFromScript, LoadFromScript, SaveFromScript,
/// Export2TiffFromScript, Export2CSVFromScript, Exportall2CSVFromScript.
/// The remote-command object and its image writers: getFilename,
/// SaveNIRfromScript, SaveTiffFromScript, SaveJpegFromScript. The AOI
/// editing and the Kinetics page: DetectbyFo1, RptCommentQC. The light and
/// induction curves: IC_autoLight, WMStartLightCurve,
/// WMStartInductionCurve, WMStopInductionCurve.
struct ScriptCommandBindings {
  // Spin edits.
  SpinValue *gain = nullptr, *Damping = nullptr, *ML_Intens = nullptr, *AL_intens = nullptr,
            *AL_dauer = nullptr, *SP_Intens = nullptr, *SP_dauer = nullptr, *UserTime = nullptr;
  // Check boxes and menu check items.
  Toggle *measure = nullptr, *ML_Button = nullptr, *AL_Button = nullptr, *FR_Button = nullptr,
         *UTimer_aktiv = nullptr, *showOverlay = nullptr, *HomogenAOIs = nullptr, *DetectbyFo1 = nullptr;
  // Combo boxes and radio groups.
  Choice *IC_autoLight = nullptr, *UtimerAktor = nullptr, *Frequency = nullptr, *Frameselect = nullptr;
  // Buttons and the record comment of the Kinetics page.
  Action *NewRecordButton = nullptr, *Fm_Button = nullptr, *SP_Button = nullptr;
  TextField* RptCommentQC = nullptr;

  // Procedures (the parameter has its loop counters filled in).
  std::function<void()> FtfromScript;
  std::function<void(const std::string&)> LoadParfileFromScript, LoadFromScript, SaveFromScript,
      SaveNIRfromScript, Export2TiffFromScript, Export2CSVFromScript, Exportall2CSVFromScript, SaveTiffFromScript,
      SaveJpegFromScript;
  std::function<void(double)> setFmFactorFromScript;
  // Handlers of the window messages.
  std::function<void()> WMMeasureAbs, WMStartLightCurve, WMStartInductionCurve, WMStopInductionCurve;

  // For "Load Script" and the run: the remote-command object's file name,
  // and the caption refresh after every line.
  std::function<std::string()> getFilename;
  std::function<void()> refreshMeasureCaption;

  /// The names of what is still empty.
  std::vector<std::string> unbound() const;
};

/// The binding of the command table over the filled bindings. GUI thread.
class ProgramScriptBinding : public ScriptBinding {
 public:
  explicit ProgramScriptBinding(const ScriptCommandBindings& b);
  ~ProgramScriptBinding() override;

  SpinControl* gain() override;
  SpinControl* Damping() override;
  SpinControl* ML_Intens() override;
  SpinControl* AL_intens() override;
  SpinControl* AL_dauer() override;
  SpinControl* SP_Intens() override;
  SpinControl* SP_dauer() override;
  SpinControl* UserTime() override;
  CheckControl* measure() override;
  CheckControl* ML_Button() override;
  CheckControl* AL_Button() override;
  CheckControl* FR_Button() override;
  CheckControl* UTimer_aktiv() override;
  CheckControl* showOverlay() override;
  CheckControl* HomogenAOIs() override;
  CheckControl* DetectbyFo1() override;
  ChoiceControl* IC_autoLight() override;
  ChoiceControl* UtimerAktor() override;
  ChoiceControl* Frequency() override;
  ChoiceControl* Frameselect() override;
  ButtonControl* NewRecordButton() override;
  ButtonControl* Fm_Button() override;
  ButtonControl* SP_Button() override;
  TextEditControl* RptCommentQC() override;
  void FtfromScript() override;
  void LoadParfileFromScript(const std::string& par) override;
  void LoadFromScript(const std::string& par) override;
  void SaveFromScript(const std::string& par) override;
  void SaveNIRfromScript(const std::string& par) override;
  void Export2TiffFromScript(const std::string& par) override;
  void Export2CSVFromScript(const std::string& par) override;
  void Exportall2CSVFromScript(const std::string& par) override;
  void SaveTiffFromScript(const std::string& par) override;
  void SaveJpegFromScript(const std::string& par) override;
  void setFmFactorFromScript(double factor) override;
  void WMMeasureAbs() override;
  void WMStartLightCurve() override;
  void WMStartInductionCurve() override;
  void WMStopInductionCurve() override;

 private:
  template <class Adapter, class Control>
  Adapter* adapt(Control* c, const char* caption);

  ScriptCommandBindings b_;
  std::vector<std::shared_ptr<void>> adapters_;
};

/// The script language of one run of the program: made with the window,
/// before the first show. At the first show it builds the command table
/// (after the parts bound their controls) with the head's data folder as the
/// script folder; at the close it stops a run. GUI thread.
class ProgramScripts : public ScriptHost {
 public:
  /// `dialogs`: the script's dialogs (edit dialogs, messages of loading).
  /// `remote`: the remote commands load and run scripts through this;
  /// `aoi` and `abs`: what the command table binds of the AOI editing
  /// ("Detect by Fo") and the absorptivity measurement ("Abs").
  ProgramScripts(ProgramContext& run, MyVexmoHandler& remote, AoiEditor& aoi, AbsMeasurement& abs,
                 ScriptDialogs& dialogs);
  ~ProgramScripts() override;

  ScriptSystem& system() { return sys_; }
  ScriptActions& actions() { return *actions_; }
  MainThreadDispatcher& dispatcher() { return *dispatcher_; }
  const ScriptCommandBindings& bindings() const { return bindings_; }

  /// "Load Script" (menu item and the "Load" button).
  Action loadScript;
  /// "Run Script" (the menu item) and the "Run" button: one handler, each
  /// its own enabled state (the button only while Measure is on); the check
  /// mark and the button's pressed state follow `runScriptCheck`.
  Action runScript;
  Action runButton;
  Toggle runScriptCheck;

  // What the window does for the script actions.
  std::function<void()> showEditor;
  std::function<RunControlView*(const std::string& caption, std::function<void(RunAction)>)> openRunControl;
  std::function<void(bool)> busyCursor;

  // ScriptHost
  bool measureOn() const override;
  void setMeasure(bool on) override;
  bool noDialog() const override;
  void setNoDialog(bool on) override;
  bool automationClient() const override;
  std::string getFilename() const override;
  void showScriptEditor() override;
  void setRunScriptEnabled(bool on) override;
  bool runScriptChecked() const override;
  void setRunScriptChecked(bool on) override;
  void setRunButton(bool enabled, bool down) override;
  void showPage(const std::string& page) override;
  void setBusyCursor(bool busy) override;
  void refreshMeasureCaption() override;
  RunControlView* createRunControl(const std::string& caption, std::function<void(RunAction)> onAction) override;
  void handleException(std::exception_ptr e) override;
  void handleUnattendedException(std::exception_ptr e) override;
  void showError(const std::string& text) override;

 private:
  void buildCommandTable();
  void stop();

  ProgramContext& run_;
  MyVexmoHandler& remote_;
  AoiEditor& aoi_;
  AbsMeasurement& abs_;
  ScriptCommandBindings bindings_;
  std::unique_ptr<ProgramScriptBinding> binding_;
  std::unique_ptr<MainThreadDispatcher> dispatcher_;
  ScriptSystem sys_;
  std::unique_ptr<ScriptActions> actions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zovo
