// Scripts a partner system runs in the program from outside: the program
// runs as its own process, offscreen on the simulated instrument; a client
// loads and runs scripts through the command socket (or through the
// automation service with gdbus) and reads how each run ended.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_process.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

using test::kStartPolls;
using test::findFile;
using test::LineClient;
using test::PartnerProgram;
using test::RunFolders;

void writeFile(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// The scripts of the tests, in the data folder.
void writeScripts(const fs::path& data) {
  writeFile(data / "t.prg", "-- Program Start -- |\r\nMeasure|Off\r\nLoad Vuv File = |empty\r\n");
  writeFile(data / "empty.xzvk", "");
  writeFile(data / "gone.prg", "-- Program Start -- |\r\nLoad Vuv File = |nothere\r\nSave Vuv File = |after\r\n");
  writeFile(data / "cut.prg", "-- Program Start -- |\r\nLoad Vuv File = |cut\r\nSave Vuv File = |after\r\n");
  writeFile(data / "typo.prg", "-- Program Start -- |\r\nSave Vuv Fille = |x\r\n");
  writeFile(data / "noise.prg", std::string("\x97\x01garble\x00\r\n\xff", 12));
  writeFile(data / "nothing.prg", "");
  writeFile(data / "on.prg", "-- Program Start -- |\r\nMeasure|On\r\n");
  writeFile(data / "long.prg", "-- Program Start -- |\r\nWait(s) =|10,1,32000,3600\r\nMeasure|Off\r\n");
  writeFile(data / "r.prg", "-- Program Start -- |\r\nMeasure|On\r\n");
}

// The program's data folder, found by a save there; the scripts written.
fs::path dataFolder(const RunFolders& run) {
  const fs::path first = findFile(run.home, "first.xzvk");
  if (first.empty()) return {};
  writeScripts(first.parent_path());
  // A record file cut in its middle: damaged.
  std::ifstream in(first, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  writeFile(first.parent_path() / "cut.xzvk", bytes.substr(0, bytes.size() / 2));
  return first.parent_path();
}

// The socket's "_status" until the run is over ("+ready"), polled.
std::string waitReady(LineClient& c) {
  std::string status;
  for (int i = 0; i < 1200 && (status = c.ask("_status")) == "+busy"; ++i) ::usleep(50'000);
  return status;
}

// The program up, a socket client connected after "HiVode", a save done in
// the data folder and the scripts written there.
struct SocketSession {
  RunFolders run;
  PartnerProgram program{ZOVO_PROGRAM, run};
  LineClient c;
  fs::path data;

  // Fails the test when the program does not come up.
  void start() {
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(c.connectWhenUp(program, run.socket())) << "the program offers no command socket";
    for (int i = 0; i < kStartPolls && c.ask("i") == "+busy"; ++i) ::usleep(50'000);
    EXPECT_EQ(c.ask("HiVode"), "+");
    // A record file in the data folder: Fo, Fm at the narrowest measuring
    // light (which keeps the pulse frames in range), and the set saved.
    EXPECT_EQ(c.ask("_setML_1"), "+_setML_1");
    EXPECT_EQ(c.ask("f0"), "+f0");
    EXPECT_EQ(c.ask("_saveVuv_first"), "+_saveVuv_first");
    data = dataFolder(run);
    ASSERT_FALSE(data.empty());
  }
};

// A peer learns why its run ended with "_scriptError"; a script the
// program cannot run whole is not loaded; a save that failed leaves
// Measure off, and a script switches it on again. "_status" keeps its two
// words.
TEST(RemoteRuns, OverTheSocket) {
  SocketSession s;
  ASSERT_NO_FATAL_FAILURE(s.start());
  LineClient& c = s.c;
  const fs::path& data = s.data;
  EXPECT_EQ(c.ask("_scriptError"), "+none") << "no run yet";

  // Scripts of lines the program does not know, or with nothing to run.
  const struct {
    const char* name;
    const char* reason;
  } refused[] = {
      {"typo", "no command is known for line \"typo.prg\", line 2: \"Save Vuv Fille = |x\""},
      {"noise", "no command is known for line \"noise.prg\", line 1: \"\xe2\x80\x94?garble?\""},
      {"nothing", "it holds no line to run"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    const std::string why = std::string("Script \"") + r.name + ".prg\" not loaded: " + r.reason;
    EXPECT_EQ(c.ask(std::string("_loadScript_") + r.name), "-" + why);
    EXPECT_EQ(c.ask("_runScript"), "-No script is loaded to run: " + why);
    // The reply's text is Windows-1252, where the failure's message is UTF-8.
    std::string latin = why;
    if (const size_t dash = latin.find("\xe2\x80\x94"); dash != std::string::npos) latin.replace(dash, 3, "\x97");
    EXPECT_EQ(c.ask("_scriptError"), "+No script is loaded to run: " + latin);
  }

  // Runs that end on a line: the peer reads the script, the line and why.
  const struct {
    const char* name;
    const char* error;
  } failing[] = {
      {"gone", "Script \"gone.prg\", line 2 (Load Vuv File = |nothere): No record file \"nothere.vuv\" or "
               "\"nothere.xzvk\" to load"},
      {"cut", "Script \"cut.prg\", line 2 (Load Vuv File = |cut): \"cut.xzvk\": Vuv file damaged"},
      {"t", "Script \"t.prg\", line 3 (Load Vuv File = |empty): No Vovozuzi file."},  // Measure off from here
  };
  for (const auto& f : failing) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(c.ask(std::string("_loadScript_") + f.name), std::string("+_loadScript_") + f.name);
    EXPECT_EQ(c.ask("_runScript"), "+_runScript");
    EXPECT_EQ(waitReady(c), "+ready");
    EXPECT_EQ(c.ask("_scriptError"), std::string("+") + f.error);
    EXPECT_FALSE(fs::exists(data / "after.xzvk")) << "the run ended at the load";
  }

  // A save that failed leaves Measure off; a script switches it on again.
  fs::create_directory(data / "taken.xzvk");
  EXPECT_EQ(c.ask("_saveVuv_taken").substr(0, 1), "-");
  EXPECT_EQ(c.ask("a0000"), "-Measure is off: no record was made");
  EXPECT_EQ(c.ask("_loadScript_on"), "+_loadScript_on");
  EXPECT_EQ(c.ask("_runScript"), "+_runScript");
  EXPECT_EQ(waitReady(c), "+ready");
  EXPECT_EQ(c.ask("_scriptError"), "+none");
  EXPECT_NE(c.ask("a0000").rfind("-Measure is off", 0), 0u) << "Measure is on again";
  EXPECT_EQ(waitReady(c), "+ready");
  EXPECT_EQ(c.ask("EXIT"), "+EXIT");
  EXPECT_EQ(s.program.waitExit(60), 0);
}

// While a run lasts no peer replaces or stops it: a second start and a
// load of a run of an hour are refused, and it goes on.
TEST(RemoteRuns, OverTheSocketARunGoesOn) {
  SocketSession s;
  ASSERT_NO_FATAL_FAILURE(s.start());
  LineClient& c = s.c;
  EXPECT_EQ(c.ask("_loadScript_long"), "+_loadScript_long");
  EXPECT_EQ(c.ask("_runScript"), "+_runScript");
  EXPECT_EQ(c.ask("_status"), "+busy");
  EXPECT_EQ(c.ask("_runScript"), "-Script \"long.prg\" is running: no script starts until it has ended");
  EXPECT_EQ(c.ask("_loadScript_r"), "-Script \"long.prg\" is running: no script loads until it has ended");
  EXPECT_EQ(c.ask("_status"), "+busy");
  EXPECT_EQ(c.ask("_scriptError"), "+busy");
  EXPECT_EQ(c.ask("i"), "+2.56va") << "the other commands are served meanwhile";
  EXPECT_EQ(c.ask("EXIT"), "+EXIT");
  EXPECT_EQ(s.program.waitExit(60), 0);
}

// ---- The automation service through gdbus ----------------------------------------

struct Gdbus {
  int code = -1;
  std::string out;
};

// One gdbus call on the program's shared automation object.
Gdbus shared(const std::string& method, const std::string& args = "") {
  const std::string cmd = "gdbus call --session --timeout 60 --dest org.zovozarad.Zovozarad --object-path /AutoDarov "
                          "--method org.zovozarad.AutoDarov." +
                          method + (args.empty() ? "" : " -- " + args) + " 2>&1";
  Gdbus r;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), int(buf.size()), p)) r.out += buf.data();
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == ' ')) r.out.pop_back();
  return r;
}

// BUSY until the run is over, polled: true once it fell.
bool waitIdle() {
  for (int i = 0; i < 1200; ++i) {
    if (shared("BUSY").out == "(false,)") return true;
    ::usleep(50'000);
  }
  return false;
}

// The same over the bus: a run's error comes as ERROR_NO 3 and sOut; a
// second start during a run is an error reply and BUSY stays true.
TEST(RemoteRuns, OverTheBus) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "runs under dbus-run-session";
  RunFolders run;
  PartnerProgram program(ZOVO_PROGRAM, run);
  ASSERT_TRUE(program.started());
  bool up = false;
  for (int i = 0; i < kStartPolls && !up && program.running(); ++i) {
    up = shared("sendCmd", "i").out.find("busy") == std::string::npos && shared("BUSY").code == 0;
    if (!up) ::usleep(50'000);
  }
  ASSERT_TRUE(up) << "the program offers no automation service";
  EXPECT_EQ(shared("sendCmd", "HiVode").out, "('\u00d6',)");
  EXPECT_EQ(shared("sendCmd", "_setML_1").code, 0);
  EXPECT_EQ(shared("sendCmd", "f0").out, "('f0\\u0013',)");
  const Gdbus save = shared("sendCmd", "_saveVuv_first");
  EXPECT_EQ(save.code, 0) << save.out;
  const fs::path data = dataFolder(run);
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(shared("ERROR_NO").out, "(0,)");

  EXPECT_EQ(shared("sendCmd", "_loadScript_gone").out, "('_loadScript_gone\\u0013',)");
  EXPECT_EQ(shared("sendCmd", "_runScript").out, "('_runScript\\u0013',)");
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(shared("ERROR_NO").out, "(3,)");
  EXPECT_EQ(shared("sOut").out,
            "('Script \"gone.prg\", line 2 (Load Vuv File = |nothere): No record file \"nothere.vuv\" or "
            "\"nothere.xzvk\" to load',)");
  EXPECT_EQ(shared("VALID").out, "(false,)");

  EXPECT_EQ(shared("sendCmd", "_loadScript_long").code, 0);
  EXPECT_EQ(shared("sendCmd", "_runScript").code, 0);
  EXPECT_EQ(shared("BUSY").out, "(true,)");
  EXPECT_EQ(shared("ERROR_NO").out, "(0,)") << "the new run has no error yet";
  const Gdbus again = shared("sendCmd", "_runScript");
  EXPECT_NE(again.code, 0);
  EXPECT_NE(again.out.find("is running: no script starts until it has ended"), std::string::npos) << again.out;
  EXPECT_NE(shared("sendCmd", "_loadScript_r").code, 0);
  EXPECT_EQ(shared("BUSY").out, "(true,)") << "the run goes on";

  EXPECT_EQ(shared("STOP", "true").code, 0);
  EXPECT_EQ(program.waitExit(60), 0);
}

}  // namespace
}  // namespace zovo
