// Script commands: their lines, list texts, parameters, dialogs and what
// they do to the main window's controls.
#include <gtest/gtest.h>

#include "model/date_hex.h"
#include "script/action_cmds.h"
#include "script/flow_cmds.h"
#include "script/run_context.h"
#include "script/value_cmds.h"
#include "script_fixture.h"

namespace zovo::test {
namespace {

// Helpers that build a command the way a loaded script line does and run it against the fixture's
// fake bindings.
class CommandModel : public ScriptFixture {
 protected:
  // A leading '/' marks a disabled line; it is stripped only for the lookup, so "/Yield|" finds
  // Yield, while loadFromLine gets the whole line with the slash and sets Enabled from it.
  std::unique_ptr<TRunCmd> fromLine(const std::string& line) {
    std::string_view key = lineKey(line);
    const bool disabled = !key.empty() && key[0] == '/';
    if (disabled) key.remove_prefix(1);
    auto c = sys.CommandTable().findCmd(key).Klone();
    c->loadFromLine(line);
    return c;
  }
  void run(TRunCmd& c) {
    // A fresh RunContext on each run, over the fixture's system and direct.
    RunContext ctx(sys, direct);
    c.doit(ctx);
  }
};

TEST_F(CommandModel, EachKindOfLineComesBackAsReadAndListsItsParameters) {
  struct Case {
    const char* line;
    const char* listEntry;
  };
  const Case cases[] = {
      {"Set Gain = |5,1,20,2,+,0", "Set Gain = +2"},
      {"Set Gain = |5,1,20,8,=,-1", "Set Gain = =8  r"},
      {"Set Meas. Light = |3,0,20,0,=,0", "Set Meas. Light = =0"},
      {"TimeStep(s) =|10,1,32000,60", "TimeStep(s) = 60"},
      {"Wait(s) =|10,1,32000,30", "Wait(s) = 30"},
      {"End of Repetition Block; Loops = |2,1,32000,5", "End of Repetition Block; Loops = 5"},
      {"Clock Mode = |0,0,3,2,-1", "Clock Mode = AL + Y  r"},
      {"Select Image = |0,0,17,5,0", "Select Image = Fv/Fm"},
      {"Set Meas. Freq. = |3,0,3,1,0", "Set Meas. Freq. = 4"},
      {"ML|Off", "ML Off"},
      {"Mean over AOI|On", "Mean over AOI On"},
      {"Yield|", "Yield"},
      {"Save Vuv File = |plant$outer", "Save Vuv File = plant$outer"},
      {"Set Fm Factor = | 1.000; 0.874; 1.127; 1.050", "Set Fm Factor =  1.050"},
      {"Message = |Message 1@first line@second", "Message = Message 1"},
      {"Remark = |dark adapted 20 min", "Remark = dark adapted 20 min"},
      {"Begin of Repetition Block |outer", "Begin of Repetition Block outer"},
      {"Spacer| ", " "},
      {"Exit|", "Exit"},
      {"Paste to Comment Line|", "Paste to Comment Line"},
      {"/Yield|", "Yield"},
      {"Frobnicate|x,y", "Frobnicate|x,y"},
      {"/no bar at all", "no bar at all"},
  };
  // Each line must come back unchanged from saveToLine: a last number of -1 shows as "  r" in the
  // list, Set Fm Factor lists the fourth of its four numbers, and an unknown keyword lists its
  // whole line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto cmd = fromLine(c.line);
    EXPECT_EQ(cmd->saveToLine(), c.line);
    EXPECT_EQ(cmd->Listentry(), c.listEntry);
    EXPECT_EQ(cmd->Enabled, c.line[0] != '/');
  }
}

TEST_F(CommandModel, UnknownKeywordsAreRedPlaceholdersThatDoNothing) {
  // "gain" in lower case does not match "Set Gain = ", so the line becomes the unknown
  // placeholder, which makes no calls when run.
  auto c = fromLine("Set gain = |5,1,20,2,+,0");  // case counts
  EXPECT_EQ(c->Color, clRed);
  run(*c);
  EXPECT_TRUE(binding.log.calls.empty());
}

TEST_F(CommandModel, FindCmdMatchesExactlyWithOneTrailingBlankForgiven) {
  TCmdList& t = sys.CommandTable();
  // "Call|" finds "Call " because one trailing blank in the table text is forgiven, and anything
  // after "|" is ignored; "Cal|" and "yield" show that there is no prefix or case-insensitive
  // match.
  EXPECT_EQ(t.findCmd("Call|").text, "Call ");
  EXPECT_EQ(t.findCmd("Set Fm Factor =").text, "Set Fm Factor = ");
  EXPECT_EQ(t.findCmd("Set Gain = |5,1,20,2,+,0").text, "Set Gain = ");
  EXPECT_TRUE(TCmdList::isUnknown(t.findCmd("Cal|")));
  EXPECT_TRUE(TCmdList::isUnknown(t.findCmd("yield")));
  // A group caption's keyword maps to the one shared DummyCommand object.
  EXPECT_EQ(&t.findCmd("-- Program Start -- |"), &TCmdList::DummyCommand());
  const TRunCmd& first = t.findCmd("Yield");
  EXPECT_EQ(&t.findCmd("Yield"), &first);  // a full round ends on it again
}

TEST_F(CommandModel, NumbersThatDoNotConvertRefuseTheLine) {
  // Blanks before a number are allowed, but a blank inside one ("6 0"), a missing or empty field,
  // a letter, or a value beyond int range each throw EConvertError.
  EXPECT_NO_THROW(fromLine("Set Gain = | 5, 1,20, 2,+,0"));  // blanks before numbers
  const char* bad[] = {"Set Gain = |5,1,x,2,+,0", "Set Gain = |5,1,20", "TimeStep(s) =|10,1,32000,6 0",
                       "TimeStep(s) =|10,1,32000,99999999999", "Set Fm Factor = |a; 0.874; 1.127; 1.0",
                       "Clock Mode = |0,0,3,,0"};
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    EXPECT_THROW(fromLine(line), EConvertError);
  }
  try {
    fromLine("Set Gain = |5,1,x,2,+,0");
  } catch (const EConvertError& e) {
    // The message quotes the text that failed to convert.
    EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
  }
}

TEST_F(CommandModel, ParameterPartsAreCutTo255CharactersExceptMessageLines) {
  const std::string longText(300, 'a');
  auto remark = fromLine("Remark = |" + longText);
  // The 300-character remark is cut to 255 on loading.
  EXPECT_EQ(remark->saveToLine(), "Remark = |" + std::string(255, 'a'));
  std::string umlauts;
  for (int i = 0; i < 300; ++i) umlauts += "\u00fc";
  auto name = fromLine("Save Vuv File = |" + umlauts);  // characters, not bytes
  // The 300 u-umlauts are cut to 255 characters of 2 UTF-8 bytes each, so the saved line is the
  // prefix plus 510 bytes.
  EXPECT_EQ(name->saveToLine().size(), std::string("Save Vuv File = |").size() + 2 * 255);
  auto msg = fromLine("Message = |M@" + longText);
  // Message lines are not cut at all.
  EXPECT_EQ(msg->saveToLine(), "Message = |M@" + longText);
}

TEST_F(CommandModel, AMessageLineWithAnAtComesBackAsTwoLines) {
  auto c = sys.CommandTable().findCmd("Message = ").Klone();
  // Queued dialog answers, used in order: the title "Note", then a two-line memo whose first line
  // holds an '@'.
  dialogs.texts.push_back({true, "Note"});
  dialogs.memos.push_back({true, {"take @ look", "second"}, true});
  c->edit(dialogs);
  auto back = fromLine(c->saveToLine());
  // In the saved line '@' separates the message lines, so the '@' typed inside the first line
  // splits it into two lines when the line is read back.
  EXPECT_EQ(static_cast<TmessageBox&>(*back).Strings, (std::vector<std::string>{"take ", " look", "second"}));
  EXPECT_EQ(static_cast<TmessageBox&>(*back).Mname, "Note");
}

TEST_F(CommandModel, SpinSettingsStepWithinTheSpinsLimits) {
  struct Case {
    int start;
    const char* param;
    int expected;
  };
  // The fields are value, min, max, step, op and flag; from 18, "+5" would give 23 and stops at
  // MaxValue 20.
  const Case cases[] = {
      {18, "5,1,20,5,+,0", 20},  // "+" stops at MaxValue
      {3, "5,1,20,5,-,0", 1},    // "-" stops at MinValue
      {3, "5,1,20,50,=,0", 20},  // "=" leaves the clamping to the spin
      {3, "5,1,20,7,=,0", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    binding.gain_.setValue(c.start);
    auto cmd = fromLine(std::string("Set Gain = |") + c.param);
    run(*cmd);
    EXPECT_EQ(binding.gain_.value(), c.expected);
    // PreviousValue holds the spin's value from before the command ran.
    EXPECT_EQ(static_cast<TsettingSpin&>(*cmd).PreviousValue, c.start);
  }
  // With the spin disabled the command leaves it unchanged.
  binding.gain_.enabled_ = false;
  auto cmd = fromLine("Set Gain = |5,1,20,7,=,0");
  run(*cmd);
  EXPECT_EQ(binding.gain_.value(), 7);  // unchanged from the last case
}

TEST_F(CommandModel, MeasuringLightSettingSwitchesTheLightByTheCommandsNumber) {
  binding.ml_.checked_ = true;
  run(*fromLine("Set Meas. Light = |3,0,20,0,=,0"));
  EXPECT_EQ(binding.mlIntens_.value(), 0);
  EXPECT_FALSE(binding.ml_.checked());
  // The checkbox follows the command's number: 0 switches the light off, and any non-zero step
  // switches it on.
  run(*fromLine("Set Meas. Light = |3,0,20,1,-,0"));  // a decrement of 1 still switches it on
  EXPECT_TRUE(binding.ml_.checked());
}

TEST_F(CommandModel, MenuCheckRunsTheItemsHandlerAsTheProgram) {
  binding.homogen_.checked_ = false;
  run(*fromLine("Mean over AOI|On"));
  EXPECT_TRUE(binding.homogen_.checked());
  // The item is checked first and its click handler runs after, in that order.
  EXPECT_EQ(binding.log.calls, (std::vector<std::string>{"HomogenAOIs.checked=1", "HomogenAOIs.click"}));
}

TEST_F(CommandModel, RemoteParametersChooseItemsByTheirText) {
  auto c = sys.CommandTable().findCmd("Select Image = ").Klone();
  // Remote text is matched against the item names; "Fv/Fm" is item 5.
  c->loadFromExternal("Fv/Fm");
  EXPECT_EQ(static_cast<Tradio&>(*c).value, 5);
  // A name that is no item chooses nothing.
  try {
    c->loadFromExternal("Fv/Fo");
    ADD_FAILURE() << "taken";
  } catch (const ELineRefused& e) {
    EXPECT_EQ(std::string(e.what()).rfind("No item \"Fv/Fo\" to choose: the items are 0 (", 0), 0u) << e.what();
  }
  // A refused name leaves the value chosen before.
  EXPECT_EQ(static_cast<Tradio&>(*c).value, 5);
}

TEST_F(CommandModel, EditDialogsSetTheParameters) {
  auto fm = fromLine("Set Fm Factor = | 1.000; 0.874; 1.127; 1.050");
  // OK on an unchanged value keeps the line as it was; the prompt shows the second and third
  // numbers as limits, and "Default" restores the first, 1.000.
  dialogs.numbers.push_back({true, 1.05, '=', false, false});  // OK without typing
  fm->edit(dialogs);
  EXPECT_EQ(fm->saveToLine(), "Set Fm Factor = | 1.000; 0.874; 1.127; 1.050");
  EXPECT_EQ(dialogs.numberRequests.back().prompt, "Set Fm Factor = [ 0.874.. 1.127]");
  dialogs.numbers.push_back({false, 0, '=', false, true});  // "Default"
  fm->edit(dialogs);
  EXPECT_EQ(fm->Listentry(), "Set Fm Factor =  1.000");

  auto gain = sys.CommandTable().findCmd("Set Gain = ").Klone();
  // The fourth field adds "  r" to the list text and is stored as -1, the last number of the line.
  dialogs.numbers.push_back({true, 3, '+', true, false});
  EXPECT_EQ(gain->edit(dialogs), "Set Gain = +3  r");
  EXPECT_EQ(dialogs.numberRequests.back().hint, "=, +, - No.");
  EXPECT_EQ(gain->saveToLine(), "Set Gain = |5,1,20,3,+,-1");

  auto step = sys.CommandTable().findCmd("TimeStep(s) =").Klone();
  // No answer is queued for this dialog.
  step->edit(dialogs);  // "Exit": the value stays, the line is still inserted
  EXPECT_EQ(step->saveToLine(), "TimeStep(s) =|10,1,32000,10");

  auto mode = sys.CommandTable().findCmd("Clock Mode = ").Klone();
  // Item 3 is "Ft only", the fourth of the items "SAT-Pulse, AL, AL + Y, Ft only".
  dialogs.choices.push_back({true, 3, true});
  EXPECT_EQ(mode->edit(dialogs), "Clock Mode = Ft only  r");

  auto ml = sys.CommandTable().findCmd("ML").Klone();
  dialogs.checks.push_back(false);
  EXPECT_EQ(ml->edit(dialogs), "ML Off");
  EXPECT_EQ(dialogs.shown.back(), "check:Check/Uncheck:ML_Button");

  EXPECT_EQ(sys.CommandTable().findCmd("Yield").Klone()->edit(dialogs), "Yield");
  // A group caption opens no dialog and returns empty text.
  EXPECT_EQ(sys.CommandTable().findCmd("-- General Commands --").Klone()->edit(dialogs), "");
}

TEST_F(CommandModel, FileNameParametersTakeTheLoopCounters) {
  TactionProcParstr& proto =
      static_cast<TactionProcParstr&>(const_cast<TRunCmd&>(sys.CommandTable().findCmd("Save Vuv File = ")));
  struct Case {
    const char* str;
    std::vector<std::string> loops;
    const char* expected;
  };
  // "$name" is replaced by that loop's counter, and a bare "$" by every counter in order; with no
  // loops the "$" part is dropped, so "x$plant" with outer:2 and plant:3 gives "x3".
  const Case cases[] = {
      {"leaf$plant", {"plant:3"}, "leaf3"},
      {"leaf", {"plant:3"}, "leaf"},
      {"leaf$plant", {}, "leaf"},  // outside a run
      {"x$plant", {"outer:2", "plant:3"}, "x3"},
      {"x$", {"a:1", "b:2"}, "x12"},
  };
  for (const Case& c : cases) {
    auto cmd = proto.Klone();
    auto& p = static_cast<TactionProcParstr&>(*cmd);
    p.str = c.str;
    EXPECT_EQ(p.parstr(c.loops), c.expected) << c.str;
  }
  // The counters follow "#" in loop order: 1 and 12 give "#112".
  EXPECT_EQ(TactionProcParstr::GetLoopCounter({"a:1", "b:12"}), "#112");
}

TEST_F(CommandModel, RemoteCallersRunOnlyRemoteableCommandsAndFileNamesNeedNoRun) {
  RunContext ctx(sys, direct);
  // Only remoteable commands act: Remark and Paste to Comment Line make no call, and the file name
  // runs without "$plant" because there are no loops.
  sys.CommandTable().ExtCommand("Set Gain = ", "+2", ctx);
  sys.CommandTable().ExtCommand("Save Vuv File = ", "leaf$plant", ctx);
  sys.CommandTable().ExtCommand("Remark = ", "not remote", ctx);
  sys.CommandTable().ExtCommand("Paste to Comment Line", "", ctx);
  EXPECT_EQ(binding.log.calls, (std::vector<std::string>{"gain=7", "SaveFromScript(leaf)"}));
}

}  // namespace
}  // namespace zovo::test
