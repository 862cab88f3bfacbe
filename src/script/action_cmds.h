// The commands that check a box, click a button, call a procedure of the
// main window, send it a window message, paste the comment, or compare a
// supervised signal.
#pragma once

#include <functional>
#include <string>

#include "script/controls.h"
#include "script/run_cmd.h"

namespace zovo {

/// Checks or unchecks a check box. Parameter part: "On" or "Off".
class TCheck : public TRunCmdSync {
 public:
  TCheck(int group, std::string keyword, bool sync, CheckControl* check, bool def);

  CheckControl* Check = nullptr;
  bool Default = false;
  bool Checked = false;
  std::string OnOff;

  void doit(RunContext& ctx) override;
  std::string edit(ScriptDialogs& dlg) override;
  std::string getValidParam() const override { return "[On,Off]"; }
  std::string Listentry() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  std::string loadFromLine(const std::string& line) override;
  void loadFromExternal(const std::string& param) override;
  std::string saveToLine() const override;

 protected:
  void setState(bool on);
  CheckControl& control() const;
};

/// Checks or unchecks a menu item and runs its click handler as the program.
class TMenuCheck : public TCheck {
 public:
  TMenuCheck(int group, std::string keyword, bool sync, CheckControl* item, bool def);

  // The item is `Check`. A menu item's check does not run its handler;
  // doit then runs the handler, which with the program as sender keeps the
  // check as set.
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

/// A command without parameters that acts on the main window.
class TRunaction : public TRunCmdSync {
 public:
  TRunaction(int group, std::string keyword, bool sync, int dur);

  std::string edit(ScriptDialogs& dlg) override { (void)dlg; return text; }
  std::string Listentry() const override { return text; }
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

/// Clicks a main-window button. In a run the line ends when what the click
/// started has (a record: made or refused). A disabled or hidden button is
/// passed over, or the line refused where the program names why it holds
/// the button (ButtonControl::disabledWhy).
class TactionButton : public TRunaction {
 public:
  TactionButton(int group, std::string keyword, bool sync, int dur, ButtonControl* btn);

  ButtonControl* Btn = nullptr;

  void doit(RunContext& ctx) override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

/// Calls a procedure of the main window.
class TactionProc : public TRunaction {
 public:
  TactionProc(int group, std::string keyword, bool sync, int dur, std::function<void()> action);
  /// A procedure whose work ends later (a record): in a run `awaited` runs
  /// instead of `action`, and the line ends when its work has.
  TactionProc(int group, std::string keyword, bool sync, int dur, std::function<void()> action,
              std::function<void(const LineEnded&)> awaited);

  std::function<void()> Action;
  std::function<void(const LineEnded&)> AwaitedAction;

  void doit(RunContext& ctx) override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

/// Calls a procedure of the main window with a file-name parameter, in
/// which "$" and a loop name stand for that loop's pass number.
class TactionProcParstr : public TRunaction {
 public:
  TactionProcParstr(int group, std::string keyword, bool sync, int dur,
                    std::function<void(const std::string&)> action, std::string editCaption = "Edit",
                    bool generateComment = false);

  std::function<void(const std::string&)> Action;
  std::string str;
  std::string EditCaption;
  bool GenerateComment = false;

  void doit(RunContext& ctx) override;
  std::string edit(ScriptDialogs& dlg) override;
  std::string getComment() const override { return str; }
  std::string getValidParam() const override { return "[Name]"; }
  std::string Listentry() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  std::string loadFromLine(const std::string& line) override;
  void loadFromExternal(const std::string& param) override { str = param; }
  std::string saveToLine() const override { return TRunaction::saveToLine() + str; }

  /// The parameter with the loop counters filled in: without "$" the
  /// parameter itself; else the part before the first "$" followed by the
  /// pass number of every loop entry ("name:pass") that contains the text
  /// after the "$", in list order. Outside a run no loop counts.
  std::string parstr(const std::vector<std::string>& loopInfo) const;
  /// "#" and every loop entry's pass number, concatenated.
  static std::string GetLoopCounter(const std::vector<std::string>& loopInfo);
};

/// Sends a window message to the main window and waits until it is handled.
class TactionWM : public TRunaction {
 public:
  TactionWM(int group, std::string keyword, int dur, int wm, std::function<void()> handler);

  int WM = 0;
  std::function<void()> Handler;  ///< the main window's handler of WM

  void doit(RunContext& ctx) override;
  bool synchronize() const override { return false; }
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

/// Calls a procedure of the main window with a real parameter. Parameter
/// part: the real, width 6 with 3 decimals.
class TDoubleParProc : public TRunaction {
 public:
  TDoubleParProc(int group, std::string keyword, bool sync, int dur, std::function<void(double)> action,
                 double par);

  std::function<void(double)> Action;
  double Par = 0;

  void doit(RunContext& ctx) override;
  std::string edit(ScriptDialogs& dlg) override;
  std::string Listentry() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  std::string loadFromLine(const std::string& line) override;
  std::string saveToLine() const override;
  /// The parameter part of the line.
  virtual std::string paramText() const;
};

/// A real parameter with a default and limits. Parameter part: default,
/// min, max and the real, each width 6 with 3 decimals, separated by ";".
class TLimitedDblProc : public TDoubleParProc {
 public:
  TLimitedDblProc(int group, std::string keyword, bool sync, int dur, std::function<void(double)> action,
                  double def, double minV, double maxV);

  double max = 0, min = 0;
  double PreviousValue = -1.0;
  double Default = 0;

  /// Calls the procedure with the real; a real beyond the limits is
  /// refused (ELineRefused) and nothing is called.
  void doit(RunContext& ctx) override;
  std::string edit(ScriptDialogs& dlg) override;
  std::string getValidParam() const override;
  std::string Listentry() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  std::string loadFromLine(const std::string& line) override;
  void loadFromExternal(const std::string& param) override;
  std::string paramText() const override;
};

/// Appends the run's last comment to the record comment.
class TsetComment : public TRunCmdSync {
 public:
  TsetComment(int group, std::string keyword, bool sync, TextEditControl* edit);

  std::string Comment;  ///< not used
  TextEditControl* TheEdit = nullptr;

  void doit(RunContext& ctx) override;
  std::string edit(ScriptDialogs& dlg) override { (void)dlg; return text; }
  std::string Listentry() const override { return text; }
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  bool remoteable() const override { return false; }
};

/// Compares a supervised signal with a value. Parameter part: the default
/// and the value (width 10 with 3 decimals, 0 for an integer signal) and
/// the comparison character, separated by ";".
class TCompareDouble : public TRunCmdSync {
 public:
  TCompareDouble(int group, std::string keyword, std::function<double()> signal, bool isInteger,
                 double def);

  double CompDefault = 0;
  double CompValue = 0;
  std::function<double()> PValue;  ///< the supervised signal
  char EditChr = '<';
  bool isInteger = false;

  std::string edit(ScriptDialogs& dlg) override;
  std::string getValidParam() const override;
  std::string Listentry() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  std::string loadFromLine(const std::string& line) override;
  void loadFromExternal(const std::string& param) override;
  std::string saveToLine() const override;

  /// Reads the signal, shows it in the run-control window and answers the
  /// comparison.
  bool CompResult(RunContext& ctx);

 protected:
  std::string number(double v) const;
};

/// The end of a repetition block that repeats until its comparison holds.
class TRepeat_EndUntilDouble : public TCompareDouble {
 public:
  TRepeat_EndUntilDouble(int group, std::string keyword, std::function<double()> signal, bool isInteger,
                         double def);

  int Begin_Index = -1;
  int LoopCounter = 0;

  void doit(RunContext& ctx) override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

}  // namespace zovo
