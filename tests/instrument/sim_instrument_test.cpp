// The camera layer and the bootstrap against the simulated instrument through
// the camera library itself: the camera found and classified, the
// controller on the camera's serial port, the camera's frames.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <iterator>

#include "fake_video_thread.h"
#include "instrument/camera_models.h"
#include "instrument/hardware_bootstrap.h"
#include "instrument/vedozed_library.h"
#include "platform/program_state.h"
#include "sim/bench.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

// Each test builds a simulated bench, registers it for the whole process, creates the library on a
// temporary program folder and wires library, clock and folder into env_. TearDown undoes this in
// reverse, so a test that loops over cases can call start() and TearDown() once per case.
class SimInstrumentTest : public ::testing::Test {
 protected:
  /// `tcp`: the controller also listens on a loopback port of its own, the
  /// line of cameras without a serial port.
  void start(sim::BenchConfig config = {}, bool tcp = false) {
    // Every bench is started with its network side switched off, whatever configuration the test
    // passes in.
    config.network.enabled = false;
    // The bench runs on benchClock_, a manual clock of its own, so simulated time moves only when
    // a test advances it. The camera layer sees the separate clock_.
    bench_ = std::make_shared<sim::Bench>(std::move(config), &benchClock_);
    if (tcp) {
      // Port 0 goes in and the port actually bound comes back; that number is what the ini file
      // below carries.
      const uint16_t port = bench_->startTcpEndpoint(0);
      // The ini must exist before the library is constructed on the same folder a few lines below.
      std::ofstream(home_.path() / "Vedozed.ini") << "[SerialOverEthernet]\r\nPort=" << port << "\r\n";
    }
    // The bench is registered before the library is created, so the library finds it from its
    // first call.
    sim::setProcessBench(bench_);
    lib_ = std::make_unique<VedozedLibrary>(home_.path());
    env_.api = lib_.get();
    env_.clock = &clock_;
    env_.programFolder = home_.path();
  }
  /// The library hands frames on from a thread of its own: waits (in real
  /// time, with a generous deadline) until one waits there.
  bool frameWaiting() {
    // The deadline uses steady_clock, not the fake clocks, because the library's delivery thread
    // runs in real time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint32_t n = 0;
    // Keeps polling while the call reports an error (non-zero) or reports a count of zero. Only a
    // successful call with at least one frame ends the wait.
    while (lib_->getCurrentFrameCount(n) != 0 || n == 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Order matters: the line drops its camera serial and USB port before the library that serves
  // them is destroyed, and the library goes before the process-wide bench is cleared. Running it
  // twice is harmless, because resetting an empty unique_ptr does nothing.
  void TearDown() override {
    line_.setCameraSerial(nullptr);
    line_.setUsbPort(nullptr);
    lib_.reset();
    sim::setProcessBench(nullptr);
  }

  // Temporary program folder: the library's home, where the ini and the library log live.
  test::TempHome home_;
  // Manual mode: the bench produces frames only through explicit calls such as advanceFrames.
  FakeClock benchClock_{FakeClock::Mode::Manual};
  FakeClock clock_;
  std::shared_ptr<sim::Bench> bench_;
  std::unique_ptr<VedozedLibrary> lib_;
  CameraEnv env_;
  // The controller line is timed on clock_, the same clock handed to env_.
  ControllerLine line_{clock_};
  BootstrapUi ui_;
};

// Each case sets up the controller's presence, identity and option byte and the number of cameras.
// It then checks the exact messages the UI receives, the offline flag, the camera class and the
// device class that startHardware returns.
TEST_F(SimInstrumentTest, BootstrapCasesOfTheSimulatedController) {
  struct Case {
    const char* what;
    int identity;        ///< -1: no controller answers
    int option;
    int cameras;
    const char* className;     ///< of the device
    const char* cameraClass;
    std::vector<std::string> shown;
    bool offline;
  } cases[] = {
      {"supported", 134, 0, 1, "GigE3servo", "TAVT_Manta033B", {}, false},
      {"partner edition", 134, 21, 1, "Tolmar", "TAVT_Manta033B", {}, false},
      {"rejected", 156, 0, 1, "offline", "TnoCamera", {"modal: Firmware not supported!"}, false},
      {"silent", -1, 0, 1, "offline", "TAVT_Manta033B", {"warning: No Vovozuzi found. Check power.", "question"}, true},
      {"no camera", 134, 0, 0, "offline", "TnoCamera", {"warning: No camera found. Running in demo mode!"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramStateScope caseState;  // a new controller, as at program start
    sim::BenchConfig config;
    // Identity -1 stands for no controller at all; the configured identity is then clamped to 0,
    // since it is never read.
    config.controller.present = c.identity >= 0;
    config.controller.identity = std::max(c.identity, 0);
    config.controller.optionByte = c.option;
    // Zero cameras gives the no-camera case; one camera is the default model.
    config.cameras.resize(size_t(c.cameras));
    start(config);
    std::vector<std::string> shown;
    // All three UI hooks append to a single list, so the expected vector checks both the wording
    // and the order of what the user would see.
    ui_.warning = [&](const std::string& s) { shown.push_back("warning: " + s); };
    ui_.modalWarning = [&](const std::string& s) { shown.push_back("modal: " + s); };
    // Comma expression: records "question", then answers yes to going offline.
    ui_.askOffline = [&] { return shown.push_back("question"), true; };
    auto r = startHardware(env_, line_, ui_);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(r.offline, c.offline);
    EXPECT_EQ(r.hardware.camera->ClassName(), c.cameraClass);
    TVovozuzi* d = r.hardware.device.get();
    // Tolmar is tested before GigE3servo, so a device that matches the Tolmar cast is never
    // counted as GigE3servo. An object that matches neither cast and whose Typ is noDarov counts
    // as "offline"; anything else is "other".
    const std::string cls = dynamic_cast<TVovozuzi_Tolmar*>(d)            ? "Tolmar"
                            : dynamic_cast<TVovozuzi_Orbix_GigE3servo*>(d) ? "GigE3servo"
                            : d->Typ() == noDarov                          ? "offline"
                                                                           : "other";
    EXPECT_EQ(cls, c.className);
    // Only the supported controller is checked further: a camera serial line, the camera owned by
    // the device, the device's serial number, the controller's LED mask and a frame set.
    if (cls == "GigE3servo") {
      EXPECT_TRUE(r.cameraSerial);
      EXPECT_EQ(r.hardware.camera->Owner, d);
      EXPECT_EQ(d->getHardwareSerialNumber(), "GE3B00417");
      EXPECT_EQ(bench_->controllerState().ledMask, 1);
      EXPECT_NE(r.hardware.spFrames.set1[0], nullptr);
    }
    // The result is dropped first, so the hardware objects it holds are released while the library
    // and the bench still exist. The manual TearDown then clears everything for the next case.
    r = StartupResult();
    TearDown();
  }
}

// Leftover logs from an earlier run, the main log and three numbered parts, are planted before the
// library starts; after start only a fresh main log may remain.
TEST_F(SimInstrumentTest, LibraryLogStartsAfreshInTheProgramFolder) {
  std::ofstream(home_.path() / "Vimba.log") << "left from the last run\n";
  for (const char* part : {"Vimba.log.1", "Vimba.log.2", "Vimba.log.3"}) std::ofstream(home_.path() / part) << "older\n";
  start();
  std::ifstream in(home_.path() / "Vimba.log");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("left from the last run"), std::string::npos);
  for (const char* part : {"Vimba.log.1", "Vimba.log.2", "Vimba.log.3"})
    EXPECT_FALSE(std::filesystem::exists(home_.path() / part)) << "the last run's older parts go with it";
  EXPECT_TRUE(lib_->hasHandle());
  // The default bench configuration provides exactly one camera.
  EXPECT_EQ(cameraCount(lib_.get()), 1);
}

TEST_F(SimInstrumentTest, EverySimulatedCameraIsRecognised) {
  using T = TCameraTyp;
  // Each simulated model name must map to a camera type. Two names share Pike145, and a name
  // outside the table falls through to Unknown.
  const std::pair<const char*, T> cases[] = {
      {"Manta_G-033B", T::Manta033},     {"Manta_G-125B", T::Manta125},     {"Manta_G-145B", T::Manta145},
      {"Manta_G-145BNIR", T::Manta145NIR}, {"Manta_G-223B", T::Manta223},   {"Manta_G-235B", T::Manta235},
      {"Manta_G-507B", T::Manta507},     {"AD-130GE", T::AD_130},           {"Pike F032B", T::Pike032},
      {"Marlin F146B", T::Marlin146},    {"Pike F145B", T::Pike145},        {"Stingray F145B", T::Pike145},
      {"Stingray F125B", T::Stingray125}, {"Guppy F033B", T::AVT033},       {"Dolphin F145b", T::Dolphin},
      {"Grasshopper GRAS-03S3M", T::Gras03S3M}, {"DX4-285FW", T::DX4_285}, {"DX4-205FW", T::DX4_205},
      {"D1", T::D1_neu},                 {"A302fs", T::A302fs},             {"IBot", T::ibot},
      {"4fm", T::Scout640_74fm},         {"Mako_U-029B", T::Unknown},
  };
  for (const auto& [model, typ] : cases) {
    SCOPED_TRACE(model);
    ProgramStateScope caseState;  // a new camera, as at program start
    sim::BenchConfig config;
    // The default configuration already holds one camera; only its model name is changed.
    config.cameras[0].model = model;
    // tcp = true: the controller is reached through the loopback port, because these cameras are
    // driven without a serial line.
    start(config, true);
    EXPECT_EQ(makeCamera<TDCAMCamera>(env_, TFrameRes::Res_640_480)->Typ(), typ);
    TearDown();
  }
}

TEST_F(SimInstrumentTest, CameraObjectShowsTheLeafThroughTheAccessLayer) {
  sim::BenchConfig config;
  config.cameras[0].model = "Manta_G-145B";
  start(config);
  // The test folds the frames into the accumulators of a stand-in thread.
  test::FakeThread* folded = nullptr;
  // Replaces the video thread the camera would create with a FakeThread and keeps a raw pointer to
  // it, so the test can later fill its accumulators itself.
  env_.threadFactory = [&](TPlinkCamera&, TCameraMode, FrameSink&) -> std::unique_ptr<TVideoThread> {
    auto t = std::make_unique<test::FakeThread>(TThreadTyp::SnapThread);
    folded = t.get();
    return t;
  };
  auto r = startHardware(env_, line_, ui_);
  TDCAMCamera& cam = *r.hardware.camera;
  ASSERT_EQ(cam.ClassName(), "TAVT_Manta145B");
  cam.setDataMode(TDataMode::Data10);
  cam.rotate = true;  // as the camera sends it, like the bench's truth
  // The camera waits for the controller's trigger, as the GigE3 thread sets it.
  dynamic_cast<TVovozuzi_Orbix_GigE3&>(*r.hardware.device).enableTrigger(true, true);
  FrameBox box;
  cam.setScreen(&box);
  // run() is what calls the thread factory, so folded is set only after this line, which the next
  // assertion checks.
  cam.run(TCameraMode::diffSnap);
  ASSERT_NE(folded, nullptr);
  ASSERT_EQ(cam.startAcquisition(), 0);

  // Sum the frames with and without measuring light.
  constexpr int kPairs = 16;
  // The sums are 64-bit so that adding 16 frames per pixel stays well clear of overflow.
  std::vector<int64_t> high(kImagePixels, 0), low(kImagePixels, 0);
  int nHigh = 0, nLow = 0;
  uint32_t lastId = 0;
  // Each frame is produced by the bench, then awaited on the library's thread, then taken with
  // Acquire. Advancing by one frame at a time keeps the frame IDs strictly consecutive.
  for (int i = 0; i < 2 * kPairs; ++i) {
    bench_->advanceFrames(1);
    ASSERT_TRUE(frameWaiting()) << "frame " << i << " did not reach the library within 20 s";
    ASSERT_EQ(cam.Acquire(), 0);
    // The first frame only records its ID; every later frame must carry the previous ID plus one.
    EXPECT_TRUE(lastId == 0 || cam.Frame_ID() == lastId + 1);
    lastId = cam.Frame_ID();
    // Bit 0 of ML_Pulse decides which accumulator a frame goes to; the comma expression counts the
    // frame and yields the matching sum.
    auto& sum = (cam.FG_Frame.ML_Pulse & 1) ? (++nHigh, high) : (++nLow, low);
    for (size_t p = 0; p < kImagePixels; ++p) sum[p] += (*cam.data16)[p];
  }
  cam.endAcquisition();
  // 32 frames should split 16 with measuring light and 16 without.
  ASSERT_EQ(nHigh, kPairs);
  // The accumulators hold the mean multiplied by 256. For example, a pixel summing to 1600 over 16
  // frames stores 100 × 256 = 25600.
  for (size_t p = 0; p < kImagePixels; ++p) {
    (*folded->high)[p] = int32_t(high[p] * 256 / nHigh);
    (*folded->low)[p] = int32_t(low[p] * 256 / nLow);
  }
  EXPECT_EQ(cam.lostFrames, 0);

  // The live image is the leaf's fluorescence as the bench renders it.
  FrameBuffer diff;
  // The diff image is taken after the accumulators are filled, so it is computed from the high and
  // low means above.
  cam.currentFrame(Frametyp::diff, diff);
  const sim::BenchTruth truth = bench_->truth();
  ASSERT_EQ(truth.width, 640u);
  double seen = 0, expected = 0;
  int leaf = 0;
  for (size_t p = 0; p < kImagePixels; ++p) {
    // Only pixels the bench marks as leaf are compared, in both the observed and the expected
    // sums.
    if (!truth.leaf[p]) continue;
    seen += (*diff)[p];
    expected += truth.fo[p];
    ++leaf;
  }
  // More than 10,000 leaf pixels keeps the mean comparison from resting on a handful of pixels.
  ASSERT_GT(leaf, 10000);
  // The mean over the leaf must match the bench's rendered fluorescence to within 10% of the
  // expected mean.
  EXPECT_NEAR(seen / leaf, expected / leaf, 0.1 * expected / leaf);

  // Every image kind comes out of the frame store.
  cam.storeFoStr();
  cam.storeFo();
  cam.calcSPfromFt();
  cam.storeFm();
  for (int k = 0; k < kFrametypCount; ++k) {
    FrameBuffer out;
    cam.currentFrame(Frametyp(k), out);
    EXPECT_NE(out, nullptr) << k;
  }
  FrameBuffer fo;
  cam.currentFrame(Frametyp::Fo, fo);
  // Index 320 + 640 × 240 = 153920 is pixel (320, 240), the image centre; the stored Fo must equal
  // the live diff there.
  EXPECT_EQ((*fo)[320 + 640 * 240], (*diff)[320 + 640 * 240]);
}

}  // namespace
}  // namespace zovo
