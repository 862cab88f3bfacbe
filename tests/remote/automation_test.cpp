// The automation objects and the run object on a fake program: the client
// sequence (head, INIT, names, action, RUN, BUSY), the files of the runs,
// the names refused, a run that cannot write its file, the flag
// AutomationClient, and the end of the run object in the middle of a run.
// The automation thread's second runs on a virtual clock; the test thread
// stands in for the GUI thread.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "model/frames.h"
#include "platform/clock.h"
#include "platform/named_sync.h"
#include "remote/auto_darov.h"
#include "remote/remote_paths.h"
#include "remote/udrix.h"
#include "support/temp_dir.h"
#include "fake_host.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program around the automation objects.
class FakeAutomation : public AutomationHost {
 public:
  FakeAutomation(test::FakeHost& vexmo, Clock& clock) : remote(vexmo) {
    UdrixEnv env;
    env.clock = &clock;
    env.post = [this](std::function<void()> fn) {
      std::lock_guard lock(mu);
      queue.push_back(std::move(fn));
    };
    env.newOLE = event;
    env.headerFmFrame = [this] { return fm.get(); };
    run = std::make_unique<TUdrix>(vexmo, std::move(env));
  }

  TEbrin& remoteObject() override { return remote; }
  TUdrix& runObject() override { return *run; }
  Event& newOLE() override { return *event; }
  bool hasDevice() override { return device; }
  bool controllerPresent() override { return device; }
  void setHead(TDarovHeadTyp h) override { heads.push_back(h); }
  bool scriptRunning() override { return false; }
  bool knowsScriptCommand(const std::string& cmd) override { return cmd == "Wait"; }
  void runScriptCommand(const std::string& cmd, const std::string&) override { ran.push_back(cmd); }
  std::string commandListText() override { return "Wait 1..3600\r\n"; }
  void writeCommandList() override {}
  void setAutomationClient(bool on) override { client.push_back(on); }
  void closeProgram(std::function<void(const std::string&)> closed) override {
    ++closes;
    closed(refusal);
  }

  /// Runs what the automation thread handed to the GUI thread.
  void pump() {
    std::deque<std::function<void()>> q;
    {
      std::lock_guard lock(mu);
      q.swap(queue);
    }
    for (auto& fn : q) fn();
  }
  /// Pumps until `done` holds (in real time at most 10 s: a thread is involved).
  bool pumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pump();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  std::shared_ptr<Event> event = std::make_shared<Event>(true, true);
  TEbrin remote;
  FrameBuffer fm = newFrame();
  bool device = true;
  int closes = 0;
  std::string refusal;  // what the program's close answers ("": it ends)
  std::vector<TDarovHeadTyp> heads;
  std::vector<std::string> ran;
  std::vector<bool> client;
  std::mutex mu;  // guards queue
  std::deque<std::function<void()>> queue;
  // Last: its thread posts into the queue until it has ended.
  std::unique_ptr<TUdrix> run;
};

// The first pixel of a grey TIFF, read back by libtiff; -1 when unreadable.
int firstPixel(const fs::path& file) {
  TIFF* t = TIFFOpen(file.c_str(), "r");
  if (!t) return -1;
  uint32_t w = 0, h = 0;
  uint16_t bits = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
  std::vector<uint8_t> row(TIFFScanlineSize(t));
  const bool ok = w == 640 && h == 480 && bits == 8 && TIFFReadScanline(t, row.data(), 0) == 1;
  TIFFClose(t);
  return ok ? row[0] : -1;
}

class AutomationTest : public ::testing::Test {
 protected:
  AutomationTest() {
    fs::create_directories(data.path() / "runs");
    fake.fm->fill(800);
    vexmo.ir = newFrame();
    vexmo.ir->fill(600);
  }
  // A client ready for runs: head, INIT, the first (idle) pass over.
  void ready(TAutoDarov& o) {
    o.MEASURING_HEAD(1);
    o.INIT(true);
    ASSERT_EQ(o.ERROR_NO(), 0);
    ASSERT_TRUE(fake.pumpUntil([&] { return !o.BUSY(); })) << "the pass after INIT ends";
  }

  test::TempDir data;
  test::FakeHost vexmo{data.path()};
  FakeClock clock;  // advances by itself: the idle second passes at once
  FakeAutomation fake{vexmo, clock};
};

// BUSY says that a run is in progress: a failed INIT and a second INIT
// start none, and a RUN without a successful INIT is refused.
TEST_F(AutomationTest, BusyOnlyWhileARunIsInProgress) {
  TAutoDarov o(fake, true);
  o.INIT(true);
  EXPECT_EQ(o.ERROR_NO(), 1) << "no head chosen";
  EXPECT_FALSE(o.BUSY());
  EXPECT_THROW(o.RUN(true), RemoteCommandError);
  EXPECT_FALSE(o.BUSY());
  fake.pump();
  EXPECT_EQ(fake.run->passes(), 0) << "the thread stays suspended";
  ready(o);
  EXPECT_EQ(fake.run->passes(), 1);
  o.INIT(true);
  EXPECT_EQ(o.ERROR_NO(), 0);
  EXPECT_FALSE(o.BUSY()) << "a second INIT starts no run";
  TAutoDarov other(fake, true);
  other.INIT(true);  // fails: this client chose no head
  EXPECT_EQ(other.ERROR_NO(), 1);
  EXPECT_FALSE(other.BUSY());
  EXPECT_FALSE(o.BUSY());
  fake.pump();
  EXPECT_EQ(fake.run->passes(), 1) << "no pass followed";

  fake.device = false;
  TAutoDarov p(fake, true);
  p.MEASURING_HEAD(1);
  EXPECT_EQ(p.Head_ID, -1) << "without a device the head is not taken";
  p.INIT(true);
  EXPECT_EQ(p.ERROR_NO(), 1);
}

TEST_F(AutomationTest, HeadNumbersAndTheFirstPass) {
  TAutoDarov o(fake, true);
  for (int n : {1, 2, 3, 4, 5, 7}) o.MEASURING_HEAD(n);
  EXPECT_EQ(fake.heads, (std::vector<TDarovHeadTyp>{RODUD, TRILB, FENNred, VEDA, Ruvik})) << "7 is only kept";
  EXPECT_EQ(o.Head_ID, 7);
  o.INIT(true);
  EXPECT_EQ(o.ERROR_NO(), 0);
  EXPECT_EQ(fake.run->Path, ".");
  EXPECT_TRUE(o.BUSY()) << "until the first pass (no action: a second) is over";
  ASSERT_TRUE(fake.pumpUntil([&] { return !o.BUSY(); }));
  EXPECT_EQ(fake.run->passes(), 1);
  EXPECT_EQ(vexmo.calls, std::vector<std::string>{"disableDialog 1"}) << "no measurement without an action";
}

// Each action: its measurement, the image it writes, the file name.
TEST_F(AutomationTest, RunsWriteTheirImageUnderCodeAndId) {
  TAutoDarov o(fake, true);
  ready(o);
  o.MTP_CODE("P12");
  o.ID("A3");
  o.DEST_DIR("runs");
  const int shift = displayShift();
  struct Case {
    void (TAutoDarov::*select)(bool);
    std::vector<std::string> calls;
    const char* file;
    int pixel;
  };
  const Case cases[] = {
      {&TAutoDarov::DO_Fm, {"measureFoFm"}, "P12_A3_Fmax.tif", 800 >> shift},
      {&TAutoDarov::DO_F0, {"measureFt", "currentFrame 0"}, "P12_A3_Fo.tif", (100 + int(RemoteImage::F)) >> shift},
      {&TAutoDarov::DO_FvFm, {"satPulse", "currentFrame 2"}, "P12_A3_FvFm.tif", (100 + int(RemoteImage::FvFm)) >> shift},
      {&TAutoDarov::DO_NIR, {"measureNIR 3"}, "P12_A3_NIR.tif", 600 >> shift},
  };
  vexmo.holdRecords = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    vexmo.calls.clear();
    (o.*c.select)(false);  // the value does not matter
    o.RUN(true);
    EXPECT_TRUE(o.BUSY());
    ASSERT_TRUE(fake.pumpUntil([&] { return !vexmo.calls.empty(); }));
    fake.pump();
    EXPECT_EQ(o.BUSY(), c.calls[0] != "measureNIR 3") << "busy while the record is made";
    vexmo.endRecords();
    ASSERT_TRUE(fake.pumpUntil([&] { return !o.BUSY(); }));
    EXPECT_EQ(vexmo.calls, c.calls);
    EXPECT_EQ(firstPixel(data.path() / "runs" / c.file), c.pixel);
    EXPECT_EQ(o.ERROR_NO(), 0);
  }
}

TEST_F(AutomationTest, RemoteNamesAreRefusedAndKeepTheOldValue) {
  TAutoDarov o(fake, true);
  o.MTP_CODE("P1");
  o.ID("A1");
  o.DEST_DIR("runs");
  struct Case {
    void (TAutoDarov::*set)(const std::string&);
    const char* value;
  };
  const Case refused[] = {
      {&TAutoDarov::MTP_CODE, ""},       {&TAutoDarov::MTP_CODE, "a/b"}, {&TAutoDarov::ID, ".."},
      {&TAutoDarov::ID, "x\x01"},        {&TAutoDarov::DEST_DIR, "../runs"},
      {&TAutoDarov::DEST_DIR, "/tmp"},   {&TAutoDarov::DEST_DIR, "missing"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.value);
    EXPECT_THROW((o.*c.set)(c.value), RemotePathError);
  }
  EXPECT_EQ(fake.run->MTP_Code, "P1");
  EXPECT_EQ(fake.run->ID, "A1");
  EXPECT_EQ(fake.run->Path, "runs");
}

TEST_F(AutomationTest, ARunOrderedDuringARunFollowsIt) {
  TAutoDarov o(fake, true);
  ready(o);
  o.DEST_DIR("runs");
  vexmo.holdRecords = true;
  o.DO_FvFm(true);
  o.RUN(true);
  ASSERT_TRUE(fake.pumpUntil([&] { return vexmo.pending.size() == 1; }));
  o.RUN(true);  // during the first run
  vexmo.endRecords();
  ASSERT_TRUE(fake.pumpUntil([&] { return vexmo.pending.size() == 1; })) << "the second run follows";
  EXPECT_TRUE(o.BUSY());
  vexmo.endRecords();
  ASSERT_TRUE(fake.pumpUntil([&] { return !o.BUSY(); }));
  EXPECT_EQ(fake.run->passes(), 3) << "INIT's pass and the two runs";
  EXPECT_EQ(o.ERROR_NO(), 0);
}

TEST_F(AutomationTest, ARunWhoseRecordWasNotMadeWritesNoFile) {
  TAutoDarov o(fake, true);
  ready(o);
  o.DEST_DIR("runs");
  vexmo.recordEnd = {RecordEnd::Failed, "Measure is off: no record was made"};
  o.DO_Fm(true);
  o.RUN(true);
  ASSERT_TRUE(fake.pumpUntil([&] { return !o.BUSY(); }));
  EXPECT_EQ(o.ERROR_NO(), 2);
  EXPECT_EQ(fake.run->lastRunError, "Measure is off: no record was made");
  EXPECT_EQ(o.sOut(), "Measure is off: no record was made") << "sOut tells the error ERROR_NO gave";
  EXPECT_FALSE(fs::exists(data.path() / "runs" / "MTP_ID_Fmax.tif"));
}

// A script run that ended before its end, after the last INIT or RUN:
// ERROR_NO 3, and sOut tells why; an older one does not count.
TEST_F(AutomationTest, AScriptRunsErrorIsErrorThreeWithItsReason) {
  vexmo.runError = "Script \"s.prg\", line 2 (Yield|): before the client";
  vexmo.runs = 1;
  TAutoDarov o(fake, true);
  ready(o);
  EXPECT_EQ(o.ERROR_NO(), 0);
  vexmo.runError = "Script \"t.prg\", line 3 (Yield|): no record";
  vexmo.runs = 2;
  EXPECT_EQ(o.ERROR_NO(), 3);
  EXPECT_EQ(o.sOut(), vexmo.runError);
  EXPECT_FALSE(o.VALID());
  o.INIT(true);  // an automation order after it
  EXPECT_EQ(o.ERROR_NO(), 0);
}

TEST_F(AutomationTest, RunThatWritesNoFileSaysSoAndEndsBusy) {
  TAutoDarov o(fake, true);
  ready(o);
  fs::create_directories(data.path() / "gone");
  o.DEST_DIR("gone");
  fs::remove(data.path() / "gone");
  o.DO_Fm(true);
  o.RUN(true);
  ASSERT_TRUE(fake.pumpUntil([&] { return !o.BUSY(); })) << "a failed run does not hang";
  EXPECT_EQ(o.ERROR_NO(), 2);
  EXPECT_FALSE(fake.run->lastRunError.empty());
  // The next run that writes its file clears it.
  o.DEST_DIR("runs");
  o.RUN(true);
  ASSERT_TRUE(fake.pumpUntil([&] { return !o.BUSY(); }));
  EXPECT_EQ(o.ERROR_NO(), 0);
  EXPECT_TRUE(fs::exists(data.path() / "runs" / "MTP_ID_Fmax.tif"));
}

// sendCmd's answer, when it came at once.
VexmoAnswer send(TAutoDarov& o, const std::string& cmd) {
  VexmoAnswer answer{false, "no answer"};
  o.sendCmd(cmd, [&answer](const VexmoAnswer& a) { answer = a; });
  return answer;
}

TEST_F(AutomationTest, CommandsScriptsAndValid) {
  TAutoDarov o(fake, true);
  EXPECT_EQ(send(o, "HiVode").text, "\xD6");
  EXPECT_EQ(send(o, "i").text, std::string("2.56va\x13"));
  EXPECT_EQ(o.sOut(), std::string("2.56va\x13"));
  EXPECT_FALSE(o.VALID());
  EXPECT_EQ(o.scriptCmd("Nonsense", ""), -1);
  EXPECT_EQ(o.sOut(), "unknown");
  EXPECT_EQ(o.scriptCmd("Wait", "3"), 0);
  EXPECT_TRUE(o.VALID());
  EXPECT_EQ(fake.ran, std::vector<std::string>{"Wait"});
  // A command that fails leaves its message: VALID is false after it.
  EXPECT_FALSE(send(o, "a").ok);
  EXPECT_FALSE(o.VALID());
  EXPECT_EQ(o.sOut(), "Command \"a\" is too short");
  // A record command answers once its record is made, also to a client
  // that let go of its object meanwhile.
  vexmo.holdRecords = true;
  std::vector<VexmoAnswer> later;
  auto gone = std::make_unique<TAutoDarov>(fake, true);
  gone->sendCmd("a0000", [&later](const VexmoAnswer& a) { later.push_back(a); });
  EXPECT_TRUE(later.empty());
  gone.reset();
  vexmo.endRecords();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].text, "a0000\x13");
  EXPECT_EQ(o.CmdsetStr(), "Wait 1..3600\r\n");
  // STOP is answered with the close's outcome; a refused one fails with
  // the reason, which sOut keeps.
  std::vector<std::string> stopped;
  auto stop = [&](bool value) { o.STOP(value, [&stopped](const std::string& r) { stopped.push_back(r); }); };
  stop(false);
  EXPECT_EQ(fake.closes, 0);
  fake.refusal = "kept open";
  stop(true);
  EXPECT_EQ(o.sOut(), "kept open");
  fake.refusal.clear();
  stop(true);
  EXPECT_EQ(fake.closes, 2);
  EXPECT_EQ(stopped, (std::vector<std::string>{"", "kept open", ""}));
}

TEST_F(AutomationTest, AutomationClientWhileAnyClientObjectLives) {
  {
    TAutoDarov shared(fake, false);
    EXPECT_TRUE(fake.client.empty()) << "the shared object makes no client";
    auto a = std::make_unique<TAutoDarov>(fake, true);
    auto b = std::make_unique<TAutoDarov>(fake, true);
    EXPECT_EQ(fake.client, std::vector<bool>{true});
    a.reset();
    EXPECT_EQ(fake.client, std::vector<bool>{true});
    b.reset();
    EXPECT_EQ(fake.client, (std::vector<bool>{true, false}));
  }
  EXPECT_EQ(fake.clientObjects(), 0);
}

TEST_F(AutomationTest, RunObjectEndsInTheMiddleOfARun) {
  TAutoDarov o(fake, true);
  ready(o);
  vexmo.holdRecords = true;
  o.DO_FvFm(true);
  o.RUN(true);
  ASSERT_TRUE(fake.pumpUntil([&] { return !vexmo.pending.empty(); }));
  fake.run.reset();  // joins the thread that waits for the run
  vexmo.endRecords();  // the record ends after the run object went
  fake.pump();
  EXPECT_EQ(vexmo.calls.back(), "satPulse") << "nothing of the gone run object ran";
}

}  // namespace
}  // namespace zovo
