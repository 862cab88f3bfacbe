// Script files, the command-list export, editing the lines and loading
// sub-programs.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/date_hex.h"
#include "script/flow_cmds.h"
#include "script/value_cmds.h"
#include "script_fixture.h"

namespace zovo::test {
namespace {

using Lines = std::vector<std::string>;

// Adds two readers to the fixture: a script's lines in file form and a file's raw bytes for
// byte-exact comparison.
class ScriptFile : public ScriptFixture {
 protected:
  Lines saved(const Tuserscript& s) const { return s.saveLines(); }
  std::string fileBytes(const std::string& name) {
    std::string b;
    readWholeFile(dir / name, b);
    return b;
  }
};

// Seven CRLF-ended lines, each a command text, a bar and its parameters; a leading slash marks a
// disabled line.
const char kExample[] =
    "-- Program Start -- |\r\n"
    "/Set Gain = |5,1,20,8,=,0\r\n"
    "Begin of Repetition Block |outer\r\n"
    "TimeStep(s) =|10,1,32000,60\r\n"
    "Yield|\r\n"
    "Save Vuv File = |plant$outer\r\n"
    "End of Repetition Block; Loops = |2,1,32000,5\r\n";

// Loading then saving under another name must give the same bytes, and neither step leaves the
// script modified.
TEST_F(ScriptFile, TheExampleFileComesBackByteForByte) {
  writeFileAtomic(dir / "example.prg", kExample);
  Tuserscript& s = sys.mainScript();
  s.loadFromFile("example.prg");
  EXPECT_EQ(s.Count(), 7);
  EXPECT_FALSE(s.modified());
  // Yield sits inside the repetition block, so its list text starts with "| "; the End line shows
  // its last parameter, 5.
  EXPECT_EQ(s.listText(4), "| Yield");
  EXPECT_EQ(s.listText(6), "End of Repetition Block; Loops = 5");
  s.Fname = "copy.prg";
  s.saveToFile();
  EXPECT_EQ(fileBytes("copy.prg"), kExample);
  EXPECT_FALSE(s.modified());
}

// Display text is converted to UTF-8, while saving writes the original bytes back, unknown
// commands and slash lines without a bar included.
TEST_F(ScriptFile, UnknownLinesAndEightBitTextsAreKept) {
  const std::string bytes =
      "-- Program Start -- |\r\n"
      "Remark = |Gr\xFCn \x80 \x81\r\n"   // Windows-1252, with an undefined code
      "Frobnicate|1,2\r\n"
      "/an old line without bar\r\n"
      "Save Vuv File = |Bl\xE4tter$x\r\n";
  writeFileAtomic(dir / "eight.prg", bytes);
  Tuserscript& s = sys.mainScript();
  s.loadFromFile("eight.prg");
  // 0x80 shows as the euro sign and the undefined 0x81 as U+0081, so no byte is lost.
  EXPECT_EQ(s.listText(1), "Remark = Gr\u00fcn \u20ac \u0081");
  // An unknown command is kept and marked red.
  EXPECT_EQ(s.Items(2).Color, clRed);
  EXPECT_FALSE(s.Items(3).Enabled);
  s.saveToFile();
  EXPECT_EQ(fileBytes("eight.prg"), bytes);
}

// LF and a lone CR both end a line; the empty line and the line "|x", which has no command text,
// are dropped.
TEST_F(ScriptFile, LineEndsOtherThanCrLfAreReadAndEmptyLinesSkipped) {
  writeFileAtomic(dir / "lf.prg", "-- Program Start -- |\nYield|\n\n|x\rFvFm|");
  Tuserscript& s = sys.mainScript();
  s.loadFromFile("lf.prg");
  EXPECT_EQ(saved(s), (Lines{"-- Program Start -- |", "Yield|", "FvFm|"}));
  // Unlike the CRLF example, this load leaves the script modified.
  EXPECT_TRUE(s.modified());
}

// After the failed read the script keeps the name and holds a single line.
TEST_F(ScriptFile, AFileThatCannotBeReadLeavesAnEmptyScriptOfThatName) {
  Tuserscript& s = sys.mainScript();
  EXPECT_THROW(s.loadFromFile("missing.prg"), EScriptError);
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Fname, "missing.prg");
}

// The "x" in a numeric field throws EConvertError; that line and every line after it are dropped.
TEST_F(ScriptFile, ABadNumberStopsLoadingAndKeepsTheLinesBefore) {
  writeScript("bad.prg", {"-- Program Start -- |", "Yield|", "Set Gain = |5,1,20,x,=,0", "FvFm|"});
  Tuserscript& s = sys.mainScript();
  EXPECT_THROW(s.loadFromFile("bad.prg"), EConvertError);
  EXPECT_EQ(saved(s), (Lines{"-- Program Start -- |", "Yield|"}));
}

TEST_F(ScriptFile, TheCommandListExportListsEveryEntryOrTheRemoteOnes) {
  // Splits on CRLF; the check on start requires the export to end with CRLF and leave no text
  // behind.
  auto lines = [](const std::string& s) {
    Lines out;
    size_t start = 0;
    for (size_t p; (p = s.find("\r\n", start)) != std::string::npos; start = p + 2) out.push_back(s.substr(start, p - start));
    EXPECT_EQ(start, s.size());
    return out;
  };
  Lines all = lines(sys.CommandTable().ExportToString(false));
  Lines remote = lines(sys.CommandTable().ExportToString(true));
  // 59 entries in the full list and 50 in the remote one; all[0] is a heading and all[11] a blank
  // spacer line.
  EXPECT_EQ(all.size(), 59u);
  EXPECT_EQ(remote.size(), 50u);
  EXPECT_EQ(all[0], "-- Program Control Commands-- ");
  EXPECT_EQ(all[11], " ");
  const std::string gainLine = "Set Gain =  [=,+,-] [1..20]";
  EXPECT_NE(std::find(all.begin(), all.end(), gainLine), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "Clock Mode =  [SAT-Pulse,AL,AL + Y,Ft only]"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "Set Fm Factor =  [ 0.874.. 1.127]"), all.end());
  // These five entries appear only in the full export.
  for (const char* notRemote : {"TimeStep(s) = [1..32000]", "Call  ", "Remark =  [text]", "Exit ", "Spacer "}) {
    EXPECT_NE(std::find(all.begin(), all.end(), notRemote), all.end()) << notRemote;
    EXPECT_EQ(std::find(remote.begin(), remote.end(), notRemote), remote.end()) << notRemote;
  }

  // The file gets exactly the bytes of the string export, and an info message names it.
  sys.CommandTable().ExportToFile(false, dir.path(), dialogs);
  EXPECT_EQ(fileBytes("Command List.txt"), sys.CommandTable().ExportToString(false));
  EXPECT_EQ(dialogs.shown.back(), "info:Command List written to file Command List.txt");
}

// Lines: 1 step of 10, 2 A, 3 step of 5, 4 B, 5 disabled step of 7, 6 C; A is at 10, B at 10+5=15,
// and C stays at 15 because the disabled step counts nothing.
TEST_F(ScriptFile, ALinesTimeIsTheSumOfTheEnabledTimeStepsBeforeIt) {
  Tuserscript& s = loadMain({"-- Program Start -- |", "TimeStep(s) =|10,1,32000,10", "Ft only|",
                             "TimeStep(s) =|10,1,32000,5", "FvFm|", "/TimeStep(s) =|10,1,32000,7", "Yield|"});
  s.calcExeTimes();
  EXPECT_EQ(s.getTime(2), 10);  // A
  EXPECT_EQ(s.getTime(4), 15);  // B
  EXPECT_EQ(s.getTime(6), 15);  // C
  EXPECT_EQ(s.TotalTime(), 16);  // C's time and its duration
  // An index past the last line gives -1.
  EXPECT_EQ(s.getTime(7), -1);
}

class ScriptEditing : public ScriptFile {
 protected:
  // 0 start, 1 A, 2 begin, 3 B, 4 end, 5 C, 6 D
  Tuserscript& sample() {
    // A block holding B, with Remarks before and after it, to test indentation, pairing, deleting
    // and enabling.
    return loadMain({"-- Program Start -- |", "Remark = |A", "Begin of Repetition Block |b", "Remark = |B",
                     "End of Repetition Block; Loops = |2,1,32000,3", "Remark = |C", "Remark = |D"});
  }
  void select(Tuserscript& s, std::initializer_list<int> lines) {
    // selectOnly(-1) clears the selection before the listed lines are selected.
    s.selectOnly(-1);
    for (int i : lines) s.setSelected(i, true);
  }
  Lines texts(const Tuserscript& s) {
    Lines out;
    for (int i = 0; i < s.Count(); ++i) out.push_back(s.listText(i));
    return out;
  }
};

// A line between a Begin and its End is shown with "| ".
TEST_F(ScriptEditing, BlockLinesIndentWhatTheyEnclose) {
  Tuserscript& s = sample();
  EXPECT_EQ(texts(s), (Lines{"-- Program Start -- ", "Remark = A", "Begin of Repetition Block b", "| Remark = B",
                             "End of Repetition Block; Loops = 3", "Remark = C", "Remark = D"}));
  // The new Begin goes in at 6 and has no End, so D, now at 7, is indented; the inserted line
  // becomes current.
  s.Insert(6, sys.CommandTable().findCmd("Begin of Repetition Block ").Klone());
  EXPECT_EQ(s.listText(7), "| Remark = D");
  EXPECT_EQ(s.itemIndex(), 6);
}

// Deleting a Begin alone removes nothing and deselects it; with its End selected too, both go and
// B loses its indent.
TEST_F(ScriptEditing, ABlockBeginAloneIsKeptButGoesWithItsEnd) {
  Tuserscript& s = sample();
  select(s, {2});
  s.deleteSelected();
  EXPECT_EQ(s.Count(), 7);
  EXPECT_FALSE(s.selected(2));
  select(s, {2, 4});
  s.deleteSelected();
  EXPECT_EQ(texts(s), (Lines{"-- Program Start -- ", "Remark = A", "Remark = B", "Remark = C", "Remark = D"}));
}

TEST_F(ScriptEditing, UndoPutsDeletedLinesBackBehindTheLineBeforeTheLowest) {
  Tuserscript& s = loadMain({"-- Program Start -- |", "Remark = |1", "Remark = |2", "Remark = |3", "Remark = |4",
                             "Remark = |5", "Remark = |6"});
  select(s, {0, 3, 5});
  s.deleteSelected();
  EXPECT_EQ(sys.UndoBuffer, (Lines{"Remark = |3", "Remark = |5"}));
  s.Paste(sys.UndoBuffer, true);
  EXPECT_EQ(saved(s), (Lines{"-- Program Start -- |", "Remark = |1", "Remark = |2", "Remark = |3", "Remark = |5",
                             "Remark = |4", "Remark = |6"}));
}

// Toggling either end of a block flips both ends.
TEST_F(ScriptEditing, DisablingABlockLineDisablesItsPartner) {
  Tuserscript& s = sample();
  select(s, {2});
  s.EnableDisableSelected();
  EXPECT_FALSE(s.Items(2).Enabled);
  EXPECT_FALSE(s.Items(4).Enabled);
  select(s, {4});
  s.EnableDisableSelected();
  EXPECT_TRUE(s.Items(2).Enabled);
  EXPECT_TRUE(s.Items(4).Enabled);
  // Both ends are selected, so the pair flips once and not twice; the start line stays enabled,
  // and B flips as well.
  select(s, {0, 2, 3, 4});  // the whole block: both ends flip once
  s.EnableDisableSelected();
  EXPECT_TRUE(s.Items(0).Enabled);
  EXPECT_FALSE(s.Items(2).Enabled);
  EXPECT_FALSE(s.Items(3).Enabled);
  EXPECT_FALSE(s.Items(4).Enabled);
  // A disabled line is saved with a leading slash.
  EXPECT_EQ(s.saveLines()[2], "/Begin of Repetition Block |b");
}

// The copy keeps C's disabled state as a leading slash; pasting behind B puts both lines inside
// the block at 4 and 5, and the last pasted line becomes current.
TEST_F(ScriptEditing, CopiedLinesArePastedBehindTheCurrentLineInOrder) {
  Tuserscript& s = sample();
  select(s, {1, 5});
  s.Items(5).Enabled = false;
  s.copySelected();
  EXPECT_EQ(sys.CopyBuffer, (Lines{"Remark = |A", "/Remark = |C"}));
  s.selectOnly(3);
  s.Paste(sys.CopyBuffer, false);
  EXPECT_EQ(texts(s)[4], "| Remark = A");
  EXPECT_EQ(texts(s)[5], "| Remark = C");
  EXPECT_FALSE(s.Items(5).Enabled);
  EXPECT_EQ(s.itemIndex(), 5);
}

// An End pairs with the nearest Begin still open above it: 4 with 3, 5 with 2; the End at 1 has
// none, so its index is -1 and its depth 0.
TEST_F(ScriptEditing, BlocksPairWithTheNearestOpenBeginAndAStrayEndStaysLeft) {
  Tuserscript& s = loadMain({"-- Program Start -- |", "End of Repetition Block; Loops = |2,1,32000,2",
                             "Begin of Repetition Block |a", "Begin of Repetition Block |b",
                             "End of Repetition Block; Loops = |2,1,32000,2",
                             "End of Repetition Block; Loops = |2,1,32000,2"});
  EXPECT_EQ(static_cast<TRepeat_End&>(s.Items(1)).Begin_Index, -1);
  EXPECT_EQ(static_cast<TRepeat_End&>(s.Items(4)).Begin_Index, 3);
  EXPECT_EQ(static_cast<TRepeat_End&>(s.Items(5)).Begin_Index, 2);
  EXPECT_EQ(s.Items(1).LoopDepth, 0);
  // The inner End lies inside block a, so it is indented once.
  EXPECT_EQ(s.listText(4), "| End of Repetition Block; Loops = 2");
}

class SubPrograms : public ScriptFile {};

// main calls mid.prg, which calls sub.prg, and main calls sub.prg directly.
TEST_F(SubPrograms, CallsLoadTheirProgramsIntoTheTree) {
  writeScript("sub.prg", {"-- Program Start -- |", "TimeStep(s) =|10,1,32000,20", "Yield|"});
  writeScript("mid.prg", {"-- Program Start -- |", "Call |sub.prg"});
  Tuserscript& m = loadMain({"-- Program Start -- |", "Call |mid.prg", "Call |sub.prg"});
  auto& c1 = static_cast<TCall&>(m.Items(1));
  auto& c2 = static_cast<TCall&>(m.Items(2));
  ASSERT_NE(c1.SubUserscript, nullptr);
  EXPECT_EQ(c1.SubUserscript->Fname, "mid.prg");
  EXPECT_EQ(c2.SubUserscript->Count(), 3);
  // 20 for the step plus one for Yield, as TotalTime counted C above.
  EXPECT_EQ(c2.duration, 21);  // the sub-program's total time
  EXPECT_EQ(sys.subPrograms().size(), 2u);  // one script per name, shared by its calls
  ASSERT_EQ(sys.tree().root().children.size(), 2u);
  // Each call in main becomes a child of the root; mid's own call hangs below it.
  EXPECT_EQ(sys.tree().root().children[0]->children.at(0)->text, "sub.prg");
  EXPECT_EQ(&sys.CurrentScript(), &m);
  EXPECT_TRUE(sys.unresolvedCalls(m).empty());
  // A call whose program was loaded is shown bold.
  EXPECT_EQ(m.listLines()[1].bold, true);
}

// The cycle closes on main itself, through a.prg, or between a.prg and b.prg; the disabled call in
// b.prg is still followed while loading.
TEST_F(SubPrograms, CircularCallsAreRefusedWhereverTheCycleCloses) {
  struct Case {
    const char* what;
    Lines main;
    std::map<std::string, Lines> files;
  };
  const Case cases[] = {
      {"itself", {"-- Program Start -- |", "Call |main.prg"}, {}},
      {"through another",
       {"-- Program Start -- |", "Call |a.prg"},
       {{"a.prg", {"-- Program Start -- |", "Call |main.prg"}}}},
      {"deeper down",
       {"-- Program Start -- |", "Call |a.prg"},
       {{"a.prg", {"-- Program Start -- |", "Call |b.prg"}}, {"b.prg", {"-- Program Start -- |", "/Call |a.prg"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, lines] : c.files) writeScript(name, lines);
    // Cleared for each case, so the count covers this case only; files written by earlier cases
    // stay, and a.prg is rewritten in the third.
    dialogs.shown.clear();
    Tuserscript& m = loadMain(c.main);
    auto& call = static_cast<TCall&>(m.Items(1));
    EXPECT_EQ(call.SubUserscript, nullptr);
    EXPECT_EQ(call.Color, clRed);
    EXPECT_EQ(std::count(dialogs.shown.begin(), dialogs.shown.end(), "error:Circular Program Error"), 1);
    // Refusing the call changes the line's colour only; it is saved as it was read.
    EXPECT_EQ(m.saveLines(), c.main);  // the file's line stays as it was
    EXPECT_EQ(sys.unresolvedCalls(m).size(), 1u);
  }
}

TEST_F(SubPrograms, AMissingSubProgramIsRefusedWhenTheScriptLoads) {
  Tuserscript& m = loadMain({"-- Program Start -- |", "Yield|", "Call |gone.prg", "/Call |gone too.prg"});
  auto& call = static_cast<TCall&>(m.Items(2));
  EXPECT_EQ(call.SubUserscript, nullptr);
  ASSERT_FALSE(dialogs.shown.empty());
  // rfind at position 0 checks that the first message starts with this text.
  EXPECT_EQ(dialogs.shown[0].rfind("error:Sub-program \"gone.prg\" not found", 0), 0u);
  // Only the enabled call is reported, in the form "file: list text".
  EXPECT_EQ(sys.unresolvedCalls(m), (Lines{"main.prg: Call gone.prg"}));  // disabled calls do not run
  EXPECT_EQ(m.saveLines()[2], "Call |gone.prg");
}

TEST_F(SubPrograms, InsertingACallChoosesItsFileAndOpensItsEditor) {
  // Records each sub-program the editor is asked to open.
  struct Host : ScriptEditorHost {
    std::vector<std::string> edited;
    void editSubProgram(Tuserscript& sub) override { edited.push_back(sub.Fname); }
  } host;
  sys.setEditorHost(&host);
  Tuserscript& m = sys.mainScript();
  m.newFile("main.prg");
  sys.tree().root().text = "main.prg";
  sys.tree().select(&sys.tree().root());

  auto call = sys.CommandTable().findCmd("Call ").Klone();
  // The empty files queue answers the dialog with no file.
  EXPECT_EQ(call->edit(dialogs), "");  // no file chosen: nothing to insert
  dialogs.files.push_back(dir / "new.prg");
  // new.prg does not exist yet: its editor opens once and the new script has one line.
  EXPECT_EQ(call->edit(dialogs), "Call new.prg");  // a new sub-program, written in its editor
  EXPECT_EQ(host.edited, (Lines{"new.prg"}));
  EXPECT_EQ(static_cast<TCall&>(*call).SubUserscript->Count(), 1);

  // back.prg calls main.prg, the script being edited, so the call is refused with an empty result
  // and the tree selection stays on the root.
  writeScript("back.prg", {"-- Program Start -- |", "Call |main.prg"});
  auto circular = sys.CommandTable().findCmd("Call ").Klone();
  dialogs.files.push_back(dir / "back.prg");
  EXPECT_EQ(circular->edit(dialogs), "");
  EXPECT_EQ(dialogs.shown.back(), "error:Circular Program Error");
  EXPECT_EQ(sys.tree().selected(), &sys.tree().root());
}

// The sub-program's editor is the user's: a call pasted there is loaded
// over the files as they are then, also one the editor read before and
// that was saved since (now calling back into the main script).
TEST_F(SubPrograms, ACallPastedInASubProgramsEditorReadsTheFilesAsTheyAreThen) {
  writeScript("a.prg", {"-- Program Start -- |", "Remark = |a"});
  writeScript("b.prg", {"-- Program Start -- |", "Remark = |b"});
  struct Host : ScriptEditorHost {
    std::function<void(Tuserscript&)> edit;
    void editSubProgram(Tuserscript& sub) override { edit(sub); }
  } host;
  std::vector<TCall*> pasted;
  // The first paste happens while b.prg is plain; b.prg is then rewritten to call main.prg before
  // the second paste.
  host.edit = [&](Tuserscript& sub) {
    CurrentScriptScope current(sys, sub);
    sub.Paste({"Call |b.prg"}, false);
    // The pasted call is the last line of the sub-program.
    pasted.push_back(static_cast<TCall*>(&sub.Items(sub.Count() - 1)));
    writeScript("b.prg", {"-- Program Start -- |", "Call |main.prg"});
    sub.Paste({"Call |b.prg"}, false);
    pasted.push_back(static_cast<TCall*>(&sub.Items(sub.Count() - 1)));
  };
  sys.setEditorHost(&host);
  Tuserscript& m = sys.mainScript();
  m.newFile("main.prg");
  sys.tree().root().text = "main.prg";
  sys.tree().select(&sys.tree().root());
  auto call = sys.CommandTable().findCmd("Call ").Klone();
  dialogs.files.push_back(dir / "a.prg");
  EXPECT_EQ(call->edit(dialogs), "Call a.prg");
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_NE(pasted[0]->SubUserscript, nullptr);
  // The second call is read from the file as rewritten, so it closes a cycle back to main and is
  // refused.
  EXPECT_EQ(pasted[1]->SubUserscript, nullptr) << "b.prg now calls main.prg";
  EXPECT_EQ(dialogs.shown.back(), "error:Circular Program Error");
}

}  // namespace
}  // namespace zovo::test
