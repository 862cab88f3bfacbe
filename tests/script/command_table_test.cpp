// The command table: its entries, and every command reaching what it is
// bound to in the main window.
#include <gtest/gtest.h>

#include <set>

#include "script/flow_cmds.h"
#include "script/run_context.h"
#include "script_fixture.h"

namespace zovo::test {
namespace {

// These tests use the ScriptFixture's system, clock, dialogs and fake binding.
class CommandTable : public ScriptFixture {};

TEST_F(CommandTable, HoldsFortyEightCommandsInSixGroups) {
  TCmdList& t = sys.CommandTable();
  // 59 entries: the 48 commands counted in the next test, plus 6 captions and 5 blanks.
  ASSERT_EQ(t.Count(), 59);
  int captions = 0, blanks = 0;
  int group = -1;
  for (int i = 0; i < t.Count(); ++i) {
    const TRunCmd& c = t.Items(i);
    // Each caption opens the next group, numbered from 0, and every entry after it must carry that
    // group's index.
    if (dynamic_cast<const TGroupCaption*>(&c)) {
      ++captions;
      EXPECT_EQ(c.GroupIndex, ++group) << c.text;
    } else {
      EXPECT_EQ(c.GroupIndex, group) << c.text;
    }
    if (dynamic_cast<const TBlank*>(&c)) ++blanks;
  }
  EXPECT_EQ(captions, 6);
  EXPECT_EQ(blanks, 5);
  // Entry 58 is the last one.
  EXPECT_FALSE(dynamic_cast<const TBlank*>(&t.Items(58)));  // group 5 ends with its last command
}

TEST_F(CommandTable, EveryBoundCommandReachesTheMainWindow) {
  struct Case {
    const char* keyword;
    const char* param;  // the remote parameter text
    bool main;          // doit runs on the GUI thread
    const char* call;   // what the main window sees
  };
  const Case cases[] = {
      {"Paste to Comment Line", "", true, "RptCommentQC="},
      {"New Record", "", true, "NewRecordButton.click"},
      {"FvFm", "", true, "Fm_Button.click"},
      {"Yield", "", true, "SP_Button.click"},
      {"Ft only", "", true, "FtfromScript"},
      {"Abs", "", false, "WMMeasureAbs"},
      {"Measure", "On", true, "measure.checked=1"},
      {"Start Light Curve", "", false, "WMStartLightCurve"},
      {"Start Induction Curve", "", false, "WMStartInductionCurve"},
      {"Stop Induction Curve", "", false, "WMStopInductionCurve"},
      {"Clock", "On", true, "UTimer_aktiv.checked=1"},
      {"Clock Time ", "=30", false, "UserTime=30"},
      {"Clock Mode = ", "AL + Y", true, "UtimerAktor=2"},
      {"Load Par File = ", "dark", true, "LoadParfileFromScript(dark)"},
      {"Load Vuv File = ", "a", true, "LoadFromScript(a)"},
      {"Save Vuv File = ", "b", true, "SaveFromScript(b)"},
      {"Save NIR File = ", "c", true, "SaveNIRfromScript(c)"},
      {"Export to Tiff File = ", "d", true, "Export2TiffFromScript(d)"},
      {"Export to CSV File = ", "e", true, "Export2CSVFromScript(e)"},
      {"Export all to CSV File = ", "f", true, "Exportall2CSVFromScript(f)"},
      {"Select Image = ", "Fv/Fm", true, "Frameselect=5"},
      {"Save Tiff Image = ", "g", true, "SaveTiffFromScript(g)"},
      {"Save Jpeg Image = ", "h", true, "SaveJpegFromScript(h)"},
      {"ML", "On", true, "ML_Button.checked=1"},
      {"AL", "On", true, "AL_Button.checked=1"},
      {"Ext", "On", true, "FR_Button.checked=1"},
      {"Recording Mode = ", "Ind.+Rec.", true, "IC_autoLight=2"},
      {"Set Gain = ", "=7", false, "gain=7"},
      {"Set Damping = ", "=3", false, "Damping=3"},
      {"Set Fm Factor = ", "1.05", true, "setFmFactorFromScript(1.050000)"},
      {"Set Meas. Light = ", "=4", false, "ML_Intens=4"},
      {"Set Meas. Freq. = ", "2", false, "Frequency=2"},
      {"Set Act. Light = ", "=6", false, "AL_intens=6"},
      {"Set Act. Width = ", "=100", false, "AL_dauer=100"},
      {"Set Sat. Light = ", "=8", false, "SP_Intens=8"},
      {"Set Sat. Width = ", "=10", false, "SP_dauer=10"},
      {"Mean over AOI", "On", true, "HomogenAOIs.checked=1"},
      {"Detect by Fo", "On", false, "DetectbyFo1.checked=1"},
      {"Show AOIs", "On", true, "showOverlay.checked=1"},
  };
  // The script's own commands act on the run, not on the main window
  // (their effects are the run's tests).
  const std::set<std::string> flow = {"TimeStep(s) =", "Wait(s) =", "Call ", "Begin of Repetition Block ",
                                      "End of Repetition Block; Loops = ", "Message = ", "Remark = ",
                                      "Spacer", "Exit"};
  // covered starts with the flow commands, so every non-Tdummy entry must be either a flow command
  // or one of the cases.
  std::set<std::string> covered(flow);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    const TRunCmd& proto = sys.CommandTable().findCmd(c.keyword);
    ASSERT_EQ(proto.text, c.keyword);
    // synchronize() reports whether doit must run on the GUI thread, and it must match the case's
    // main flag.
    EXPECT_EQ(proto.synchronize(), c.main);
    auto cmd = proto.Klone();
    // Parameters are loaded from the remote text, as a remote caller would send them.
    cmd->loadFromExternal(c.param);
    // The log is cleared first, so the expected call can only come from this command.
    binding.log.calls.clear();
    RunContext ctx(sys, direct);
    cmd->doit(ctx);
    EXPECT_TRUE(binding.log.contains(c.call)) << ::testing::PrintToString(binding.log.calls);
    covered.insert(c.keyword);
  }
  int commands = 0;
  for (int i = 0; i < sys.CommandTable().Count(); ++i) {
    const TRunCmd& c = sys.CommandTable().Items(i);
    // Tdummy entries are not commands and are not counted.
    if (dynamic_cast<const Tdummy*>(&c)) continue;
    ++commands;
    EXPECT_TRUE(covered.count(c.text)) << c.text;
  }
  EXPECT_EQ(commands, 48);
}

TEST_F(CommandTable, LimitsAndItemsComeFromTheControlsOrTheDesign) {
  struct Unbound : FakeBinding {
    // Limits 6 to 12 and a value of 8.
    FakeSpin narrow{log, "SP_dauer", 6, 12, 8};  // the device's limits
    SpinControl* SP_dauer() override { return &narrow; }
    SpinControl* gain() override { return nullptr; }
    ChoiceControl* UtimerAktor() override { return nullptr; }
  } unbound;
  ScriptSystem other(clock, dialogs);
  other.createCommandTable(unbound);
  // When the binding supplies a control, its limits are used (6..12); when it returns null, as for
  // gain and UtimerAktor, the limits and items come from the design.
  EXPECT_EQ(other.CommandTable().findCmd("Set Sat. Width = ").getValidParam(), "[=,+,-] [6..12]");
  EXPECT_EQ(other.CommandTable().findCmd("Set Gain = ").getValidParam(), "[=,+,-] [1..20]");
  EXPECT_EQ(other.CommandTable().findCmd("Clock Mode = ").getValidParam(), "[SAT-Pulse,AL,AL + Y,Ft only]");
  // A command whose control this program lacks fails when it runs.
  auto cmd = other.CommandTable().findCmd("Set Gain = ").Klone();
  RunContext ctx(other, direct);
  // gain() is null in this binding, so running the command throws EScriptError.
  EXPECT_THROW(cmd->doit(ctx), EScriptError);
}

}  // namespace
}  // namespace zovo::test
