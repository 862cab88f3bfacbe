// Fakes for the script tests: a main window whose controls and procedures
// record what the commands do to them, dialogs answered from a queue, and a
// run-control window that records what a run shows.
#pragma once

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "script/controls.h"
#include "script/program_tree.h"
#include "script/run_control.h"
#include "script/script_binding.h"
#include "script/script_dialogs.h"

namespace zovo::test {

/// The calls in order, e.g. "gain=7", "ML_Button.checked=1",
/// "SP_Button.click", "SaveFromScript(plant1)".
struct CallLog {
  // calls, threads and ms are parallel vectors: each add appends one entry to all three, so index
  // i in each describes the same call.
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;  ///< the thread of each call
  std::vector<int64_t> ms;               ///< the clock's time of each call
  // Not owned and may stay null; then every recorded time is 0, and timesOf returns only zeros.
  const Clock* clock = nullptr;
  void add(std::string s) {
    calls.push_back(std::move(s));
    threads.push_back(std::this_thread::get_id());
    ms.push_back(clock ? clock->monotonicMs() : 0);
  }
  /// The times (ms of the clock) of every call `s`.
  std::vector<int64_t> timesOf(const std::string& s) const {
    // Collects the time of every exact match, in call order; with calls "gain=7",
    // "SP_Button.click", "gain=7" logged at 100, 150 and 300 ms the result is {100, 300}.
    std::vector<int64_t> out;
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == s) out.push_back(ms[i]);
    return out;
  }
  // Compares whole strings, so "gain=7" does not match "gain=70".
  bool contains(const std::string& s) const {
    for (const auto& c : calls)
      if (c == s) return true;
    return false;
  }
};

// Keeps the value inside the design limits given at construction and logs every setValue, even one
// that leaves the value unchanged.
class FakeSpin : public SpinControl {
 public:
  FakeSpin(CallLog& log, std::string name, int minV, int maxV, int v)
      : log_(log), name_(std::move(name)), min_(minV), max_(maxV), value_(v) {}
  int value() const override { return value_; }
  void setValue(int v) override {
    // The log shows the clamped value, not the requested one; for gain (1..20), setValue(25)
    // stores 20 and logs "gain=20".
    value_ = std::clamp(v, min_, max_);
    log_.add(name_ + "=" + std::to_string(value_));
  }
  int minValue() const override { return min_; }
  int maxValue() const override { return max_; }
  bool enabled() const override { return enabled_; }
  std::string text() const override { return std::to_string(value_); }
  // Public so a test can disable the control; setValue does not check it.
  bool enabled_ = true;

 private:
  CallLog& log_;
  std::string name_;
  int min_, max_, value_;
};

// With menuItem false, a change of state also logs a click as the control's handler would; with
// menuItem true, only runClickHandler logs one.
class FakeCheck : public CheckControl {
 public:
  FakeCheck(CallLog& log, std::string name, bool menuItem) : log_(log), name_(std::move(name)), menu_(menuItem) {}
  bool checked() const override { return checked_; }
  void setChecked(bool on) override {
    // Taken before the assignment, because afterwards the old state is gone.
    const bool changed = on != checked_;
    checked_ = on;
    // Logged on every call, also when the state does not change.
    log_.add(name_ + ".checked=" + (on ? "1" : "0"));
    // Two setChecked(true) calls on an unchecked box log ".checked=1" twice but ".click" only
    // once.
    if (changed && !menu_) log_.add(name_ + ".click");
  }
  // Logs a click without touching checked_.
  void runClickHandler() override { log_.add(name_ + ".click"); }
  bool enabled() const override { return enabled_; }
  std::string caption() const override { return name_; }
  bool checked_ = false;
  bool enabled_ = true;

 private:
  CallLog& log_;
  std::string name_;
  bool menu_;
};

// setItemIndex stores any index, also one outside items, and logs the number, not the item text:
// Frequency.setItemIndex(0) logs "Frequency=0".
class FakeChoice : public ChoiceControl {
 public:
  FakeChoice(CallLog& log, std::string name, std::vector<std::string> items, int index)
      : log_(log), name_(std::move(name)), items_(std::move(items)), index_(index) {}
  std::vector<std::string> items() const override { return items_; }
  int itemIndex() const override { return index_; }
  void setItemIndex(int i) override {
    index_ = i;
    log_.add(name_ + "=" + std::to_string(i));
  }
  bool enabled() const override { return enabled_; }
  bool enabled_ = true;

 private:
  CallLog& log_;
  std::string name_;
  std::vector<std::string> items_;
  int index_;
};

// click logs ".click" before running onClick_, so anything the callback logs comes after it;
// enabled_ and visible_ are only reported, never checked by click.
class FakeButton : public ButtonControl {
 public:
  FakeButton(CallLog& log, std::string name, std::function<void()> onClick = {})
      : onClick_(std::move(onClick)), log_(log), name_(std::move(name)) {}
  bool enabled() const override { return enabled_; }
  bool visible() const override { return visible_; }
  void click() override {
    log_.add(name_ + ".click");
    if (onClick_) onClick_();
  }
  bool enabled_ = true;
  bool visible_ = true;
  // Public so a test can attach a callback after the binding has been built.
  std::function<void()> onClick_;

 private:
  CallLog& log_;
  std::string name_;
};

// Always enabled; setText logs "name=text" even when the text is unchanged.
class FakeEdit : public TextEditControl {
 public:
  FakeEdit(CallLog& log, std::string name, std::string text)
      : log_(log), name_(std::move(name)), text_(std::move(text)) {}
  bool enabled() const override { return true; }
  std::string text() const override { return text_; }
  void setText(const std::string& t) override {
    text_ = t;
    log_.add(name_ + "=" + t);
  }

 private:
  CallLog& log_;
  std::string name_;
  std::string text_;
};

/// The main window with the design limits and items of its controls.
class FakeBinding : public ScriptBinding {
 public:
  // Declared before the controls, so it is constructed before them and destroyed after them while
  // they keep references to it.
  CallLog log;
  // Each spin gets name, minimum, maximum and start value; gain runs 1..20 and starts at 5,
  // SP_dauer runs 4..20 and starts at 8.
  FakeSpin gain_{log, "gain", 1, 20, 5}, damping_{log, "Damping", 0, 5, 2}, mlIntens_{log, "ML_Intens", 0, 20, 3},
      alIntens_{log, "AL_intens", 0, 20, 3}, alDauer_{log, "AL_dauer", 0, 900, 0},
      spIntens_{log, "SP_Intens", 1, 10, 9}, spDauer_{log, "SP_dauer", 4, 20, 8},
      userTime_{log, "UserTime", 3, 3600, 20};
  // The last argument is menuItem: HomogenAOIs and DetectbyFo1 never log a click from setChecked,
  // the others do on a change; all start unchecked.
  FakeCheck measure_{log, "measure", false}, ml_{log, "ML_Button", false}, al_{log, "AL_Button", false},
      fr_{log, "FR_Button", false}, clock_{log, "UTimer_aktiv", false}, show_{log, "showOverlay", false},
      homogen_{log, "HomogenAOIs", true}, detect_{log, "DetectbyFo1", true};
  // Items and start index; IC_autoLight starts on "Ind.Curv.", Frequency on "2", Frameselect on
  // "F".
  FakeChoice icAuto_{log, "IC_autoLight", {"Manual", "Ind.Curv.", "Ind.+Rec."}, 1},
      aktor_{log, "UtimerAktor", {"SAT-Pulse", "AL", "AL + Y", "Ft only"}, 0},
      frequency_{log, "Frequency", {"8", "4", "2", "1"}, 2},
      frameselect_{log, "Frameselect",
                   {"Ft", "Fo", "F", "Fm", "Fm'", "Fv/Fm", "Y(II)", "Y(NPQ)", "Y(NO)", "Abs.", "PS/50", "NIR",
                    "NPQ/4", "Red", "qN", "qP", "qL", "Inh."},
                   2};
  FakeButton newRecord_{log, "NewRecordButton"}, fm_{log, "Fm_Button"}, sp_{log, "SP_Button"};
  FakeEdit comment_{log, "RptCommentQC", "Comment"};

  // Each accessor returns the same member every time, valid as long as the binding lives.
  SpinControl* gain() override { return &gain_; }
  SpinControl* Damping() override { return &damping_; }
  SpinControl* ML_Intens() override { return &mlIntens_; }
  SpinControl* AL_intens() override { return &alIntens_; }
  SpinControl* AL_dauer() override { return &alDauer_; }
  SpinControl* SP_Intens() override { return &spIntens_; }
  SpinControl* SP_dauer() override { return &spDauer_; }
  SpinControl* UserTime() override { return &userTime_; }
  CheckControl* measure() override { return &measure_; }
  CheckControl* ML_Button() override { return &ml_; }
  CheckControl* AL_Button() override { return &al_; }
  CheckControl* FR_Button() override { return &fr_; }
  CheckControl* UTimer_aktiv() override { return &clock_; }
  CheckControl* showOverlay() override { return &show_; }
  CheckControl* HomogenAOIs() override { return &homogen_; }
  CheckControl* DetectbyFo1() override { return &detect_; }
  ChoiceControl* IC_autoLight() override { return &icAuto_; }
  ChoiceControl* UtimerAktor() override { return &aktor_; }
  ChoiceControl* Frequency() override { return &frequency_; }
  ChoiceControl* Frameselect() override { return &frameselect_; }
  ButtonControl* NewRecordButton() override { return &newRecord_; }
  ButtonControl* Fm_Button() override { return &fm_; }
  ButtonControl* SP_Button() override { return &sp_; }
  TextEditControl* RptCommentQC() override { return &comment_; }

  // The procedures only log their name, with the argument in parentheses where there is one.
  void FtfromScript() override { log.add("FtfromScript"); }
  void LoadParfileFromScript(const std::string& p) override { log.add("LoadParfileFromScript(" + p + ")"); }
  void LoadFromScript(const std::string& p) override { log.add("LoadFromScript(" + p + ")"); }
  void SaveFromScript(const std::string& p) override { log.add("SaveFromScript(" + p + ")"); }
  void SaveNIRfromScript(const std::string& p) override { log.add("SaveNIRfromScript(" + p + ")"); }
  void Export2TiffFromScript(const std::string& p) override { log.add("Export2TiffFromScript(" + p + ")"); }
  void Export2CSVFromScript(const std::string& p) override { log.add("Export2CSVFromScript(" + p + ")"); }
  void Exportall2CSVFromScript(const std::string& p) override { log.add("Exportall2CSVFromScript(" + p + ")"); }
  void SaveTiffFromScript(const std::string& p) override { log.add("SaveTiffFromScript(" + p + ")"); }
  void SaveJpegFromScript(const std::string& p) override { log.add("SaveJpegFromScript(" + p + ")"); }
  // std::to_string prints a double with six decimals, so 0.9 is logged as
  // "setFmFactorFromScript(0.900000)".
  void setFmFactorFromScript(double f) override { log.add("setFmFactorFromScript(" + std::to_string(f) + ")"); }
  void WMMeasureAbs() override { log.add("WMMeasureAbs"); }
  void WMStartLightCurve() override { log.add("WMStartLightCurve"); }
  void WMStartInductionCurve() override { log.add("WMStartInductionCurve"); }
  void WMStopInductionCurve() override { log.add("WMStopInductionCurve"); }
};

/// Dialogs answered from queues; an empty queue answers "closed without OK".
class FakeDialogs : public ScriptDialogs {
 public:
  // Each dialog call takes the front answer of its queue; tests push answers in the order the
  // dialogs will appear.
  std::deque<NumberAnswer> numbers;
  std::deque<ChoiceAnswer> choices;
  std::deque<std::optional<bool>> checks;
  std::deque<TextAnswer> texts;
  std::deque<MemoAnswer> memos;
  std::deque<std::optional<std::filesystem::path>> files;
  std::deque<bool> questions;
  std::vector<std::string> shown;  ///< every caption, message and question, in order
  // Keeps each number request whole, so a test can check its prompt, default and limits.
  std::vector<NumberRequest> numberRequests;
  std::function<void()> onMemo;    ///< runs while a memo shows (the user's time)

  NumberAnswer inputNumber(const NumberRequest& req) override {
    numberRequests.push_back(req);
    shown.push_back("number:" + req.prompt);
    // Without a queued answer, the first and last fields are false and the value, opChar and
    // restore are copied from the request.
    return take(numbers, NumberAnswer{false, req.defaultValue, req.opChar, req.restore, false});
  }
  ChoiceAnswer chooseItem(const ChoiceRequest& req) override {
    shown.push_back("choice:" + req.caption);
    return take(choices, ChoiceAnswer{});
  }
  std::optional<bool> checkBox(const std::string& caption, const std::string& box, bool) override {
    shown.push_back("check:" + caption + ":" + box);
    return take(checks, std::optional<bool>{});
  }
  TextAnswer lineEdit(const std::string& caption, const std::string&) override {
    shown.push_back("line:" + caption);
    return take(texts, TextAnswer{});
  }
  MemoAnswer memo(const std::string& caption, const std::vector<std::string>&, bool readOnly) override {
    // Read-only memos are recorded as "message:", editable ones as "memo:".
    shown.push_back(std::string(readOnly ? "message:" : "memo:") + caption);
    // Runs after the caption is recorded and before the answer is taken, so a test can change
    // state while the memo is open.
    if (onMemo) onMemo();
    return take(memos, MemoAnswer{});
  }
  // Open and save dialogs share the files queue, so their answers are consumed in the order both
  // kinds appear.
  std::optional<std::filesystem::path> openScriptFile(const std::filesystem::path&) override {
    shown.push_back("open");
    return take(files, std::optional<std::filesystem::path>{});
  }
  std::optional<std::filesystem::path> saveScriptFile(const std::filesystem::path&, const std::string&) override {
    shown.push_back("save");
    return take(files, std::optional<std::filesystem::path>{});
  }
  void showMessage(const std::string& text) override { shown.push_back("info:" + text); }
  void showError(const std::string& text) override { shown.push_back("error:" + text); }
  bool askYesNo(const std::string& text) override {
    shown.push_back("ask:" + text);
    // With no queued answer the question is answered no.
    return take(questions, false);
  }

 private:
  // Leaves an empty queue untouched and returns the fallback; otherwise moves the front out and
  // pops it.
  template <class T>
  static T take(std::deque<T>& q, T fallback) {
    if (q.empty()) return fallback;
    T v = std::move(q.front());
    q.pop_front();
    return v;
  }
};

/// A run-control window that records what the run shows.
class FakeRunControl : public RunControlView {
 public:
  // Keeps only the text of each ListLine.
  std::vector<std::string> lines;
  // -1 until the run selects a line.
  int selectedLine = -1;
  std::string next;
  std::string signal;
  bool commandRunning = false;
  bool messageMode = false;
  const ProgramNode* treeNode = nullptr;
  bool released = false;
  // Records "show", "text:..." and "release" in order; selections and flags are kept only in their
  // fields.
  std::vector<std::string> events;

  void showProgram(const std::vector<ListLine>& l) override {
    // Replaces the whole list, so it always holds the last program shown.
    lines.clear();
    for (const auto& x : l) lines.push_back(x.text);
    events.push_back("show");
  }
  void selectLine(int i) override { selectedLine = i; }
  void setLineText(int i, const std::string& text) override {
    // An index outside the list changes no line, but the event is still recorded.
    if (i >= 0 && i < static_cast<int>(lines.size())) lines[static_cast<size_t>(i)] = text;
    events.push_back("text:" + text);
  }
  void setNextText(const std::string& t) override { next = t; }
  void setConditionSignal(const std::string& t) override { signal = t; }
  void setCommandRunning(bool r) override {
    commandRunning = r;
    // Ending a command also ends message mode; starting one leaves messageMode as it was.
    if (!r) messageMode = false;
  }
  void setMessageMode() override { messageMode = true; }
  // Stores the pointer only; the node is not owned.
  void selectTreeNode(const ProgramNode* n) override { treeNode = n; }
  void release() override {
    released = true;
    events.push_back("release");
  }
};

}  // namespace zovo::test
