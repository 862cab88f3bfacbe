// The script language in the program: what script commands act on in the
// main window (the bindings that the program's parts fill), the script
// state, and the main window's "Load Script" and "Run Script".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/controls.h"
#include "main/script_command_bindings.h"
#include "script/dispatcher.h"
#include "script/script_actions.h"
#include "script/script_binding.h"
#include "script/script_system.h"

namespace zovo {

class AbsMeasurement;
class AoiEditor;
class MyVexmoHandler;
class ProgramContext;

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
  void FtfromScriptAwaited(const LineEnded& ended) override;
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
  template <class Adapter, class Control, class... More>
  Adapter* adapt(Control* c, More&&... more);

  ScriptCommandBindings b_;
  std::vector<std::shared_ptr<void>> adapters_;
};

/// The script language of one run of the program: made with the window,
/// before the first show. At the first show it builds the command table
/// (after the parts bound their controls) with the head's data folder as the
/// script folder; at the close it stops a run. GUI thread.
class ProgramScripts : public ScriptHost, public ScriptRunControls {
 public:
  /// `dialogs`: the script's dialogs (edit dialogs, messages of loading).
  /// `remote`: the remote commands load and run scripts through this;
  /// `aoi` and `abs`: what the command table binds of the AOI editing
  /// ("Detect by Fo") and the absorptivity measurement ("Abs").
  ProgramScripts(ProgramContext& run, MyVexmoHandler& remote, AoiEditor& aoi, AbsMeasurement& abs,
                 ScriptDialogs& dialogs);
  ~ProgramScripts() override;

  ScriptSystem& system() override { return sys_; }
  ScriptActions& actions() override { return *actions_; }
  MainThreadDispatcher& dispatcher() override { return *dispatcher_; }
  const ScriptCommandBindings& bindings() const { return bindings_; }

  // "Load Script", "Run Script", the "Run" button and its check: see
  // ScriptRunControls.

  // What the window does for the script actions.
  std::function<void()> showEditor;
  std::function<RunControlView*(const std::string& caption, std::function<void(RunAction)>)> openRunControl;
  std::function<void(bool)> busyCursor;

  // ScriptHost
  bool measureOn() const override;
  bool measureHeld() const override;
  void setMeasure(bool on) override;
  bool noDialog() const override;
  void setNoDialog(bool on) override;
  bool noDialogSetting() const override;
  bool automationClient() const override;
  std::string getFilename() const override;
  void showScriptEditor() override;
  void setRunScriptEnabled(bool on) override;
  void setLoadScriptEnabled(bool on) override;
  bool runScriptChecked() const override;
  void setRunScriptChecked(bool on) override;
  void setRunButton(bool enabled, bool down) override;
  void showPage(const std::string& page) override;
  void setBusyCursor(bool busy) override;
  void refreshMeasureCaption() override;
  RunControlView* createRunControl(const std::string& caption, std::function<void(RunAction)> onAction) override;
  void handleException(std::exception_ptr e) override;
  /// Logs `text` (the script, the line and the error); a communication
  /// error of the instrument is handled as the program handles it.
  void handleUnattendedException(std::exception_ptr e, const std::string& text) override;
  void showError(const std::string& text) override;
  /// Logs `text` (the script, the line and why it was refused; or why a
  /// start was refused).
  void noteRefusal(const std::string& text) override;
  /// Logs `text` and shows it in a timed box (where someone is at the
  /// screen).
  void showTold(const std::string& text) override;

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
