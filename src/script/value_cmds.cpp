// The integer-valued commands.
#include "script/value_cmds.h"

#include <algorithm>
#include <string>

#include "model/date_hex.h"
#include "platform/numerics.h"
#include "script/run_context.h"
#include "script/script_dialogs.h"
#include "script/script_run.h"
#include "script/script_text.h"

namespace zovo {

namespace {

// Thrown whenever a command's control pointer is null, so a command built without its control
// loads, edits and saves but refuses to run.
[[noreturn]] void notAvailable(const std::string& keyword) {
  throw EScriptError("\"" + keyword + "\" is not available in this program");
}

}  // namespace

// ---- TintValue ----

TintValue::TintValue(int group, std::string keyword, bool syncFlag, int def, int minV, int maxV)
    : TRunCmdSync(group, std::move(keyword), syncFlag), max(maxV), min(minV), Default(def), value(def) {}

// The dialog offers the current value as its default, bounded by min and max; on cancel the value
// stays unchanged.
std::string TintValue::edit(ScriptDialogs& dlg) {
  NumberRequest req;
  req.kind = InputKind::Int;
  req.defaultValue = value;
  req.minLimit = min;
  req.maxLimit = max;
  req.prompt = text;
  NumberAnswer ans = dlg.inputNumber(req);
  if (ans.ok) value = nearest(ans.value);
  // Called even when the dialog was cancelled, so a subclass's own copy (TS_duration, duration,
  // Loops) always matches value after an edit.
  valueTaken();
  return Listentry();
}

std::string TintValue::getValidParam() const {
  return "[" + std::to_string(min) + ".." + std::to_string(max) + "]";
}

std::string TintValue::Listentry() const { return joinEntry(text, std::to_string(value)) + restoreMark(); }

std::string TintValue::loadFromLine(const std::string& line) {
  // The parameter part is cut to kMaxParamChars before splitting; a missing field reads as an
  // empty view.
  std::string param = firstChars(TRunCmd::loadFromLine(line), kMaxParamChars);
  std::vector<std::string_view> f = splitFields(param, ',');
  auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string_view{}; };
  Default = readScriptInt(field(0));
  min = readScriptInt(field(1));
  max = readScriptInt(field(2));
  value = readScriptInt(field(3));
  // What follows the value, from its comma on.
  size_t used = 0;
  // Counts the characters of the first four fields plus the three commas between them. For
  // "5,0,10,7,+,-1" that is 1+1+2+1+3 = 8, so the rest is ",+,-1".
  for (size_t i = 0; i < 4 && i < f.size(); ++i) used += f[i].size() + (i < 3 ? 1 : 0);
  valueTaken();
  // Nothing follows the value: the answer is empty.
  return used < param.size() ? param.substr(used) : std::string();
}

// Only the value comes from outside; default and limits keep what the line gave them.
void TintValue::loadFromExternal(const std::string& param) { value = readScriptInt(param); }

// Writes the fields in the order loadFromLine reads them.
std::string TintValue::saveToLine() const {
  return TRunCmd::saveToLine() + std::to_string(Default) + "," + std::to_string(min) + "," +
         std::to_string(max) + "," + std::to_string(value);
}

// ---- TIncDecValue ----

std::string TIncDecValue::edit(ScriptDialogs& dlg) {
  NumberRequest req;
  req.kind = InputKind::IncDec;
  req.defaultValue = value;
  req.minLimit = min;
  req.maxLimit = max;
  req.prompt = text;
  req.hint = "=, +, - No.";
  req.opChar = EditChr;
  req.showRestore = true;
  req.restore = restore;
  // Only a confirmed dialog changes value, operation and restore flag together; a cancel leaves
  // all three.
  NumberAnswer ans = dlg.inputNumber(req);
  if (ans.ok) {
    value = nearest(ans.value);
    EditChr = ans.opChar;
    restore = ans.restore;
  }
  return Listentry();
}

std::string TIncDecValue::getValidParam() const {
  return "[=,+,-] [" + std::to_string(min) + ".." + std::to_string(max) + "]";
}

std::string TIncDecValue::Listentry() const {
  return joinEntry(text, EditChr + std::to_string(value)) + restoreMark();
}

std::string TIncDecValue::loadFromLine(const std::string& line) {
  std::string rest = TintValue::loadFromLine(line);
  // ",op,flag": the character after the value's comma, then two characters
  // after the next comma.
  if (rest.size() >= 2 && rest[0] == ',') EditChr = rest[1];
  // Searching from 2 skips the comma before the operation character.
  size_t comma = rest.size() >= 2 ? rest.find(',', 2) : std::string::npos;
  restore = comma != std::string::npos && rest.compare(comma + 1, 2, "-1") == 0;
  return rest;
}

void TIncDecValue::loadFromExternal(const std::string& param) {
  // An outside parameter is the operation character followed by the number, e.g. "+5" gives
  // EditChr '+' and value 5.
  if (param.empty()) throw EConvertError("'' is not a valid integer value");
  EditChr = param[0];
  value = readScriptInt(std::string_view(param).substr(1));
}

std::string TIncDecValue::saveToLine() const {
  // Appends ",op,flag" in the form loadFromLine reads back.
  return TintValue::saveToLine() + "," + EditChr + "," + flagText(restore);
}

// ---- TsettingSpin ----

TsettingSpin::TsettingSpin(int group, std::string keyword, bool syncFlag, int def, SpinControl* spinCtl,
                           int designMin, int designMax)
    : TIncDecValue(group, std::move(keyword), syncFlag, def, spinCtl ? spinCtl->minValue() : designMin,
                   spinCtl ? spinCtl->maxValue() : designMax),
      Spin(spinCtl) {
  // The limits passed up are the spin's at construction; later changes to the spin's range are not
  // seen here.
  Color = clBlue;
}

SpinControl& TsettingSpin::spin() const {
  if (!Spin) notAvailable(text);
  return *Spin;
}

// PreviousValue keeps the spin's value before this run, for Restore_val.
void TsettingSpin::apply(RunContext& ctx) {
  SpinControl& s = spin();
  PreviousValue = s.value();
  int target = s.value();
  switch (EditChr) {
    case '+':
      // '+' and '-' clamp at the spin's limits: spin 8, value 5, max 10 gives 10.
      target = std::min(s.value() + value, s.maxValue());
      break;
    case '-':
      target = std::max(s.value() - value, s.minValue());
      break;
    case '=':
      target = value;
      break;
    default:
      // Any other operation character does nothing and sets no comment.
      return;
  }
  // A disabled spin is never changed; without a named reason, or when the target equals the
  // current value, the line just ends quietly.
  if (!s.enabled()) {
    // A change the program holds back for a reason it names is the line's
    // refusal; the value it already has is the line's work done.
    if (target != s.value())
      if (std::string why = s.disabledWhy(); !why.empty()) throw ELineRefused(why);
    return;
  }
  s.setValue(target);
  ctx.setLastComment(getComment());
}

void TsettingSpin::doit(RunContext& ctx) {
  // The whole spin action runs on the GUI thread through onMain.
  ctx.onMain([&] { apply(ctx); });
}

// With no spin the comment is the command text alone.
std::string TsettingSpin::getComment() const { return text + (Spin ? Spin->text() : std::string()); }

void TsettingSpin::Restore_val(RunContext& ctx) {
  ctx.onMain([&] {
    SpinControl& s = spin();
    // Puts back the value held before the last apply, only when the line asks for restore and the
    // spin is enabled.
    if (restore && s.enabled()) s.setValue(PreviousValue);
  });
}

// ---- TswitchedSpin ----

TswitchedSpin::TswitchedSpin(int group, std::string keyword, bool syncFlag, int def, SpinControl* spinCtl,
                             CheckControl* box, int designMin, int designMax)
    : TsettingSpin(group, std::move(keyword), syncFlag, def, spinCtl, designMin, designMax), OnBox(box) {}

void TswitchedSpin::doit(RunContext& ctx) {
  ctx.onMain([&] {
    // The box is set only after apply returns; a refused spin change leaves the box as it was.
    apply(ctx);
    if (!OnBox) notAvailable(text);
    // Checked by the command's number, not by the spin's resulting value.
    OnBox->setChecked(value > 0);
  });
}

// ---- TTimeStep, TWait, TRepeat_End ----

TTimeStep::TTimeStep(int group, std::string keyword, int def, int minV, int maxV)
    : TintValue(group, std::move(keyword), false, def, minV, maxV), TS_duration(def) {}

TWait::TWait(int group, std::string keyword, int def, int minV, int maxV)
    : TintValue(group, std::move(keyword), false, def, minV, maxV) {
  // duration starts at the default; valueTaken keeps it equal to value after each edit or load.
  duration = def;
}

void TWait::doit(RunContext& ctx) { ctx.scheduleNext(duration); }

TRepeat_End::TRepeat_End(int group, std::string keyword, int def, int minV, int maxV)
    : TintValue(group, std::move(keyword), false, def, minV, maxV), Loops(def) {
  Color = clGreen;
  // A block end outdents the lines after it in the editor.
  LoopDepthChange = -1;
}

void TRepeat_End::doit(RunContext& ctx) {
  // Without a running script there is nothing to repeat and the line does nothing.
  if (ScriptRun* run = ctx.run()) run->repeatEnd(*this);
}

// ---- ChoiceValue, TCombo, Tradio ----

ChoiceValue::ChoiceValue(int group, std::string keyword, bool syncFlag, int def, ChoiceControl* ctl,
                         std::vector<std::string> designItems, bool radio)
    : TintValue(group, std::move(keyword), syncFlag, def, 0, 0),
      Control(ctl),
      Items(ctl ? ctl->items() : std::move(designItems)),
      radio_(radio) {
  // An empty item list gives max -1, so no value is a valid index.
  max = static_cast<int>(Items.size()) - 1;
  ItemValue = itemText(value);
}

std::string ChoiceValue::itemText(int i) const { return validIndex(i) ? Items[i] : std::string(); }

// E.g. value 5 with items A, B, C: "No item 5 to choose: the items are 0 (A) to 2 (C)".
std::string ChoiceValue::noItemWhy() const {
  std::string why = "No item " + std::to_string(value) + " to choose";
  if (Items.empty()) return why + ": the list is empty";
  const int last = static_cast<int>(Items.size()) - 1;
  return why + ": the items are 0 (" + Items.front() + ") to " + std::to_string(last) + " (" + Items.back() + ")";
}

ChoiceControl& ChoiceValue::control() const {
  if (!Control) notAvailable(text);
  return *Control;
}

std::string ChoiceValue::edit(ScriptDialogs& dlg) {
  ChoiceRequest req;
  req.caption = "Choose Value";
  req.items = Items;
  req.index = value;
  req.radio = radio_;
  req.restore = restore;
  ChoiceAnswer ans = dlg.chooseItem(req);
  // An index outside the items is ignored, so value and ItemValue stay a valid pair after editing.
  if (ans.ok && validIndex(ans.index)) {
    value = ans.index;
    restore = ans.restore;
    ItemValue = itemText(value);
  }
  return Listentry();
}

std::string ChoiceValue::getValidParam() const {
  std::string s = "[";
  // Lists the item texts from max(min, 0) up to max, stopping at the first index beyond the items.
  for (int i = std::max(min, 0); i <= max && validIndex(i); ++i) {
    if (i > std::max(min, 0)) s += ",";
    s += Items[i];
  }
  return s + "]";
}

std::string ChoiceValue::Listentry() const { return joinEntry(text, ItemValue) + restoreMark(); }

std::string ChoiceValue::loadFromLine(const std::string& line) {
  std::string rest = TintValue::loadFromLine(line);
  // The restore flag is the "-1" right after the value's comma.
  restore = rest.size() >= 3 && rest[0] == ',' && rest.compare(1, 2, "-1") == 0;
  ItemValue = itemText(value);
  return rest;
}

void ChoiceValue::loadFromExternal(const std::string& param) {
  auto it = std::find(Items.begin(), Items.end(), param);
  // A name that is no item chooses nothing: the command is refused with
  // the items there are.
  if (it == Items.end()) {
    const std::string why = noItemWhy();
    // noItemWhy always holds a colon, so the part from it on is reused: param "D" gives "No item
    // \"D\" to choose: the items are 0 (A) to 2 (C)".
    throw ELineRefused("No item \"" + param + "\" to choose" + why.substr(why.find(':')));
  }
  value = static_cast<int>(it - Items.begin());
  ItemValue = itemText(value);
}

std::string ChoiceValue::saveToLine() const { return TintValue::saveToLine() + "," + flagText(restore); }

void ChoiceValue::doit(RunContext& ctx) {
  ctx.onMain([&] {
    ChoiceControl& c = control();
    // Recorded before any check, so a refused line still updates what Restore_val puts back.
    PreviousValue = c.itemIndex();
    // An index beyond the items (a hand-edited line) chooses nothing: the
    // line is refused with the items there are, the control stays; also
    // where the control is disabled.
    if (!c.enabled()) {
      if (!validIndex(value)) throw ELineRefused(noItemWhy());
      // A choice the program holds back for a reason it names is the
      // line's refusal; the item already chosen is the line's work done.
      if (c.itemIndex() != value)
        if (std::string why = c.disabledWhy(); !why.empty()) throw ELineRefused(why);
      return;
    }
    // Scheduled before the index check: the next line's time is set even when this line is then
    // refused.
    ctx.scheduleNext(duration);
    if (!validIndex(value)) throw ELineRefused(noItemWhy());
    c.setItemIndex(value);
    // Only a combo box reports its choice as the run's last comment; a radio group does not.
    if (!radio_) ctx.setLastComment(getComment());
  });
}

void ChoiceValue::Restore_val(RunContext& ctx) {
  ctx.onMain([&] {
    ChoiceControl& c = control();
    // PreviousValue starts at -1, so nothing is restored before a first doit.
    if (c.enabled() && validIndex(PreviousValue)) c.setItemIndex(PreviousValue);
  });
}

TCombo::TCombo(int group, std::string keyword, bool syncFlag, int def, ChoiceControl* combo,
               std::vector<std::string> designItems)
    : ChoiceValue(group, std::move(keyword), syncFlag, def, combo, std::move(designItems), false) {
  Color = clBlue;
}

// The comment joins the command text and the chosen item's text.
std::string TCombo::getComment() const { return text + ItemValue; }

Tradio::Tradio(int group, std::string keyword, bool syncFlag, int def, ChoiceControl* radio,
               std::vector<std::string> designItems)
    : ChoiceValue(group, std::move(keyword), syncFlag, def, radio, std::move(designItems), true) {}

}  // namespace zovo
