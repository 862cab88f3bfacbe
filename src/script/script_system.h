// The one owner of the script language's state: the command table, the main
// script and the script being edited or run, the script folder, the copy
// and undo buffers, the program tree with its sub-programs, the script
// clocks and the run flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "script/cmd_list.h"
#include "script/program_tree.h"

namespace zovo {

class ScriptBinding;
class ScriptDialogs;
class ScriptRun;
class TCall;
class Tuserscript;

/// Shows a sub-program's editor (caption "Edit " and its name) modally.
class ScriptEditorHost {
 public:
  virtual ~ScriptEditorHost() = default;
  virtual void editSubProgram(Tuserscript& sub) = 0;
};

/// Everything here belongs to the GUI thread except what is said otherwise:
/// the current script, the clocks and the run flag are shared with the
/// script thread.
class ScriptSystem {
 public:
  /// `clock` gives the tick clock of the schedule; `dialogs` serve the
  /// commands' edit dialogs and the messages of loading.
  ScriptSystem(Clock& clock, ScriptDialogs& dialogs);
  ~ScriptSystem();
  ScriptSystem(const ScriptSystem&) = delete;
  ScriptSystem& operator=(const ScriptSystem&) = delete;

  /// Builds the command table over the main window and makes the main
  /// script (GUI thread, once, when the main window is first shown).
  void createCommandTable(ScriptBinding& binding);
  TCmdList& CommandTable();
  Tuserscript& mainScript() { return *main_; }
  /// The script being edited or run. Any thread.
  Tuserscript& CurrentScript() const { return *current_.load(); }
  void setCurrentScript(Tuserscript& s) { current_.store(&s); }

  /// Folder of the script files, their comment files and the command-list
  /// export.
  std::filesystem::path ScriptFolder{"."};
  std::vector<std::string> CopyBuffer;
  std::vector<std::string> UndoBuffer;

  ProgramTree& tree() { return tree_; }
  /// The sub-program of that name: `existing` when given, else the one
  /// registered under the name (the name of its first reference, as the
  /// sub-program list holds it), made and registered on first reference.
  Tuserscript& subProgram(Tuserscript* existing, const std::string& name);
  const std::vector<std::unique_ptr<Tuserscript>>& subPrograms() const { return subPrograms_; }

  ScriptDialogs& dialogs() { return dialogs_; }
  void setEditorHost(ScriptEditorHost* host) { editorHost_ = host; }
  Clock& clock() { return clock_; }

  // ---- Script clocks (any thread) ----
  /// Tenths of a second of the tick clock.
  uint32_t getTickTime() const { return clock_.tick(); }
  uint32_t StartTenths() const { return startTenths_; }
  uint32_t ElapsedTenths() const { return elapsedTenths_.load(); }
  /// ElapsedTenths and the current script's elapsed seconds from now.
  void updateScriptClocks();

  /// A run is going on: the script thread's own flag, cleared at its end
  /// or stop before the end procedure ran (the readers outside the run ask
  /// ScriptActions::running()). Any thread.
  std::atomic<bool> ScriptRunning{false};
  /// The run going on, nullptr outside a run.
  std::atomic<ScriptRun*> RunThread{nullptr};

  // ---- Sub-programs ----
  /// Loads a call's sub-program: chooses the file when the call has none
  /// (from the editor), refuses a circular call ("Circular Program Error")
  /// and, from a file, a missing sub-program; gives the call its shared
  /// sub-script and its node in the program tree; from the editor shows the
  /// sub-program's editor. A refused call holds no sub-script: from the
  /// editor its name is emptied, from a file it is kept (the line is
  /// written back as it was) and the line is drawn red.
  void loadSubProgram(TCall& call, bool fromEdit);
  /// The call that closes a cycle of calls: the file that makes it and
  /// the file it calls.
  struct CallCycle {
    std::string caller, called;
    /// Why a call of `programName` from the end of `chain` is refused,
    /// naming the call that closes the cycle ("it calls itself: m_999.prg
    /// calls m_1.prg").
    std::string reason(const std::vector<std::string>& chain, const std::string& programName) const;
  };
  /// Whether the file `programName` in the script folder, or a sub-program
  /// it calls, calls a name of `chain` or itself again; `cycle` then gets
  /// the call that closes the cycle. In a load pass the programs found
  /// clean are remembered for the further calls of the same chain, so that
  /// a load follows each file's calls once.
  bool isCircularCall(const std::vector<std::string>& chain, const std::string& programName,
                      CallCycle* cycle = nullptr);
  /// The bytes of the script folder's file `name`; false when it cannot be
  /// read. In a load pass each file is read once: the cycle test and the
  /// load read the same bytes.
  bool readScriptFile(const std::string& name, std::string& bytes);
  /// The calls in `script` and the sub-programs it reaches that hold no
  /// sub-program, as "<script>: Call <name>".
  std::vector<std::string> unresolvedCalls(const Tuserscript& script) const;
  /// One load of a script with the sub-programs it reaches (a file, a
  /// sub-program loaded or pasted): each file is read once in it and each
  /// sub-program loaded once, every further call of its name sharing it as
  /// it was read, so that a load takes the time of its files, not of their
  /// paths (a chain of calls too: the cycle test follows the chain once).
  /// Loads nest; the outermost ends the pass.
  class LoadPass {
   public:
    explicit LoadPass(ScriptSystem& sys);
    ~LoadPass();
    LoadPass(const LoadPass&) = delete;
    LoadPass& operator=(const LoadPass&) = delete;

   private:
    ScriptSystem& sys_;
  };
  /// The first enabled line of `script` or of a sub-program it reaches
  /// whose keyword was not known when it was read (a placeholder), as
  /// "<script>", line <n>: "<line>"; empty when there is none.
  std::string firstUnknownLine(const Tuserscript& script) const;

 private:
  std::vector<std::string> callsIn(const std::string& programName);

  Clock& clock_;
  ScriptDialogs& dialogs_;
  ScriptEditorHost* editorHost_ = nullptr;
  std::unique_ptr<TCmdList> commandTable_;
  std::unique_ptr<Tuserscript> main_;
  std::atomic<Tuserscript*> current_;
  ProgramTree tree_;
  std::vector<std::unique_ptr<Tuserscript>> subPrograms_;
  /// The sub-programs by the name they were registered under.
  std::map<std::string, Tuserscript*> subProgramsByName_;
  /// Forgets what the load pass read: the files may change while an editor
  /// is open.
  void forgetPassFiles();

  /// The load passes open, and the sub-programs read in the outermost.
  int loadDepth_ = 0;
  std::set<std::string> readInPass_;
  /// The pass's files by name (those read whole).
  std::map<std::string, std::string> passFiles_;
  /// The programs the pass's cycle tests found clean (no call of theirs
  /// leads back to one of them or to a program of `cleanChain_`), and the
  /// chain they were tested against.
  std::set<std::string> cleanInPass_;
  std::vector<std::string> cleanChain_;
  /// Above 0 while a sub-program whose call passed the cycle test loads from
  /// its file: the test followed every call it reaches.
  int testedDepth_ = 0;
  uint32_t startTenths_;
  std::atomic<uint32_t> elapsedTenths_{0};
};

/// Makes a script the current one for a scope.
class CurrentScriptScope {
 public:
  CurrentScriptScope(ScriptSystem& sys, Tuserscript& s) : sys_(sys), old_(sys.CurrentScript()) {
    sys.setCurrentScript(s);
  }
  ~CurrentScriptScope() { sys_.setCurrentScript(old_); }
  CurrentScriptScope(const CurrentScriptScope&) = delete;
  CurrentScriptScope& operator=(const CurrentScriptScope&) = delete;

 private:
  ScriptSystem& sys_;
  Tuserscript& old_;
};

}  // namespace zovo
