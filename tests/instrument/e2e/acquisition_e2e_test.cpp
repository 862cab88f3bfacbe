// The acquisition end to end: the simulated bench renders the leaf, the
// camera library pairs the controller's status records with the frames, the
// camera-access layer and the camera object hand them to the acquisition
// thread, and the pulse capture turns them into Fo, Fm and Fm'. The bench,
// the camera library and the program's waits share one virtual time, which
// stands still while any of them works: a frame takes no time however long
// its work takes on a loaded machine or under a sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instrument/acquisition.h"
#include "instrument/acquisition_threads.h"
#include "instrument/camera_api.h"
#include "instrument/hardware_bootstrap.h"
#include "instrument/vedozed_library.h"
#include "model/ecom_error.h"
#include "sim/bench.h"
#include "support/temp_dir.h"
#include "support/virtual_time.h"
#include "watched_library.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

// Means of an image over sets of pixels.
struct Means {
  double healthy = 0, stressed = 0;
};

class AcquisitionEndToEnd : public ::testing::Test {
 protected:
  void TearDown() override {
    if (hw_.hardware.camera) hw_.hardware.camera->run(TCameraMode::None);
    hw_ = StartupResult();
    line_.setCameraSerial(nullptr);
    line_.setUsbPort(nullptr);
    watched_.reset();
    lib_.reset();
    sim::setProcessBench(nullptr);
  }

  // The bench, the camera library and the hardware as the program starts
  // them; then prepare().
  // With `workMs` each frame the acquisition thread takes costs it that much
  // time, and each look for one that has not come a millisecond.
  void boot(sim::BenchConfig config = {}, bool tcp = false, std::optional<int> workMs = {}) {
    config.network.enabled = false;
    config.cameras[0].model = cameraModel_;
    bench_ = std::make_shared<sim::Bench>(std::move(config), &time_);
    bench_->shareClockWithHost(true);
    if (tcp) {
      // The camera library's line to the controller when the camera has none.
      const uint16_t port = bench_->startTcpEndpoint(0);
      std::ofstream(home_.path() / "Vedozed.ini") << "[SerialOverEthernet]\r\nPort=" << port << "\r\n";
    }
    sim::setProcessBench(bench_);
    lib_ = std::make_unique<VedozedLibrary>(home_.path());
    watched_ = std::make_unique<test::WatchedLibrary>(*lib_);
    if (workMs) {
      const auto work = std::chrono::milliseconds(*workMs);
      watched_->onAsked([this, work](bool got) { time_.sleepFor(got ? work : 1ms); });
    }
    AcquisitionEnv ae;
    ae.clock = &time_;
    ae.exceptionHandler = [this](std::exception_ptr e) {
      std::lock_guard l(errorsMutex_);
      errors_.push_back(e);
    };
    ae.warning = [this](const std::string& w) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread_) << "a warning off the main thread: " << w;
      warnings_.push_back(w);
    };
    acquisition_ = std::make_unique<Acquisition>(std::move(ae));
    env_.api = watched_.get();
    env_.clock = &time_;
    env_.programFolder = home_.path();
    env_.threadFactory = acquisition_->threadFactory();
    hw_ = startHardware(env_, line_, ui_);
  }
  // The camera in 12-bit mode as the program sets it (or left in the 8-bit
  // mode it starts in); the measuring light as narrow as it goes, so that Fm
  // stays below full scale; a saturating pulse.
  void prepare(bool sixteenBit = true) {
    ASSERT_TRUE(hw_.hardware.camera->OK());
    acquisition_->env().FsALoff = hw_.hardware.FsALoff.get();
    if (sixteenBit) camera().setDataMode(TDataMode::Data10);
    camera().rotate = true;  // as the camera sends it, like the bench's truth
    camera().setScreen(&box_);
    camera().setGain(5);  // the leaf's reference settings
    TVovozuzi& dev = device();
    dev.setMLPulsewidth(1);
    dev.store_FmSPInt(1, 1000);
    dev.store_SPInt(1, 1000);
    dev.setFmSPcycles(4);
    dev.setSPcycles(4);
  }
  void start(sim::BenchConfig config = {}) {
    boot(std::move(config));
    prepare();
  }
  TDCAMCamera& camera() { return *hw_.hardware.camera; }
  TVovozuzi& device() { return *hw_.hardware.device; }

  // Frames the camera delivered to the library.
  int64_t delivered() {
    return bench_->withCamera(0, [](sim::SimCamera& c) {
      sim::FeatureValue v;
      return c.getFeature("StatFrameDelivered", v) == sim::Status::Ok ? std::get<int64_t>(v) : int64_t{0};
    });
  }
  bool acquiring() {
    return bench_->withCamera(0, [](sim::SimCamera& c) { return c.acquiring(); });
  }
  // Where the camera and the program stand, for a failure message.
  std::string state() {
    const test::WatchedLibrary::Progress p = watched_->progress();
    const auto [acquiring, lastId] =
        bench_->withCamera(0, [](sim::SimCamera& c) { return std::pair(c.acquiring(), c.lastFrameId()); });
    return "camera acquiring " + std::to_string(acquiring) + ", last id " + std::to_string(lastId) + ", delivered " +
           std::to_string(delivered()) + "; program took " + std::to_string(p.taken) + " frames, the last " +
           std::to_string(p.lastTaken) + ", found none " + std::to_string(p.foundNone) + "; thread errors " +
           std::to_string(errorCount());
  }
  // Starts live capture and lets the program take `frames` frames.
  void live(int frames) {
    camera().run(TCameraMode::diffSnap);
    const uint64_t until = watched_->progress().taken + uint64_t(frames);
    ASSERT_TRUE(time_.waitUntil([&] { return watched_->progress().taken >= until; }, 60s)) << state();
  }
  void stopLive() { camera().run(TCameraMode::None); }
  // Lets the camera deliver `n` more frames and the program catch up with
  // them: it looked for a frame and found none after the last.
  bool waitFrames(int n) {
    const int64_t until = delivered() + n;
    if (!time_.waitUntil([&] { return delivered() >= until; }, 60s)) return false;
    const uint64_t none = watched_->progress().foundNone;
    return time_.waitUntil([&] { return watched_->progress().foundNone > none; }, 10s);
  }
  // Returns once the program has finished with every frame it took and
  // waits for the next, and no other thread is busy: the images may be read.
  bool hold() {
    for (int i = 0; i < 1000; ++i) {
      if (!time_.quiesce()) return false;
      if (watched_->progress().askedAgain) return true;
      time_.sleepFor(1ms);
    }
    return false;
  }
  // A pulse while the bench runs on; whether it was captured.
  bool pulse(bool FoFm, int frames = 8, bool extended = false) {
    PulseRequest r;
    r.FoFm = FoFm;
    r.use_eSP = extended;
    r.frames = frames;
    r.into = hw_.hardware.spFrames.feld(1);
    return acquisition_->snapSp(camera(), r).captured();
  }
  // The controller neither reads nor answers from now on.
  void silenceController() {
    ASSERT_TRUE(time_.quiesce());
    const int64_t nowMs = bench_->nowNs() / 1000000;
    bench_->withFaults([&](sim::FaultPlan& f) { f.addSilence({nowMs, nowMs + 3600000}); });
  }
  // Fo and Fm of the dark-adapted leaf.
  void measureFoFm() {
    ASSERT_TRUE(acquisition_->snapFoStrAv(camera(), 20));
    camera().storeFoStr();
    ASSERT_TRUE(pulse(true));
  }
  FrameBuffer image(Frametyp ft) {
    FrameBuffer f;
    camera().currentFrame(ft, f);
    return f;
  }
  // Means of an image (as a fraction of full scale x scale) over the healthy
  // leaf and the stressed patch, and the true Fv/Fm of the same pixels.
  Means means(const Bildfeld& img, double scale, Means* trueFvFm = nullptr) {
    const sim::BenchTruth t = bench_->truth();
    Means m, tf;
    int nh = 0, ns = 0;
    for (size_t p = 0; p < kImagePixels; ++p) {
      if (!t.leaf[p] || t.fm[p] <= 0) continue;
      const double fvfm = (t.fm[p] - t.fo[p]) / t.fm[p];
      const double v = img[p] * scale / fullScale();
      if (fvfm > 0.795) {
        m.healthy += v, tf.healthy += fvfm, ++nh;
      } else if (fvfm < 0.56) {
        m.stressed += v, tf.stressed += fvfm, ++ns;
      }
    }
    EXPECT_GT(nh, 20000);
    EXPECT_GT(ns, 2000);
    m.healthy /= nh, m.stressed /= ns, tf.healthy /= nh, tf.stressed /= ns;
    if (trueFvFm) *trueFvFm = tf;
    return m;
  }
  size_t errorCount() {
    std::lock_guard l(errorsMutex_);
    return errors_.size();
  }
  bool waitErrors(size_t n) {
    return time_.waitUntil([&] { return errorCount() >= n; }, 60s);
  }

  /// The camera of the bench (a test may choose the program's default, the
  /// Manta G-033B, before it boots).
  std::string cameraModel_ = "Manta_G-145B";
  test::TempHome home_;
  test::VirtualTime time_;  // the bench's, the camera library's and the program's
  ScopedDefaultClock programWide_{time_};
  std::shared_ptr<sim::Bench> bench_;
  std::unique_ptr<VedozedLibrary> lib_;
  std::unique_ptr<test::WatchedLibrary> watched_;  // the library as the program reaches it
  std::unique_ptr<Acquisition> acquisition_;
  CameraEnv env_;
  ControllerLine line_{time_};
  BootstrapUi ui_;
  StartupResult hw_;
  FrameBox box_;
  std::mutex errorsMutex_;  // guards errors_
  std::vector<std::exception_ptr> errors_;
  std::vector<std::string> warnings_;  // main thread
  const std::thread::id mainThread_ = std::this_thread::get_id();
};

TEST_F(AcquisitionEndToEnd, LiveImageIsTheLeafsFluorescence) {
  start();
  live(40);
  EXPECT_NE(dynamic_cast<TFlSnapFrameThreadGigE3*>(camera().thread()), nullptr);
  // The images are read while the thread waits for its next frame.
  ASSERT_TRUE(hold()) << state();
  const FrameBuffer diff = image(Frametyp::diff), back = image(Frametyp::back), high = image(Frametyp::pulse);
  const sim::BenchTruth t = bench_->truth();
  // Frames without measuring light show the black level on the leaf as on
  // the background; with it the leaf shines: the frames were sorted.
  double leafBack = 0, groundBack = 0, leafHigh = 0, groundHigh = 0, seen = 0, truth = 0;
  int leaf = 0, ground = 0;
  for (size_t p = 0; p < kImagePixels; ++p) {
    if (t.leaf[p]) {
      leafBack += (*back)[p], leafHigh += (*high)[p], seen += (*diff)[p], truth += t.fo[p], ++leaf;
    } else if (t.fo[p] == 0) {
      groundBack += (*back)[p], groundHigh += (*high)[p], ++ground;
    }
  }
  ASSERT_GT(leaf, 20000);
  ASSERT_GT(ground, 20000);
  EXPECT_NEAR(leafBack / leaf, groundBack / ground, 2);
  EXPECT_GT(leafHigh / leaf - groundHigh / ground, 0.8 * truth / leaf);
  // The live image is the dark-adapted leaf's F, which is Fo.
  EXPECT_NEAR(seen / leaf, truth / leaf, 0.03 * truth / leaf);
  EXPECT_EQ(camera().lostFrames, 0);
  EXPECT_GT(acquisition_->state().frameRate(), 19.0);
  EXPECT_LT(acquisition_->state().frameRate(), 21.0);
  stopLive();
  EXPECT_TRUE(errors_.empty());
}

TEST_F(AcquisitionEndToEnd, FvFmThenYieldAndNpqUnderActinicLight) {
  start();
  // Fo, Fm of the dark-adapted leaf: Fo averaged over 20 frames, then the pulse.
  live(20);
  ASSERT_TRUE(acquisition_->snapFoStrAv(camera(), 20));
  camera().storeFoStr();
  pulse(true);
  EXPECT_FALSE(device().SP_aktiv);
  EXPECT_TRUE(camera().validFm());
  EXPECT_FALSE(camera().SatWarning);
  EXPECT_EQ(camera().SpSatCount, 0) << "no pulse frame reaches the top of the range";
  Means trueFvFm;
  const Means fvfm = means(*image(Frametyp::FvFm), 1.0, &trueFvFm);
  EXPECT_NEAR(fvfm.healthy, trueFvFm.healthy, 0.02);
  EXPECT_NEAR(fvfm.stressed, trueFvFm.stressed, 0.04);
  EXPECT_LT(fvfm.stressed, fvfm.healthy - 0.15) << "the stressed patch shows";
  EXPECT_EQ(acquisition_->state().spFrameStatus()[2], kSpFramePulse);
  EXPECT_EQ(acquisition_->state().SpStatusCopy[2] & 0x70, 0x50) << "the frame that announced the pulse";
  stopLive();

  // Two minutes of actinic light, then pulses.
  device().setAL(12);
  device().doAL(true);
  device().switchLEDs();
  time_.advance(120s);
  const double par = bench_->truth().light.actinicPar;
  ASSERT_GT(par, 100);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    live(30);
    camera().storeFoStr();
    // F as the leaf had it before the pulse closed its centres.
    const sim::BenchTruth t = bench_->truth();
    pulse(false);
    const Means yield = means(*image(Frametyp::FYield), 1.0);
    const Means npq = means(*image(Frametyp::NPQ), 4.0);
    EXPECT_NEAR(yield.healthy, (t.healthyYields.fmPrime - t.healthyYields.f) / t.healthyYields.fmPrime, 0.02);
    EXPECT_NEAR(yield.stressed, (t.stressedYields.fmPrime - t.stressedYields.f) / t.stressedYields.fmPrime, 0.02);
    EXPECT_NEAR(npq.healthy, t.healthy.npq, 0.02);
    EXPECT_NEAR(npq.stressed, t.stressed.npq, 0.02);
    EXPECT_EQ(camera().SpSatCount, 0);
    stopLive();
    time_.advance(30s);
  }
  EXPECT_TRUE(warnings_.empty());
  EXPECT_TRUE(errors_.empty());
}

// The program's default camera in the 8-bit mode (whose frames reach the
// camera's top at full scale), with the measuring light at intensity 8 and
// the exposure window that goes with it: the pulse drives the leaf beyond
// what the frames can show. The pulse frames hold those pixels at full
// scale, where the capture finds them; Fm comes out too low. (Whether its
// own maximum reaches the level at which the check of Fm' warns depends on
// the pulse's own light in the frames without the measuring light: the
// frames' marks are what tells.)
TEST_F(AcquisitionEndToEnd, APulseThatSaturatesTheCameraShowsInItsFrames) {
  cameraModel_ = "Manta_G-033B";
  boot();
  prepare(false);
  // In the 8-bit mode the frames reach full scale where the camera's do: a
  // wide measuring flash takes the pulse frames there.
  device().setMLPulsewidth(16);
  camera().setPulseWidth(camera().calcWindowWidth(16));
  live(20);
  measureFoFm();
  Means trueFvFm;
  const Means fvfm = means(*image(Frametyp::FvFm), 1.0, &trueFvFm);
  EXPECT_LT(fvfm.healthy, trueFvFm.healthy - 0.05) << "the clipped pulse gives a wrong Fv/Fm";
  const TDCAMCamera& cam = camera();
  ASSERT_TRUE(cam.SpSatFrame);
  const sim::BenchTruth t = bench_->truth();
  int leaf = 0, leafMarked = 0, groundMarked = 0, marked = 0;
  for (size_t p = 0; p < kImagePixels; ++p) {
    const bool m = (*cam.SpSatFrame)[p] != 0;
    marked += m;
    if (t.leaf[p] && t.fm[p] > 0 && (t.fm[p] - t.fo[p]) / t.fm[p] > 0.795) ++leaf, leafMarked += m;
    if (t.fo[p] == 0) groundMarked += m;
  }
  EXPECT_EQ(cam.SpSatCount, marked);
  EXPECT_GT(leafMarked, leaf / 2) << "the healthy leaf saturated";
  EXPECT_EQ(groundMarked, 0) << "the dark background did not";
  stopLive();

  // At intensity 1 nothing reaches the top.
  device().setMLPulsewidth(1);
  camera().setPulseWidth(camera().calcWindowWidth(1));
  time_.advance(60s);  // dark again
  live(20);
  measureFoFm();
  EXPECT_EQ(cam.SpSatCount, 0);
  const Means again = means(*image(Frametyp::FvFm), 1.0, &trueFvFm);
  EXPECT_NEAR(again.healthy, trueFvFm.healthy, 0.02);
  stopLive();
  EXPECT_TRUE(errors_.empty());
}

// The camera is unplugged for five seconds of bench time while the program
// measures live. The user hears that it went and that it is back, the
// acquisition thread neither ends nor spins meanwhile, a pulse asked for
// then fails at once, and after the camera's return live measuring goes on
// by itself and a pulse gives Fv/Fm again.
TEST_F(AcquisitionEndToEnd, ACameraAwayForFiveSecondsComesBackToLiveMeasuringAndTakesPulses) {
  std::mutex infoMutex;
  std::vector<std::string> info;
  boot();
  env_.ui.infoShow = [&](const std::string& t) {
    std::lock_guard l(infoMutex);
    info.push_back(t);
  };
  env_.ui.infoClose = [&] {
    std::lock_guard l(infoMutex);
    info.push_back("<closed>");
  };
  prepare();
  live(20);
  ASSERT_TRUE(pulse(true));
  const double fmBefore = means(*image(Frametyp::Fm), 1.0).healthy;

  const uint64_t callsBefore = watched_->progress().calls;
  bench_->setCameraPresent(0, false);
  auto until = [&](const std::function<bool()>& done) { return time_.waitUntil(done, 60s); };
  ASSERT_TRUE(until([&] { return camera().cameraLost(); }));
  EXPECT_FALSE(pulse(false)) << "no pulse without a camera";
  ASSERT_FALSE(warnings_.empty());
  EXPECT_EQ(warnings_.back(), kCameraLostWarning) << "refused at once, not after the pulse's wait";
  const uint64_t lostCalls = watched_->progress().calls;
  time_.advance(5s);
  bench_->setCameraPresent(0, true);
  ASSERT_TRUE(until([&] { return !camera().cameraLost(); })) << state();
  // While the camera was away the thread only looked for its return; the
  // frames after it are a few (a spinning fetch made thousands a second).
  EXPECT_LT(watched_->progress().calls - lostCalls, 200u);
  EXPECT_GT(watched_->progress().calls, callsBefore);
  ASSERT_TRUE(waitFrames(30)) << state();
  {
    std::lock_guard l(infoMutex);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.front(), "Camera connection lost");
    EXPECT_NE(std::find(info.begin(), info.end(), "Camera reconnected"), info.end());
  }
  EXPECT_NE(camera().thread(), nullptr);
  EXPECT_FALSE(dynamic_cast<AcquisitionThread&>(*camera().thread()).finished()) << "the acquisition thread went on";

  // Fo and Fm again, from the frames after the return.
  ASSERT_TRUE(acquisition_->snapFoStrAv(camera(), 20));
  camera().storeFoStr();
  ASSERT_TRUE(pulse(true));
  Means trueFvFm;
  const Means fvfm = means(*image(Frametyp::FvFm), 1.0, &trueFvFm);
  EXPECT_NEAR(fvfm.healthy, trueFvFm.healthy, 0.02);
  EXPECT_NEAR(means(*image(Frametyp::Fm), 1.0).healthy, fmBefore, 0.05 * fmBefore) << "the camera's settings came back";
  stopLive();
  EXPECT_TRUE(errors_.empty());
}

TEST_F(AcquisitionEndToEnd, ADroppedFrameDuringThePulseIsRepaired) {
  start();
  live(20);
  ASSERT_TRUE(acquisition_->snapFoStrAv(camera(), 10));
  camera().storeFoStr();
  // The camera loses the sixth frame from now: inside the pulse, after the
  // frame that announces it.
  ASSERT_TRUE(time_.quiesce());
  const uint64_t next = bench_->withCamera(0, [](sim::SimCamera& c) { return uint64_t(c.acquisitionCount()); });
  bench_->withFaults([&](sim::FaultPlan& f) { f.dropFrame(next + 6); });
  EXPECT_TRUE(pulse(true)) << "the pulse is taken";
  EXPECT_GE(camera().lostFrames, 1);
  EXPECT_NE(camera().lastLostStatusPrev, 0) << "a pulse frame was filled in";
  Means trueFvFm;
  const Means fvfm = means(*image(Frametyp::FvFm), 1.0, &trueFvFm);
  EXPECT_NEAR(fvfm.healthy, trueFvFm.healthy, 0.02);
  // One lost frame is filled in: the capture warns of nothing.
  EXPECT_TRUE(warnings_.empty()) << warnings_.front();
}

// Frames lost around the pulse, wherever they fall: one lost frame is filled
// in, and the pulse gives the leaf's Fv/Fm; where more are lost, or the
// gap is filled from a frame outside the pulse, the capture says that
// frames were lost and Fo, Fm stay as they were. No Fm is made of frames
// that are not the pulse's.
TEST_F(AcquisitionEndToEnd, FramesLostDuringThePulseGiveTheLeafsFvFmOrTheReason) {
  start();
  live(20);
  std::vector<std::vector<uint64_t>> lost;
  for (uint64_t k = 2; k <= 16; ++k) lost.push_back({k});
  lost.push_back({6, 8});
  lost.push_back({9, 10});
  int right = 0, refused = 0;
  for (const std::vector<uint64_t>& frames : lost) {
    SCOPED_TRACE("frames lost " + std::to_string(frames.front()) + (frames.size() > 1 ? " and more" : ""));
    time_.sleepFor(3s);  // the leaf rests in the dark
    ASSERT_TRUE(acquisition_->snapFoStrAv(camera(), 10));
    camera().storeFoStr();
    const FrameBuffer fmBefore = image(Frametyp::Fm);
    ASSERT_TRUE(time_.quiesce());
    const uint64_t next = bench_->withCamera(0, [](sim::SimCamera& c) { return uint64_t(c.acquisitionCount()); });
    bench_->withFaults([&](sim::FaultPlan& f) {
      for (uint64_t k : frames) f.dropFrame(next + k);
    });
    warnings_.clear();
    if (pulse(true)) {
      ++right;
      Means trueFvFm;
      const Means fvfm = means(*image(Frametyp::FvFm), 1.0, &trueFvFm);
      EXPECT_NEAR(fvfm.healthy, trueFvFm.healthy, 0.02);
      EXPECT_TRUE(warnings_.empty()) << warnings_.front();
    } else {
      ++refused;
      EXPECT_EQ(warnings_, std::vector<std::string>{kPulseFramesLostWarning});
      const FrameBuffer fmAfter = image(Frametyp::Fm);
      EXPECT_TRUE(std::equal(fmBefore->begin(), fmBefore->begin() + kImagePixels, fmAfter->begin())) << "Fm stays";
    }
  }
  EXPECT_GT(right, 0);
  EXPECT_GT(refused, 0);
  stopLive();
  EXPECT_TRUE(errors_.empty());
}

TEST_F(AcquisitionEndToEnd, AStatusByteThatDisagreesWithTheFrameLosesTheSync) {
  start();
  live(20);
  EXPECT_FALSE(camera().synclost);
  const int lostBefore = camera().lostFrames;
  // The controller's status byte contradicts the camera's measuring-light
  // line for two frames in a row: one that was lit and one that was not.
  ASSERT_TRUE(time_.quiesce());
  const uint64_t last = bench_->withCamera(0, [](sim::SimCamera& c) { return c.lastFrameId(); });
  bench_->withFaults([&](sim::FaultPlan& f) {
    f.flipStatusMl(last + 3);
    f.flipStatusMl(last + 4);
  });
  ASSERT_TRUE(waitFrames(10)) << state();
  EXPECT_TRUE(camera().synclost);
  EXPECT_EQ(camera().calledBy, kFrameErrorSyncLost);
  // The program numbers the frames on from the camera's ids.
  EXPECT_EQ(camera().lastLost, last + 4 + TVimbaAPIstatic::kFrameIdOffset);
  EXPECT_EQ(camera().lostFrames, lostBefore + 2) << "both frames and nothing else";
  stopLive();
  EXPECT_TRUE(errors_.empty());
}

TEST_F(AcquisitionEndToEnd, ASilentControllerEndsInACommunicationError) {
  // A controller without EEPROM on the USB adapter (the camera has no serial
  // port) sends its status byte after every frame; the thread reads it.
  // The start-up drives GigE3 controllers only; this one is built by hand.
  sim::BenchConfig config;
  config.cameras[0].serialPort = 0;
  config.controller.identity = 86;
  boot(config, true);
  ASSERT_FALSE(hw_.cameraSerial);
  ASSERT_NE(hw_.usbPort, nullptr);
  initHardware(hw_.hardware, env_, line_, ui_, true, Darov_Orbix);
  prepare();
  ASSERT_EQ(device().Typ(), Darov_Orbix);
  live(30);
  EXPECT_NE(dynamic_cast<TFlSnapFrameThread*>(camera().thread()), nullptr);
  EXPECT_EQ(errors_.size(), 0u);
  // Silence from now on.
  silenceController();
  ASSERT_TRUE(waitErrors(1)) << "the thread kept waiting for the controller";
  EXPECT_THROW(std::rethrow_exception(errors_[0]), EcomError);
  EXPECT_TRUE(dynamic_cast<AcquisitionThread*>(camera().thread())->finished());
  stopLive();
}

TEST_F(AcquisitionEndToEnd, APulseThatNeverComesLeavesFoFmAsTheyWere) {
  start();
  live(20);
  measureFoFm();
  ASSERT_TRUE(camera().validFm());
  const FrameBuffer fm = image(Frametyp::Fm);
  // The controller falls silent before the next pulse: nothing announces or
  // lights it, and Fm' must not be made of the last pulse's frames.
  std::fill(camera().FsFrame->begin(), camera().FsFrame->end(), uint16_t(1234));
  silenceController();
  EXPECT_FALSE(pulse(false));
  EXPECT_NE(std::find(warnings_.begin(), warnings_.end(), kPulseNotCapturedWarning), warnings_.end());
  EXPECT_EQ((*camera().FsFrame)[123456], 1234);
  EXPECT_TRUE(camera().validFm());
  const FrameBuffer fmAfter = image(Frametyp::Fm);
  EXPECT_TRUE(std::equal(fm->begin(), fm->begin() + kImagePixels, fmAfter->begin()));
  stopLive();
  EXPECT_TRUE(errors_.empty());
}

TEST_F(AcquisitionEndToEnd, StatusRecordsThatStopMidRunLoseTheSync) {
  start();
  live(20);
  ASSERT_FALSE(camera().synclost);
  const int lostBefore = camera().lostFrames;
  // The records stop: every frame comes without a status byte, and the
  // program notices instead of showing a frozen image.
  silenceController();
  ASSERT_TRUE(waitFrames(10)) << state();
  EXPECT_TRUE(camera().synclost);
  EXPECT_EQ(camera().calledBy, kFrameErrorSyncLost);
  EXPECT_GT(camera().lostFrames, lostBefore);
  stopLive();
  EXPECT_TRUE(errors_.empty());
}

TEST_F(AcquisitionEndToEnd, ASecondStartUpAndTheShutDownWhileLive) {
  start();
  live(20);
  // The hardware is built again while the acquisition runs ...
  initHardware(hw_.hardware, env_, line_, ui_, hw_.lineFound, uint8_t(hw_.controllerType));
  prepare();
  live(20);
  EXPECT_EQ(camera().lostFrames, 0);
  // ... and freed while it runs.
  hw_ = StartupResult();
  EXPECT_TRUE(errors_.empty());
}

TEST_F(AcquisitionEndToEnd, AnExtendedPulseGoesOnlyWithACurveTheControllerTakes) {
  start();
  live(20);
  TVovozuzi& dev = device();
  dev.store_eSPInt(1, 1000);
  dev.SetSatCurveList(5, 4);
  EXPECT_TRUE(pulse(false, 8, true));
  const TSatCurve& five = *dev.MTSatcurveList->CurrentSatCurve();
  const sim::ControllerState sent = bench_->controllerState();
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(sent.registers[208 + i], five.Items(five.AnzSTPoints() + five.AnzFtPoints() + i - 1)->IntStep() & 0xBF)
        << "curve point " << i;
  EXPECT_FALSE(dev.eSP()) << "the extended-pulse flag is as before";

  // Eight points up and down are sixteen pulses; the controller holds fifteen.
  dev.SetSatCurveList(8, 4);
  dev.MTSatcurveList->CurrentSatCurve()->SetSequence(2);
  std::fill(camera().FsFrame->begin(), camera().FsFrame->end(), uint16_t(1234));
  warnings_.clear();
  EXPECT_FALSE(pulse(false, 8, true));
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("16 pulses"), std::string::npos) << warnings_[0];
  EXPECT_EQ((*camera().FsFrame)[123456], 1234);
  ASSERT_TRUE(waitFrames(10)) << state();
  const sim::ControllerState after = bench_->controllerState();
  EXPECT_EQ(after.registers, sent.registers) << "nothing of the curve was sent";
  EXPECT_EQ(after.pulsePhase, 0);
  EXPECT_FALSE(after.pulsePending);
  stopLive();
  EXPECT_TRUE(errors_.empty());
}

TEST_F(AcquisitionEndToEnd, TheUsbRoadWithTheGigE3bController) {
  // The camera has no serial port: the program reaches the controller over
  // the USB adapter, the camera library over its network line.
  sim::BenchConfig config;
  config.cameras[0].serialPort = 0;
  boot(config, true);
  ASSERT_FALSE(hw_.cameraSerial);
  ASSERT_NE(hw_.usbPort, nullptr);
  ASSERT_NE(dynamic_cast<TVovozuzi_Orbix_GigE3*>(&device()), nullptr);
  prepare();
  live(20);
  measureFoFm();
  Means trueFvFm;
  const Means fvfm = means(*image(Frametyp::FvFm), 1.0, &trueFvFm);
  EXPECT_NEAR(fvfm.healthy, trueFvFm.healthy, 0.02);
  EXPECT_NEAR(fvfm.stressed, trueFvFm.stressed, 0.04);
  EXPECT_EQ(camera().lostFrames, 0);
  EXPECT_FALSE(camera().synclost);
  // Shut down while live: the thread ends before the device and the port go.
  hw_ = StartupResult();
  EXPECT_TRUE(warnings_.empty());
  EXPECT_TRUE(errors_.empty());
}

// The bench time of a run: twenty seconds, several times the three seconds
// in which a thread that takes one frame per pause overflows the library's
// queue of 50 frames at 100 frames per second. Each frame takes the camera
// library some real time, which a sanitizer multiplies; there the run is
// three quarters of that (a quarter under ThreadSanitizer, whose frames take
// longest).
#if defined(__SANITIZE_THREAD__)
constexpr int64_t kRunNs = 5'000'000'000;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int64_t kRunNs = 15'000'000'000;
#else
constexpr int64_t kRunNs = 20'000'000'000;
#endif

// A run at a frame rate, each frame's work costing the acquisition thread
// some time: at 100 frames per second 2 ms; at the camera's top rate, 200
// frames per second, 1 ms, where frames come every 5 ms.
struct RateRun {
  int rate;
  int workMs;
};

class AcquisitionAtRate : public AcquisitionEndToEnd, public ::testing::WithParamInterface<RateRun> {};

TEST_P(AcquisitionAtRate, ALongRunLosesNoFrame) {
  // The camera runs on the bench's clock; the fluorescence thread pauses
  // 10 ms before it takes frames, the camera library hands them over one at
  // a time, and each frame's work costs more: the thread takes what came
  // meanwhile, faster than the camera makes frames.
  const RateRun run = GetParam();
  boot({}, false, run.workMs);
  prepare();
  device().setCameraFrequencyByValue(run.rate);
  camera().run(TCameraMode::diffSnap);
  // The run counts from the camera's start.
  ASSERT_TRUE(time_.waitUntil([&] { return acquiring(); }, 10s)) << state();
  const int64_t startNs = bench_->nowNs();
  time_.waitUntil([&] { return bench_->nowNs() - startNs >= kRunNs || errorCount() > 0; }, 2min, 20ms);
  camera().run(TCameraMode::None);
  ASSERT_GE(bench_->nowNs() - startNs, kRunNs) << "the run did not end";
  const int64_t periodNs = 1'000'000'000 / run.rate;
  EXPECT_EQ(bench_->framePeriodNs(), periodNs);
  const int64_t made = bench_->withCamera(0, [](sim::SimCamera& c) { return int64_t(c.lastFrameId()); });
  EXPECT_GE(made, kRunNs / periodNs - 10) << state();
  // The program took every frame the camera made but the last few.
  EXPECT_GE(int64_t(watched_->progress().lastTaken), made - 12);
  EXPECT_EQ(camera().lostFrames, 0);
  EXPECT_FALSE(camera().synclost);
  EXPECT_TRUE(errors_.empty());
}

INSTANTIATE_TEST_SUITE_P(AcquisitionEndToEnd, AcquisitionAtRate, ::testing::Values(RateRun{100, 2}, RateRun{200, 1}),
                         [](const auto& param) { return std::to_string(param.param.rate) + "FramesPerSecond"; });

TEST_F(AcquisitionEndToEnd, AnEightBitCameraShowsTheLeafOnTheProgramsScale) {
  // The camera left in the 8-bit mode it starts in.
  boot();
  prepare(false);
  live(40);
  ASSERT_TRUE(hold()) << state();
  const FrameBuffer diff = image(Frametyp::diff);
  const sim::BenchTruth t = bench_->truth();  // in 8-bit pixel values
  double seen = 0, truth = 0;
  int leaf = 0;
  for (size_t p = 0; p < kImagePixels; ++p)
    if (t.leaf[p]) seen += (*diff)[p], truth += t.fo[p], ++leaf;
  ASSERT_GT(leaf, 20000);
  // An 8-bit value is a quarter of the 10-bit scale.
  EXPECT_NEAR(seen / leaf, 4 * truth / leaf, 0.05 * 4 * truth / leaf);
  EXPECT_EQ(camera().lostFrames, 0);
  stopLive();
  EXPECT_TRUE(errors_.empty());
}

// At the camera's top rate the pulse's frames are 5 ms apart and the leaf
// still rises to its Fm' over the frames the capture reads: a lost frame
// filled in from its neighbours two slots away is not the frame it stands
// for. Wherever one frame around the pulse is lost, the pulse gives the
// Fm' the leaf reached under it (as Fm gave the leaf's), or is refused as
// one whose frames were lost. The leaf rests a second between the pulses,
// so that each pulse closes its centres from open, where the rise is
// steepest.
TEST_F(AcquisitionEndToEnd, AtTheTopFrameRateALostFrameGivesTheLeafsFmPrimeOrTheReason) {
  sim::BenchConfig config;
  config.frameRate = 200;
  start(config);
  live(40);
  ASSERT_TRUE(acquisition_->snapFoStrAv(camera(), 10));
  camera().storeFoStr();
  // The leaf's F at the top of the last pulse: its Fm or Fm' under it.
  auto leafTop = [&] {
    double top = 0;
    for (const sim::Bench::FrameTruth& f : bench_->frameTruths())
      if (f.pulsePar > 0) top = std::max(top, f.healthy.f);
    bench_->keepFrameTruths(false);
    return top;
  };
  bench_->keepFrameTruths(true);
  ASSERT_TRUE(pulse(true));
  const double fm = means(*image(Frametyp::Fm), 1.0).healthy, leafFm = leafTop();
  ASSERT_GT(leafFm, 0);
  int filledIn = 0, refused = 0;
  for (uint64_t k = 1; k <= 12; ++k) {
    SCOPED_TRACE("frame lost " + std::to_string(k));
    time_.sleepFor(1s);
    ASSERT_TRUE(time_.quiesce());
    const uint64_t next = bench_->withCamera(0, [](sim::SimCamera& c) { return uint64_t(c.acquisitionCount()); });
    bench_->withFaults([&](sim::FaultPlan& f) { f.dropFrame(next + k); });
    warnings_.clear();
    camera().lastLostStatusPrev = 0;
    bench_->keepFrameTruths(true);
    const bool taken = pulse(false);
    const double truth = leafTop() / leafFm;
    if (taken) {
      filledIn += camera().lastLostStatusPrev != 0;
      EXPECT_NEAR(means(*image(Frametyp::Fs), 1.0).healthy / fm, truth, 0.02 * truth);
      EXPECT_TRUE(warnings_.empty()) << warnings_.front();
    } else {
      ++refused;
      EXPECT_EQ(warnings_, std::vector<std::string>{kPulseFramesLostWarning});
    }
  }
  EXPECT_GT(filledIn, 2) << "lost frames of the pulse were filled in";
  EXPECT_GT(refused, 0);
  stopLive();
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace zovo
