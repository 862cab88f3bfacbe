// The script language in the program.
#include "main/program_scripts.h"

#include <filesystem>
#include <thread>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "main/abs_measurement.h"
#include "main/aoi_editor.h"
#include "main/program_context.h"
#include "main/record_road.h"
#include "main/remote_handler.h"
#include "platform/message_log.h"
#include "script/run_cmd.h"

namespace zovo {

namespace {

/// Why a control of the window is disabled, in the words a refused line
/// names; empty where the program names no cause.
using HeldWhy = std::function<std::string()>;

class SpinAdapter final : public SpinControl {
 public:
  SpinAdapter(SpinValue& v, HeldWhy why) : v_(v), why_(std::move(why)) {}
  int value() const override { return v_.value(); }
  void setValue(int v) override { v_.setValue(v); }
  int minValue() const override { return v_.minimum(); }
  int maxValue() const override { return v_.maximum(); }
  bool enabled() const override { return v_.enabled(); }
  std::string text() const override { return std::to_string(v_.value()); }
  std::string disabledWhy() const override { return why_ ? why_() : std::string(); }

 private:
  SpinValue& v_;
  HeldWhy why_;
};

class ToggleAdapter final : public CheckControl {
 public:
  ToggleAdapter(Toggle& t, const char* caption, std::function<std::string()> why = {},
                std::function<bool()> comesBack = {})
      : t_(t), caption_(caption), why_(std::move(why)), comesBack_(std::move(comesBack)) {}
  // A box the program switches on again by itself (Measure once the camera
  // is back) stands on for a line: a switch off is refused with the reason
  // that holds it, as a switch on of a box that stays off is.
  bool checked() const override { return t_.checked() || (comesBack_ && comesBack_()); }
  // A toggle runs its handler when the check changes; the handler reads
  // the check, so running it once more (as the program) changes nothing.
  void setChecked(bool on) override { t_.setChecked(on); }
  void runClickHandler() override {
    if (t_.onClick) t_.onClick();
  }
  bool enabled() const override { return t_.enabled(); }
  std::string caption() const override { return caption_; }
  std::string disabledWhy() const override { return why_ ? why_() : std::string(); }

 private:
  Toggle& t_;
  std::string caption_;
  std::function<std::string()> why_;
  std::function<bool()> comesBack_;
};

class ChoiceAdapter final : public ChoiceControl {
 public:
  ChoiceAdapter(Choice& c, HeldWhy why) : c_(c), why_(std::move(why)) {}
  std::vector<std::string> items() const override { return c_.items(); }
  int itemIndex() const override { return c_.index(); }
  void setItemIndex(int i) override {
    // The handlers run also when the item stays the same.
    if (c_.index() == i) {
      if (c_.onChange) c_.onChange();
    } else {
      c_.setIndex(i);
    }
  }
  bool enabled() const override { return c_.enabled(); }
  std::string disabledWhy() const override { return why_ ? why_() : std::string(); }

 private:
  Choice& c_;
  HeldWhy why_;
};

class ActionAdapter : public ButtonControl {
 public:
  ActionAdapter(Action& a, HeldWhy why) : a_(a), why_(std::move(why)) {}
  bool enabled() const override { return a_.enabled(); }
  bool visible() const override { return a_.visible(); }
  void click() override { a_.click(); }
  std::string disabledWhy() const override { return why_ ? why_() : std::string(); }

 protected:
  Action& a_;

 private:
  HeldWhy why_;
};

/// A record button ("Fo, Fm", "SAT-Pulse"): in a run its line waits for the
/// record and hears why none was made.
class RecordButtonAdapter final : public ActionAdapter {
 public:
  RecordButtonAdapter(Action& a, const ScriptCommandBindings& b)
      : ActionAdapter(a, b.recordsHeld ? HeldWhy([held = b.recordsHeld, &a] { return held(&a); }) : HeldWhy()),
        record_(b.recordForScript) {}
  void clickAwaited(const LineEnded& ended) override {
    if (!record_ || !record_(&a_, ended)) ActionAdapter::clickAwaited(ended);
  }

 private:
  std::function<bool(const Action*, std::function<void(const std::string&)>)> record_;
};

class TextAdapter final : public TextEditControl {
 public:
  TextAdapter(TextField& f, HeldWhy why) : f_(f), why_(std::move(why)) {}
  bool enabled() const override { return f_.enabled(); }
  std::string text() const override { return f_.text(); }
  void setText(const std::string& t) override { f_.setText(t); }
  std::string disabledWhy() const override { return why_ ? why_() : std::string(); }

 private:
  TextField& f_;
  HeldWhy why_;
};

template <class Fn>
const Fn& need(const Fn& fn, const char* keyword) {
  if (!fn) throw EScriptError(std::string("\"") + keyword + "\" is not available in this program");
  return fn;
}

}  // namespace

// ---- ProgramScriptBinding ----

ProgramScriptBinding::ProgramScriptBinding(const ScriptCommandBindings& b) : b_(b) {}
ProgramScriptBinding::~ProgramScriptBinding() = default;

template <class Adapter, class Control, class... More>
Adapter* ProgramScriptBinding::adapt(Control* c, More&&... more) {
  if (!c) return nullptr;
  auto a = std::make_shared<Adapter>(*c, std::forward<More>(more)...);
  adapters_.push_back(a);
  return a.get();
}

SpinControl* ProgramScriptBinding::gain() { return adapt<SpinAdapter>(b_.gain, b_.controlsHeld); }
SpinControl* ProgramScriptBinding::Damping() { return adapt<SpinAdapter>(b_.Damping, b_.controlsHeld); }
SpinControl* ProgramScriptBinding::ML_Intens() { return adapt<SpinAdapter>(b_.ML_Intens, b_.controlsHeld); }
SpinControl* ProgramScriptBinding::AL_intens() { return adapt<SpinAdapter>(b_.AL_intens, b_.controlsHeld); }
SpinControl* ProgramScriptBinding::AL_dauer() { return adapt<SpinAdapter>(b_.AL_dauer, b_.controlsHeld); }
SpinControl* ProgramScriptBinding::SP_Intens() { return adapt<SpinAdapter>(b_.SP_Intens, b_.controlsHeld); }
SpinControl* ProgramScriptBinding::SP_dauer() { return adapt<SpinAdapter>(b_.SP_dauer, b_.controlsHeld); }
SpinControl* ProgramScriptBinding::UserTime() { return adapt<SpinAdapter>(b_.UserTime, b_.controlsHeld); }
CheckControl* ProgramScriptBinding::measure() {
  return adapt<ToggleAdapter>(b_.measure, "Measure", b_.measureHeld, b_.measureComesBack);
}
CheckControl* ProgramScriptBinding::ML_Button() { return adapt<ToggleAdapter>(b_.ML_Button, "ML", b_.controlsHeld); }
CheckControl* ProgramScriptBinding::AL_Button() { return adapt<ToggleAdapter>(b_.AL_Button, "AL", b_.controlsHeld); }
CheckControl* ProgramScriptBinding::FR_Button() { return adapt<ToggleAdapter>(b_.FR_Button, "Ext", b_.controlsHeld); }
CheckControl* ProgramScriptBinding::UTimer_aktiv() { return adapt<ToggleAdapter>(b_.UTimer_aktiv, "On", b_.controlsHeld); }
CheckControl* ProgramScriptBinding::showOverlay() { return adapt<ToggleAdapter>(b_.showOverlay, "Show", b_.controlsHeld); }
CheckControl* ProgramScriptBinding::HomogenAOIs() { return adapt<ToggleAdapter>(b_.HomogenAOIs, "Mean over AOI", b_.controlsHeld); }
CheckControl* ProgramScriptBinding::DetectbyFo1() { return adapt<ToggleAdapter>(b_.DetectbyFo1, "Detect by Fo", b_.controlsHeld); }
ChoiceControl* ProgramScriptBinding::IC_autoLight() { return adapt<ChoiceAdapter>(b_.IC_autoLight, b_.controlsHeld); }
ChoiceControl* ProgramScriptBinding::UtimerAktor() { return adapt<ChoiceAdapter>(b_.UtimerAktor, b_.controlsHeld); }
ChoiceControl* ProgramScriptBinding::Frequency() { return adapt<ChoiceAdapter>(b_.Frequency, b_.controlsHeld); }
ChoiceControl* ProgramScriptBinding::Frameselect() { return adapt<ChoiceAdapter>(b_.Frameselect, b_.controlsHeld); }
ButtonControl* ProgramScriptBinding::NewRecordButton() { return adapt<ActionAdapter>(b_.NewRecordButton, b_.controlsHeld); }
ButtonControl* ProgramScriptBinding::Fm_Button() {
  return adapt<RecordButtonAdapter>(b_.Fm_Button, b_);
}
ButtonControl* ProgramScriptBinding::SP_Button() {
  return adapt<RecordButtonAdapter>(b_.SP_Button, b_);
}
TextEditControl* ProgramScriptBinding::RptCommentQC() { return adapt<TextAdapter>(b_.RptCommentQC, b_.controlsHeld); }

void ProgramScriptBinding::FtfromScript() { need(b_.FtfromScript, "Ft only")(); }
void ProgramScriptBinding::FtfromScriptAwaited(const LineEnded& ended) {
  need(b_.FtfromScript, "Ft only");
  if (!b_.recordForScript || !b_.recordForScript(nullptr, ended)) ScriptBinding::FtfromScriptAwaited(ended);
}
void ProgramScriptBinding::LoadParfileFromScript(const std::string& p) {
  need(b_.LoadParfileFromScript, "Load Par File = ")(p);
}
void ProgramScriptBinding::LoadFromScript(const std::string& p) { need(b_.LoadFromScript, "Load Vuv File = ")(p); }
void ProgramScriptBinding::SaveFromScript(const std::string& p) { need(b_.SaveFromScript, "Save Vuv File = ")(p); }
void ProgramScriptBinding::SaveNIRfromScript(const std::string& p) {
  need(b_.SaveNIRfromScript, "Save NIR File = ")(p);
}
void ProgramScriptBinding::Export2TiffFromScript(const std::string& p) {
  need(b_.Export2TiffFromScript, "Export to Tiff File = ")(p);
}
void ProgramScriptBinding::Export2CSVFromScript(const std::string& p) {
  need(b_.Export2CSVFromScript, "Export to CSV File = ")(p);
}
void ProgramScriptBinding::Exportall2CSVFromScript(const std::string& p) {
  need(b_.Exportall2CSVFromScript, "Export all to CSV File = ")(p);
}
void ProgramScriptBinding::SaveTiffFromScript(const std::string& p) {
  need(b_.SaveTiffFromScript, "Save Tiff Image = ")(p);
}
void ProgramScriptBinding::SaveJpegFromScript(const std::string& p) {
  need(b_.SaveJpegFromScript, "Save Jpeg Image = ")(p);
}
void ProgramScriptBinding::setFmFactorFromScript(double f) { need(b_.setFmFactorFromScript, "Set Fm Factor = ")(f); }
void ProgramScriptBinding::WMMeasureAbs() { need(b_.WMMeasureAbs, "Abs")(); }
void ProgramScriptBinding::WMStartLightCurve() { need(b_.WMStartLightCurve, "Start Light Curve")(); }
void ProgramScriptBinding::WMStartInductionCurve() { need(b_.WMStartInductionCurve, "Start Induction Curve")(); }
void ProgramScriptBinding::WMStopInductionCurve() { need(b_.WMStopInductionCurve, "Stop Induction Curve")(); }

// ---- ProgramScripts ----

namespace {

// How long the box with what a run told stays without a click.
constexpr int kToldCloseMs = 10000;

std::unique_ptr<MainThreadDispatcher> makeDispatcher(const ProgramContext& run) {
  const PostToGui& post = run.env().post;
  if (!post) return std::make_unique<DirectDispatcher>();
  const std::thread::id gui = std::this_thread::get_id();
  return std::make_unique<QueuedDispatcher>([post](std::function<void()> f) { post(std::move(f)); },
                                            [gui] { return std::this_thread::get_id() == gui; });
}

std::filesystem::path scriptLogPath(const ProgramContext& run) {
  const std::filesystem::path logs = run.progPath() / "log";
  std::error_code ec;
  std::filesystem::create_directories(logs, ec);
  return logs / kScriptLogName;
}

}  // namespace

ProgramScripts::ProgramScripts(ProgramContext& run, MyVexmoHandler& remote, AoiEditor& aoi, AbsMeasurement& abs,
                               ScriptDialogs& dialogs)
    : run_(run),
      remote_(remote),
      aoi_(aoi),
      abs_(abs),
      dispatcher_(makeDispatcher(run)),
      sys_(run.clock(), dialogs) {
  actions_ = std::make_unique<ScriptActions>(sys_, *dispatcher_, *this, scriptLogPath(run));
  loadScript.onClick = [this] { actions_->Script1Click(); };
  runScript.onClick = [this] { actions_->RunScriptClick(); };
  runScript.setEnabled(false);
  runButton.onClick = runScript.onClick;
  runButton.setEnabled(false);
  // The "Run" button serves the live measurement: it follows the menu item
  // while Measure is on and waits while it is off.
  run_.events().measureChanged.add([this, alive = std::weak_ptr<bool>(alive_)](bool on) {
    if (alive.lock()) runButton.setEnabled(on && runScript.enabled());
  });
  remote_.bindScripts(this);
  run_.events().afterFormShow.add([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) buildCommandTable();
  });
  run_.events().closing.add([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) stop();
  });
}

ProgramScripts::~ProgramScripts() {
  remote_.bindScripts(nullptr);
  stop();
}

void ProgramScripts::stop() {
  if (actions_) actions_->shutDown();
}

void ProgramScripts::buildCommandTable() {
  MainControls& c = run_.controls();
  ScriptCommandBindings b;
  // What a line tells beside its work goes to the run it is a line of.
  b.tellLine = [this](const std::string& what) {
    if (ScriptRun* r = actions_->running() ? actions_->run() : nullptr) r->tellLine(what);
  };
  b.measure = &c.measure;
  b.measureHeld = [this] { return measureHeldWhy(run_); };
  // The controls that follow Measure (the lights, the clock, the record
  // buttons, ...): a line that would change one the program holds refuses
  // with the cause: the camera away, Measure off, or what holds Measure.
  b.controlsHeld = [this] {
    const TDCAMCamera* cam = run_.camera();
    if (cam && cam->cameraLost()) return std::string(kCameraLostWarning);
    const Toggle& measure = run_.controls().measure;
    if (!measure.checked()) return std::string("Measure is off");
    if (!measure.enabled()) return measureHeldWhy(run_);
    return std::string();
  };
  // A record button that takes no click refuses the line as the road
  // refuses a peer's record command: Measure off, or held off by a cause
  // the program names, Fo and Fm of the set taken already, a pulse under
  // way.
  b.recordsHeld = [this, &c](const Action* button) {
    const Toggle& measure = c.measure;
    if (measure.checked() && measure.enabled()) {
      if (button == bindings_.Fm_Button)
        return std::string("Fo and Fm of this record set are taken: \"New Record\" starts a new one: no record was made");
      return std::string("A saturation pulse is under way: no record was made");
    }
    if (measure.checked()) return measureHeldWhy(run_) + ": no record was made";
    const TDCAMCamera* cam = run_.camera();
    const RecordOutcome off = cam && cam->cameraLost()
                                  ? RecordOutcome{RecordOutcome::PulseMissed, 0, kCameraLostWarning}
                                  : RecordOutcome{RecordOutcome::MeasureOff, 0, {}};
    return recordOutcomeReason(off, OutcomeReader::Peer);
  };
  b.ML_Button = &c.mlButton;
  b.ML_Intens = &c.mlIntens;
  b.Frequency = &c.frequency;
  b.AL_Button = &c.alButton;
  b.AL_intens = &c.alIntens;
  b.Frameselect = &c.imageType;
  b.showOverlay = &c.showAoi;
  b.HomogenAOIs = &c.meanOverAoi;
  b.DetectbyFo1 = &aoi_.detectByFo;
  b.SP_dauer = &c.pulseWidth;
  b.WMMeasureAbs = [this, &c] {
    c.screenPage.setIndex(int(ScreenPage::Image));
    // Only when "Measure Abs." is enabled, else the line is refused with
    // why; the script's next line comes after the measurement.
    if (!c.measureAbs.enabled()) {
      std::string why = bindings_.controlsHeld();
      if (why.empty())
        why = aoi_.zoomChoice.index() == 1 ? "The image is zoomed in: no absorptivity was measured"
                                           : "This head measures no absorptivity";
      throw ELineRefused(why);
    }
    abs_.measureAbsAndWait();
  };
  run_.events().bindScriptCommands(b);
  // A stop with no curve to stop changes nothing (the window's "Stop" is
  // disabled then); the line is refused.
  if (b.WMStopInductionCurve && b.inductionCurveRunning) {
    b.WMStopInductionCurve = [running = b.inductionCurveRunning, stop = std::move(b.WMStopInductionCurve)] {
      if (!running()) throw ELineRefused("No induction curve is running");
      stop();
    };
  }
  // A load of a run that finds nothing to load ends the run with the files
  // it looked for (the loaders themselves skip such a name in silence).
  const auto requireFile = [this](const char* keyword, std::function<void(const std::string&)> load) {
    if (!load) return load;
    return std::function<void(const std::string&)>([this, keyword, load](const std::string& name) {
      if (std::string why = nothingToLoad(keyword, (run_.dataPath() / name).string()); !why.empty())
        throw EScriptError(why);
      load(name);
    });
  };
  b.LoadFromScript = requireFile("Load Vuv File = ", std::move(b.LoadFromScript));
  b.LoadParfileFromScript = requireFile("Load Par File = ", std::move(b.LoadParfileFromScript));
  bindings_ = b;
  binding_ = std::make_unique<ProgramScriptBinding>(bindings_);
  sys_.ScriptFolder = run_.dataPath().empty() ? run_.progPath() : run_.dataPath();
  sys_.createCommandTable(*binding_);
}

bool ProgramScripts::measureOn() const { return run_.controls().measure.checked(); }

bool ProgramScripts::measureHeld() const { return !run_.controls().measure.enabled(); }
void ProgramScripts::setMeasure(bool on) { run_.controls().measure.setChecked(on); }
bool ProgramScripts::noDialog() const { return run_.NoDialog; }
void ProgramScripts::setNoDialog(bool on) { remote_.setNoDialogSetting(on); }
bool ProgramScripts::noDialogSetting() const { return remote_.noDialogSetting(); }
bool ProgramScripts::automationClient() const { return run_.AutomationClient; }
std::string ProgramScripts::getFilename() const { return bindings_.getFilename ? bindings_.getFilename() : ""; }

void ProgramScripts::showScriptEditor() {
  if (showEditor) showEditor();
}

void ProgramScripts::setRunScriptEnabled(bool on) { runScript.setEnabled(on); }
void ProgramScripts::setLoadScriptEnabled(bool on) { loadScript.setEnabled(on); }
bool ProgramScripts::runScriptChecked() const { return runScriptCheck.checked(); }
void ProgramScripts::setRunScriptChecked(bool on) { runScriptCheck.setChecked(on); }
void ProgramScripts::setRunButton(bool enabled, bool) {
  runButton.setEnabled(enabled && run_.controls().measure.checked());
}
void ProgramScripts::showPage(const std::string& page) { run_.controls().screenPage.setText(page); }

void ProgramScripts::setBusyCursor(bool busy) {
  if (busyCursor) busyCursor(busy);
}

void ProgramScripts::refreshMeasureCaption() {
  if (bindings_.refreshMeasureCaption) bindings_.refreshMeasureCaption();
}

RunControlView* ProgramScripts::createRunControl(const std::string& caption, std::function<void(RunAction)> onAction) {
  return openRunControl ? openRunControl(caption, std::move(onAction)) : nullptr;
}

void ProgramScripts::handleException(std::exception_ptr e) { run_.handleAppException(e); }

void ProgramScripts::handleUnattendedException(std::exception_ptr e, const std::string& text) {
  logNotice(LogCategory::Script, text);
  // The instrument's communication errors keep their handling (the device
  // disconnected, Measure off); their timed message stays away unattended.
  if (ProgramContext::isCommunicationError(e)) run_.handleAppException(e, LogCategory::Script);
}

void ProgramScripts::showError(const std::string& text) {
  // Nobody to show it to (a peer's load): the log has it.
  if (run_.NoDialog) return logNotice(LogCategory::Script, text);
  run_.messageDlg(text, MsgType::Error, mbOK);
}

void ProgramScripts::noteRefusal(const std::string& text) { logNotice(LogCategory::Script, text); }

void ProgramScripts::showTold(const std::string& text) {
  // The box waits for its OK from the event loop, not inside the run's end
  // procedure: the run has ended for every reader meanwhile.
  const auto notice = [this, text] { run_.notice(LogCategory::Script, text, MsgType::Information, kToldCloseMs); };
  if (!run_.env().post) return notice();
  run_.env().post([notice, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) notice();
  });
}

}  // namespace zovo
