// The commands that steer the script itself (repetition blocks, sub-program
// calls, exit, remarks, messages, spacers) and the placeholders that never
// run: group captions, blanks, the start line and unknown lines.
#pragma once

#include <string>
#include <vector>

#include "script/run_cmd.h"

namespace zovo {

class ScriptSystem;
class Tuserscript;
struct ProgramNode;

/// A table entry without a script line of its own.
class Tdummy : public TRunCmd {
 public:
  using TRunCmd::TRunCmd;
  std::string Listentry() const override { return {}; }
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

/// The caption line of a table group.
class TGroupCaption : public Tdummy {
 public:
  using Tdummy::Tdummy;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

/// The blank entry that ends a table group.
class TBlank : public Tdummy {
 public:
  using Tdummy::Tdummy;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

/// A line whose keyword matches no command: kept as read, written back
/// unchanged, drawn red, does nothing when run.
class TUnknown : public TRunCmd {
 public:
  TUnknown(int group, std::string keyword);
  std::string Listentry() const override { return text; }
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  /// Holds the whole line, without a leading "/", as its text.
  std::string loadFromLine(const std::string& line) override;
  std::string saveToLine() const override;
};

/// Shows a message to the user and moves the rest of the schedule by the
/// time the user took. Parameter part: the name, then "@" and each line.
class TmessageBox : public TRunCmd {
 public:
  TmessageBox(int group, std::string keyword, std::string name);

  std::vector<std::string> Strings;
  std::string Mname;

  void doit(RunContext& ctx) override;
  std::string edit(ScriptDialogs& dlg) override;
  std::string Listentry() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  std::string loadFromLine(const std::string& line) override;
  std::string saveToLine() const override;
  bool synchronize() const override { return true; }
};

/// Hands its text to the record comment.
class Tremark : public TRunCmd {
 public:
  using TRunCmd::TRunCmd;

  std::string remark;

  void doit(RunContext& ctx) override;
  std::string edit(ScriptDialogs& dlg) override;
  std::string getComment() const override { return remark; }
  std::string getValidParam() const override { return "[text]"; }
  std::string Listentry() const override;
  std::unique_ptr<TRunCmd> Klone() const override;
  std::string loadFromLine(const std::string& line) override;
  void loadFromExternal(const std::string& param) override { remark = param; }
  std::string saveToLine() const override { return TRunCmd::saveToLine() + remark; }
  bool remoteable() const override { return false; }
};

/// Ends the current program; a sub-program returns to its caller.
class TExit : public TRunCmd {
 public:
  using TRunCmd::TRunCmd;
  void doit(RunContext& ctx) override;
  std::string edit(ScriptDialogs& dlg) override { (void)dlg; return text; }
  std::string Listentry() const override { return text; }
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  bool remoteable() const override { return false; }
};

/// An empty-looking line.
class TSpacer : public TRunCmd {
 public:
  using TRunCmd::TRunCmd;
  std::string edit(ScriptDialogs& dlg) override { (void)dlg; return text; }
  std::string Listentry() const override { return " "; }
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  std::string saveToLine() const override { return TRunCmd::saveToLine() + " "; }
  bool remoteable() const override { return false; }
};

/// The start line, line 0 of every script.
class TProgramListCaption : public TRunCmd {
 public:
  using TRunCmd::TRunCmd;
  std::string Listentry() const override { return text; }
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

/// The begin of a repetition block. Parameter part: the loop name.
class TRepeat_Begin : public TRunCmd {
 public:
  TRepeat_Begin(int group, std::string keyword);

  std::string LoopName;
  int LoopCounter = 0;
  bool linked = false;
  int Index = 0;
  int End_Index = 0;

  void doit(RunContext& ctx) override;
  std::string edit(ScriptDialogs& dlg) override;
  std::string Listentry() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  std::string loadFromLine(const std::string& line) override;
  std::string saveToLine() const override { return TRunCmd::saveToLine() + LoopName; }
  bool remoteable() const override { return false; }
};

/// Runs a sub-program, then goes on behind the call. Parameter part: the
/// sub-program's file name; loading the line loads the sub-program.
class TCall : public TRunCmd {
 public:
  TCall(int group, std::string keyword, ScriptSystem* system);

  std::string ProgramName;
  Tuserscript* SubUserscript = nullptr;  ///< shared by every call of the name
  ProgramNode* TreeNode = nullptr;       ///< the call's node in the program tree
  /// Why its program was refused when it was last loaded (it calls itself,
  /// it is not found, the file system's word on its name); empty: loaded.
  std::string refusal;

  void doit(RunContext& ctx) override;
  /// Chooses the sub-program file (when the call has none yet) and opens
  /// its editor; empty when no file was chosen or the call is circular.
  std::string edit(ScriptDialogs& dlg) override;
  std::string Listentry() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  std::string loadFromLine(const std::string& line) override;
  std::string saveToLine() const override { return TRunCmd::saveToLine() + ProgramName; }
  bool remoteable() const override { return false; }

  ScriptSystem* system() const { return system_; }

 private:
  ScriptSystem* system_;
};

}  // namespace zovo
