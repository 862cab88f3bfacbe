// The script editor's logic and the main window's script actions.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "script/script_actions.h"
#include "script/script_editor.h"
#include "script_fixture.h"

namespace zovo::test {
namespace {

using Lines = std::vector<std::string>;

// Tests of the script editor on the fixture's script system and dialogs; the two helpers read the
// editor's command lists by keyword so a test does not hard-code positions that change with the
// checked groups.
class Editor : public ScriptFixture {
 protected:
  // The keywords in list order, group captions and blank separator entries included, so a whole
  // filtered list can be compared at once.
  Lines keywords(const std::vector<CommandEntry>& entries) {
    Lines out;
    for (const auto& e : entries) out.push_back(e.keyword);
    return out;
  }
  // Position of the first entry with this keyword, or -1 when no entry has it.
  int indexOf(const std::vector<CommandEntry>& entries, const std::string& keyword) {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].keyword == keyword) return static_cast<int>(i);
    return -1;
  }
};

// With all five groups checked the list holds 47 entries, captions included, and the first command
// behind the first caption is selected. Checking groups 4 and 1 again gives the table's group
// order, not the order of checking, with a blank entry between the groups.
TEST_F(Editor, ListsTheTablesGroupsAndFiltersByTheCheckedOnes) {
  ScriptEditor ed(sys, dialogs, sys.mainScript(), true);
  // A name before show(): without one, show() asks with the open dialog, as FileActions shows.
  sys.mainScript().newFile("a.prg");
  ASSERT_TRUE(ed.show());
  EXPECT_EQ(ed.groupCaptions(), (Lines{"-- General Commands --", "-- Actinic Light Commands --",
                                       "-- General Settings --", "-- Light Settings --", "-- Options --"}));
  EXPECT_EQ(ed.controlCommands().size(), 12u);
  EXPECT_EQ(ed.commands().size(), 47u);
  EXPECT_EQ(ed.selectedCommand(), 1);
  // Unchecking every group leaves no entry at all, captions too.
  for (int g = 0; g < 5; ++g) ed.setGroupChecked(g, false);
  EXPECT_TRUE(ed.commands().empty());
  ed.setGroupChecked(4, true);
  ed.setGroupChecked(1, true);
  EXPECT_EQ(keywords(ed.commands()), (Lines{"-- Actinic Light Commands --", "ML", "AL", "Ext", "", "-- Options --",
                                            "Mean over AOI", "Detect by Fo", "Show AOIs"}));
  EXPECT_TRUE(ed.commands()[0].caption);
  // Clicking group 4 selects its caption, which sits at index 5 of the filtered list: Actinic
  // caption 0, ML, AL, Ext, blank 4.
  ed.groupClicked(4);
  EXPECT_EQ(ed.selectedCommand(), 5);
}

// Each insert goes behind the current line and the inserted line becomes current; refused inserts
// leave the script's line count unchanged.
TEST_F(Editor, InsertsBehindTheCurrentLineAndRefusesWhatCannotBeInserted) {
  Tuserscript& s = sys.mainScript();
  s.newFile("a.prg");
  ScriptEditor ed(sys, dialogs, s, true);
  ed.show();
  ed.selectCommand(indexOf(ed.commands(), "Yield"));
  EXPECT_TRUE(ed.insertCommand());
  ed.selectCommand(indexOf(ed.commands(), "FvFm"));
  EXPECT_TRUE(ed.insertCommand());
  // Selecting Yield again puts New Record between Yield and FvFm, not at the end.
  s.selectOnly(1);
  ed.selectCommand(indexOf(ed.commands(), "New Record"));
  EXPECT_TRUE(ed.insertCommand());
  EXPECT_EQ(s.saveLines(), (Lines{"-- Program Start -- |", "Yield|", "New Record|", "FvFm|"}));

  // An end of a repetition block is refused while no block is open above the current line.
  ed.selectControlCommand(indexOf(ed.controlCommands(), "End of Repetition Block; Loops = "));
  EXPECT_FALSE(ed.insertControlCommand());  // no open block
  ed.selectCommand(0);                      // a group caption
  EXPECT_FALSE(ed.insertCommand());
  ed.selectControlCommand(11);  // the blank
  EXPECT_FALSE(ed.insertControlCommand());
  EXPECT_EQ(s.Count(), 4);

  // Behind FvFm, the begin line takes the queued text answer, and the end line then closes the
  // block at index 5.
  s.selectOnly(3);
  ed.selectControlCommand(indexOf(ed.controlCommands(), "Begin of Repetition Block "));
  // The queued answer of the text dialog the begin line asks for: accepted, with "loop".
  dialogs.texts.push_back({true, "loop"});
  EXPECT_TRUE(ed.insertControlCommand());
  ed.selectControlCommand(indexOf(ed.controlCommands(), "End of Repetition Block; Loops = "));
  EXPECT_TRUE(ed.insertControlCommand());
  // The end line shows its loop count, 2 here.
  EXPECT_EQ(s.listText(5), "End of Repetition Block; Loops = 2");
}

// Undo restores the deleted line in its old place and is disabled again at once, so one deletion
// comes back only once.
TEST_F(Editor, DeletedLinesComeBackOnceWithUndo) {
  Tuserscript& s = loadMain({"-- Program Start -- |", "Yield|", "FvFm|"});
  ScriptEditor ed(sys, dialogs, s, true);
  ed.show();
  EXPECT_FALSE(ed.undoEnabled());
  s.selectOnly(1);
  ed.deleteSelected();
  EXPECT_TRUE(ed.undoEnabled());
  ed.undoDelete();
  EXPECT_FALSE(ed.undoEnabled());
  EXPECT_EQ(s.saveLines(), (Lines{"-- Program Start -- |", "Yield|", "FvFm|"}));
}

// Each dialog answer is queued before the action that asks; an action with no queued answer takes
// the dialog as cancelled.
TEST_F(Editor, FileActions) {
  Tuserscript& s = sys.mainScript();
  ScriptEditor ed(sys, dialogs, s, true);
  // Shown without a name: the open dialog; cancelled, the editor closes.
  EXPECT_FALSE(ed.show());
  EXPECT_EQ(dialogs.shown.back(), "open");

  ed.newFile();  // cancelled: nothing
  EXPECT_EQ(s.Fname, "");
  // The answer "leaf" gets the ".prg" extension, and the tree's root takes the new name.
  dialogs.texts.push_back({true, "leaf"});
  ed.newFile();
  EXPECT_EQ(s.Fname, "leaf.prg");
  EXPECT_EQ(sys.tree().root().text, "leaf.prg");

  dialogs.files.push_back(dir / "new.prg");  // opening a name that does not exist
  ed.openFile();
  // A name with no file behind it starts a new script holding only its start line.
  EXPECT_EQ(s.Fname, "new.prg");
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(ed.fileNameLabel(), "new.prg");

  writeScript("there.prg", {"-- Program Start -- |", "Yield|"});
  dialogs.files.push_back(dir / "there.prg");
  ed.openFile();
  // The existing file is read whole: start line and Yield.
  EXPECT_EQ(s.Count(), 2);
  // A name the file system does not take is said, and the script stays.
  const std::string tooLong = std::string(300, 'x') + ".prg";
  // 300 characters plus ".prg" exceed the 255-byte name limit of the usual Linux file systems, so
  // the read fails with the system's own message.
  dialogs.files.push_back(dir / tooLong);
  ed.openFile();
  EXPECT_EQ(dialogs.shown.back(), "error:Script \"" + tooLong + "\" cannot be read: File name too long");
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(ed.fileNameLabel(), "there.prg");

  dialogs.files.push_back(dir / "saved.prg");
  ed.saveFile();
  std::string bytes;
  ASSERT_TRUE(readWholeFile(dir / "saved.prg", bytes));
  // Lines are saved with CR LF endings, the last one included.
  EXPECT_EQ(bytes, "-- Program Start -- |\r\nYield|\r\n");

  // The memo answer's text is written beside the script, under the script's name with ".txt".
  dialogs.memos.push_back({true, {"Leaf 3, dark adapted"}, true});
  ed.showCommentFile();
  ASSERT_TRUE(readWholeFile(dir / "saved.txt", bytes));
  EXPECT_EQ(bytes, "Leaf 3, dark adapted\r\n");
  EXPECT_EQ(dialogs.shown.back(), "memo:saved.txt");
}

// Appending a line marks the script modified. Answered no, close keeps the lines and the "*" on
// the name; a second close asks again and, answered yes, saves and clears the mark.
TEST_F(Editor, ClosingAChangedScriptAsksOnceAndNoMarksTheName) {
  Tuserscript& s = loadMain({"-- Program Start -- |", "Yield|"});
  ScriptEditor ed(sys, dialogs, s, true);
  ed.show();
  s.Append(sys.CommandTable().findCmd("FvFm").Klone());
  dialogs.questions.push_back(false);
  ed.close();
  EXPECT_EQ(std::count(dialogs.shown.begin(), dialogs.shown.end(),
                       "ask:Sript file main.prg not saved on disk! Save Script now?"),
            1);
  EXPECT_EQ(ed.fileNameLabel(), "main.prg*");
  EXPECT_EQ(s.Count(), 3);  // kept in memory for the run
  dialogs.questions.push_back(true);
  ed.close();
  EXPECT_FALSE(s.modified());
  EXPECT_EQ(ed.fileNameLabel(), "main.prg");
}

// ---- The main window's script actions ----

class FakeHost : public ScriptHost {
 public:
  // The run's end comes on the script thread here (direct dispatcher).
  std::atomic<bool> measure{true}, noDlg{false}, automation{false}, runChecked{false}, runEnabled{false};
  // runButton holds the enabled state as setRunButton computes it from Measure.
  std::atomic<bool> runDown{false}, busy{false}, runButton{false}, loadEnabled{true};
  std::string filename;
  // How often the editor was shown and the Measure caption refreshed.
  std::atomic<int> editorShown{0}, captions{0};
  // Messages shown, exceptions handled with a window, pages shown in order, and unattended errors
  // logged.
  std::vector<std::string> errors, exceptions, pages, logged;
  FakeRunControl view;
  // The run-control window's action callback, kept so a test can act as the window, e.g. with
  // RunAction::Closed.
  std::function<void(RunAction)> onAction;
  // Counts each unchecking of the Run menu item, which the tests take as one end of a run.
  std::atomic<int> ends{0};

  bool measureOn() const override { return measure; }
  void setMeasure(bool on) override { measure = on; }
  bool noDialog() const override { return noDlg; }
  void setNoDialog(bool on) override { noDlg = on; }
  bool automationClient() const override { return automation; }
  std::string getFilename() const override { return filename; }
  // The hook stands for what a user does in the editor, such as loading a script.
  void showScriptEditor() override {
    ++editorShown;
    if (editorShownHook) editorShownHook();
  }
  std::function<void()> editorShownHook;
  void setRunScriptEnabled(bool on) override { runEnabled = on; }
  bool runScriptChecked() const override { return runChecked; }
  // Only unchecking counts as an end; checking does not.
  void setRunScriptChecked(bool on) override {
    runChecked = on;
    if (!on) ++ends;
  }
  // The "Run" button waits for Measure, as the window's does.
  void setRunButton(bool enabled, bool down) override {
    runButton = enabled && measure;
    runDown = down;
  }
  void setLoadScriptEnabled(bool on) override { loadEnabled = on; }
  void showPage(const std::string& p) override { pages.push_back(p); }
  void setBusyCursor(bool b) override { busy = b; }
  void refreshMeasureCaption() override { ++captions; }
  // Records the page with the run's caption and hands out the one view, so a test can read its
  // events and whether it was released.
  RunControlView* createRunControl(const std::string& caption, std::function<void(RunAction)> a) override {
    pages.push_back("run-control:" + caption);
    onAction = std::move(a);
    return &view;
  }
  // Keeps the message of a std::exception for the test to compare.
  void handleException(std::exception_ptr e) override {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      exceptions.push_back(x.what());
    }
  }
  // The text passed in names the script and the line, as
  // AnUnattendedRunsErrorNamesTheScriptAndTheLine checks.
  void handleUnattendedException(std::exception_ptr, const std::string& text) override { logged.push_back(text); }
  void showError(const std::string& t) override { errors.push_back(t); }
};

// Runs of ScriptActions against the fake window; most tests here use the fixture's direct
// dispatcher.
class Actions : public ScriptFixture {
 protected:
  // Polls every 1 ms for at most 10 s and returns false on timeout. It runs no posted work itself,
  // so work queued for the GUI thread must be run inside done.
  bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
      if (std::chrono::steady_clock::now() > deadline) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  FakeHost host;
};

TEST_F(Actions, LoadScriptShowsTheEditorOrLoadsTheRemoteName) {
  // An empty log path: this run writes no script log.
  ScriptActions a(sys, direct, host, {});
  // The editor is a dialog over the running measurement.
  bool measureDuringEditor = false;
  host.editorShownHook = [&] { measureDuringEditor = host.measure; };
  a.Script1Click();
  EXPECT_EQ(host.editorShown, 1);
  EXPECT_TRUE(measureDuringEditor);
  EXPECT_TRUE(host.measure);
  // Nothing was loaded, so there is nothing to run.
  EXPECT_FALSE(host.runEnabled) << "no script to run";
  EXPECT_FALSE(host.runButton);

  // A script chosen in the editor: the menu item and the button, which
  // Measure did not switch this time, can run it.
  writeScript("chosen.prg", {"-- Program Start -- |", "Yield|"});
  host.editorShownHook = [&] { sys.mainScript().loadFromFile("chosen.prg"); };
  a.Script1Click();
  EXPECT_TRUE(host.runEnabled);
  EXPECT_TRUE(host.runButton);

  writeScript("remote.prg", {"-- Program Start -- |", "Yield|"});
  // Without dialogs the host's file name is loaded from the script folder, ".prg" added, and the
  // editor is not shown: the count stays at 2.
  host.noDlg = true;
  host.filename = "remote";
  a.Script1Click();
  EXPECT_EQ(sys.mainScript().Fname, "remote.prg");
  EXPECT_EQ(host.editorShown, 2);
  EXPECT_TRUE(host.runEnabled);
  EXPECT_TRUE(host.runButton);
  // A remote name stays in the script folder; a load refused leaves no
  // script to run, the one loaded before included.
  host.filename = "../remote";
  a.Script1Click();
  EXPECT_EQ(sys.mainScript().Fname, "");
  EXPECT_EQ(sys.mainScript().Count(), 1);
  EXPECT_EQ(a.loadError(), "No script \"../remote.prg\" to load in the script folder");
  EXPECT_FALSE(host.runEnabled);
}

// Under NoDialog nobody sees the placeholders of lines the program does not
// know: such a script, also through a sub-program, or one with nothing to
// run is not loaded, and the reason names the line. The editor keeps them.
TEST_F(Actions, ALoadWithoutDialogsRefusesUnknownLinesAndScriptsWithNothingToRun) {
  ScriptActions a(sys, direct, host, {});
  writeScript("typo_sub.prg", {"-- Program Start -- |", "Yield|", "Sav Vuv File = |x"});
  // Bytes that make no script line, written byte for byte.
  writeFileAtomic(dir / "noise.prg", std::string("\x01\x9d\xff\x00garble\r\n\x80\x81", 14));
  writeFileAtomic(dir / "empty.prg", "");
  // Each case is loaded without dialogs; the reason is searched for inside loadError, which puts
  // text before it.
  const struct {
    const char* name;
    std::vector<std::string> lines;  // none: written above
    const char* reason;
  } cases[] = {
      {"typo", {"-- Program Start -- |", "", "Save Vuv Fille = |x", "Yield|"},
       "not loaded: no command is known for line \"typo.prg\", line 3: \"Save Vuv Fille = |x\""},
      {"calls", {"-- Program Start -- |", "Call |typo_sub.prg"},
       "not loaded: no command is known for line \"typo_sub.prg\", line 3: \"Sav Vuv File = |x\""},
      {"noise", {}, "not loaded: no command is known for line \"noise.prg\", line 1: \"??\xc3\xbf?garble\""},
      {"empty", {}, "\"empty.prg\" not loaded: it holds no line to run"},
      {"start_only", {"-- Program Start -- |"}, "\"start_only.prg\" not loaded: it holds no line to run"},
      {"all_off", {"-- Program Start -- |", "/Yield|"}, "\"all_off.prg\" not loaded: it holds no line to run"},
  };
  host.noDlg = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.lines.empty()) writeScript(std::string(c.name) + ".prg", c.lines);
    host.filename = c.name;
    a.Script1Click();
    EXPECT_NE(a.loadError().find(c.reason), std::string::npos) << a.loadError();
    // A refused load leaves the main script at one line with no name.
    EXPECT_EQ(sys.mainScript().Count(), 1) << "nothing of it is left to run";
    EXPECT_FALSE(host.runEnabled);
    EXPECT_FALSE(host.runButton);
  }
  // A disabled line the program does not know is no reason.
  writeScript("ok.prg", {"-- Program Start -- |", "/Sav Vuv File = |x", "Yield|"});
  host.filename = "ok";
  a.Script1Click();
  EXPECT_EQ(a.loadError(), "");
  EXPECT_TRUE(host.runEnabled);

  // With dialogs the editor loads typo.prg: start line, placeholder and Yield, the blank line not
  // counted, and the script can run.
  host.noDlg = false;
  host.editorShownHook = [&] { sys.mainScript().loadFromFile("typo.prg"); };
  a.Script1Click();
  EXPECT_EQ(sys.mainScript().Count(), 3) << "the editor shows the placeholder";
  EXPECT_TRUE(host.runEnabled);
}

// The run's calls to the window wait for the GUI thread, as the program's
// event loop runs them: its end procedure comes after the click that
// started it has returned, however soon the run ends.
TEST_F(Actions, RunScriptRunsOnItsThreadAndEndsTheRun) {
  loadMain({"-- Program Start -- |", "TimeStep(s) =|10,1,32000,2", "Yield|"});
  host.automation = true;
  std::mutex queueMutex;
  std::deque<std::function<void()>> queue;
  const std::thread::id gui = std::this_thread::get_id();
  // Work posted by the run waits in a local queue until this thread runs it; only this thread
  // counts as the GUI thread.
  QueuedDispatcher dispatcher(
      [&](std::function<void()> fn) {
        std::lock_guard lock(queueMutex);
        queue.push_back(std::move(fn));
      },
      [gui] { return std::this_thread::get_id() == gui; });
  // Swaps the queue out under the lock and runs the work outside it, so work that posts again does
  // not wait on the same mutex.
  const auto runQueued = [&] {
    std::deque<std::function<void()>> work;
    {
      std::lock_guard lock(queueMutex);
      work.swap(queue);
    }
    for (auto& fn : work) fn();
  };
  ScriptActions a(sys, dispatcher, host, dir / "script.log");
  // The click sets NoDialog, shows the Image page, then the run-control page with the script's
  // name.
  a.RunScriptClick();
  EXPECT_TRUE(host.noDlg);
  EXPECT_EQ(host.pages, (Lines{"Image", "run-control:main.prg"}));
  EXPECT_TRUE(host.runDown) << "the Run button is down while the run lasts";
  // The run's end state, once its end procedure has run.
  ASSERT_TRUE(waitFor([&] {
    runQueued();
    return a.run()->finished() && !a.running();
  }));
  // The run ends exactly once.
  EXPECT_EQ(host.ends, 1);
  EXPECT_TRUE(binding.log.contains("SP_Button.click"));
  EXPECT_FALSE(host.runChecked);
  EXPECT_FALSE(host.runDown);
  EXPECT_TRUE(host.noDlg);  // the automation client's setting
  EXPECT_TRUE(host.view.released);
  EXPECT_GT(host.captions, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "script.log"));
  EXPECT_EQ(a.runError(), "") << "it ran to its end";
}

// A run holds NoDialog while it lasts; at its end NoDialog is as it was
// before (a remote peer's link keeps it), or as the link set it meanwhile;
// an automation client keeps it set.
TEST_F(Actions, NoDialogIsBackAsItWasBeforeTheRun) {
  // A manual clock holds the run at its first sleep until the test advances it, so NoDialog can be
  // read, and the link can change it, while the run lasts.
  FakeClock manual(FakeClock::Mode::Manual);
  ScriptSystem threaded(manual, dialogs);
  threaded.ScriptFolder = dir.path();
  threaded.createCommandTable(binding);
  writeScript("y.prg", {"-- Program Start -- |", "Yield|"});
  threaded.mainScript().loadFromFile("y.prg");
  // Each case: NoDialog before the click, whether an automation client is attached, what the link
  // sets during the run if anything, and NoDialog expected after the end.
  const struct {
    const char* name;
    bool before, automation;
    std::optional<bool> linkDuringRun;
    bool after;
  } cases[] = {
      {"off", false, false, {}, false},
      {"on", true, false, {}, true},
      {"automation client", false, true, {}, true},
      {"link off meanwhile", true, false, false, false},
      {"link on meanwhile", false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.noDlg = c.before;
    host.automation = c.automation;
    host.ends = 0;
    // A new ScriptActions for each case on the same script system and host.
    ScriptActions a(threaded, direct, host, {});
    a.RunScriptClick();
    ASSERT_TRUE(waitFor([&] { return manual.sleepers() == 1; }));
    EXPECT_TRUE(host.noDlg) << "while the run lasts";
    if (c.linkDuringRun) a.setNoDialogAfterRun(*c.linkDuringRun);
    ASSERT_TRUE(waitFor([&] {
      // Advances 100 ms whenever the run sleeps, until it ends.
      if (manual.sleepers() > 0) manual.advanceMs(100);
      return host.ends > 0 && a.run()->finished();
    }));
    EXPECT_EQ(bool(host.noDlg), c.after);
  }
}

// An error that ends a run nobody watches goes to the log with the script
// and the line; runError() keeps it until the next run.
TEST_F(Actions, AnUnattendedRunsErrorNamesTheScriptAndTheLine) {
  binding.sp_.onClick_ = [] { throw EScriptError("Record set is full"); };
  loadMain({"-- Program Start -- |", "Set Gain = |5,1,20,7,=,0", "Yield|", "Set Gain = |5,1,20,9,=,0"});
  host.noDlg = true;
  ScriptActions a(sys, direct, host, {});
  a.RunScriptClick();
  ASSERT_TRUE(waitFor([&] { return host.ends > 0 && a.run()->finished(); }));
  const std::string why = "Script \"main.prg\", line 3 (Yield|): Record set is full";
  EXPECT_EQ(a.runError(), why);
  EXPECT_EQ(host.logged, Lines{why});
  EXPECT_TRUE(host.exceptions.empty()) << "no window";
  // A second run that reaches its end clears the stored error.
  binding.sp_.onClick_ = nullptr;
  host.ends = 0;
  a.RunScriptClick();
  ASSERT_TRUE(waitFor([&] { return host.ends > 0 && a.run()->finished(); }));
  EXPECT_EQ(a.runError(), "");
}

TEST_F(Actions, RunScriptAgainOrClosingTheWindowStopsTheRun) {
  // Wait of 32000 s on a manual clock: the run never ends by itself, only when stopped.
  FakeClock manual(FakeClock::Mode::Manual);
  ScriptSystem threaded(manual, dialogs);
  threaded.ScriptFolder = dir.path();
  threaded.createCommandTable(binding);
  writeScript("w.prg", {"-- Program Start -- |", "Wait(s) =|10,1,32000,32000", "Yield|"});
  writeScript("other.prg", {"-- Program Start -- |", "Yield|"});
  threaded.mainScript().loadFromFile("w.prg");
  // The same run is stopped once by a second Run click and once by closing the run-control window.
  for (bool byWindow : {false, true}) {
    ScriptActions a(threaded, direct, host, {});
    host.ends = 0;
    a.RunScriptClick();
    ASSERT_TRUE(waitFor([&] { return manual.sleepers() == 1; }));
    EXPECT_FALSE(host.loadEnabled) << "no script replaces the running one";
    // Nor does a load without dialogs (a remote peer's, a run's own).
    host.filename = "other";
    host.noDlg = true;
    a.Script1Click();
    EXPECT_EQ(a.loadError(), "Script \"w.prg\" is running: no script loads until it has ended");
    EXPECT_EQ(threaded.mainScript().Fname, "w.prg");
    EXPECT_TRUE(a.running());
    // Either way stops the run at its wait, before Yield.
    if (byWindow)
      host.onAction(RunAction::Closed);
    else
      a.RunScriptClick();
    ASSERT_TRUE(waitFor([&] { return a.run()->finished(); }));
    EXPECT_EQ(host.ends, 1);
    EXPECT_FALSE(binding.log.contains("SP_Button.click"));
    // NoDialog set on the host during the run does not count: the end restores the value from
    // before the click.
    EXPECT_FALSE(host.noDlg) << "as before the run";
    EXPECT_TRUE(host.loadEnabled);
    EXPECT_EQ(a.runError(), "Script \"w.prg\" was stopped at the window before its end");
  }
}

// The missing sub-program is found before any run starts: one error names the calling script and
// its Call line, and no run object is made.
TEST_F(Actions, AScriptWithAMissingSubProgramDoesNotRun) {
  loadMain({"-- Program Start -- |", "Call |gone.prg"});
  ScriptActions a(sys, direct, host, {});
  a.RunScriptClick();
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_NE(host.errors[0].find("main.prg: Call gone.prg"), std::string::npos);
  EXPECT_FALSE(host.runChecked);
  // The run-control view is released even though no run started.
  EXPECT_TRUE(host.view.released);
  EXPECT_EQ(a.run(), nullptr);
}

}  // namespace
}  // namespace zovo::test
