// The underscore commands and "_shutdown", against a fake program.
#include "remote/ebrin.h"

#include <gtest/gtest.h>

#include "remote/fake_host.h"
#include "support/temp_dir.h"

namespace zovo::test {
namespace {

// The byte that closes every reply the decoder leaves in Antwort; an echoed command is expected as
// the command followed by it.
const std::string E = "\x13";

// Puts the host's calls on one line, separated by "; ", so a row can name them as one string: no
// calls give "", two calls give "shutdown; shutdown".
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : "; ") + x;
  return s;
}

// Each row runs on a fresh host and decoder. The calls column is what the host was asked, and an
// empty reply column means the command comes back as its own echo. "_savePicture_measureFt" shows
// the rule in the test's name: it reaches measureFt, the earlier table row, and not savePicture.
TEST(UnderscoreCommands, TheFirstWordInTableOrderDecides) {
  struct Row {
    std::string cmd, calls, reply;
  };
  // The frequency rows map 1, 2, 4 and 8 to items 3, 2, 1 and 0, and any other number such as 3 is
  // passed on as it is. "_getFo", "_getFm" and "_getFvFm" ask for frames 0, 1 and 2.
  const std::vector<Row> rows = {
      {"_switchML_on", "switchML 1", ""},
      {"_switchML_off", "switchML 0", ""},
      {"_switchML", "switchML 0", ""},  // no parameter: p is the word itself
      {"_setML_7", "setMLIntens 7", ""},
      {"_setMLfreq_1", "setMLFrequencyItem 3", ""},
      {"_setMLfreq_2", "setMLFrequencyItem 2", ""},
      {"_setMLfreq_4", "setMLFrequencyItem 1", ""},
      {"_setMLfreq_8", "setMLFrequencyItem 0", ""},
      {"_setMLfreq_3", "setMLFrequencyItem 3", ""},  // else the number itself
      {"_switchAL_on", "switchAL 1", ""},
      {"_setAL_12", "setALIntens 12", ""},
      {"_setALwidth_30", "setALWidth 30", ""},
      {"_setSP_8", "setSPIntens 8", ""},
      {"_setSPno_5", "setSPCount 5", ""},
      {"_setSPiv_60", "setSPInterval 60", ""},
      {"_measureFoFm", "satPulse", ""},
      {"_measureFt", "measureFt", ""},
      {"_savePicture_measureFt", "measureFt", ""},  // row 11 comes before row 18
      {"_getFo", "currentFrame 0", ""},
      {"_getFm", "currentFrame 1", ""},
      {"_getFvFm", "currentFrame 2", ""},
      {"_clearPictures", "", ""},
      {"_showPicture_6", "showPicture 6", ""},
      {"_showLiveVideo", "showLiveVideo", ""},
      {"_savePicture_leaf", "savePicture leaf", ""},
      {"_saveVuv_Plant3", "saveRecord Plant3", ""},
      {"_saveVuv_sub/Plant3", "saveRecord sub/Plant3", ""},
      {"_runScript", "runScript", ""},
      {"_status", "", "ready" + E},
      {"_nothing", "", ""},
      {"_", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cmd);
    FakeHost host("/data");
    TEbrin e(host);
    e.handleVexocmd(r.cmd);  // no connect needed
    EXPECT_EQ(joined(host.calls), r.calls);
    // Antwort is either the given reply or the command echoed with E.
    EXPECT_EQ(e.Antwort, r.reply.empty() ? r.cmd + E : r.reply);
  }
}

// Every bad command must throw RemoteCommandError and leave everything as it was: Antwort, the
// file name, and a host with no calls. The list covers non-numbers, missing numbers, frequencies
// outside the table, paths that climb with "..", absolute paths in either style, and a control
// byte in a name.
TEST(UnderscoreCommands, FailuresAreErrorsAndChangeNothing) {
  const std::vector<std::string> bad = {
      "_setML_x",        "_setAL_",          "_setMLfreq_16", "_setMLfreq_-1", "_showPicture_six",
      "_saveVuv_../x",   "_saveVuv_/etc/x",  "_saveTiff_..",  "_savePicture_C:\\x",
      "_loadScript_C:\\run_1", "_saveVuv_a\x01" "b",
  };
  for (const std::string& cmd : bad) {
    SCOPED_TRACE(cmd);
    FakeHost host("/data");
    TEbrin e(host);
    // This first sets Antwort to "ready", so the check below can see that the failing command left
    // it alone.
    e.handleVexocmd("_status");
    e.setFilename("keep");
    EXPECT_THROW(e.handleVexocmd(cmd), RemoteCommandError);
    EXPECT_EQ(e.Antwort, "ready" + E);
    EXPECT_EQ(e.getFilename(), "keep");
    // The streamed message is only built when the check fails, and calls then holds at least one
    // entry for front().
    EXPECT_TRUE(host.calls.empty()) << host.calls.front();
  }
}

// Everything after the "_loadScript_" word is the name, later underscores and slashes included.
TEST(UnderscoreCommands, LoadScriptTakesTheNameAfterTheFirstSeparator) {
  FakeHost host("/data");
  TEbrin e(host);
  e.handleVexocmd("_loadScript_runs/run_1");
  EXPECT_EQ(e.getFilename(), "runs/run_1");
  EXPECT_EQ(joined(host.calls), "loadScript");
}

// The script is named with or without its extension; one that is not there,
// and a run that cannot start, fail the command.
TEST(UnderscoreCommands, ScriptsThatCannotLoadOrRunFail) {
  struct Case {
    std::string cmd;
    bool there;
    std::string refusal;
    // The name after the case runs; "keep" means the command left it unchanged.
    std::string name;   // the file name after it ("keep": unchanged)
    std::string error;  // start of the message; empty: success
  };
  // One ".prg" is taken off regardless of case, so "run_1.prg.prg" leaves "run_1.prg". A name made
  // only of ".prg" stays whole. A missing script keeps the old name and is reported with ".prg"
  // added.
  const std::vector<Case> cases = {
      {"_loadScript_run_1", true, "", "run_1", ""},
      {"_loadScript_run_1.prg", true, "", "run_1", ""},
      {"_loadScript_run_1.PRG", true, "", "run_1", ""},
      {"_loadScript_run_1.prg.prg", true, "", "run_1.prg", ""},
      {"_loadScript_.prg", true, "", ".prg", ""},
      {"_loadScript_nothere", false, "", "keep", "No script \"nothere.prg\""},
      {"_loadScript_nothere.prg", false, "", "keep", "No script \"nothere.prg\""},
      {"_runScript", true, "Measure is off: the script does not run", "keep", "Measure is off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    TempDir data;
    FakeHost host(data.path());
    host.scriptThere = c.there;
    host.runRefusal = c.refusal;
    TEbrin e(host);
    e.setFilename("keep");
    std::vector<VexmoAnswer> answers;
    // With a callback the outcome comes back as one answer, not as a thrown error.
    e.handleVexocmd(c.cmd, [&answers](const VexmoAnswer& a) { answers.push_back(a); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].ok, c.error.empty()) << answers[0].text;
    if (!c.error.empty()) {
      // rfind from position 0 returns 0 only when the text starts with the expected message.
      EXPECT_EQ(answers[0].text.rfind(c.error, 0), 0u) << answers[0].text;
    }
    EXPECT_EQ(e.getFilename(), c.name);
  }
}

// "_status" says busy while a script runs or while the busy counter is set, and ready otherwise.
// While a script runs, "_scriptError" also says busy; after a run that ended normally it says
// "none".
TEST(UnderscoreCommands, StatusFollowsTheScriptAndTheBusyCounter) {
  FakeHost host("/data");
  TEbrin e(host);
  host.script = true;
  e.handleVexocmd("_status");
  EXPECT_EQ(e.Antwort, "busy" + E);
  e.handleVexocmd("_scriptError");
  EXPECT_EQ(e.Antwort, "busy" + E);
  host.script = false;
  e.setBusy(true);
  e.handleVexocmd("_status");
  EXPECT_EQ(e.Antwort, "busy" + E);
  e.setBusy(false);
  e.handleVexocmd("_status");
  EXPECT_EQ(e.Antwort, "ready" + E);
  e.handleVexocmd("_scriptError");
  EXPECT_EQ(e.Antwort, "none" + E) << "the last run ran to its end";
  // Why the last run ended, as one line of Latin-1; "_status" keeps its word.
  host.runError = "Script \"\xc3\xa4.prg\", line 2 (Yield|): no\nrecord";
  e.handleVexocmd("_scriptError");
  // The two UTF-8 bytes become one Latin-1 byte and the newline becomes a space.
  EXPECT_EQ(e.Antwort, "Script \"\xe4.prg\", line 2 (Yield|): no record" + E);
  e.handleVexocmd("_status");
  EXPECT_EQ(e.Antwort, "ready" + E);
}

TEST(UnderscoreCommands, LetterCommandsStillGoThroughTheDecoder) {
  FakeHost host("/data");
  TEbrin e(host);
  // Before "HiVode", "i" is only echoed; after it, "i" gets the answer "2.56va".
  e.handleVexocmd("i");
  EXPECT_EQ(e.Antwort, "i" + E);
  e.handleVexocmd("HiVode");
  e.handleVexocmd("i");
  EXPECT_EQ(e.Antwort, "2.56va" + E);
}

// TEbrin only echoes "_shutdown". TTolmar calls shutdown for both underscore spellings, and plain
// "shutdown" is echoed without any call.
TEST(UnderscoreCommands, ShutdownOnlyForTheEepromEdition) {
  FakeHost host("/data");
  TEbrin e(host);
  e.handleVexocmd("_shutdown");
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(e.Antwort, "_shutdown" + E);
  TTolmar t(host);
  t.handleVexocmd("_shutdown");
  t.handleVexocmd("_now_shutdown_please");
  EXPECT_EQ(joined(host.calls), "shutdown; shutdown");
  EXPECT_EQ(t.Antwort, "_now_shutdown_please" + E);
  host.calls.clear();
  t.handleVexocmd("shutdown");  // not an underscore command: echoed before connecting
  EXPECT_TRUE(host.calls.empty());
}

TEST(UnderscoreCommands, TheRemoteFrameIsWhatGetTookAndSaveTiffWrites) {
  TempDir data;
  FakeHost host(data.path());
  TEbrin e(host);
  e.handleVexocmd("_getFvFm");
  // The fake host fills frame kind 2 with 100 + 2, so the first value is 102.
  EXPECT_EQ((*e.IV_Frame)[0], 102);
  e.handleVexocmd("_saveTiff_fvfm");
  EXPECT_TRUE(std::filesystem::exists(data / "fvfm.tif"));
  std::filesystem::create_directory(data / "sub");
  // The backslash is taken as a folder separator, so the file lands in "sub" as b.tif.
  e.handleVexocmd("_saveTiff_sub\\b");  // the partner's separator
  EXPECT_TRUE(std::filesystem::exists(data / "sub" / "b.tif"));
  e.storeFrame(nullptr);
  // After storeFrame(nullptr), IV_Frame still exists but holds zeros.
  EXPECT_EQ((*e.IV_Frame)[0], 0);
}

}  // namespace
}  // namespace zovo::test
