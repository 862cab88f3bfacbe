// The script editor's logic and the main window's script actions.
#include <gtest/gtest.h>

#include <chrono>

#include "script/script_actions.h"
#include "script/script_editor.h"
#include "script_fixture.h"

namespace zovo::test {
namespace {

using Lines = std::vector<std::string>;

class Editor : public ScriptFixture {
 protected:
  Lines keywords(const std::vector<CommandEntry>& entries) {
    Lines out;
    for (const auto& e : entries) out.push_back(e.keyword);
    return out;
  }
  int indexOf(const std::vector<CommandEntry>& entries, const std::string& keyword) {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].keyword == keyword) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(Editor, ListsTheTablesGroupsAndFiltersByTheCheckedOnes) {
  ScriptEditor ed(sys, dialogs, sys.mainScript(), true);
  sys.mainScript().newFile("a.prg");
  ASSERT_TRUE(ed.show());
  EXPECT_EQ(ed.groupCaptions(), (Lines{"-- General Commands --", "-- Actinic Light Commands --",
                                       "-- General Settings --", "-- Light Settings --", "-- Options --"}));
  EXPECT_EQ(ed.controlCommands().size(), 12u);
  EXPECT_EQ(ed.commands().size(), 47u);
  EXPECT_EQ(ed.selectedCommand(), 1);
  for (int g = 0; g < 5; ++g) ed.setGroupChecked(g, false);
  EXPECT_TRUE(ed.commands().empty());
  ed.setGroupChecked(4, true);
  ed.setGroupChecked(1, true);
  EXPECT_EQ(keywords(ed.commands()), (Lines{"-- Actinic Light Commands --", "ML", "AL", "Ext", "", "-- Options --",
                                            "Mean over AOI", "Detect by Fo", "Show AOIs"}));
  EXPECT_TRUE(ed.commands()[0].caption);
  ed.groupClicked(4);
  EXPECT_EQ(ed.selectedCommand(), 5);
}

TEST_F(Editor, InsertsBehindTheCurrentLineAndRefusesWhatCannotBeInserted) {
  Tuserscript& s = sys.mainScript();
  s.newFile("a.prg");
  ScriptEditor ed(sys, dialogs, s, true);
  ed.show();
  ed.selectCommand(indexOf(ed.commands(), "Yield"));
  EXPECT_TRUE(ed.insertCommand());
  ed.selectCommand(indexOf(ed.commands(), "FvFm"));
  EXPECT_TRUE(ed.insertCommand());
  s.selectOnly(1);
  ed.selectCommand(indexOf(ed.commands(), "New Record"));
  EXPECT_TRUE(ed.insertCommand());
  EXPECT_EQ(s.saveLines(), (Lines{"-- Program Start -- |", "Yield|", "New Record|", "FvFm|"}));

  ed.selectControlCommand(indexOf(ed.controlCommands(), "End of Repetition Block; Loops = "));
  EXPECT_FALSE(ed.insertControlCommand());  // no open block
  ed.selectCommand(0);                      // a group caption
  EXPECT_FALSE(ed.insertCommand());
  ed.selectControlCommand(11);  // the blank
  EXPECT_FALSE(ed.insertControlCommand());
  EXPECT_EQ(s.Count(), 4);

  s.selectOnly(3);
  ed.selectControlCommand(indexOf(ed.controlCommands(), "Begin of Repetition Block "));
  dialogs.texts.push_back({true, "loop"});
  EXPECT_TRUE(ed.insertControlCommand());
  ed.selectControlCommand(indexOf(ed.controlCommands(), "End of Repetition Block; Loops = "));
  EXPECT_TRUE(ed.insertControlCommand());
  EXPECT_EQ(s.listText(5), "End of Repetition Block; Loops = 2");
}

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

TEST_F(Editor, FileActions) {
  Tuserscript& s = sys.mainScript();
  ScriptEditor ed(sys, dialogs, s, true);
  // Shown without a name: the open dialog; cancelled, the editor closes.
  EXPECT_FALSE(ed.show());
  EXPECT_EQ(dialogs.shown.back(), "open");

  ed.newFile();  // cancelled: nothing
  EXPECT_EQ(s.Fname, "");
  dialogs.texts.push_back({true, "leaf"});
  ed.newFile();
  EXPECT_EQ(s.Fname, "leaf.prg");
  EXPECT_EQ(sys.tree().root().text, "leaf.prg");

  dialogs.files.push_back(dir / "new.prg");  // opening a name that does not exist
  ed.openFile();
  EXPECT_EQ(s.Fname, "new.prg");
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(ed.fileNameLabel(), "new.prg");

  writeScript("there.prg", {"-- Program Start -- |", "Yield|"});
  dialogs.files.push_back(dir / "there.prg");
  ed.openFile();
  EXPECT_EQ(s.Count(), 2);

  dialogs.files.push_back(dir / "saved.prg");
  ed.saveFile();
  std::string bytes;
  ASSERT_TRUE(readWholeFile(dir / "saved.prg", bytes));
  EXPECT_EQ(bytes, "-- Program Start -- |\r\nYield|\r\n");

  dialogs.memos.push_back({true, {"Leaf 3, dark adapted"}, true});
  ed.showCommentFile();
  ASSERT_TRUE(readWholeFile(dir / "saved.txt", bytes));
  EXPECT_EQ(bytes, "Leaf 3, dark adapted\r\n");
  EXPECT_EQ(dialogs.shown.back(), "memo:saved.txt");
}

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
  std::atomic<bool> runDown{false}, busy{false};
  std::string filename;
  std::atomic<int> editorShown{0}, captions{0};
  std::vector<std::string> errors, exceptions, pages;
  FakeRunControl view;
  std::function<void(RunAction)> onAction;
  std::atomic<int> ends{0};

  bool measureOn() const override { return measure; }
  void setMeasure(bool on) override { measure = on; }
  bool noDialog() const override { return noDlg; }
  void setNoDialog(bool on) override { noDlg = on; }
  bool automationClient() const override { return automation; }
  std::string getFilename() const override { return filename; }
  void showScriptEditor() override {
    ++editorShown;
    if (editorShownHook) editorShownHook();
  }
  std::function<void()> editorShownHook;
  void setRunScriptEnabled(bool on) override { runEnabled = on; }
  bool runScriptChecked() const override { return runChecked; }
  void setRunScriptChecked(bool on) override {
    runChecked = on;
    if (!on) ++ends;
  }
  void setRunButton(bool, bool down) override { runDown = down; }
  void showPage(const std::string& p) override { pages.push_back(p); }
  void setBusyCursor(bool b) override { busy = b; }
  void refreshMeasureCaption() override { ++captions; }
  RunControlView* createRunControl(const std::string& caption, std::function<void(RunAction)> a) override {
    pages.push_back("run-control:" + caption);
    onAction = std::move(a);
    return &view;
  }
  void handleException(std::exception_ptr e) override {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      exceptions.push_back(x.what());
    }
  }
  void showError(const std::string& t) override { errors.push_back(t); }
};

class Actions : public ScriptFixture {
 protected:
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
  ScriptActions a(sys, direct, host, {});
  // The editor is a dialog over the running measurement.
  bool measureDuringEditor = false;
  host.editorShownHook = [&] { measureDuringEditor = host.measure; };
  a.Script1Click();
  EXPECT_EQ(host.editorShown, 1);
  EXPECT_TRUE(measureDuringEditor);
  EXPECT_TRUE(host.measure);
  EXPECT_FALSE(host.runEnabled) << "no script to run";

  writeScript("remote.prg", {"-- Program Start -- |", "Yield|"});
  host.noDlg = true;
  host.filename = "remote";
  a.Script1Click();
  EXPECT_EQ(sys.mainScript().Fname, "remote.prg");
  EXPECT_EQ(host.editorShown, 1);
  EXPECT_TRUE(host.runEnabled);
  host.filename = "../remote";  // a remote name stays in the script folder
  sys.mainScript().newFile("x.prg");
  a.Script1Click();
  EXPECT_EQ(sys.mainScript().Fname, "x.prg");
}

TEST_F(Actions, RunScriptRunsOnItsThreadAndEndsTheRun) {
  loadMain({"-- Program Start -- |", "TimeStep(s) =|10,1,32000,2", "Yield|"});
  host.automation = true;
  ScriptActions a(sys, direct, host, dir / "script.log");
  a.RunScriptClick();
  EXPECT_TRUE(host.noDlg);
  EXPECT_EQ(host.pages, (Lines{"Image", "run-control:main.prg"}));
  ASSERT_TRUE(waitFor([&] { return host.ends > 0 && a.run()->finished(); }));
  EXPECT_TRUE(binding.log.contains("SP_Button.click"));
  EXPECT_FALSE(host.runChecked);
  EXPECT_FALSE(host.runDown);
  EXPECT_TRUE(host.noDlg);  // back to the automation client's setting
  EXPECT_TRUE(host.view.released);
  EXPECT_GT(host.captions, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "script.log"));
}

TEST_F(Actions, RunScriptAgainOrClosingTheWindowStopsTheRun) {
  FakeClock manual(FakeClock::Mode::Manual);
  ScriptSystem threaded(manual, dialogs);
  threaded.ScriptFolder = dir.path();
  threaded.createCommandTable(binding);
  writeScript("w.prg", {"-- Program Start -- |", "Wait(s) =|10,1,32000,32000", "Yield|"});
  threaded.mainScript().loadFromFile("w.prg");
  for (bool byWindow : {false, true}) {
    ScriptActions a(threaded, direct, host, {});
    host.ends = 0;
    a.RunScriptClick();
    ASSERT_TRUE(waitFor([&] { return manual.sleepers() == 1; }));
    if (byWindow) {
      host.onAction(RunAction::Closed);
    } else {
      a.RunScriptClick();
      EXPECT_FALSE(host.noDlg);
    }
    ASSERT_TRUE(waitFor([&] { return a.run()->finished(); }));
    EXPECT_EQ(host.ends, 1);
    EXPECT_FALSE(binding.log.contains("SP_Button.click"));
  }
}

TEST_F(Actions, AScriptWithAMissingSubProgramDoesNotRun) {
  loadMain({"-- Program Start -- |", "Call |gone.prg"});
  ScriptActions a(sys, direct, host, {});
  a.RunScriptClick();
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_NE(host.errors[0].find("main.prg: Call gone.prg"), std::string::npos);
  EXPECT_FALSE(host.runChecked);
  EXPECT_TRUE(host.view.released);
  EXPECT_EQ(a.run(), nullptr);
}

}  // namespace
}  // namespace zovo::test
