// Runs of scripts on virtual time: the schedule, repetition blocks,
// sub-programs, run control, the restore pass and the run log.
#include <gtest/gtest.h>

#include "script/run_context.h"
#include "script/script_log.h"
#include "script/script_run.h"
#include "script/value_cmds.h"
#include "script_fixture.h"

namespace zovo::test {
namespace {

using Lines = std::vector<std::string>;
using Times = std::vector<double>;

// Adds to the script fixture a way to build a run, step it on the virtual clock, and count its end
// calls and line updates.
class ScriptRunTest : public ScriptFixture {
 protected:
  // Builds the run over the fixture's script system, the direct dispatcher and the fake
  // run-control view. ScriptEndProcedure and UpdateLineNr only bump counters. An empty log path
  // gives a run with no run log. Building the run already throws EScriptError for a script with an
  // unresolved call.
  std::unique_ptr<ScriptRun> makeRun(const std::filesystem::path& log = {}) {
    RunCallbacks cb;
    cb.ScriptEndProcedure = [this] { ++endCalls; };
    cb.UpdateLineNr = [this] { ++lineUpdates; };
    return std::make_unique<ScriptRun>(sys, direct, &view, cb, log);
  }
  /// Steps every 100 ms of virtual time until the run ends or `limit`
  /// seconds have passed; `during` runs after each step with the time.
  bool runUntil(ScriptRun& run, double limit, const std::function<void(double)>& during = {}) {
    // Starts at true so that a limit already reached reports the run as still going.
    bool more = true;
    // The 1e-9 keeps a float rounding error from adding one step, so with limit 60 the last step
    // runs at 59.9 s.
    while (now() < limit - 1e-9) {
      more = run.step();
      if (!more) break;
      // The clock advances only after a step that wants more, so the run's end time is not pushed
      // 100 ms further.
      clock.advanceMs(100);
      // The hook sees the time after the advance, so an action at t comes before the step taken at
      // t.
      if (during) during(now());
    }
    return more;
  }
  // Checks the number of calls first, then each time within the tolerance: by default 0.15 s, one
  // 100 ms step plus slack.
  void expectTimes(const std::string& call, const Times& expected, double tolerance = 0.15) {
    Times got = secondsOf(call);
    ASSERT_EQ(got.size(), expected.size()) << call << ": " << ::testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << call << " #" << i;
  }

  FakeRunControl view;
  int endCalls = 0;
  int lineUpdates = 0;
};

// Here Loops = 5 is the last field of the block's end line, and $outer becomes the pass number in
// each saved file's name.
TEST_F(ScriptRunTest, TheExampleRecordsEveryPassSixtyOneSecondsApart) {
  loadMain({"-- Program Start -- |", "/Set Gain = |5,1,20,8,=,0", "Begin of Repetition Block |outer",
            "TimeStep(s) =|10,1,32000,60", "Yield|", "Save Vuv File = |plant$outer",
            "End of Repetition Block; Loops = |2,1,32000,5"});
  auto run = makeRun();
  EXPECT_FALSE(runUntil(*run, 400));
  run->finish();
  // Five passes 61 s apart; each pass's save follows its click by 1 s (plant1 at 61, plant5 at
  // 305).
  expectTimes("SP_Button.click", {60, 121, 182, 243, 304});
  expectTimes("SaveFromScript(plant1)", {61});
  expectTimes("SaveFromScript(plant5)", {305});
  // The leading "/" disables the Set Gain line, so gain=8 never reaches the main window.
  EXPECT_FALSE(binding.log.contains("gain=8"));
  EXPECT_EQ(std::count(view.events.begin(), view.events.end(), "text:End of Repetition Block; Loops = 5; done: 4"), 1);
  // end()[-2] is the event before the last, which is "release".
  EXPECT_EQ(view.events.end()[-2], "text:End of Repetition Block; Loops = 5");
  EXPECT_EQ(view.events.back(), "release");
  EXPECT_EQ(endCalls, 1);
  EXPECT_FALSE(sys.ScriptRunning);
  EXPECT_EQ(sys.RunThread, nullptr);
}

TEST_F(ScriptRunTest, LinesStartAtTheirTimeStepsAndMovedLinesDelayOnlyTheNext) {
  struct Case {
    const char* what;
    Lines script;
    std::vector<std::pair<const char*, double>> starts;
  };
  // Each case shares the fixture, so the loop below clears the log and moves the start before it.
  const Case cases[] = {
      {"A10 B15 C15",
       {"-- Program Start -- |", "TimeStep(s) =|10,1,32000,10", "Save Vuv File = |A", "TimeStep(s) =|10,1,32000,5",
        "Save Vuv File = |B", "/TimeStep(s) =|10,1,32000,7", "Save Vuv File = |C"},
       {{"A", 10}, {"B", 15}, {"C", 15.2}}},
      {"FvFm moves only the line after it",
       {"-- Program Start -- |", "TimeStep(s) =|10,1,32000,10", "FvFm|", "Save Vuv File = |A",
        "Save Vuv File = |B", "TimeStep(s) =|10,1,32000,5", "Save Vuv File = |C"},
       {{"A", 13}, {"B", 13.1}, {"C", 15}}},
      {"a disabled line waits for its moved time",
       {"-- Program Start -- |", "TimeStep(s) =|10,1,32000,5", "FvFm|", "/Save Vuv File = |A",
        "Save Vuv File = |B"},
       {{"B", 8.1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Calls of an earlier case would otherwise add to this case's counts.
    binding.log.calls.clear();
    binding.log.ms.clear();
    // Script times are whole seconds of the tick clock: start on one.
    if (clock.monotonicMs() % 1000) clock.advanceMs(1000 - clock.monotonicMs() % 1000);
    // secondsOf counts from here, so every case's times start at zero.
    startMs = clock.monotonicMs();
    loadMain(c.script);
    auto run = makeRun();
    EXPECT_FALSE(runUntil(*run, 60));
    run->finish();
    for (const auto& [name, t] : c.starts) expectTimes(std::string("SaveFromScript(") + name + ")", {t});
  }
}

// The first pass starts at 10 s, and later passes follow 11 s apart (10, 21, 32).
TEST_F(ScriptRunTest, ABlockRepeatsWithItsScheduledLengthAndCountsItsPasses) {
  loadMain({"-- Program Start -- |", "Begin of Repetition Block |plant", "TimeStep(s) =|10,1,32000,10", "Yield|",
            "Save Vuv File = |leaf$plant", "End of Repetition Block; Loops = |2,1,32000,3"});
  auto run = makeRun();
  EXPECT_FALSE(runUntil(*run, 100));
  run->finish();
  expectTimes("SP_Button.click", {10, 21, 32});
  for (const char* name : {"leaf1", "leaf2", "leaf3"})
    EXPECT_TRUE(binding.log.contains(std::string("SaveFromScript(") + name + ")")) << name;
  Lines texts;
  for (const auto& e : view.events)
    if (e.rfind("text:", 0) == 0) texts.push_back(e.substr(5));
  EXPECT_EQ(texts, (Lines{"End of Repetition Block; Loops = 3; done: 1", "End of Repetition Block; Loops = 3; done: 2",
                          "End of Repetition Block; Loops = 3; done: 3", "End of Repetition Block; Loops = 3"}));
}

// Here $col is the inner block's pass number, so p1 p2 comes once for each outer pass.
TEST_F(ScriptRunTest, NestedBlocksRunTheInnerBlockFromItsFirstPassAgain) {
  loadMain({"-- Program Start -- |", "Begin of Repetition Block |row", "Begin of Repetition Block |col",
            "Save Vuv File = |p$col", "End of Repetition Block; Loops = |2,1,32000,2",
            "End of Repetition Block; Loops = |2,1,32000,2"});
  auto run = makeRun();
  EXPECT_FALSE(runUntil(*run, 10));
  run->finish();
  Lines saves;
  // Every logged call is taken, so the run must log nothing here but the saves.
  for (const auto& c : binding.log.calls) saves.push_back(c);
  EXPECT_EQ(saves, (Lines{"SaveFromScript(p1)", "SaveFromScript(p2)", "SaveFromScript(p1)", "SaveFromScript(p2)"}));
}

TEST_F(ScriptRunTest, TheFirstTimeStepAnchorsTheTimeGrid) {
  // With Measure unchecked at the start, the Measure line logs measure.checked=1, which the hook
  // below waits for.
  binding.measure_.checked_ = false;
  loadMain({"-- Program Start -- |", "Measure|On", "TimeStep(s) =|10,1,32000,10", "Save Vuv File = |A"});
  // Switching Measure on takes 20 s on the main window.
  auto run = makeRun();
  bool slowed = false;
  // The hook jumps the clock by 20 s only once, right after Measure is switched on. The save then
  // comes 10 s after that, at 30 s and not 10 s.
  runUntil(*run, 60, [&](double) {
    if (!slowed && binding.log.contains("measure.checked=1")) {
      slowed = true;
      clock.advanceMs(20000);
    }
  });
  run->finish();
  expectTimes("SaveFromScript(A)", {30});
}

TEST_F(ScriptRunTest, BreakAndContinueCutThePauseOutOfTheSchedule) {
  loadMain({"-- Program Start -- |", "TimeStep(s) =|10,1,32000,10", "Save Vuv File = |A",
            "TimeStep(s) =|10,1,32000,10", "Save Vuv File = |B", "TimeStep(s) =|10,1,32000,10",
            "Save Vuv File = |C"});
  auto run = makeRun();
  runUntil(*run, 70, [&](double t) {
    // A window of 0.05 s matches exactly one of the 100 ms steps.
    if (std::abs(t - 12) < 0.05) run->Break();
    if (std::abs(t - 40) < 0.05) run->Continue();
  });
  run->finish();
  expectTimes("SaveFromScript(A)", {10});
  // C keeps its 10 s after B, with a wider tolerance of 0.25 s.
  expectTimes("SaveFromScript(B)", {50});  // 10 s after the last executed line, counted from the Continue
  expectTimes("SaveFromScript(C)", {60}, 0.25);
}

TEST_F(ScriptRunTest, SkipStartsTheWaitingLineWithinASecond) {
  loadMain({"-- Program Start -- |", "Wait(s) =|10,1,32000,600", "Save Vuv File = |A",
            "TimeStep(s) =|10,1,32000,5", "Save Vuv File = |B"});
  auto run = makeRun();
  // The Skip comes at 5 s, during the 600 s wait.
  runUntil(*run, 30, [&](double t) {
    if (std::abs(t - 5) < 0.05) run->Skip();
  });
  run->finish();
  Times a = secondsOf("SaveFromScript(A)");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_LE(a[0], 6.2);
  EXPECT_GE(a[0], 5);
  // After a Skip, the test expects B two steps after A, not 5 s after it.
  expectTimes("SaveFromScript(B)", {a[0] + 0.2});
  EXPECT_EQ(view.next.substr(0, 6), "Next: ");  // the countdown ran during the wait
}

TEST_F(ScriptRunTest, StopInsideASubProgramEndsTheWholeRunWithoutRestoring) {
  writeScript("sub.prg", {"-- Program Start -- |", "TimeStep(s) =|10,1,32000,100", "Save Vuv File = |late"});
  Tuserscript& m = loadMain({"-- Program Start -- |", "Set Gain = |5,1,20,8,=,-1", "Call |sub.prg"});
  auto run = makeRun();
  // runUntil returns false when the run ends before 10 s, so the Stop at 9 s ended the run.
  EXPECT_TRUE(runUntil(*run, 10, [&](double t) {
    if (std::abs(t - 9) < 0.05) run->Stop();
  }) == false);
  run->finish();
  // The last field of -1 marks the gain for the restore pass, so 8 staying proves the Stop skipped
  // that pass.
  EXPECT_EQ(binding.gain_.value(), 8);
  EXPECT_FALSE(binding.log.contains("SaveFromScript(late)"));
  // After the Stop, the current script is the main script again, not the sub-program.
  EXPECT_EQ(&sys.CurrentScript(), &m);
  EXPECT_TRUE(view.released);
  EXPECT_EQ(endCalls, 1);
}

// Each line ending in -1 is restored, and the Act. Width line ending in 0 keeps its 60.
TEST_F(ScriptRunTest, AtTheNormalEndMarkedSettingsGoBackLastLineFirst) {
  loadMain({"-- Program Start -- |", "Set Gain = |5,1,20,7,=,-1", "Set Damping = |2,0,5,3,=,-1",
            "Set Act. Width = |0,0,900,60,=,0", "/Set Sat. Light = |10,1,10,3,=,-1",
            "Begin of Repetition Block |b", "Set Gain = |5,1,20,1,+,-1",
            "End of Repetition Block; Loops = |2,1,32000,3"});
  auto run = makeRun();
  EXPECT_FALSE(runUntil(*run, 10));
  run->finish();
  // gain 5 → 7 → 8 → 9 → 10; the restore pass puts back 9 (before the
  // block line's last run), then damping, then the first line's 5.
  Lines tail(binding.log.calls.end() - 3, binding.log.calls.end());
  EXPECT_EQ(tail, (Lines{"gain=9", "Damping=2", "gain=5"}));
  EXPECT_EQ(binding.alDauer_.value(), 60);
  EXPECT_EQ(binding.spIntens_.value(), 9);
}

TEST_F(ScriptRunTest, SubProgramsRunBetweenTheirCallersLinesAndExitReturns) {
  // The sub-program's TimeStep of 5 counts from the caller's 10, so "in" starts at 15. Exit ends
  // the sub-program before "never".
  writeScript("sub.prg", {"-- Program Start -- |", "TimeStep(s) =|10,1,32000,5", "Save Vuv File = |in", "Exit|",
                          "Save Vuv File = |never"});
  loadMain({"-- Program Start -- |", "TimeStep(s) =|10,1,32000,10", "Call |sub.prg", "Save Vuv File = |after"});
  auto run = makeRun();
  std::vector<size_t> shownSizes;
  // The view's line count shows which program is on screen: 5 for the sub-program, 4 for the
  // caller.
  runUntil(*run, 60, [&](double) { shownSizes.push_back(view.lines.size()); });
  run->finish();
  expectTimes("SaveFromScript(in)", {15});
  EXPECT_FALSE(binding.log.contains("SaveFromScript(never)"));
  Times after = secondsOf("SaveFromScript(after)");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_GT(after[0], 15);
  EXPECT_LT(after[0], 15.5);
  EXPECT_NE(std::find(shownSizes.begin(), shownSizes.end(), 5u), shownSizes.end());  // the sub-program was shown
  EXPECT_EQ(view.lines.size(), 4u);  // then its caller again
}

// The text after "@" is left out of the message shown. The user's 30 s in the dialog moves A from
// 15 to 45 (10 + 30 + 5).
TEST_F(ScriptRunTest, AMessageMovesTheRestOfTheScheduleByTheUsersTime) {
  loadMain({"-- Program Start -- |", "TimeStep(s) =|10,1,32000,10", "Message = |Turn the leaf@and press OK",
            "TimeStep(s) =|10,1,32000,5", "Save Vuv File = |A"});
  bool modeDuringMessage = false;
  // Records whether the view is in message mode while the memo dialog is open, then stands for 30
  // s of the user's time.
  dialogs.onMemo = [&] {
    modeDuringMessage = view.messageMode;
    clock.advanceMs(30000);
  };
  auto run = makeRun();
  runUntil(*run, 80);
  run->finish();
  EXPECT_TRUE(modeDuringMessage);
  EXPECT_EQ(dialogs.shown.back(), "message:Turn the leaf");
  expectTimes("SaveFromScript(A)", {45}, 0.25);
}

// Each "Paste to Comment Line" adds what came before it, joined by "; ": first "Set Gain = 7",
// then "dark".
TEST_F(ScriptRunTest, CommentsGoFromSettingsAndRemarksIntoTheRecordComment) {
  loadMain({"-- Program Start -- |", "Set Gain = |5,1,20,7,=,0", "Paste to Comment Line|", "Remark = |dark",
            "Paste to Comment Line|"});
  auto run = makeRun();
  runUntil(*run, 5);
  run->finish();
  EXPECT_EQ(binding.comment_.text(), "Set Gain = 7; dark");
}

// A Reset at 5 s and a Continue at 8 s run "first" again at 8 s. A then follows at 18 s (8 + 10).
TEST_F(ScriptRunTest, ResetStartsTheMainScriptOverAfterContinue) {
  loadMain({"-- Program Start -- |", "Save Vuv File = |first", "TimeStep(s) =|10,1,32000,10",
            "Save Vuv File = |A"});
  auto run = makeRun();
  runUntil(*run, 30, [&](double t) {
    if (std::abs(t - 5) < 0.05) run->Reset();
    if (std::abs(t - 8) < 0.05) run->Continue();
  });
  run->finish();
  expectTimes("SaveFromScript(first)", {0, 8});
  expectTimes("SaveFromScript(A)", {18});
}

TEST_F(ScriptRunTest, AScriptWithOnlyItsStartLineEndsAtOnce) {
  // newFile leaves the script with only its start line, so there is no loadMain and no
  // LinkBeginEnd here.
  sys.mainScript().newFile("empty.prg");
  auto run = makeRun();
  // Without runUntil, begin() must be called before the first step().
  run->begin();
  EXPECT_FALSE(run->step());
  run->finish();
  EXPECT_EQ(endCalls, 1);
}

TEST_F(ScriptRunTest, AScriptWithAnUnresolvedCallDoesNotStart) {
  loadMain({"-- Program Start -- |", "Call |gone.prg"});
  EXPECT_THROW(makeRun(), EScriptError);
  EXPECT_FALSE(sys.ScriptRunning);
}

// The log keeps its earlier text and adds a blank line, a session header and one line per executed
// line. It ends with an end line and a duration line: 8 lines in all.
TEST_F(ScriptRunTest, TheRunLogCountsTenthsOfASecond) {
  const auto logPath = dir / "script.log";
  writeFileAtomic(logPath, "earlier run\r\n");
  loadMain({"-- Program Start -- |", "TimeStep(s) =|10,1,32000,10", "Save Vuv File = |A", "/Yield|",
            "Save Vuv File = |B"});
  auto run = makeRun(logPath);
  runUntil(*run, 30);
  run->finish();
  std::string bytes;
  ASSERT_TRUE(readWholeFile(logPath, bytes));
  std::vector<std::string> lines = splitTextLines(bytes);
  ASSERT_EQ(lines.size(), 8u) << bytes;
  EXPECT_EQ(lines[0], "earlier run");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2].rfind("Session created ", 0), 0u);
  // Splits a log line at each run of three spaces; for example "a   b   c" gives {a, b, c}.
  auto fields = [](const std::string& l) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t p; (p = l.find("   ", start)) != std::string::npos; start = p + 3) f.push_back(l.substr(start, p - start));
    f.push_back(l.substr(start));
    return f;
  };
  std::vector<std::string> ts = fields(lines[3]), a = fields(lines[4]), b = fields(lines[5]);
  ASSERT_EQ(ts.size(), 4u);
  EXPECT_EQ(ts[3], "TimeStep(s) =");
  EXPECT_EQ(a[3], "Save Vuv File = ");
  // Field 1 counts tenths of a second since the start, so 10 s between the TimeStep and A reads
  // 100.
  EXPECT_EQ(std::stoi(a[1]) - std::stoi(ts[1]), 100);  // elapsed tenths
  EXPECT_EQ(a[2], "100");                              // since the line before
  // B comes two steps (2 tenths) after A, since the disabled Yield in between is neither logged
  // nor waited for.
  EXPECT_EQ(b[2], "2");                                // the disabled line is not logged
  EXPECT_EQ(fields(lines[6])[2], "Script end");
  EXPECT_EQ(lines[7].rfind("Script duration ", 0), 0u);
  // The line's length is 8 for the clock time, 3 for each separator, the tenths, a 1-character
  // field 2, and 13 for "TimeStep(s) =".
  EXPECT_EQ(lines[3].size(), std::string("10:00:00").size() + 3 + ts[1].size() + 3 + 1 + 3 + 13);
}

}  // namespace
}  // namespace zovo::test
