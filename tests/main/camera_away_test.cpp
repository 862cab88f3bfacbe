// What the program answers while its camera is away: the absorptivity and
// NIR measurements are refused at once with the camera's reason (to the
// peer, the script's readers and the log) and write no image; the live
// mean of "g" has no value from the moment the camera went. And what "r"
// and "g" answer for the Fo and Fm of a set that has none, and a record
// the memory stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "main/abs_measurement.h"
#include "main/camera_watch.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program_fixture.h"
#include "main/program_scripts.h"
#include "main/record_memory.h"
#include "main/record_road.h"
#include "main/uncaptured_pulse.h"
#include "model/frames.h"
#include "model/video_record_set.h"
#include "platform/atomic_file.h"
#include "platform/message_log.h"
#include "remote/ebrin.h"
#include "script/script_fakes.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class CameraAway : public test::ProgramFixture {
 protected:
  // The program as the window makes it for a peer, with its scripts; the
  // narrowest measuring light keeps the lit frames in the camera's range,
  // the one AOI lies on the healthy leaf.
  void startOnTheHealthyLeaf(const sim::BenchConfig& config = {}) {
    makeProgram(config);
    scripts_ = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                                program_->absMeasurement(), scriptDialogs_);
    program_->programInit();
    program_->formShow();
    ASSERT_TRUE(liveWithOneAoiOnTheHealthyLeaf());
    ASSERT_TRUE(remote("HiVode").ok);
  }
  void TearDown() override {
    scripts_.reset();
    ProgramFixture::TearDown();
  }
  // One remote command through the entry of the channels; its answer, the
  // reply without its end mark.
  VexmoAnswer remote(const std::string& line) {
    std::optional<VexmoAnswer> answer;
    program_->remote()->handleVexocmd(line, [&](const VexmoAnswer& a) { answer = a; });
    EXPECT_TRUE(runTimersUntil([&] { return answer.has_value(); }, windowTimers(), 60)) << line;
    VexmoAnswer a = answer.value_or(VexmoAnswer{false, "no answer"});
    if (!a.text.empty() && a.text.back() == '\x13') a.text.pop_back();
    return a;
  }
  std::string reply(const std::string& line) {
    const VexmoAnswer a = remote(line);
    return (a.ok ? "+" : "-") + a.text;
  }
  // A peer's script of these lines, loaded and run: how it ended, as the
  // peer reads it from "_scriptError" once it is no longer busy.
  std::string runScript(const std::string& name, const std::string& lines) {
    writeFileAtomic(program_->dataPath() / (name + ".prg"), "-- Program Start -- |\r\n" + lines);
    if (const VexmoAnswer load = remote("_loadScript_" + name); !load.ok) return load.text;
    if (const VexmoAnswer run = remote("_runScript"); !run.ok) return run.text;
    return scriptEndAsThePeerReadsIt([this] { return remote("_scriptError").text; }, windowTimers());
  }
  void unplug() {
    TDCAMCamera& cam = *program_->camera();
    bench_->setCameraPresent(0, false);
    ASSERT_TRUE(runTimersUntil([&] { return cam.cameraLost(); }, windowTimers(), 10));
  }
  void plugIn() {
    Program& p = *program_;
    TDCAMCamera& cam = *p.camera();
    bench_->setCameraPresent(0, true);
    ASSERT_TRUE(runTimersUntil([&] { return !cam.cameraLost() && p.controls().measure.checked(); }, windowTimers(), 30));
    pass(1500ms);
  }
  // The header's NIR frame: its check value and its mean.
  uint32_t irCheck() { return frameCheckValue(program_->recordHeader().IRFrame.get()); }
  double irMean() {
    const Bildfeld* f = program_->recordHeader().IRFrame.get();
    if (!f) return 0;
    double sum = 0;
    for (size_t i = 0; i < kImagePixels; ++i) sum += (*f)[i];
    return sum / double(kImagePixels);
  }

  // The TIFF files in the data folder.
  std::vector<std::string> tifs() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(program_->dataPath()))
      if (e.path().extension() == ".tif") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<ProgramScripts> scripts_;
  test::FakeDialogs scriptDialogs_;
};

// The peer's "c0001" and "c1" and a script's "Abs" while the camera is
// away: refused at once with the camera's reason, which the log, script.log
// and "_scriptError" name too; the NIR image stays the leaf's and no file is
// written. Once the camera is back they measure the leaf again.
TEST_F(CameraAway, AbsorptivityAndNirAreRefusedWithTheCameraAndWriteNoImage) {
  ASSERT_NO_FATAL_FAILURE(startOnTheHealthyLeaf());
  Program& p = *program_;
  const fs::path data = p.dataPath();
  ASSERT_EQ(reply("Aleaf"), "+leaf");
  ASSERT_EQ(reply("c1xxA"), "+c1xxA");
  ASSERT_TRUE(fs::exists(data / "leaf0001.tif"));
  const double litNir = irMean();
  ASSERT_GT(litNir, 10) << "the lit leaf's NIR image";
  const uint32_t leafIr = irCheck();

  std::vector<std::string> log;
  attachLogFile([&log](std::string_view line) { log.emplace_back(line); });
  ASSERT_NO_FATAL_FAILURE(unplug());
  const std::string noAbs = std::string(kCameraLostWarning) + ": no absorptivity image was measured";
  const std::string noNir = std::string(kCameraLostWarning) + ": no NIR image was measured";
  EXPECT_EQ(reply("c0001"), "-" + noAbs);
  EXPECT_EQ(reply("c1xxA"), "-" + noNir);
  EXPECT_EQ(tifs(), std::vector<std::string>{"leaf0001.tif"}) << "no black image";
  EXPECT_EQ(irCheck(), leafIr) << "the NIR image is still the leaf's";
  EXPECT_EQ(std::count(log.begin(), log.end(), "[camera] " + noAbs), 1) << testing::PrintToString(log);
  EXPECT_EQ(std::count(log.begin(), log.end(), "[camera] " + noNir), 1) << testing::PrintToString(log);

  // The button says it where someone can read it.
  ASSERT_EQ(reply("ByVode"), "+\xDF");
  dialogs_.shown.clear();
  p.controls().measureAbs.click();
  EXPECT_FALSE(p.absMeasurement().running());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].kind, "timed");
  EXPECT_EQ(dialogs_.shown[0].text, noAbs);
  EXPECT_EQ(std::count(log.begin(), log.end(), "[camera] " + noAbs), 2) << testing::PrintToString(log);
  ASSERT_EQ(reply("HiVode"), "+\xD6");

  // A script's line is refused, and its readers hear why.
  const std::string ended = runScript("abs", "Abs|\r\n");
  EXPECT_NE(ended.find("(Abs|): " + noAbs), std::string::npos) << ended;
  EXPECT_NE(fileText(p.progPath() / "log" / "script.log").find("Abs refused: " + noAbs), std::string::npos);
  EXPECT_EQ(irCheck(), leafIr);
  attachLogFile(nullptr);

  ASSERT_NO_FATAL_FAILURE(plugIn());
  // The load took the script's name as the file name.
  ASSERT_EQ(reply("Aleaf"), "+leaf");
  EXPECT_EQ(reply("c1xxA"), "+c1xxA");
  EXPECT_TRUE(fs::exists(data / "leaf0002.tif")) << testing::PrintToString(tifs());
  EXPECT_NEAR(irMean(), litNir, 0.1 * litNir) << "the leaf's NIR image again";
}

// A camera that goes while the exposures run: the measurement ends with the
// camera's reason and keeps nothing of it.
TEST_F(CameraAway, ACameraGoneDuringTheExposuresEndsTheMeasurementWithItsReason) {
  ASSERT_NO_FATAL_FAILURE(startOnTheHealthyLeaf());
  ASSERT_EQ(reply("Aleaf"), "+leaf");
  ASSERT_EQ(reply("c1xxA"), "+c1xxA");
  const uint32_t leafIr = irCheck();
  // The exposures take 4 s: the camera goes after one.
  const int64_t now = bench_->nowNs() / 1000000;
  bench_->withFaults([&](sim::FaultPlan& f) { f.addUnplug({now + 1000, now + 30000}); });
  EXPECT_EQ(reply("c1xxA"), "-" + std::string(kCameraLostWarning) + ": no NIR image was measured");
  EXPECT_TRUE(program_->camera()->cameraLost());
  EXPECT_FALSE(fs::exists(program_->dataPath() / "leaf0002.tif"));
  EXPECT_EQ(irCheck(), leafIr);
  EXPECT_FALSE(program_->absMeasurement().running());
}

// "g" while the camera is away: no live mean from the moment it went (the
// live picture is from before), also after "_showLiveVideo" restarted the
// acquisition; once the camera is back the live mean is the leaf's again.
TEST_F(CameraAway, TheLiveMeanHasNoValueWhileTheCameraIsAway) {
  ASSERT_NO_FATAL_FAILURE(startOnTheHealthyLeaf());
  ASSERT_EQ(reply("f0"), "+f0");
  // The centres the pulse closed reopen.
  pass(5s);
  const std::string before = reply("g0000");
  ASSERT_EQ(before.size(), 29u) << before;
  ASSERT_EQ(before.substr(1, 4).find('-'), std::string::npos) << before;
  const int liveBefore = std::stoi(before.substr(1, 4));
  ASSERT_GT(liveBefore, 0);

  ASSERT_NO_FATAL_FAILURE(unplug());
  std::string g = reply("g0000");
  EXPECT_EQ(g.substr(0, 5), "+----") << g;
  EXPECT_EQ(g.substr(5), before.substr(5)) << "the set's values stay";
  EXPECT_EQ(reply("_showLiveVideo"), "+_showLiveVideo");
  pass(2s);
  g = reply("g0000");
  EXPECT_EQ(g.substr(0, 5), "+----") << g;

  ASSERT_EQ(reply("_showPicture_0"), "+_showPicture_0");
  ASSERT_NO_FATAL_FAILURE(plugIn());
  g = reply("g0000");
  ASSERT_EQ(g.substr(1, 4).find('-'), std::string::npos) << g;
  // The dark leaf's F as before the loss.
  EXPECT_NEAR(std::stoi(g.substr(1, 4)), liveBefore, 0.1 * liveBefore) << g << " before " << before;
}

// "r" and "g" of a set without Fo and Fm (its first record a pulse's, also
// where the Fo, Fm pulse before it was refused): their fields have no digits,
// where after an Fo, Fm record they hold the leaf's Fv/Fm.
TEST_F(CameraAway, FoAndFmOfASetThatHasNoneHaveNoDigits) {
  ASSERT_NO_FATAL_FAILURE(startOnTheHealthyLeaf());
  Program& p = *program_;
  struct Case {
    const char* name;
    bool refusedFoFmFirst;
  };
  // The dark-adapted leaf's Fo and Fm.
  ASSERT_EQ(reply("f0"), "+f0");
  const std::string measured = reply("g0000");
  ASSERT_EQ(measured.substr(5, 8).find('-'), std::string::npos) << measured;
  const double fo = std::stoi(measured.substr(5, 4)), fm = std::stoi(measured.substr(9, 4));
  EXPECT_NEAR((fm - fo) / fm, 0.80, 0.02) << "the healthy leaf's Fv/Fm: " << measured;
  for (const Case& c : {Case{"a pulse first", false}, Case{"after a refused Fo, Fm", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(reply("C0new"), "+new");
    if (c.refusedFoFmFirst) {
      p.recordRoad().setPulseCapture(std::make_unique<test::UncapturedPulse>());
      ASSERT_EQ(reply("f0").substr(0, 1), "-");
      p.recordRoad().setPulseCapture(nullptr);
    }
    ASSERT_EQ(reply("a0000"), "+a0000");
    ASSERT_EQ(p.recordSet().Anzahl(), 1);
    const std::string r = reply("r");
    ASSERT_EQ(r.size(), 27u) << r;
    EXPECT_EQ(r.substr(1, 6), "------") << r;
    EXPECT_EQ(r.substr(1 + 6 + 6 + 2 + 6).find('-'), std::string::npos) << "F and Fm' are there: " << r;
    const std::string g = reply("g0000");
    ASSERT_EQ(g.size(), 29u) << g;
    EXPECT_EQ(g.substr(5, 8), "--------") << g;
    EXPECT_EQ(g.substr(1, 4).find('-'), std::string::npos) << "the live mean is there: " << g;
  }
}

// What stops a record set short of its count names the memory: the limit
// on the address space where that leaves less than the system could give,
// else the system's memory; nothing while a record fits.
TEST(RecordMemory, TheShortageNamesWhatLimitsIt) {
  constexpr uint64_t MB = uint64_t{1} << 20;
  const uint64_t record = recordsMemory(1);
  struct Case {
    const char* name;
    std::optional<uint64_t> available, left, limit;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"a record fits", 4000 * MB, std::nullopt, std::nullopt, ""},
      {"the system does not tell", std::nullopt, std::nullopt, std::nullopt, ""},
      {"the address space", 238 * MB, 238 * MB, 1126 * MB,
       "The program's address space is limited to 1126 MB (ulimit -v): 238 MB of it are left, where 5 MB more are "
       "needed beside the 256 MB the program keeps for its other work"},
      {"the system's memory", 200 * MB, 900 * MB, 2000 * MB,
       "The system has 200 MB of memory left for the program, where 5 MB more are needed beside the 256 MB the "
       "program keeps for its other work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(memoryShortage(record, c.available, c.left, c.limit), c.why);
  }
  EXPECT_EQ(recordSetFullWhy(TVideoRptSet::kMaxRecords), "") << "a set at its count says so itself";
}

}  // namespace
}  // namespace zovo
