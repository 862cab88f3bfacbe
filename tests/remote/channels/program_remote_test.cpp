// The program driven from outside, as a partner system drives it: the program
// runs as its own process, offscreen on the simulated instrument; a client
// makes an Fo/Fm record and three pulses through the command socket (or
// through the automation service with gdbus), saves the set under a name and
// ends the program. The saved file is read back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "model/record_set_file.h"
#include "model/video_record_set.h"
#include "support/picture_fixtures.h"
#include "support/program_process.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

using test::findFile;
using test::LineClient;
using test::PartnerProgram;
using test::ProgramProcess;
using test::RunFolders;
using test::kStartPolls;

// The saved set holds the Fo/Fm record and the three pulses, in order.
void expectSavedSet(const fs::path& file) {
  ASSERT_FALSE(file.empty()) << "the record file was not written";
  TVideoHeader header;
  TVideoRptSet set(nullptr);
  set.setNotice([](const std::string&) {});
  const LiveSeriesLookup none = [](int32_t) -> RingMess* { return nullptr; };
  const RecordSetLoadResult r = loadRecordSet(file, set, header, none);
  EXPECT_EQ(r.report.recordsRead, 4);
  ASSERT_EQ(set.Anzahl(), 4);
  for (int32_t i = 1; i <= set.Anzahl(); ++i) {
    ASSERT_NE(set.get_Fldata(i), nullptr) << "record " << i;
    EXPECT_EQ(set.get_Fldata(i)->Time.size(), 8u) << "record " << i << " has its time";
    if (i > 1) {
      EXPECT_GE(set.time(i), set.time(i - 1)) << "records in the order they were made";
    }
  }
}

// The records of a record file (-1 when it does not load).
int recordsIn(const fs::path& file) {
  TVideoHeader header;
  TVideoRptSet set(nullptr);
  set.setNotice([](const std::string&) {});
  const LiveSeriesLookup none = [](int32_t) -> RingMess* { return nullptr; };
  try {
    loadRecordSet(file, set, header, none);
  } catch (const std::exception&) {
    return -1;
  }
  return set.Anzahl();
}

// The record files an unattended exit kept the unsaved records in.
std::vector<fs::path> unsavedRecordFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Unsaved_", 0) == 0 && e.path().extension() == ".xzvk") found.push_back(e.path());
  }
  return found;
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    files[fs::relative(it->path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The program started as a partner starts it, with its command socket.
class ProgramRemote : public ::testing::Test {
 protected:
  test::PartnerStart partner{ZOVO_PROGRAM};
};

TEST_F(ProgramRemote, SocketClientMakesSavesAndEnds) {
  ASSERT_TRUE(partner.start(true)) << "the program offers no command socket";
  const RunFolders& run = partner.run;
  ProgramProcess& program = *partner.program;
  LineClient& c = partner.client;
  const fs::path socketPath = run.socket();
  struct stat st{};
  ASSERT_EQ(::stat(socketPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A record is made in steps; the decoder answers "busy" meanwhile.
  auto waitReady = [&c] {
    for (int i = 0; i < 1200; ++i) {
      const std::string r = c.ask("i");
      if (r != "+busy") return r;
      ::usleep(50'000);
    }
    return std::string("still busy");
  };
  EXPECT_EQ(c.ask(""), "+Hallo client");
  // The socket serves while the program starts; it answers "busy" until then.
  EXPECT_EQ(waitReady(), "+i") << "a command before HiVode is echoed";
  EXPECT_EQ(c.ask("HiVode"), "+");
  EXPECT_EQ(c.ask("f0"), "+f0");
  EXPECT_EQ(waitReady(), "+2.56va");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.ask("a0000"), "+a0000");
    EXPECT_EQ(waitReady(), "+2.56va");
  }
  const std::string result = c.ask("r");
  ASSERT_EQ(result.size(), 27u) << result;  // "+" and the 26 characters
  EXPECT_EQ(result.substr(13, 2), "04") << "the record number of the last record";
  EXPECT_EQ(c.ask("_saveVuv_Plant3"), "+_saveVuv_Plant3");
  EXPECT_EQ(c.ask("_saveVuv_../Plant3")[0], '-') << "a name leaving the data folder is refused";
  // A record after the save: the exit asks nobody and loses nothing, the
  // set goes to a file of its own, which the log names.
  EXPECT_EQ(c.ask("a0000"), "+a0000");
  EXPECT_EQ(c.ask("EXIT"), "+EXIT");
  EXPECT_EQ(program.waitExit(60), 0);
  EXPECT_FALSE(fs::exists(socketPath));
  const fs::path plant3 = findFile(run.home, "Plant3.xzvk");
  expectSavedSet(plant3);
  ASSERT_FALSE(plant3.empty());
  const std::vector<fs::path> kept = unsavedRecordFiles(plant3.parent_path());
  ASSERT_EQ(kept.size(), 1u) << "the unsaved records were not kept";
  EXPECT_EQ(recordsIn(kept[0]), 5);
  EXPECT_NE(partner.errors().find("The unsaved records were saved at exit as " + kept[0].string()), std::string::npos)
      << partner.errors();
}

// Damaged pictures in the program folder stop no start: "Ft.bmp" a TIFF of
// two samples a pixel in tiles, which the image library took by its content
// and read past its own buffer (the start ended on the heap's abort),
// "Fs.bmp" a BMP whose rows are cut short. Each is refused in one line on
// standard error that names it and why; the program comes up and ends on
// EXIT.
TEST_F(ProgramRemote, DamagedPicturesInTheProgramFolderStopNoStart) {
  namespace pic = test::pictures;
  const RunFolders& run = partner.run;
  const pic::Tags twoSamplesInTiles = {{256, 3, {20}}, {257, 3, {20}},   {258, 3, {8, 8}},       {259, 3, {1}},
                                       {262, 3, {2}},  {277, 3, {2}},    {284, 3, {1}},          {322, 3, {16}},
                                       {323, 3, {16}}, {324, 4, {8, 8, 8, 8}}, {325, 4, {512, 512, 512, 512}},
                                       {339, 3, {1, 1}}};
  std::ofstream(run.home / "Ft.bmp", std::ios::binary) << pic::tiff(twoSamplesInTiles, 512);
  std::ofstream(run.home / "Fs.bmp", std::ios::binary) << pic::grey8(640, 480).substr(0, 5000);
  ASSERT_TRUE(partner.start(true)) << "the program offers no command socket";
  LineClient& c = partner.client;
  EXPECT_EQ(partner.startEnded(), "+i") << "the start came to its end";
  EXPECT_EQ(c.ask("HiVode"), "+");
  EXPECT_EQ(c.ask("EXIT"), "+EXIT");
  EXPECT_EQ(partner.program->waitExit(60), 0);
  const std::string said = partner.errors();
  const auto count = [&said](const std::string& part) {
    size_t n = 0;
    for (size_t at = said.find(part); at != std::string::npos; at = said.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Zovozarad: [camera] Picture " + (run.home / "Ft.bmp").string() +
                  " not read: it does not begin with \"BM\": no BMP picture\n"),
            1u)
      << said;
  EXPECT_EQ(count("Zovozarad: [camera] Picture " + (run.home / "Fs.bmp").string() +
                  " not read: its 480 rows of 640 bytes from byte 1078 run past the end of the file of 5000 bytes\n"),
            1u)
      << said;
}

// A partner sends its next command when the reply comes: a record command
// is answered once its record is made (and the save after it is done), so
// the next is neither busy nor too early; a name the path policy refuses,
// also through a symbolic link, fails its command; scripts that are not
// there or cannot run fail; an overlong line is refused while a command
// runs.
TEST_F(ProgramRemote, SocketRepliesAfterTheRecordAndRefusesWhatItCannotDo) {
  ASSERT_TRUE(partner.start()) << "the program offers no command socket";
  ProgramProcess& program = *partner.program;
  LineClient& c = partner.client;
  const fs::path socketPath = partner.run.socket();
  // The socket serves while the program starts; it answers "busy" until then.
  partner.startEnded();
  EXPECT_EQ(c.ask("HiVode"), "+");
  const fs::path data = partner.dataFolder();
  ASSERT_FALSE(data.empty()) << "\"_saveTiff_first\" wrote no picture";

  EXPECT_EQ(c.ask("f0"), "+f0");
  EXPECT_EQ(c.ask("a0000"), "+a0000");
  EXPECT_EQ(c.ask("a0000"), "+a0000") << "the first pulse's record was made before its reply";
  ASSERT_TRUE(c.send("a0000\n_measureFt\nr\n"));
  EXPECT_EQ(c.line(), "+a0000");
  EXPECT_EQ(c.line(), "+_measureFt");
  const std::string result = c.line();
  EXPECT_EQ(result.size() > 15 ? result.substr(13, 2) : result, "05") << "the record number after five records";
  EXPECT_EQ(c.ask("Aok"), "+ok");
  EXPECT_EQ(c.ask("a1000"), "+a1000");
  EXPECT_TRUE(fs::exists(data / "ok.xzvk")) << "saved before the reply";

  test::TempDir outside;
  EXPECT_EQ(c.ask("A../x"), "+../x");
  EXPECT_EQ(c.ask("a1000")[0], '-') << "a refused save name fails the command";
  EXPECT_EQ(c.ask("i"), "+2.56va") << "and opens no window";
  fs::create_symlink(outside / "v.tif", data / "evil.tif");
  EXPECT_EQ(c.ask("_getFvFm"), "+_getFvFm");
  EXPECT_EQ(c.ask("_saveTiff_evil")[0], '-');
  EXPECT_EQ(c.ask("_saveTiff_fine"), "+_saveTiff_fine");
  EXPECT_TRUE(fs::exists(data / "fine.tif"));
  EXPECT_TRUE(fs::is_empty(outside.path())) << "nothing was written through the link";

  std::ofstream(data / "s1.prg") << "-- Program Start -- |\r\nWait(s) =|10,1,32000,1\r\n";
  EXPECT_EQ(c.ask("_loadScript_s1.prg"), "+_loadScript_s1.prg");
  EXPECT_EQ(c.ask("_loadScript_s1"), "+_loadScript_s1");
  EXPECT_EQ(c.ask("_loadScript_missing")[0], '-');

  // The NIR measurement runs for seconds: the overlong line after it is
  // refused at once.
  LineClient d;
  ASSERT_TRUE(d.connect(socketPath));
  ASSERT_TRUE(d.send("c1000\n" + std::string(5000, 'x')));
  EXPECT_EQ(d.line(), "-command line too long");
  // The NIR measurement holds the link busy while it lasts.
  for (int i = 0; i < 1200 && c.ask("i") == "+busy"; ++i) ::usleep(50'000);

  EXPECT_EQ(c.ask("_shutdown"), "+_shutdown");  // the partner edition's: Measure goes off
  EXPECT_EQ(c.ask("_runScript")[0], '-') << "no script runs while Measure is off";
  EXPECT_EQ(c.ask("a0000")[0], '-') << "no record either";
  EXPECT_EQ(c.ask("EXIT"), "+EXIT");
  EXPECT_EQ(program.waitExit(60), 0);
}

// The scripts a partner sends that cannot load, cannot start or fail while
// they run: each command is answered ("-" and the reason where it failed),
// no box waits for a user, and the program answers "ready" after each.
TEST_F(ProgramRemote, SocketScriptsThatFailAreAnsweredAndLeaveTheProgramReady) {
  ASSERT_TRUE(partner.start()) << "the program offers no command socket";
  ProgramProcess& program = *partner.program;
  // A program that waits for a box nobody closes gives no reply.
  LineClient& c = partner.client;
  c.replyWithin(60);
  partner.startEnded();
  EXPECT_EQ(c.ask("HiVode"), "+");
  const fs::path data = partner.dataFolder();
  ASSERT_FALSE(data.empty()) << "\"_saveTiff_first\" wrote no picture";
  std::ofstream(data / "call_self.prg") << "-- Program Start -- |\r\nCall |call_self.prg\r\n";
  std::ofstream(data / "bad.prg") << "-- Program Start -- |\r\nSet Meas. Light = |3,0,20,x,=,0\r\n";
  std::ofstream(data / "t.prg") << "-- Program Start -- |\r\nMeasure|Off\r\nLoad Vuv File = |empty\r\n";
  std::ofstream{data / "empty.xzvk"};

  std::string r = c.ask("_loadScript_call_self");
  EXPECT_EQ(r.rfind("-Script \"call_self.prg\" not loaded", 0), 0u) << r;
  r = c.ask("_runScript");  // a refused load leaves nothing to run
  EXPECT_EQ(r.rfind("-No script is loaded to run: Script \"call_self.prg\" not loaded", 0), 0u) << r;
  EXPECT_EQ(c.ask("_status"), "+ready");
  r = c.ask("_loadScript_bad");
  EXPECT_EQ(r.rfind("-Script \"bad.prg\" not loaded, line 2: ", 0), 0u) << r;
  EXPECT_EQ(c.ask("_status"), "+ready");

  EXPECT_EQ(c.ask("_loadScript_t"), "+_loadScript_t");
  EXPECT_EQ(c.ask("_runScript"), "+_runScript");
  std::string status;
  for (int i = 0; i < 1200 && (status = c.ask("_status")) == "+busy"; ++i) ::usleep(50'000);
  EXPECT_EQ(status, "+ready") << "the run ended";
  EXPECT_EQ(c.ask("i"), "+2.56va") << "and nothing waits for a user";
  EXPECT_EQ(c.ask("EXIT"), "+EXIT");
  EXPECT_EQ(program.waitExit(60), 0);
}

// "/regserver" writes the user's activation file of the automation service,
// "/unregserver" removes it; neither starts the program.
TEST_F(ProgramRemote, RegisterAndUnregisterTheService) {
  test::TempDir dir;
  const fs::path file = dir.path() / "dbus-1" / "services" / "org.zovozarad.Zovozarad.service";
  auto runWith = [&dir](const char* sw) {
    const std::string cmd = "XDG_DATA_HOME='" + dir.path().string() + "' QT_QPA_PLATFORM=offscreen '" +
                            std::string(ZOVO_PROGRAM) + "' " + sw + " 2>&1";
    return std::system(cmd.c_str());
  };
  ASSERT_EQ(runWith("/regserver"), 0);
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "[D-BUS Service]\nName=org.zovozarad.Zovozarad\nExec='" + std::string(ZOVO_PROGRAM) + "'\n");
  ASSERT_EQ(runWith("/unregserver"), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(runWith("/unregserver"), 0) << "nothing to remove is fine";
}

// ---- The automation service through gdbus ----------------------------------------

struct Gdbus {
  int code = -1;
  std::string out;
};

// One gdbus call on the program's service (its own connection, as a shell
// runs it). A method with its interface ("iface.Method") keeps it.
Gdbus gdbus(const std::string& path, const std::string& method, const std::string& args = "") {
  const std::string iface = method.find('.') != std::string::npos ? std::string()
                            : method == "Create"                  ? "org.zovozarad.AutoDarovFactory."
                                                                  : "org.zovozarad.AutoDarov.";
  const std::string cmd = "gdbus call --session --timeout 60 --dest org.zovozarad.Zovozarad --object-path " + path +
                          " --method " + iface + method + (args.empty() ? "" : " -- " + args) + " 2>&1";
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

Gdbus shared(const std::string& method, const std::string& args = "") { return gdbus("/AutoDarov", method, args); }

// "EXIT" is answered "+EXIT" only by a program that is ending, and nothing
// is lost on the way. With the data folder gone (as on a disk that takes
// nothing) the unsaved records cannot be kept: EXIT is refused with the
// reason, and the program serves on with them, measuring as it did before
// the exit (its save switched Measure off). Once the peer has saved them
// the program ends on EXIT although it can write none of its closing files:
// it says so in its log, opens no box, and leaves the files as they were.
TEST_F(ProgramRemote, SocketExitLosesNothingWhereNothingCanBeWritten) {
  ASSERT_TRUE(partner.start(true)) << "the program offers no command socket";
  ProgramProcess& program = *partner.program;
  LineClient& c = partner.client;
  c.replyWithin(60);
  partner.startEnded();
  EXPECT_EQ(c.ask("HiVode"), "+");
  const fs::path data = partner.dataFolder();
  ASSERT_FALSE(data.empty()) << "\"_saveTiff_first\" wrote no picture";
  const fs::path away = data.string() + ".away";
  // A measuring light that keeps the pulse frames within what the camera
  // and the AOI's values hold: at a brighter one the pulse is rightly
  // refused as saturated.
  EXPECT_EQ(c.ask("_setML_1"), "+_setML_1");
  EXPECT_EQ(c.ask("f0"), "+f0");
  EXPECT_EQ(c.ask("a0000"), "+a0000");

  fs::rename(data, away);
  const std::string refused = c.ask("EXIT");
  EXPECT_EQ(refused.rfind("-The unsaved records could not be saved (", 0), 0u) << refused;
  EXPECT_TRUE(program.running());
  EXPECT_EQ(c.ask("i"), "+2.56va") << "the program serves on";
  // As the exit found it: measuring (the save it tried had switched Measure
  // off).
  EXPECT_EQ(c.ask("a0000"), "+a0000") << "a record is made";
  fs::rename(away, data);
  EXPECT_EQ(c.ask("_saveVuv_kept"), "+_saveVuv_kept");
  EXPECT_EQ(recordsIn(data / "kept.xzvk"), 3) << "the records stayed with the program";

  const std::map<std::string, std::string> before = filesIn(data);
  fs::rename(data, away);
  EXPECT_EQ(c.ask("EXIT"), "+EXIT");
  EXPECT_EQ(program.waitExit(60), 0) << "the program did not end after +EXIT";
  EXPECT_FALSE(fs::exists(data)) << "nothing was written in the data folder's place";
  fs::rename(away, data);
  EXPECT_EQ(filesIn(data), before) << "the files as they were";
  EXPECT_TRUE(unsavedRecordFiles(data).empty());
  const std::string errors = partner.errors();
  EXPECT_NE(errors.find("Not saved at exit (the file stays as it was): Unable to write to " +
                        (data / "Zovozarad.INI").string()),
            std::string::npos)
      << errors;
}

TEST_F(ProgramRemote, BusClientMakesSavesRunsAndStops) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "runs under dbus-run-session";
  RunFolders run;
  PartnerProgram program(ZOVO_PROGRAM, run);
  ASSERT_TRUE(program.started());
  bool up = false;
  for (int i = 0; i < kStartPolls && !up && program.running(); ++i) {
    up = shared("BUSY").code == 0;
    if (!up) ::usleep(50'000);
  }
  ASSERT_TRUE(up) << "the program offers no automation service";

  auto waitNotBusy = [] {
    for (int i = 0; i < 1200; ++i) {
      const Gdbus r = shared("sendCmd", "i");
      if (r.out.find("busy") == std::string::npos) return r.out;
      ::usleep(50'000);
    }
    return std::string("still busy");
  };
  // The service serves while the program starts; it answers "busy" until then.
  EXPECT_EQ(waitNotBusy(), "('i\\u0013',)") << "a command before HiVode is echoed";
  EXPECT_EQ(shared("sendCmd", "HiVode").out, "('\u00d6',)");
  EXPECT_EQ(shared("sendCmd", "f0").out, "('f0\\u0013',)");
  EXPECT_EQ(waitNotBusy(), "('2.56va\\u0013',)");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shared("sendCmd", "a0000").out, "('a0000\\u0013',)");
    EXPECT_EQ(waitNotBusy(), "('2.56va\\u0013',)");
  }
  EXPECT_EQ(shared("VALID").out, "(false,)") << "a remote reply is not OK";
  EXPECT_EQ(shared("sendCmd", "_saveVuv_Plant4").code, 0);
  const fs::path saved = findFile(run.home, "Plant4.xzvk");
  ASSERT_FALSE(saved.empty());
  const fs::path data = saved.parent_path();

  // Errors come back as error replies, and VALID is false after them.
  const Gdbus bad = shared("sendCmd", "_saveVuv_../x");
  EXPECT_NE(bad.code, 0);
  EXPECT_NE(bad.out.find("org.zovozarad.AutoDarov.Error"), std::string::npos) << bad.out;
  EXPECT_EQ(shared("scriptCmd", "NoSuchCommand ''").out, "(-1,)");
  EXPECT_EQ(shared("sOut").out, "('unknown',)");

  // A record command answers once its record is made: the next is not busy.
  EXPECT_EQ(shared("sendCmd", "a0000").out, "('a0000\\u0013',)");
  EXPECT_EQ(shared("sendCmd", "a0000").out, "('a0000\\u0013',)");

  // The file commands of scripts hold to the path policy.
  test::TempDir outside;
  for (const char* cmd : {"'Save Tiff Image = '", "'Save Vuv File = '", "'Export to CSV File = '"}) {
    SCOPED_TRACE(cmd);
    EXPECT_NE(shared("scriptCmd", std::string(cmd) + " '" + (outside / "x").string() + "'").code, 0);
    EXPECT_NE(shared("scriptCmd", std::string(cmd) + " '../x'").code, 0);
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_EQ(shared("scriptCmd", "'Save Tiff Image = ' 'inside'").out, "(0,)");
  EXPECT_TRUE(fs::exists(data / "inside.tif"));
  // A load of what is not there fails, and says what it looked for.
  for (const auto& [cmd, why] : {std::pair<const char*, const char*>{"'Load Vuv File = '", "No record file"},
                                 {"'Load Par File = '", "No PAR table \"nothere.par\" to load"}}) {
    SCOPED_TRACE(cmd);
    const Gdbus r = shared("scriptCmd", std::string(cmd) + " 'nothere'");
    EXPECT_NE(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(why), std::string::npos) << r.out;
    EXPECT_NE(shared("sOut").out.find(why), std::string::npos);
  }

  auto waitIdle = [] {
    for (int i = 0; i < 600; ++i) {
      if (shared("BUSY").out == "(false,)") return true;
      ::usleep(50'000);
    }
    return false;
  };
  // BUSY says that a run is in progress, whatever INIT did: a failed INIT
  // starts none, and neither does a second one.
  EXPECT_EQ(shared("INIT", "true").code, 0);
  EXPECT_EQ(shared("ERROR_NO").out, "(1,)") << "no head chosen yet";
  EXPECT_EQ(shared("BUSY").out, "(false,)");

  // An automation run: head, INIT, names, action, RUN, poll BUSY.
  EXPECT_EQ(shared("MEASURING_HEAD", "1").code, 0);
  EXPECT_EQ(shared("INIT", "true").code, 0);
  EXPECT_EQ(shared("ERROR_NO").out, "(0,)");
  ASSERT_TRUE(waitIdle()) << "the first pass after INIT ends";
  EXPECT_EQ(shared("INIT", "true").code, 0);
  EXPECT_EQ(shared("BUSY").out, "(false,)") << "a second INIT starts no run";
  fs::create_directories(data / "runs");
  EXPECT_EQ(shared("MTP_CODE", "P12").code, 0);
  EXPECT_EQ(shared("ID", "A3").code, 0);
  EXPECT_EQ(shared("DEST_DIR", "runs").code, 0);
  EXPECT_NE(shared("DEST_DIR", "/tmp").code, 0) << "an absolute folder is refused";
  EXPECT_NE(shared("ID", "a/b").code, 0) << "an ID is one name part";
  EXPECT_EQ(shared("DO_Fm", "false").code, 0);
  EXPECT_EQ(shared("RUN", "true").code, 0);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(shared("ERROR_NO").out, "(0,)");
  const fs::path tif = data / "runs" / "P12_A3_Fmax.tif";
  ASSERT_TRUE(fs::exists(tif));
  std::ifstream in(tif, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), std::string("II*\0", 4));
  EXPECT_GE(fs::file_size(tif), 640u * 480u);

  // A client's own object ends when the client leaves the bus: gdbus's
  // connection ends with its call.
  const Gdbus created = gdbus("/AutoDarov", "Create");
  EXPECT_NE(created.out.find("/AutoDarov/"), std::string::npos) << created.out;
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = gdbus(created.out.substr(created.out.find("/AutoDarov/"), created.out.find('\'', created.out.find("/AutoDarov/")) - created.out.find("/AutoDarov/")), "BUSY").code != 0;
    if (!gone) ::usleep(50'000);
  }
  EXPECT_TRUE(gone);

  // Outside programs' requests to the window: answered at once; as
  // delivered they have nothing to measure, and the program serves on.
  for (const char* request : {"org.zovozarad.Window.WeedMeasure", "org.zovozarad.Window.Measure3D"}) {
    const Gdbus r = gdbus("/Window", request);
    EXPECT_EQ(r.code, 0) << request << ": " << r.out;
    EXPECT_EQ(r.out, "()");
  }
  EXPECT_NE(gdbus("/Window", "org.zovozarad.Window.Quit").code, 0) << "only the two requests are served";
  EXPECT_TRUE(waitIdle());

  // STOP with a record made after the save: where it cannot be kept (the
  // data folder gone) the program stays and says why; then it goes to a
  // file of its own and the program ends.
  EXPECT_EQ(shared("sendCmd", "a0000").code, 0);
  const fs::path away = data.string() + ".away";
  fs::rename(data, away);
  const Gdbus refused = shared("STOP", "true");
  EXPECT_NE(refused.code, 0);
  EXPECT_NE(refused.out.find("The unsaved records could not be saved"), std::string::npos) << refused.out;
  EXPECT_NE(shared("sOut").out.find("could not be saved"), std::string::npos);
  EXPECT_TRUE(program.running());
  EXPECT_EQ(shared("BUSY").out, "(false,)") << "the program serves on";
  fs::rename(away, data);
  EXPECT_EQ(shared("STOP", "true").code, 0);
  EXPECT_EQ(program.waitExit(60), 0);
  expectSavedSet(saved);
  const std::vector<fs::path> kept = unsavedRecordFiles(data);
  ASSERT_EQ(kept.size(), 1u) << "the unsaved records were not kept";
  EXPECT_GE(recordsIn(kept[0]), 1);
}

}  // namespace
}  // namespace zovo
