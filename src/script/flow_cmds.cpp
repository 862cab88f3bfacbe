// Flow commands and placeholders.
#include "script/flow_cmds.h"

#include "script/run_context.h"
#include "script/run_control.h"
#include "script/script_dialogs.h"
#include "script/script_run.h"
#include "script/script_system.h"
#include "script/script_text.h"
#include "script/user_script.h"

namespace zovo {

// ---- TUnknown ----

TUnknown::TUnknown(int group, std::string keyword) : TRunCmd(group, std::move(keyword)) { Color = clRed; }

// The base call only sets Enabled from a leading "/"; the keyword in text is then replaced by the
// whole line, so "/foo|x" gives a disabled line with text "foo|x".
std::string TUnknown::loadFromLine(const std::string& line) {
  TRunCmd::loadFromLine(line);
  text = !line.empty() && line[0] == '/' ? line.substr(1) : line;
  return {};
}

// Puts back the "/" that loadFromLine took off, so the line is written exactly as it was read.
std::string TUnknown::saveToLine() const { return (Enabled ? "" : "/") + text; }

// ---- TmessageBox ----

TmessageBox::TmessageBox(int group, std::string keyword, std::string name)
    : TRunCmd(group, std::move(keyword)), Mname(std::move(name)) {}

// An empty name makes the line do nothing, so the schedule is not shifted either. Otherwise the
// view (when the run has one) and the message dialog are both touched inside one GUI-thread call,
// and this thread waits there until the dialog returns.
void TmessageBox::doit(RunContext& ctx) {
  if (Mname.empty()) return;
  ctx.onMain([&] {
    if (RunControlView* v = ctx.view()) v->setMessageMode();
    ctx.dialogs().memo(Mname, Strings, true);
  });
  // The lines after the message keep their spacing from the user's answer.
  ctx.updateScriptClocks();
  // Moves the schedule by the gap between now and this line's planned start: a line planned for
  // 100 s that the user answers at 160 s moves the times by 60 s.
  Tuserscript& s = ctx.currentScript();
  s.shiftTimes(s.exe_SystemSec - s.getTime(s.exe_Index));
}

// The name changes only on a confirmed answer, and the lines only when the memo reports a change;
// a cancelled dialog keeps both.
std::string TmessageBox::edit(ScriptDialogs& dlg) {
  TextAnswer name = dlg.lineEdit("Enter message name", Mname);
  if (name.ok) Mname = firstChars(name.text, kMaxParamChars);
  MemoAnswer lines = dlg.memo("Message " + Mname, Strings, false);
  if (lines.changed) Strings = lines.lines;
  return Listentry();
}

std::string TmessageBox::Listentry() const { return joinEntry(text, Mname); }

// Splits the parameter on "@": "Hello@one@two" gives the name "Hello" and the lines "one" and
// "two".
std::string TmessageBox::loadFromLine(const std::string& line) {
  std::string param = TRunCmd::loadFromLine(line);
  std::vector<std::string_view> parts = splitFields(param, '@');
  Mname = firstChars(parts[0], kMaxParamChars);
  Strings.assign(parts.begin() + 1, parts.end());
  return param;
}

// Writes the same "@"-joined form that loadFromLine reads.
std::string TmessageBox::saveToLine() const {
  std::string s = TRunCmd::saveToLine() + Mname;
  for (const std::string& line : Strings) s += "@" + line;
  return s;
}

// ---- Tremark ----

void Tremark::doit(RunContext& ctx) { ctx.setLastComment(remark); }

// A cancelled dialog keeps the old remark; an answer is cut to kMaxParamChars.
std::string Tremark::edit(ScriptDialogs& dlg) {
  TextAnswer ans = dlg.lineEdit("Enter Comment", remark);
  if (ans.ok) remark = firstChars(ans.text, kMaxParamChars);
  return Listentry();
}

std::string Tremark::Listentry() const { return joinEntry(text, remark); }

// kloneOf copies the prototype's colour and resetLineState leaves it alone, so the blue is set on
// each clone.
std::unique_ptr<TRunCmd> Tremark::Klone() const {
  auto c = kloneOf(*this);
  c->Color = clBlue;
  return c;
}

// Answers the cut remark, not the raw parameter part.
std::string Tremark::loadFromLine(const std::string& line) {
  remark = firstChars(TRunCmd::loadFromLine(line), kMaxParamChars);
  return remark;
}

// ---- TExit ----

void TExit::doit(RunContext& ctx) {
  // Without a run there is nothing to end, so the line does nothing.
  if (ScriptRun* run = ctx.run()) run->exitProgram();
}

// ---- TRepeat_Begin ----

TRepeat_Begin::TRepeat_Begin(int group, std::string keyword) : TRunCmd(group, std::move(keyword)) {
  // The +1 depth change puts the lines that follow one level deeper, up to the matching block end.
  Color = clGreen;
  LoopDepthChange = 1;
}

void TRepeat_Begin::doit(RunContext& ctx) {
  // The repetition itself is kept by the run.
  if (ScriptRun* run = ctx.run()) run->repeatBegin(*this);
}

std::string TRepeat_Begin::edit(ScriptDialogs& dlg) {
  TextAnswer ans = dlg.lineEdit("Enter Loop Name", LoopName);
  if (ans.ok) LoopName = firstChars(ans.text, kMaxParamChars);
  return Listentry();
}

std::string TRepeat_Begin::Listentry() const { return joinEntry(text, LoopName); }

std::string TRepeat_Begin::loadFromLine(const std::string& line) {
  LoopName = firstChars(TRunCmd::loadFromLine(line), kMaxParamChars);
  return LoopName;
}

// ---- TCall ----

TCall::TCall(int group, std::string keyword, ScriptSystem* system) : TRunCmd(group, std::move(keyword)), system_(system) {}

void TCall::doit(RunContext& ctx) {
  if (ScriptRun* run = ctx.run()) run->call(*this);
}

// Answers an empty text when there is no system or no program name after loading, so the call
// cannot be inserted.
std::string TCall::edit(ScriptDialogs&) {
  if (!system_) return {};
  system_->loadSubProgram(*this, true);
  return ProgramName.empty() ? std::string() : Listentry();
}

std::string TCall::Listentry() const { return joinEntry(text, ProgramName); }

// Loading the line also loads the named sub-program through the system.
std::string TCall::loadFromLine(const std::string& line) {
  ProgramName = firstChars(TRunCmd::loadFromLine(line), kMaxParamChars);
  if (system_) system_->loadSubProgram(*this, false);
  return ProgramName;
}

}  // namespace zovo
