// What a peer's scripts that load record files do to the record set, on the
// simulated instrument as the program is wired: a "Load Vuv File = " over
// unsaved records keeps them in a record file of their own and names it to
// the run's readers, and the exit after it keeps what came since and is
// answered as it went; a loaded set whose masks hold none of the leaf leaves
// the next records to measure the leaf.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instrument/camera.h"
#include "main/camera_watch.h"
#include "main/file_dialogs_fixture.h"
#include "main/leaf_discs.h"
#include "main/leaf_watch.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program_fixture.h"
#include "main/program_scripts.h"
#include "main/record_files.h"
#include "main/record_road.h"
#include "model/record_set_file.h"
#include "model/video_record_set.h"
#include "remote/ebrin.h"
#include "script/script_fakes.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A record as the set holds it: what a record file must give back whole.
struct Kept {
  int32_t no = 0, par = 0;
  std::string date, time;
  std::vector<uint16_t> f, fm;
  bool operator==(const Kept&) const = default;
};
void PrintTo(const Kept& k, std::ostream* os) {
  *os << "{No " << k.no << ", PAR " << k.par << ", " << k.date << " " << k.time << ", " << k.f.size() << "/"
      << k.fm.size() << " pixels}";
}

std::vector<uint16_t> pixels(const std::shared_ptr<WorkingFrame>& frame) {
  if (!frame) return {};
  return std::vector<uint16_t>(frame->begin(), frame->begin() + kImagePixels);
}

std::vector<Kept> recordsOf(const TVideoRptSet& set) {
  std::vector<Kept> v;
  for (int32_t i = 1; i <= set.Anzahl(); ++i) {
    const TVideoFldat& r = *set.record(i);
    v.push_back({r.data.No, r.data.PAR, r.Date, r.Time, pixels(r.data.FoStrFrame), pixels(r.data.FmStrFrame)});
  }
  return v;
}

// The records of a record file, read back as a fresh program reads them.
std::vector<Kept> recordsIn(const fs::path& file) {
  TVideoHeader header;
  TVideoRptSet set(nullptr);
  set.setNotice([](const std::string&) {});
  const LiveSeriesLookup none = [](int32_t) -> RingMess* { return nullptr; };
  loadRecordSet(file, set, header, none);
  return recordsOf(set);
}

// The files an unattended program kept unsaved records in, oldest first.
std::vector<fs::path> keptFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind("Unsaved_", 0) == 0 && e.path().extension() == ".xzvk")
      found.push_back(e.path());
  std::sort(found.begin(), found.end());
  return found;
}

class UnattendedLoads : public test::ProgramFixture {
 protected:
  void TearDown() override {
    stop();
    ProgramFixture::TearDown();
  }
  // The program with its record files and scripts, as the window makes
  // them, measuring at the narrowest light without damping, its one AOI on
  // the healthy leaf, and held by a peer ("HiVode").
  void startProgram(sim::BenchConfig config = {}) {
    makeProgram(std::move(config));
    files_ = std::make_unique<RecordFiles>(program_->run(), fileDialogs_);
    scripts_ = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                                program_->absMeasurement(), scriptDialogs_);
    program_->programInit();
    program_->formShow();
    scripts_->openRunControl = [this](const std::string&, std::function<void(RunAction)>) { return &runView_; };
    Program& p = *program_;
    ASSERT_TRUE(p.controls().measure.checked());
    ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
    p.controls().mlIntens.setValue(1);
    p.measurement().controls().damping.setValue(0);
    pass(1500ms);
    ASSERT_TRUE(test::LeafDiscs::oneAoiOnTheHealthyLeaf(p, bench_->truth()));
    ASSERT_EQ(ask("HiVode"), "+");
  }
  void stop() {
    scripts_.reset();
    files_.reset();
  }
  std::vector<TimerState*> windowTimers() {
    std::vector<TimerState*> t = measurementTimers();
    t.push_back(&program_->picture().captureTimer());
    t.push_back(&program_->measurement().cameraWatch().timer());
    return t;
  }
  // A peer's command through the remote-command object the channels
  // address, answered as the command socket answers it: "+" and the item,
  // or "-" and the error.
  std::string ask(const std::string& line) {
    std::optional<VexmoAnswer> answer;
    program_->remote()->handleVexocmd(line, [&](const VexmoAnswer& a) { answer = a; });
    EXPECT_TRUE(runTimersUntil([&] { return answer.has_value(); }, windowTimers(), 60)) << line;
    if (!answer) return "<no answer>";
    if (!answer->ok) return "-" + answer->text;
    // The item drops the reply's last character: the end mark, or the link
    // reply itself.
    const std::string& text = answer->text;
    return "+" + text.substr(0, text.empty() ? 0 : text.size() - 1);
  }
  // A script of the data folder loaded and run by the peer to its end;
  // how it ended ("_scriptError").
  std::string runScript(const std::string& name, const std::string& text) {
    std::ofstream(program_->dataPath() / (name + ".prg"), std::ios::binary) << text;
    EXPECT_EQ(ask("_loadScript_" + name), "+_loadScript_" + name);
    EXPECT_EQ(ask("_runScript"), "+_runScript");
    EXPECT_TRUE(runTimersUntil([&] { return !scripts_->actions().running(); }, windowTimers(), 120));
    return ask("_scriptError");
  }
  std::string scriptLog() const { return fileText(program_->progPath() / "log" / "script.log"); }

  test::AnsweredFileDialogs fileDialogs_;
  test::FakeDialogs scriptDialogs_;
  test::FakeRunControl runView_;
  std::unique_ptr<RecordFiles> files_;
  std::unique_ptr<ProgramScripts> scripts_;
};

// A script's load over three unsaved records keeps them, byte for byte, in
// a record file of its own, which the log, script.log, the run-control
// window's line and "_scriptError" name; the set is the file's. Two records
// made into it, the exit keeps those four the same way and is answered "+"
// (the program ends). Before, the load dropped the three records in
// silence, and the exit said it could not save what it had saved: the save
// switched Measure on again, which gave the loaded set way to a new one
// that counted as unsaved.
TEST_F(UnattendedLoads, AScriptsLoadAndTheExitKeepTheUnsavedRecordsWhole) {
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const fs::path data = program_->dataPath();
  for (const char* line : {"f0", "a0000", "_saveVuv_old", "f0", "a0000", "a0000"}) ASSERT_EQ(ask(line), "+" + std::string(line));
  const std::vector<Kept> unsaved = recordsOf(program_->recordSet());
  ASSERT_EQ(unsaved.size(), 3u);
  ASSERT_TRUE(keptFiles(data).empty());

  const std::string ended = runScript("lv", "-- Program Start -- |\r\nLoad Vuv File = |old\r\n");
  std::vector<fs::path> kept = keptFiles(data);
  ASSERT_EQ(kept.size(), 1u) << "the unsaved records were dropped; " << ended;
  EXPECT_EQ(recordsIn(kept[0]), unsaved);
  EXPECT_EQ(recordsIn(data / "old.xzvk"), recordsOf(program_->recordSet())) << "the set is the file loaded";
  const std::string told = "The unsaved records were saved as " + kept[0].string() + " before the load";
  EXPECT_EQ(ended, "+Script \"lv.prg\", line 2 (Load Vuv File = |old): " + told);
  EXPECT_NE(scriptLog().find("Load Vuv File = note: " + told), std::string::npos) << scriptLog();
  EXPECT_NE(std::find(runView_.events.begin(), runView_.events.end(), "text:Load Vuv File = old; note: " + told),
            runView_.events.end())
      << testing::PrintToString(runView_.events);
  EXPECT_EQ(dialogs_.find("Script \"lv.prg\", line 2 (Load Vuv File = |old): " + told), nullptr)
      << "a box for a peer's run";

  // Records made into the loaded set; the peer's exit.
  ASSERT_EQ(ask("a0000"), "+a0000");
  ASSERT_EQ(ask("a0000"), "+a0000");
  const std::vector<Kept> atExit = recordsOf(program_->recordSet());
  ASSERT_EQ(atExit.size(), 4u);
  EXPECT_TRUE(program_->formClose()) << program_->closeRefusal();
  EXPECT_EQ(program_->closeRefusal(), "");
  kept = keptFiles(data);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(recordsIn(kept[1]), atExit);
  // The ending program's save left Measure off: no live picture starts, and
  // no new set takes the place of the one kept.
  EXPECT_FALSE(program_->controls().measure.checked());
  EXPECT_EQ(recordsOf(program_->recordSet()), atExit);
}

// A script the user loads and runs at the window, whose load keeps the
// unsaved records in a file of their own: once the run ended (and its
// run-control window with it), a box tells the user which, in the words
// script.log and the run-control line have, and the file holds the records
// byte for byte. Before, only the standard error output, script.log and
// the line of the run-control window, gone with the run, said it.
TEST_F(UnattendedLoads, AScriptRunAtTheWindowTellsTheRecordsItsLoadKeptOnScreen) {
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const fs::path data = program_->dataPath();
  for (const char* line : {"f0", "_saveVuv_old", "f0", "a0000"}) ASSERT_EQ(ask(line), "+" + std::string(line));
  ASSERT_EQ(ask("ByVode"), "+");
  ASSERT_FALSE(program_->NoDialog) << "the user is at the program";
  const std::vector<Kept> unsaved = recordsOf(program_->recordSet());
  ASSERT_EQ(unsaved.size(), 2u);

  std::ofstream(data / "lv.prg", std::ios::binary) << "-- Program Start -- |\r\nLoad Vuv File = |old\r\n";
  scripts_->showEditor = [this] { scripts_->system().mainScript().loadFromFile("lv.prg"); };
  scripts_->loadScript.click();
  ASSERT_TRUE(scripts_->runScript.enabled());
  scripts_->runScript.click();
  ASSERT_TRUE(runTimersUntil([&] { return !scripts_->actions().running(); }, windowTimers(), 120));

  const std::vector<fs::path> kept = keptFiles(data);
  ASSERT_EQ(kept.size(), 1u) << "the unsaved records were dropped";
  EXPECT_EQ(recordsIn(kept[0]), unsaved);
  const std::string told = "The unsaved records were saved as " + kept[0].string() + " before the load";
  EXPECT_NE(scriptLog().find("Load Vuv File = note: " + told), std::string::npos) << scriptLog();
  const std::string shown = "Script \"lv.prg\", line 2 (Load Vuv File = |old): " + told;
  EXPECT_TRUE(runTimersUntil([&] { return dialogs_.find(shown) != nullptr; }, windowTimers(), 5));
  const test::AnsweredDialogs::Shown* box = dialogs_.find(shown);
  ASSERT_NE(box, nullptr) << testing::PrintToString(dialogs_.texts());
  EXPECT_EQ(box->kind, "timed");
  EXPECT_FALSE(program_->NoDialog);
}

// A set whose Fo and Fm lie a count above the dark (the records of a leaf
// seen at a 64th of its light), loaded by a script while measuring: its
// masks hold no pixel of the leaf under the camera now. The records after
// it, into the loaded set and into new sets, are made and hold the leaf's
// Y(II) just before their pulse. Before, every one was refused "Saturation
// pulse frames out of step with the measuring light": the pulse was judged
// over the masks the loaded records left on the AOIs, where F and Fm' summed
// to nothing.
TEST_F(UnattendedLoads, ASetLoadedWithMasksOfNoLeafLetsTheNextRecordsMeasureTheLeaf) {
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const fs::path data = program_->dataPath();
  for (const char* line : {"f0", "_saveVuv_leaf"}) ASSERT_EQ(ask(line), "+" + std::string(line));
  {
    TVideoHeader header;
    TVideoRptSet dim(nullptr);
    dim.setNotice([](const std::string&) {});
    const LiveSeriesLookup none = [](int32_t) -> RingMess* { return nullptr; };
    loadRecordSet(data / "leaf.xzvk", dim, header, none);
    ASSERT_EQ(dim.Anzahl(), 1);
    auto dimmed = [](auto& frame) {
      for (auto& v : frame) v = uint16_t(v / 64);
    };
    dimmed(*header.FoFrame);
    dimmed(*header.FmFrame);
    dimmed(*dim.record(1)->data.FoStrFrame);
    dimmed(*dim.record(1)->data.FmStrFrame);
    saveRecordSet(data / "dim.xzvk", dim, none);
  }
  test::LeafWatch leaf(*bench_);
  runScript("ld", "-- Program Start -- |\r\nLoad Vuv File = |dim\r\n");
  const TVideoRptSet& set = program_->recordSet();
  ASSERT_EQ(set.Anzahl(), 1) << "the dim set is loaded";
  ASSERT_NE(set.record(1)->data.gap[0], AoiGap::None) << "its record has no values on the leaf's AOI";

  // Into the loaded set, a new set, the next record of it, and after the
  // measuring light went off and on.
  for (const char* line : {"a0000", "f0", "a0000", "_switchML_off", "_switchML_on", "a0000"}) {
    SCOPED_TRACE(line);
    ASSERT_EQ(ask(line), "+" + std::string(line));
    if (line[0] == '_') continue;
    const VideoDataRec& d = set.record(set.Anzahl())->data;
    const auto [lo, hi] = leaf.yieldBeforePulse(bench_->nowNs() / 1000000, 300);
    ASSERT_LE(lo, hi) << "a pulse lit";
    EXPECT_GE(d.Yield[0], lo - 0.01) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
    EXPECT_LE(d.Yield[0], hi + 0.01) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
  }
  EXPECT_EQ(set.Anzahl(), 3) << "the new set and its two pulses";
}

}  // namespace
}  // namespace zovo
