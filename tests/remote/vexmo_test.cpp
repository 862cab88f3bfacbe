// The letter commands of the remote-command decoder, against a fake program.
#include "remote/vexmo.h"

#include <gtest/gtest.h>


#include "remote/fake_host.h"
#include "support/temp_dir.h"

namespace zovo::test {
namespace {

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : "; ") + x;
  return s;
}

/// One command and what must follow: the reply left in Antwort (or, starting
/// with "!", the start of the error message and Antwort unchanged) and the
/// program's calls.
struct Step {
  std::string cmd;
  std::string reply;
  std::string calls;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

const std::string E = "\x13";
const std::string kHi = "\xD6", kBy = "\xDF";

TEST(VexmoDecoder, AnswersEachCommandAsTheTableSays) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host("/data");
    TVexmo v(host);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.cmd);
      host.calls.clear();
      const std::string before = v.Antwort;
      if (s.reply.rfind("!", 0) == 0) {
        try {
          v.handleVexocmd(s.cmd);
          ADD_FAILURE() << "no error";
        } catch (const RemoteCommandError& e) {
          EXPECT_EQ(std::string(e.what()).rfind(s.reply.substr(1), 0), 0u) << e.what();
        }
        EXPECT_EQ(v.Antwort, before);
      } else {
        v.handleVexocmd(s.cmd);
        EXPECT_EQ(v.Antwort, s.reply);
      }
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
  EXPECT_THROW(v.handleVexocmd("C"), RemoteCommandError);
  EXPECT_EQ(v.getFilename(), "Leaf7_a");  // "C" alone cleared neither part
}

TEST(VexmoDecoder, BusyAnswersEveryCommandWithoutDecoding) {
  FakeHost host("/data");
  TVexmo v(host);
  v.setBusy(true);
  v.setBusy(true);
  v.handleVexocmd("HiVode");
  EXPECT_EQ(v.Antwort, "busy" + E);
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

TEST(VexmoDecoder, ARecordRequestHoldsBusyUntilItsPassEnds) {
  FakeHost host("/data");
  host.holdRecords = true;
  TVexmo v(host);
  v.handleVexocmd("HiVode");
  v.handleVexocmd("A12");
  v.handleVexocmd("a1");
  EXPECT_EQ(v.Antwort, "a1" + E);
  EXPECT_TRUE(v.isBusy());
  host.calls.clear();
  v.handleVexocmd("r");
  EXPECT_EQ(v.Antwort, "busy" + E);
  EXPECT_TRUE(host.calls.empty());
  host.endRecords();  // the record was made: the save follows, then commands again
  EXPECT_FALSE(v.isBusy());
  EXPECT_EQ(joined(host.calls), "saveRecord 12");
  v.handleVexocmd("r");
  EXPECT_EQ(v.Antwort, "REC" + E);
}

TEST(VexmoDecoder, ARecordRequestRefusedAtOnceTakesTheBusyCountBack) {
  struct Refusing : FakeHost {
    using FakeHost::FakeHost;
    void satPulse(std::function<void()>) override { throw std::runtime_error("Measure is off"); }
  } host("/data");
  TVexmo v(host);
  v.handleVexocmd("HiVode");
  EXPECT_THROW(v.handleVexocmd("a0000"), RemoteCommandError);
  EXPECT_EQ(v.busy, 0);
  EXPECT_EQ(v.Antwort, kHi);
}

TEST(VexmoDecoder, ASaveThatFailsAfterThePulseIsReported) {
  FakeHost host("/data");
  TVexmo v(host);
  v.handleVexocmd("HiVode");
  v.handleVexocmd("A..");  // a name the path policy refuses
  v.handleVexocmd("a1");
  EXPECT_EQ(v.busy, 0);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_NE(host.errors[0].find("refused"), std::string::npos);
}

TEST(VexmoDecoder, NirImagesAreNumberedTiffsBelowTheDataFolder) {
  TempDir data;
  FakeHost host(data.path());
  host.ir = newFrame();
  for (size_t i = 0; i < kImagePixels; ++i) (*host.ir)[i] = uint16_t(i % 1024);
  TVexmo v(host);
  v.handleVexocmd("HiVode");
  v.handleVexocmd("C1Leaf");
  v.handleVexocmd("c1003");
  v.handleVexocmd("c1003");
  EXPECT_EQ(v.NIRnr, 2);
  EXPECT_TRUE(std::filesystem::exists(data / "Leaf0001.tif"));
  EXPECT_TRUE(std::filesystem::exists(data / "Leaf0002.tif"));
  v.handleVexocmd("C0Leaf");  // a new record counts from 1 again
  EXPECT_EQ(v.NIRnr, 0);
}

}  // namespace
}  // namespace zovo::test
