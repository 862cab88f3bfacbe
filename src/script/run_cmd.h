// TRunCmd, the base of every script command, and TRunCmdSync, the base of
// the commands that act on the main window.
//
// A script is a list of commands. The command table holds one prototype per
// keyword; every line of a script is a clone of a prototype (Klone) that
// takes its own parameters from a script line (loadFromLine), an edit dialog
// (edit) or a remote parameter text (loadFromExternal).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "model/chart_store.h"
#include "platform/canvas.h"
#include "script/atomic_int.h"

namespace zovo {

class RunContext;
class ScriptDialogs;

/// Line colours: the platform's black and red (255), and green and blue.
using colours::clBlue;
using colours::clGreen;

/// Input that the script language refuses, or a command that cannot run in
/// this program; the message is for the user.
class EScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A line the program refused, with the reason (a save with nothing to
/// save): in a run it ends the line, not the run, which tells the reason
/// and goes on; elsewhere it is the command's error.
class ELineRefused : public EScriptError {
 public:
  using EScriptError::EScriptError;
};

/// The base of every command. A command belongs to the list that holds it.
/// Lines are edited on the GUI thread; the schedule field exe_sec is atomic
/// because the script thread and the GUI thread both move it.
class TRunCmd {
 public:
  TRunCmd(int group, std::string keyword);
  virtual ~TRunCmd() = default;
  TRunCmd& operator=(const TRunCmd&) = delete;

  std::string LoopInfo;       ///< not used
  std::string text;           ///< the keyword, trailing blanks included
  std::string alias;          ///< a second key; empty unless SetAlias
  int duration = 0;           ///< seconds from this line's start to the next line's
  uint32_t Color = clBlack;
  bool Enabled = true;        ///< a disabled line is kept, skipped and written with "/"
  int GroupIndex = 0;         ///< table group 0..5; -1 for the list's own singletons
  AtomicInt exe_sec;          ///< start time in seconds on the script's time base
  int LoopDepth = 0;          ///< nesting depth inside repetition blocks
  int LoopDepthChange = 0;    ///< +1 block begin, -1 block end, 0 otherwise
  int fileLine = 0;           ///< the line of the file it was read from (from 1); 0: made in the editor

  /// Performs the command; on the GUI thread when synchronize() answers
  /// true, else on the script thread (or the remote caller's thread).
  virtual void doit(RunContext& ctx);
  /// Lets the user set the parameters; answers the new list text, or an
  /// empty text when the command cannot be inserted. GUI thread.
  virtual std::string edit(ScriptDialogs& dlg);
  /// The text the command hands to the record comment. GUI thread.
  virtual std::string getComment() const;
  /// The valid parameters, for the command-list export.
  virtual std::string getValidParam() const;
  /// The line's text in the editor list (without indentation).
  virtual std::string Listentry() const = 0;
  /// A fresh command of the same class with this one's keyword, group,
  /// bindings, limits and parameters.
  virtual std::unique_ptr<TRunCmd> Klone() const = 0;
  /// Takes a whole script line and sets the parameters from it; answers the
  /// parameter part. The base disables the command when the line begins
  /// with "/". Throws EConvertError for a number that does not convert.
  virtual std::string loadFromLine(const std::string& line);
  /// Takes a remote caller's parameter text.
  virtual void loadFromExternal(const std::string& param);
  /// Whether a remote caller may run the command.
  virtual bool remoteable() const;
  /// The script line: "/" when disabled, the keyword, "|", the parameters.
  virtual std::string saveToLine() const;
  /// Whether doit must run on the GUI thread.
  virtual bool synchronize() const;

  const std::string& cmd() const { return text; }
  void SetAlias(std::string a) { alias = std::move(a); }

 protected:
  TRunCmd(const TRunCmd&) = default;
  /// A clone starts as a new line: enabled, at depth 0, unscheduled.
  void resetLineState();

  template <class T>
  static std::unique_ptr<TRunCmd> kloneOf(const T& proto) {
    auto c = std::make_unique<T>(proto);
    c->resetLineState();
    return c;
  }
};

/// The commands that act on the main window.
class TRunCmdSync : public TRunCmd {
 public:
  TRunCmdSync(int group, std::string keyword, bool sync);

  bool restore = false;  ///< "Restore previous value at end of script"
  bool sync = false;     ///< doit runs on the GUI thread

  bool synchronize() const override;
  /// Puts the control back to its value before the command's last run.
  /// GUI thread.
  virtual void Restore_val(RunContext& ctx);
};

/// "-1" for true and "0" for false, as the script files hold flags.
inline const char* flagText(bool b) { return b ? "-1" : "0"; }

}  // namespace zovo
