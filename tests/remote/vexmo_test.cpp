// The letter commands of the remote-command decoder, against a fake program.
#include "remote/vexmo.h"
#include "remote/ebrin.h"

#include <gtest/gtest.h>


#include "remote/fake_host.h"
#include "support/temp_dir.h"

namespace zovo::test {
namespace {

// Joins the call names with "; " and puts no separator before the first, so an empty list gives
// "", matching an empty Step.calls.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : "; ") + x;
  return s;
}

/// One command and what must follow: the reply left in Antwort (or, starting
/// with "!", the start of the error message and Antwort unchanged) and the
/// program's calls.
struct Step {
  // Text passed to handleVexocmd.
  std::string cmd;
  std::string reply;
  // The host's calls for this command, joined as by joined().
  std::string calls;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

// E ends every echoed or answered reply in the table; kHi and kBy are one-byte connect and
// disconnect commands, and kHi is also the reply to a connect.
const std::string E = "\x13";
const std::string kHi = "\xD6", kBy = "\xDF";

TEST(VexmoDecoder, AnswersEachCommandAsTheTableSays) {
  // Most cases start with this connect step; connecting also calls disableDialog 1 on the host.
  const Step hi{"HiVode", kHi, "disableDialog 1"};
  const std::vector<Case> cases = {
      {"connect and version", {hi, {"i", "2.56va" + E, ""}}},
      {"connect by U+00D6", {{kHi, kHi, "disableDialog 1"}, {kHi, kHi, "disableDialog 1"}}},
      {"before connecting only echoes", {{"r", "r" + E, ""}, {"a3064", "a3064" + E, ""}, {"i", "i" + E, ""}}},
      {"disconnect", {hi, {"ByVode", kBy, "disableDialog 0; enablePARsensor 0"}, {"r", "r" + E, ""}}},
      {"disconnect by U+00DF", {hi, {kBy, kBy, "disableDialog 0; enablePARsensor 0"}}},
      {"disconnect while not connected echoes", {{"ByVode", "ByVode" + E, ""}}},
      {"time", {hi, {"u", "134501" + E, ""}}},
      {"c0001 only as the exact text", {hi, {"c0001", "c0001" + E, "measureAbs"}, {"c0101", "c0101" + E, ""},
                                        {"c00011", "c00011" + E, ""}}},
      {"a3064 with a name saves after the pulse",
       {hi, {"C1Leaf7", "Leaf7" + E, "newRecord 1"},
        {"a3064", "a3064" + E, "enablePARsensor 1; setPAR 100; satPulse; saveRecord Leaf7"}}},
      {"a3064 without a name saves nothing", {hi, {"a3064", "a3064" + E, "enablePARsensor 1; setPAR 100; satPulse"}}},
      {"a0000 uses the local sensor", {hi, {"A12", "12" + E, ""}, {"a0000", "a0000" + E, "enablePARsensor 0; satPulse"}}},
      {"a1 saves with the local sensor", {hi, {"A12", "12" + E, ""}, {"a1", "a1" + E, "enablePARsensor 0; satPulse; saveRecord 12"}}},
      {"PAR digits in either case", {hi, {"a2fFf", "a2fFf" + E, "enablePARsensor 1; setPAR 4095; satPulse"}}},
      {"b sets the actinic light",
       {hi, {"b00-2", "b00-2" + E, "setActinicLight -2"}, {"b0050", "b0050" + E, "setActinicLight 50"},
        {"b0000", "b0000" + E, "setActinicLight 0"}}},
      {"C0 keeps nothing", {hi, {"C0Plant", "Plant" + E, "newRecord 0"}, {"d", "Plant" + E, ""}}},
      {"A and B make the file name",
       {hi, {"A1234", "1234" + E, ""}, {"B_x", "_x" + E, ""}, {"d", "1234_x" + E, ""},
        {"A123456", "1234" + E, ""}, {"d", "1234_x" + E, ""}, {"A", E, ""}, {"d", "_x" + E, ""}}},
      {"f1 saves after Fo, Fm", {hi, {"A7", "7" + E, ""}, {"f1", "f1" + E, "measureFoFm; saveRecord 7"},
                                 {"f0", "f0" + E, "measureFoFm"}}},
      {"g hands PAR over and answers the live text",
       {hi, {"g0064", "LIVE" + E, "enablePARsensor 1; setPAR 100; getLiveResult"}}},
      {"r answers the record text", {hi, {"r", "REC" + E, "getRecordResult"}}},
      {"unknown and empty commands echo", {hi, {"xyz", "xyz" + E, ""}, {"", E, ""}, {"rr", "rr" + E, ""}}},
      {"short commands fail and keep the reply",
       {hi, {"A99", "99" + E, ""}, {"a", "!Command \"a\" is too short", ""}, {"f", "!Command", ""},
        {"C", "!Command", ""}, {"g12", "!Command", ""}, {"c1", "!Command", ""}, {"c10", "!Command", ""},
        {"a2", "!Command", ""}, {"a301", "!Command", ""}, {"d", "99" + E, ""}}},
      {"non-decimal light value fails", {hi, {"b00x5", "!'x5' is not a valid integer value", ""}, {"b0", "!''", ""}}},
      {"non-hex PAR digits are refused",
       {hi, {"a3G64", "!PAR \"G64\" is not hexadecimal", ""}, {"g0 64", "!PAR", ""}, {"a3-12", "!PAR", ""},
        {"i", "2.56va" + E, ""}}},
  };
  // Each case gets a fresh FakeHost and decoder, so connection state, name parts and counters
  // never carry over from one case to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host("/data");
    TVexmo v(host);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.cmd);
      // Calls are cleared before each step, so a step's expected calls cover only its own command.
      host.calls.clear();
      const std::string before = v.Antwort;
      // A reply starting with "!" means the command must throw RemoteCommandError with a message
      // starting with the rest, and Antwort must still hold the value it had before.
      if (s.reply.rfind("!", 0) == 0) {
        try {
          v.handleVexocmd(s.cmd);
          ADD_FAILURE() << "no error";
        } catch (const RemoteCommandError& e) {
          // rfind with position 0 returning 0 is a prefix test.
          EXPECT_EQ(std::string(e.what()).rfind(s.reply.substr(1), 0), 0u) << e.what();
        }
        EXPECT_EQ(v.Antwort, before);
      } else {
        v.handleVexocmd(s.cmd);
        EXPECT_EQ(v.Antwort, s.reply);
      }
      // This is checked for failing steps too, so a failing command must make no host calls.
      EXPECT_EQ(joined(host.calls), s.calls);
    }
  }
}

TEST(VexmoDecoder, AFailedCommandLeavesTheFileNameAsItWas) {
  FakeHost host("/data");
  TVexmo v(host);
  v.handleVexocmd("HiVode");
  v.handleVexocmd("C1Leaf7");
  v.handleVexocmd("B_a");
  // "C" with nothing after it is too short and throws before either name part changes, so the name
  // is still built from Leaf7 and _a.
  EXPECT_THROW(v.handleVexocmd("C"), RemoteCommandError);
  EXPECT_EQ(v.getFilename(), "Leaf7_a");  // "C" alone cleared neither part
}

TEST(VexmoDecoder, BusyAnswersEveryCommandWithoutDecoding) {
  FakeHost host("/data");
  TVexmo v(host);
  // busy is a counter: two setBusy(true) need two setBusy(false), which is why the connect after
  // the first release is still answered "busy".
  v.setBusy(true);
  v.setBusy(true);
  v.handleVexocmd("HiVode");
  EXPECT_EQ(v.Antwort, "busy" + E);
  // While busy, not even the connect is decoded: the decoder stays disconnected and the host sees
  // no calls.
  EXPECT_FALSE(v.connected);
  EXPECT_TRUE(host.calls.empty());
  v.setBusy(false);
  v.handleVexocmd("HiVode");
  EXPECT_EQ(v.Antwort, "busy" + E);
  v.setBusy(false);
  v.setBusy(false);  // never below 0
  EXPECT_EQ(v.busy, 0);
  v.handleVexocmd("HiVode");
  EXPECT_EQ(v.Antwort, kHi);
  EXPECT_TRUE(v.connected);
}

TEST(VexmoDecoder, ARecordCommandIsAnsweredOnceItsRecordAndItsSaveAreDone) {
  FakeHost host("/data");
  // holdRecords makes the fake keep each record request open until endRecords, so the test can
  // look at the state in between.
  host.holdRecords = true;
  TVexmo v(host);
  v.handleVexocmd("HiVode");
  v.handleVexocmd("A12");
  std::vector<VexmoAnswer> answers;
  auto keep = [&answers](const VexmoAnswer& a) { answers.push_back(a); };
  // With a callback the answer is deferred: a1 starts the pulse and marks the decoder busy, and
  // Antwort keeps the reply to A12 until the record ends.
  v.handleVexocmd("a1", keep);
  EXPECT_TRUE(answers.empty()) << "no reply before the record is made";
  EXPECT_EQ(v.Antwort, "12" + E);
  EXPECT_TRUE(v.isBusy());
  host.calls.clear();
  // A command that comes in while the record is pending is answered at once through the callback
  // with "busy" and is not decoded.
  v.handleVexocmd("r", keep);  // another peer meanwhile
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].text, "busy" + E);
  EXPECT_TRUE(host.calls.empty());
  // Ending the record runs the save under the name 12, then sends the deferred answer, and then
  // releases busy.
  host.endRecords();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[1].ok);
  EXPECT_EQ(answers[1].text, "a1" + E);
  EXPECT_EQ(v.Antwort, "a1" + E);
  EXPECT_FALSE(v.isBusy()) << "free again when the answer goes out";
  EXPECT_EQ(joined(host.calls), "saveRecord 12") << "the save came before the answer";
  v.handleVexocmd("r", keep);
  EXPECT_EQ(answers.back().text, "REC" + E);
}

// How the record and the save after it end decides the answer; a record the
// road had no room for is answered "busy", a failure with its reason, and
// none of them reaches the program's error handler (no window opens).
TEST(VexmoDecoder, TheRecordsOutcomeIsTheAnswer) {
  // end is the outcome passed to endRecords, saveFailure makes the fake's save fail with that
  // text, and ok and text are the expected single answer.
  struct Case {
    const char* name;
    std::string setName;  // "A" command before, when not empty
    std::string cmd;
    RecordEnd end;
    std::string saveFailure;
    bool ok;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"made", "", "a0000", {RecordEnd::Made, {}}, "", true, "a0000" + E},
      {"Fo, Fm made", "", "f0", {RecordEnd::Made, {}}, "", true, "f0" + E},
      {"not made", "", "f1", {RecordEnd::Failed, "Measure is off: no record was made"}, "", false,
       "Measure is off: no record was made"},
      {"no room", "", "a0000", {RecordEnd::Busy, {}}, "", true, "busy" + E},
      {"underscore pulse", "", "_measureFoFm", {RecordEnd::Made, {}}, "", true, "_measureFoFm" + E},
      {"underscore Ft not made", "", "_measureFt", {RecordEnd::Failed, "The record failed"}, "", false,
       "The record failed"},
      {"save fails", "A7", "a1", {RecordEnd::Made, {}}, "disk full", false, "disk full"},
      {"no save without a record", "A7", "a1", {RecordEnd::Failed, "no pulse"}, "disk full", false, "no pulse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host("/data");
    host.holdRecords = true;
    host.saveFailure = c.saveFailure;
    // Here the decoder is TEbrin, driven through the same handleVexocmd and callback; the
    // underscore commands in these cases run on it.
    TEbrin v(host);
    v.handleVexocmd("HiVode");
    if (!c.setName.empty()) v.handleVexocmd(c.setName);
    const std::string before = v.Antwort;
    std::vector<VexmoAnswer> answers;
    v.handleVexocmd(c.cmd, [&answers](const VexmoAnswer& a) { answers.push_back(a); });
    EXPECT_TRUE(answers.empty());
    host.endRecords(c.end);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].ok, c.ok);
    EXPECT_EQ(answers[0].text, c.text);
    // On success Antwort takes the answered text ("no room" gives "busy" + E); on failure, as in
    // "save fails", it keeps the earlier reply, "7" + E after A7.
    EXPECT_EQ(v.Antwort, c.ok ? c.text : before) << "a failure leaves the reply";
    EXPECT_FALSE(v.isBusy());
    EXPECT_TRUE(host.errors.empty());
  }
}

TEST(VexmoDecoder, ARecordThatEndsAtOnceIsAnsweredAtOnce) {
  FakeHost host("/data");
  // No hold is set, so the fake ends the record with this outcome during the request, and the
  // callback fires before handleVexocmd returns.
  host.recordEnd = {RecordEnd::Failed, "Measure is off: no record was made"};
  TVexmo v(host);
  v.handleVexocmd("HiVode");
  std::vector<VexmoAnswer> answers;
  v.handleVexocmd("a0000", [&answers](const VexmoAnswer& a) { answers.push_back(a); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(v.busy, 0);
  // Without a callback, the same failure comes out as a RemoteCommandError thrown by
  // handleVexocmd.
  EXPECT_THROW(v.handleVexocmd("a0000"), RemoteCommandError) << "the plain entry throws it";
}

TEST(VexmoDecoder, ARecordRequestRefusedAtOnceTakesTheBusyCountBack) {
  struct Refusing : FakeHost {
    using FakeHost::FakeHost;
    // satPulse throws at once; the decoder must turn that into RemoteCommandError, take back its
    // busy count and leave Antwort at the connect reply.
    void satPulse(RecordEnded) override { throw std::runtime_error("Measure is off"); }
  } host("/data");
  TVexmo v(host);
  v.handleVexocmd("HiVode");
  EXPECT_THROW(v.handleVexocmd("a0000"), RemoteCommandError);
  EXPECT_EQ(v.busy, 0);
  EXPECT_EQ(v.Antwort, kHi);
}

TEST(VexmoDecoder, ARefusedSaveNameFailsTheCommandBeforeThePulse) {
  FakeHost host("/data");
  TVexmo v(host);
  v.handleVexocmd("HiVode");
  // Setting the name part succeeds; the path policy is applied only when a command is about to
  // save under that name.
  v.handleVexocmd("A../x");  // a name the path policy refuses
  // Each of these commands saves under the name, so the refusal must come before any PAR setting,
  // pulse or measurement, with the busy count still 0.
  for (const char* cmd : {"a1000", "a3064", "f1", "c1003"}) {
    SCOPED_TRACE(cmd);
    host.calls.clear();
    try {
      v.handleVexocmd(cmd);
      ADD_FAILURE() << "answered as a success";
    } catch (const RemoteCommandError& e) {
      EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(host.calls.empty()) << "no measurement, no PAR: " << joined(host.calls);
    EXPECT_EQ(v.busy, 0);
  }
  EXPECT_TRUE(host.errors.empty()) << "nothing for the program's error window";
}

TEST(VexmoDecoder, NirImagesAreNumberedTiffsBelowTheDataFolder) {
  TempDir data;
  FakeHost host(data.path());
  host.ir = newFrame();
  // A ramp that repeats every 1024 values, so every pixel fits in 10 bits.
  for (size_t i = 0; i < kImagePixels; ++i) (*host.ir)[i] = uint16_t(i % 1024);
  TVexmo v(host);
  v.handleVexocmd("HiVode");
  // C1Leaf names the record; each c1003 then writes the next NIR image as Leaf plus a four-digit
  // counter and ".tif", directly in the data folder.
  v.handleVexocmd("C1Leaf");
  v.handleVexocmd("c1003");
  v.handleVexocmd("c1003");
  // NIRnr counts the images written for the current record.
  EXPECT_EQ(v.NIRnr, 2);
  EXPECT_TRUE(std::filesystem::exists(data / "Leaf0001.tif"));
  EXPECT_TRUE(std::filesystem::exists(data / "Leaf0002.tif"));
  v.handleVexocmd("C0Leaf");  // a new record counts from 1 again
  EXPECT_EQ(v.NIRnr, 0);
}

}  // namespace
}  // namespace zovo::test
