// Check, button, procedure, window-message, comment and comparison commands.
#include "script/action_cmds.h"

#include <limits>

#include "model/date_hex.h"
#include "platform/numerics.h"
#include "platform/text_format.h"
#include "script/run_context.h"
#include "script/run_control.h"
#include "script/script_dialogs.h"
#include "script/script_run.h"
#include "script/script_text.h"

namespace zovo {

namespace {

// Throws a script error naming the keyword. The commands below call it when the control or button
// they were built with is null, so a script line for a control this program lacks fails by name.
[[noreturn]] void notAvailable(const std::string& keyword) {
  throw EScriptError("\"" + keyword + "\" is not available in this program");
}

}  // namespace

// ---- TCheck, TMenuCheck ----

TCheck::TCheck(int group, std::string keyword, bool syncFlag, CheckControl* check, bool def)
    : TRunCmdSync(group, std::move(keyword), syncFlag), Check(check), Default(def) {
  // Called here so that Checked and OnOff agree from the start; every later change also goes
  // through setState.
  setState(def);
}

// Keeps the flag and its text in step: OnOff is what Listentry shows and saveToLine writes.
void TCheck::setState(bool on) {
  Checked = on;
  OnOff = on ? "On" : "Off";
}

CheckControl& TCheck::control() const {
  if (!Check) notAvailable(text);
  return *Check;
}

// Runs on the main thread through ctx.onMain. A disabled control is refused only when the line
// would change its state and the control names a reason; with no change, or no reason, the line
// does nothing. An enabled control is set and then its click handler runs, so the program reacts
// as it does to a click.
void TCheck::doit(RunContext& ctx) {
  ctx.onMain([&] {
    CheckControl& c = control();
    if (!c.enabled()) {
      // A change the program holds back for a reason it names is the
      // line's refusal, told to the run's readers.
      if (c.checked() != Checked)
        if (std::string why = c.disabledWhy(); !why.empty()) throw ELineRefused(why);
      return;
    }
    c.setChecked(Checked);
    c.runClickHandler();
  });
}

std::string TCheck::edit(ScriptDialogs& dlg) {
  // The dialog shows the control's caption, or the keyword when there is no control; a dismissed
  // dialog (no value) keeps the current state.
  std::optional<bool> on = dlg.checkBox("Check/Uncheck", Check ? Check->caption() : text, Checked);
  if (on) setState(*on);
  return Listentry();
}

std::string TCheck::Listentry() const { return joinEntry(text, OnOff); }

// Only the exact text "On" checks the box: "on", "ON" or an empty parameter all load as Off.
std::string TCheck::loadFromLine(const std::string& line) {
  std::string param = firstChars(TRunCmdSync::loadFromLine(line), kMaxParamChars);
  setState(param == "On");
  return param;
}

// Same rule as loadFromLine: anything but exactly "On" is Off.
void TCheck::loadFromExternal(const std::string& param) { setState(param == "On"); }

// Writes OnOff after the base line, the form loadFromLine reads back.
std::string TCheck::saveToLine() const { return TRunCmdSync::saveToLine() + OnOff; }

TMenuCheck::TMenuCheck(int group, std::string keyword, bool syncFlag, CheckControl* item, bool def)
    : TCheck(group, std::move(keyword), syncFlag, item, def) {}

// ---- TRunaction and its procedures ----

TRunaction::TRunaction(int group, std::string keyword, bool syncFlag, int dur)
    : TRunCmdSync(group, std::move(keyword), syncFlag) {
  duration = dur;
}

TactionButton::TactionButton(int group, std::string keyword, bool syncFlag, int dur, ButtonControl* btn)
    : TRunaction(group, std::move(keyword), syncFlag, dur), Btn(btn) {}

void TactionButton::doit(RunContext& ctx) {
  ctx.onMain([&] {
    // A null button fails the line by its keyword before anything is scheduled.
    if (!Btn) notAvailable(text);
    // A hidden button is treated like a disabled one.
    if (!Btn->enabled() || !Btn->visible()) {
      // A click the program holds back for a reason it names is the line's
      // refusal ("Yield" with Measure off), told to the run's readers.
      if (std::string why = Btn->disabledWhy(); !why.empty()) throw ELineRefused(why);
      return;
    }
    ctx.scheduleNext(duration);
    // Outside a run nothing waits (a remote caller's command on its thread).
    if (ctx.run())
      Btn->clickAwaited(ctx.lineEnd());
    else
      Btn->click();
  });
}

TactionProc::TactionProc(int group, std::string keyword, bool syncFlag, int dur, std::function<void()> action)
    : TRunaction(group, std::move(keyword), syncFlag, dur), Action(std::move(action)) {}

TactionProc::TactionProc(int group, std::string keyword, bool syncFlag, int dur, std::function<void()> action,
                         std::function<void(const LineEnded&)> awaited)
    : TRunaction(group, std::move(keyword), syncFlag, dur),
      Action(std::move(action)),
      AwaitedAction(std::move(awaited)) {}

void TactionProc::doit(RunContext& ctx) {
  ctx.onMain([&] {
    ctx.scheduleNext(duration);
    // Inside a run, the awaited form gets the line end when there is one; otherwise, and outside a
    // run, the plain Action runs. With neither set, only the scheduling happens.
    if (ctx.run() && AwaitedAction)
      AwaitedAction(ctx.lineEnd());
    else if (Action)
      Action();
  });
}

TactionProcParstr::TactionProcParstr(int group, std::string keyword, bool syncFlag, int dur,
                                     std::function<void(const std::string&)> action, std::string editCaption,
                                     bool generateComment)
    : TRunaction(group, std::move(keyword), syncFlag, dur),
      Action(std::move(action)),
      EditCaption(std::move(editCaption)),
      GenerateComment(generateComment) {
  if (GenerateComment) Color = clBlue;
}

// The action gets the parameter with its loop reference expanded. The comment handed to the
// context is the raw str, and TsetComment later reads it through ctx.lastComment.
void TactionProcParstr::doit(RunContext& ctx) {
  ctx.onMain([&] {
    ctx.scheduleNext(duration);
    if (Action) Action(parstr(ctx.loopInfo()));
    if (GenerateComment) ctx.setLastComment(str);
  });
}

std::string TactionProcParstr::edit(ScriptDialogs& dlg) {
  TextAnswer ans = dlg.lineEdit(EditCaption, str);
  // A dismissed dialog keeps str; an accepted text is cut to kMaxParamChars.
  if (ans.ok) str = firstChars(ans.text, kMaxParamChars);
  return Listentry();
}

std::string TactionProcParstr::Listentry() const { return joinEntry(text, str); }

std::string TactionProcParstr::loadFromLine(const std::string& line) {
  str = firstChars(TRunaction::loadFromLine(line), kMaxParamChars);
  return str;
}

namespace {

// Returns the text after the first colon, or empty when there is none: "Loop1:3" gives "3" and
// "Loop1" gives "".
std::string passOf(const std::string& entry) {
  size_t colon = entry.find(':');
  return colon == std::string::npos ? std::string() : entry.substr(colon + 1);
}

}  // namespace

// With no '$', str is returned as it is. Otherwise the text before '$' is kept, and the part after
// each loop entry's colon is appended when that entry contains the key after '$'. Example:
// "run$Loop" with {"Loop1:2","Loop2:5"} gives "run25". A trailing '$' leaves an empty key, which
// every entry contains.
std::string TactionProcParstr::parstr(const std::vector<std::string>& loopInfo) const {
  size_t dollar = str.find('$');
  if (dollar == std::string::npos) return str;
  std::string key = str.substr(dollar + 1);
  std::string result = str.substr(0, dollar);
  for (const std::string& entry : loopInfo)
    if (entry.find(key) != std::string::npos) result += passOf(entry);
  return result;
}

// Joins every entry's part after the colon behind "#": {"a:1","b:4"} gives "#14".
std::string TactionProcParstr::GetLoopCounter(const std::vector<std::string>& loopInfo) {
  std::string s = "#";
  for (const std::string& entry : loopInfo) s += passOf(entry);
  return s;
}

TactionWM::TactionWM(int group, std::string keyword, int dur, int wm, std::function<void()> handler)
    : TRunaction(group, std::move(keyword), false, dur), WM(wm), Handler(std::move(handler)) {}

void TactionWM::doit(RunContext& ctx) {
  // Scheduled on the calling thread, unlike the other procedures, which schedule inside onMain.
  ctx.scheduleNext(duration);
  // Sent to the main window; the script thread waits until it is handled.
  if (Handler) ctx.onMain(Handler);
}

// ---- TDoubleParProc, TLimitedDblProc ----

TDoubleParProc::TDoubleParProc(int group, std::string keyword, bool syncFlag, int dur,
                               std::function<void(double)> action, double par)
    : TRunaction(group, std::move(keyword), syncFlag, dur), Action(std::move(action)), Par(par) {}

void TDoubleParProc::doit(RunContext& ctx) {
  ctx.onMain([&] {
    ctx.scheduleNext(duration);
    if (Action) Action(Par);
  });
}

// The limits are fixed at 0 to 100000; a dismissed dialog keeps Par.
std::string TDoubleParProc::edit(ScriptDialogs& dlg) {
  NumberRequest req;
  req.kind = InputKind::Dbl;
  req.defaultValue = Par;
  req.minLimit = 0;
  req.maxLimit = 100000;
  req.prompt = text;
  NumberAnswer ans = dlg.inputNumber(req);
  if (ans.ok) Par = ans.value;
  return Listentry();
}

std::string TDoubleParProc::Listentry() const { return joinEntry(text, fixedReal(Par, 6, 3)); }

std::string TDoubleParProc::loadFromLine(const std::string& line) {
  std::string param = firstChars(TRunaction::loadFromLine(line), kMaxParamChars);
  // Read without an error report: a malformed real keeps the value.
  try {
    Par = readScriptReal(param);
  } catch (const EConvertError&) {
  }
  return param;
}

// Appends paramText(), the form loadFromLine reads back with readScriptReal.
std::string TDoubleParProc::saveToLine() const { return TRunaction::saveToLine() + paramText(); }

std::string TDoubleParProc::paramText() const { return fixedReal(Par, 6, 3); }

TLimitedDblProc::TLimitedDblProc(int group, std::string keyword, bool syncFlag, int dur,
                                 std::function<void(double)> action, double def, double minV, double maxV)
    : TDoubleParProc(group, std::move(keyword), syncFlag, dur, std::move(action), def),
      max(maxV),
      min(minV),
      Default(def) {}

void TLimitedDblProc::doit(RunContext& ctx) {
  // The negated test also refuses a NaN Par, since every comparison with NaN is false. The message
  // quotes Par and both limits trimmed of blanks.
  if (!(Par >= min && Par <= max))
    throw ELineRefused(std::string(trimBlanks(fixedReal(Par, 6, 3))) + " is beyond the limits " +
                       std::string(trimBlanks(fixedReal(min, 6, 3))) + " to " +
                       std::string(trimBlanks(fixedReal(max, 6, 3))));
  TDoubleParProc::doit(ctx);
}

std::string TLimitedDblProc::edit(ScriptDialogs& dlg) {
  NumberRequest req;
  req.kind = InputKind::Dbl;
  req.defaultValue = Par;
  req.minLimit = min;
  req.maxLimit = max;
  req.prompt = text + getValidParam();
  req.actionButton = "Default";
  NumberAnswer ans = dlg.inputNumber(req);
  // The "Default" button wins over the value entered; a dismissed dialog keeps Par.
  if (ans.actionPressed)
    Par = Default;
  else if (ans.ok)
    Par = ans.value;
  return Listentry();
}

std::string TLimitedDblProc::getValidParam() const {
  return "[" + fixedReal(min, 6, 3) + ".." + fixedReal(max, 6, 3) + "]";
}

std::string TLimitedDblProc::Listentry() const {
  return TDoubleParProc::Listentry() + (restore ? "  r" : "");
}

// Reads the fields Default;min;max;Par. A missing field comes back as an empty view. Unlike
// TDoubleParProc, nothing is caught here: a read that throws leaves the fields before it already
// changed and reaches the caller.
std::string TLimitedDblProc::loadFromLine(const std::string& line) {
  std::string param = firstChars(TRunaction::loadFromLine(line), kMaxParamChars);
  std::vector<std::string_view> f = splitFields(param, ';');
  auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string_view{}; };
  Default = readScriptReal(field(0));
  min = readScriptReal(field(1));
  max = readScriptReal(field(2));
  Par = readScriptReal(field(3));
  return param;
}

// Sets only Par, without checking the limits; doit checks them when the line runs.
void TLimitedDblProc::loadFromExternal(const std::string& param) { Par = readScriptReal(param); }

// Written in the same order loadFromLine reads: Default, min, max, Par.
std::string TLimitedDblProc::paramText() const {
  return fixedReal(Default, 6, 3) + ";" + fixedReal(min, 6, 3) + ";" + fixedReal(max, 6, 3) + ";" +
         fixedReal(Par, 6, 3);
}

// ---- TsetComment ----

TsetComment::TsetComment(int group, std::string keyword, bool syncFlag, TextEditControl* editCtl)
    : TRunCmdSync(group, std::move(keyword), syncFlag), TheEdit(editCtl) {}

void TsetComment::doit(RunContext& ctx) {
  ctx.onMain([&] {
    if (!TheEdit) notAvailable(text);
    // As in TCheck: a disabled edit with a named reason refuses the line, and one without a reason
    // is left alone.
    if (!TheEdit->enabled()) {
      if (std::string why = TheEdit->disabledWhy(); !why.empty()) throw ELineRefused(why);
      return;
    }
    std::string current = TheEdit->text();
    std::string last = ctx.lastComment();
    // The last comment is appended after "; " unless the edit is empty or still holds "Comment",
    // in which case it is replaced. Example: "dark" with last comment "light on" gives "dark;
    // light on".
    TheEdit->setText(!current.empty() && current != "Comment" ? current + "; " + last : last);
  });
}

// ---- TCompareDouble, TRepeat_EndUntilDouble ----

TCompareDouble::TCompareDouble(int group, std::string keyword, std::function<double()> signal, bool integer,
                               double def)
    : TRunCmdSync(group, std::move(keyword), false),
      CompDefault(def),
      CompValue(def),
      PValue(std::move(signal)),
      isInteger(integer) {}

std::string TCompareDouble::number(double v) const { return fixedReal(v, 10, isInteger ? 0 : 3); }

// The limits span the whole double range, so the dialog itself bounds nothing. The operator is
// taken over together with the value, and only on OK.
std::string TCompareDouble::edit(ScriptDialogs& dlg) {
  NumberRequest req;
  req.kind = isInteger ? InputKind::CompInt : InputKind::CompDbl;
  req.defaultValue = CompValue;
  req.minLimit = std::numeric_limits<double>::lowest();
  req.maxLimit = std::numeric_limits<double>::max();
  req.prompt = text;
  req.hint = isInteger ? "<,>,= No." : "<,> No.";
  req.opChar = EditChr;
  NumberAnswer ans = dlg.inputNumber(req);
  if (ans.ok) {
    CompValue = ans.value;
    EditChr = ans.opChar;
  }
  return Listentry();
}

std::string TCompareDouble::getValidParam() const { return isInteger ? "[<,>,=] [No.]" : "[<,>] [Re.]"; }

std::string TCompareDouble::Listentry() const {
  return joinEntry(text, EditChr + std::string(trimBlanks(number(CompValue))));
}

// Fields are CompDefault;CompValue;EditChr. A missing field, or an empty third one, keeps the
// current value.
std::string TCompareDouble::loadFromLine(const std::string& line) {
  std::string param = firstChars(TRunCmdSync::loadFromLine(line), kMaxParamChars);
  std::vector<std::string_view> f = splitFields(param, ';');
  // Read without an error report: a malformed real keeps the value.
  auto real = [&](size_t i, double& out) {
    if (i >= f.size()) return;
    try {
      out = readScriptReal(f[i]);
    } catch (const EConvertError&) {
    }
  };
  real(0, CompDefault);
  real(1, CompValue);
  if (f.size() > 2 && !f[2].empty()) EditChr = f[2][0];
  return param;
}

// The first character is the operator and the rest the value: ">12.5" gives '>' and 12.5. An empty
// parameter throws, and a malformed value throws from readScriptReal after EditChr has already
// changed.
void TCompareDouble::loadFromExternal(const std::string& param) {
  if (param.empty()) throw EConvertError("'' is not a valid floating point value");
  EditChr = param[0];
  CompValue = readScriptReal(std::string_view(param).substr(1));
}

// Written in the same field order loadFromLine reads.
std::string TCompareDouble::saveToLine() const {
  return TRunCmdSync::saveToLine() + number(CompDefault) + ";" + number(CompValue) + ";" + EditChr;
}

// The signal is read and shown on the main thread; the comparison runs on the caller's thread.
// With no signal function the signal is 0. An integer signal is rounded before it is both shown
// and compared: with '>' and 10, a signal of 10.4 rounds to 10 and gives false.
bool TCompareDouble::CompResult(RunContext& ctx) {
  double signal = 0;
  ctx.onMain([&] {
    signal = PValue ? PValue() : 0.0;
    if (isInteger) signal = nearestReal(signal);
    if (RunControlView* v = ctx.view()) v->setConditionSignal(number(signal));
  });
  switch (EditChr) {
    case '>':
      return signal > CompValue;
    case '<':
      return signal < CompValue;
    case '=':
      return signal == CompValue;
    // Any other operator character, such as one loaded from a parameter, makes the condition
    // false.
    default:
      return false;
  }
}

TRepeat_EndUntilDouble::TRepeat_EndUntilDouble(int group, std::string keyword, std::function<double()> signal,
                                               bool integer, double def)
    : TCompareDouble(group, std::move(keyword), std::move(signal), integer, def) {
  Color = clGreen;
  LoopDepthChange = -1;
}

void TRepeat_EndUntilDouble::doit(RunContext& ctx) {
  // Works only inside a run, where it hands itself to the run's repeatEndUntil; outside a run the
  // line does nothing.
  if (ScriptRun* run = ctx.run()) run->repeatEndUntil(*this);
}

}  // namespace zovo
