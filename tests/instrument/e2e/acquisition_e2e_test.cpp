// The acquisition end to end: the simulated bench renders the leaf, the
// camera library pairs the controller's status records with the frames, the
// camera-access layer and the camera object hand them to the acquisition
// thread, and the pulse capture turns them into Fo, Fm and Fm'. The bench
// runs on virtual time, one frame at a time as the program takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "instrument/acquisition.h"
#include "instrument/acquisition_threads.h"
#include "instrument/camera_api.h"
#include "instrument/hardware_bootstrap.h"
#include "instrument/vedozed_library.h"
#include "model/ecom_error.h"
#include "sim/bench.h"
#include "support/temp_dir.h"
#include "watched_library.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

// The time of the camera's own waits (its start's wait for the first frames
// in step, a fetch's look for the next frame, the replies on its serial
// line) while the pump drives the bench: the camera answers in bench time,
// however long a frame takes in real time (a sanitizer, a loaded machine).
// While the pump moves the bench by a frame, this time stands still and
// goes on when the frame has been delivered; while the pump waits for the
// program, is held or stopped, it goes on with real time, so that a wait
// for something the program itself must bring about ends as it would, and
// nothing waits forever. Its sleeps are real pauses.
class CameraTime final : public Clock {
 public:
  explicit CameraTime(sim::Bench& bench) : bench_(bench) {}

  Duration monotonic() const override {
    std::lock_guard l(mu_);
    return nowLocked();
  }
  WallTime wallNow() const override { return bench_.clock().wallNow(); }
  bool sleepFor(Duration d, std::stop_token stop) override {
    std::unique_lock l(mu_);
    const Duration end = nowLocked() + d;
    for (Duration now = nowLocked(); now < end; now = nowLocked()) {
      const uint64_t seen = changes_;
      // Moving: until the frame is there; waiting: the rest in real time.
      const auto realWait = moving_ ? std::chrono::duration_cast<Duration>(kMovingLook) : end - now;
      changed_.wait_for(l, stop, realWait, [&] { return changes_ != seen; });
      if (stop.stop_requested()) return false;
    }
    return true;
  }

  /// The pump starts (true) or has finished (false) moving the bench.
  void moving(bool on) {
    {
      std::lock_guard l(mu_);
      const auto real = std::chrono::steady_clock::now();
      if (on) {
        frozen_ = nowLocked(real);
        idleOffset_ = frozen_ - bench_.clock().monotonic();
      } else {
        idleSince_ = real;  // the frame's bench time is in, real time counts again
      }
      moving_ = on;
      ++changes_;
    }
    changed_.notify_all();
  }

 private:
  // How often a sleeper looks again while the pump moves the bench (the
  // pump tells it when it is done; this only bounds a missed notice).
  static constexpr auto kMovingLook = std::chrono::milliseconds(100);

  Duration nowLocked(std::chrono::steady_clock::time_point real = std::chrono::steady_clock::now()) const {
    if (moving_) return frozen_;
    return bench_.clock().monotonic() + idleOffset_ + std::chrono::duration_cast<Duration>(real - idleSince_);
  }

  sim::Bench& bench_;
  mutable std::mutex mu_;  // guards the members below
  std::condition_variable_any changed_;
  bool moving_ = false;
  Duration frozen_{0};  // this time when the pump began to move the bench
  // This time is bench time + idleOffset_ + the real time since idleSince_.
  Duration idleOffset_{0};
  std::chrono::steady_clock::time_point idleSince_ = std::chrono::steady_clock::now();
  uint64_t changes_ = 0;
};

// Moves the bench on one frame at a time while the camera acquires, driven
// by what the program does with the frames: the next frame comes when the
// program has finished with the last one and asks for another, or when it
// asks and finds none (the library may keep frames to itself, as while it
// falls in step with the status records, or not have handed the last one on
// yet), at most a few frames past the one it took last. A frame that never
// reached the library (dropped, not captured) is not waited for. Virtual
// time stands still while the camera does not acquire.
class BenchPump {
 public:
  BenchPump(sim::Bench& bench, test::WatchedLibrary& lib, CameraTime& cameraTime)
      : bench_(bench), lib_(lib), cameraTime_(cameraTime) {}
  ~BenchPump() { stop(); }

  void start() {
    {
      std::lock_guard l(mu_);
      held_ = false;
    }
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token st) { run(st); });
  }
  void stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
  }
  /// Waits until n more frames reached the program and it has finished with them.
  bool waitFrames(int64_t n) {
    std::unique_lock l(mu_);
    const int64_t until = delivered_ + n;
    return cv_.wait_for(l, 60s, [&] { return finished_ >= until; });
  }
  /// Where the pump and the program stand, for a failure message.
  std::string state() {
    const test::WatchedLibrary::Progress p = lib_.progress();
    const auto [acquiring, lastId] =
        bench_.withCamera(0, [](sim::SimCamera& c) { return std::pair(c.acquiring(), c.lastFrameId()); });
    std::lock_guard l(mu_);
    return "delivered " + std::to_string(delivered_) + ", finished " + std::to_string(finished_) + ", held " +
           std::to_string(held_) + "; camera acquiring " + std::to_string(acquiring) + ", last id " +
           std::to_string(lastId) + "; program took " + std::to_string(p.lastTaken) + ", asked again " +
           std::to_string(p.askedAgain) + ", found none " + std::to_string(p.foundNone) + " (" +
           std::to_string(foundNoneAfterTrigger_) + " at the last frame)";
  }
  /// Triggers no further frame until start(); returns once the program has
  /// finished with every frame and waits for the next.
  bool hold() {
    std::unique_lock l(mu_);
    held_ = true;
    return cv_.wait_for(l, 60s, [&] { return finished_ == delivered_; });
  }

 private:
  // Frames past the one the program took last; the library keeps six to
  // fall in step, and no more than this can wait for a buffer.
  static constexpr int64_t kAhead = 12;

  template <class F>
  auto camera(F&& f) {
    return bench_.withCamera(0, std::forward<F>(f));
  }
  int64_t deliveredByCamera() {
    return camera([](sim::SimCamera& c) {
      sim::FeatureValue v;
      return c.getFeature("StatFrameDelivered", v) == sim::Status::Ok ? std::get<int64_t>(v) : int64_t{0};
    });
  }
  // Whether the next frame may come (mu_ held); notes the frames finished.
  bool ready(const test::WatchedLibrary::Progress& p) {
    if (p.askedAgain && p.lastTaken != 0) {
      // Every frame up to the one it took last is done with, those the
      // library kept for itself included.
      const auto after = std::upper_bound(ids_.begin(), ids_.end(), uint64_t{p.lastTaken});
      const int64_t done = delivered_ - (ids_.end() - after);
      if (done > finished_) {
        finished_ = done;
        cv_.notify_all();
      }
    }
    if (held_) return false;
    if (finished_ == delivered_) return true;
    const auto taken = std::upper_bound(ids_.begin(), ids_.end(), uint64_t{p.lastTaken});
    return p.foundNone > foundNoneAfterTrigger_ && ids_.end() - taken < kAhead;
  }
  void run(std::stop_token st) {
    while (!st.stop_requested()) {
      const auto [acquiring, lastId] = camera([](sim::SimCamera& c) { return std::pair(c.acquiring(), c.lastFrameId()); });
      bool go = false;
      {
        const test::WatchedLibrary::Progress p = lib_.progress();
        std::lock_guard l(mu_);
        if (!ids_.empty() && lastId < ids_.back()) {
          // A new acquisition: ids start again from 1, and the frames of
          // the last one that the program did not take never will be.
          ids_.clear();
          finished_ = delivered_;
          cv_.notify_all();
        }
        go = acquiring && ready(p);
      }
      if (!go) {
        lib_.waitForChange(1ms);  // looks again when the program moves
        continue;
      }
      const int64_t before = deliveredByCamera();
      {
        Moving moving(cameraTime_);
        bench_.advanceFrames(1);
      }
      const uint64_t foundNone = lib_.progress().foundNone;
      if (deliveredByCamera() == before) {
        lib_.waitForChange(1ms);
        continue;
      }
      const uint64_t id = camera([](sim::SimCamera& c) { return c.lastFrameId(); });
      std::lock_guard l(mu_);
      ids_.push_back(id);
      ++delivered_;
      foundNoneAfterTrigger_ = foundNone;
    }
  }

  // The camera's time stands still while the bench moves by a frame.
  struct Moving {
    explicit Moving(CameraTime& t) : time(t) { time.moving(true); }
    ~Moving() { time.moving(false); }
    CameraTime& time;
  };

  sim::Bench& bench_;
  test::WatchedLibrary& lib_;
  CameraTime& cameraTime_;
  std::mutex mu_;  // guards everything below but the thread
  std::condition_variable cv_;
  std::vector<uint64_t> ids_;           // bench ids of this acquisition's frames delivered
  int64_t delivered_ = 0;               // frames delivered while pumping
  int64_t finished_ = 0;                // of them, frames done with
  uint64_t foundNoneAfterTrigger_ = 0;  // the program's empty answers when the last frame came
  bool held_ = false;
  std::jthread thread_;
};

// The bench's time when the program alone moves it, for runs where the
// camera must keep its own frame rate however long the program takes in real
// time: a pause of the acquisition thread lasts that long on the bench, and
// each time the program asks the camera library for a frame costs bench time
// as well (the work on a frame taken, or a millisecond's look for one that
// has not come).
class ProgramTime final : public Clock {
 public:
  ProgramTime(sim::Bench& bench, int workMs) : bench_(bench), workMs_(workMs) {}

  Duration monotonic() const override { return bench_.clock().monotonic(); }
  WallTime wallNow() const override { return bench_.clock().wallNow(); }
  bool sleepFor(Duration d, std::stop_token stop) override {
    if (stop.stop_requested()) return false;
    advance(d);
    return !stop.stop_requested();
  }
  /// For WatchedLibrary::onAsked.
  void asked(bool got) { advance(got ? std::chrono::milliseconds(workMs_) : std::chrono::milliseconds(1)); }

 private:
  void advance(Duration d) {
    std::lock_guard l(mu_);
    bench_.advanceTime(d);
  }

  sim::Bench& bench_;
  const int workMs_;
  std::mutex mu_;  // one advance at a time
};

// The bench's time for the program's own waits while the pump moves the
// bench: a pulse or an Fo average given up after so many seconds is given up
// after that many seconds of frames, however slowly the frames come in real
// time (a sanitizer, a loaded machine). Its sleeps are real pauses, which
// give the processor away as the program's would. Should the bench stand
// still (the camera stopped), its time goes on with real time after a
// while, so that a wait for frames that cannot come ends in a failure, not
// a hang.
class BenchTime final : public Clock {
 public:
  explicit BenchTime(sim::Bench& bench) : bench_(bench) {}

  Duration monotonic() const override {
    const Duration bench = bench_.clock().monotonic();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard l(mu_);
    if (bench != lastBench_) {
      lastBench_ = bench;
      lastMove_ = now;
    } else if (now - lastMove_ > kStandStill) {
      standStill_ += std::chrono::duration_cast<Duration>(now - lastMove_ - kStandStill);
      lastMove_ = now - kStandStill;
    }
    return bench + standStill_;
  }
  WallTime wallNow() const override { return bench_.clock().wallNow(); }
  bool sleepFor(Duration d, std::stop_token stop) override { return systemClock().sleepFor(d, stop); }

 private:
  static constexpr auto kStandStill = 20s;  // real time

  sim::Bench& bench_;
  mutable std::mutex mu_;  // guards the members below
  mutable Duration lastBench_{-1};
  mutable std::chrono::steady_clock::time_point lastMove_ = std::chrono::steady_clock::now();
  mutable Duration standStill_{0};  // added while the bench stood still
};

// Means of an image over sets of pixels.
struct Means {
  double healthy = 0, stressed = 0;
};

class AcquisitionEndToEnd : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pump_) pump_->stop();
    if (hw_.hardware.camera) hw_.hardware.camera->run(TCameraMode::None);
    hw_ = StartupResult();
    line_.setCameraSerial(nullptr);
    line_.setUsbPort(nullptr);
    pump_.reset();
    watched_.reset();
    lib_.reset();
    sim::setProcessBench(nullptr);
  }

  // The bench, the camera library and the hardware as the program starts
  // them; then prepare().
  // With `workMs` the acquisition runs on the program's time (ProgramTime)
  // instead of being pumped.
  void boot(sim::BenchConfig config = {}, bool tcp = false, std::optional<int> workMs = {}) {
    config.network.enabled = false;
    config.cameras[0].model = cameraModel_;
    bench_ = std::make_shared<sim::Bench>(std::move(config), &benchClock_);
    if (tcp) {
      // The camera library's line to the controller when the camera has none.
      const uint16_t port = bench_->startTcpEndpoint(0);
      std::ofstream(home_.path() / "Vedozed.ini") << "[SerialOverEthernet]\r\nPort=" << port << "\r\n";
    }
    sim::setProcessBench(bench_);
    lib_ = std::make_unique<VedozedLibrary>(home_.path());
    watched_ = std::make_unique<test::WatchedLibrary>(*lib_);
    cameraTime_ = std::make_unique<CameraTime>(*bench_);
    pump_ = std::make_unique<BenchPump>(*bench_, *watched_, *cameraTime_);
    AcquisitionEnv ae;
    benchTime_ = std::make_unique<BenchTime>(*bench_);
    ae.clock = benchTime_.get();
    if (workMs) {
      programTime_ = std::make_unique<ProgramTime>(*bench_, *workMs);
      watched_->onAsked([t = programTime_.get()](bool got) { t->asked(got); });
      ae.clock = programTime_.get();
    }
    ae.exceptionHandler = [this](std::exception_ptr e) {
      std::lock_guard l(errorsMutex_);
      errors_.push_back(e);
      errorsChanged_.notify_all();
    };
    ae.warning = [this](const std::string& w) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread_) << "a warning off the main thread: " << w;
      warnings_.push_back(w);
    };
    acquisition_ = std::make_unique<Acquisition>(std::move(ae));
    env_.api = watched_.get();
    env_.clock = &systemClock();
    // The camera answers in bench time while the pump drives it; on the
    // program's time it keeps real time, as the program does.
    env_.frameClock = workMs ? nullptr : cameraTime_.get();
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

  // Starts live capture and lets `frames` frames pass.
  void live(int frames) {
    camera().run(TCameraMode::diffSnap);
    pump_->start();
    ASSERT_TRUE(pump_->waitFrames(frames)) << pump_->state() << "; thread errors " << errorCount();
  }
  void stopLive() {
    camera().run(TCameraMode::None);
    pump_->stop();
  }
  // A pulse while the bench runs on; whether it was captured.
  bool pulse(bool FoFm, int frames = 8, bool extended = false) {
    TFrameI status{};
    return acquisition_->snapSp(camera(), FoFm, hw_.hardware.spFrames.feld(1), status, extended, frames, 1.0);
  }
  // The controller neither reads nor answers from now on.
  void silenceController() {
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
    std::unique_lock l(errorsMutex_);
    return errorsChanged_.wait_for(l, 60s, [&] { return errors_.size() >= n; });
  }

  /// The camera of the bench (a test may choose the program's default, the
  /// Manta G-033B, before it boots).
  std::string cameraModel_ = "Manta_G-145B";
  test::TempHome home_;
  FakeClock benchClock_{FakeClock::Mode::Manual};
  std::shared_ptr<sim::Bench> bench_;
  std::unique_ptr<VedozedLibrary> lib_;
  std::unique_ptr<test::WatchedLibrary> watched_;  // the library as the program reaches it
  std::unique_ptr<CameraTime> cameraTime_;    // outlives the pump and the camera
  std::unique_ptr<BenchPump> pump_;
  std::unique_ptr<BenchTime> benchTime_;      // outlives the acquisition
  std::unique_ptr<ProgramTime> programTime_;  // outlives the acquisition
  std::unique_ptr<Acquisition> acquisition_;
  CameraEnv env_;
  ControllerLine line_{systemClock()};
  BootstrapUi ui_;
  StartupResult hw_;
  FrameBox box_;
  std::mutex errorsMutex_;  // guards errors_
  std::condition_variable errorsChanged_;
  std::vector<std::exception_ptr> errors_;
  std::vector<std::string> warnings_;  // main thread
  const std::thread::id mainThread_ = std::this_thread::get_id();
};

TEST_F(AcquisitionEndToEnd, LiveImageIsTheLeafsFluorescence) {
  start();
  live(40);
  EXPECT_NE(dynamic_cast<TFlSnapFrameThreadGigE3*>(camera().thread()), nullptr);
  // The images are read while the thread waits for its next frame.
  ASSERT_TRUE(pump_->hold()) << pump_->state();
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
  bench_->advanceTime(120s);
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
    bench_->advanceTime(30s);
  }
  EXPECT_TRUE(warnings_.empty());
  EXPECT_TRUE(errors_.empty());
}

// The program's default camera, with the measuring light at intensity 3
// and the exposure window that goes with it (as the light calibration used
// to leave them): the pulse drives the leaf beyond what the frames can
// show. The pulse frames hold those pixels at full scale, where the capture
// finds them; Fm comes out too low, and its own maximum stays below the
// level at which the check of Fm' warns.
TEST_F(AcquisitionEndToEnd, APulseThatSaturatesTheCameraShowsInItsFrames) {
  cameraModel_ = "Manta_G-033B";
  start();
  device().setMLPulsewidth(3);
  camera().setPulseWidth(camera().calcWindowWidth(3));
  live(20);
  measureFoFm();
  EXPECT_FALSE(camera().SatWarning) << "the combined Fm hides the saturation";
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
  bench_->advanceTime(60s);  // dark again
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
  auto until = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    return done();
  };
  ASSERT_TRUE(until([&] { return camera().cameraLost(); }));
  EXPECT_FALSE(pulse(false)) << "no pulse without a camera";
  ASSERT_FALSE(warnings_.empty());
  EXPECT_EQ(warnings_.back(), kCameraLostWarning) << "refused at once, not after the pulse's wait";
  const uint64_t lostCalls = watched_->progress().calls;
  bench_->advanceTime(5s);
  bench_->setCameraPresent(0, true);
  ASSERT_TRUE(until([&] { return !camera().cameraLost(); })) << pump_->state();
  // While the camera was away the thread only looked for its return; the
  // frames after it are a few (a spinning fetch made thousands a second).
  EXPECT_LT(watched_->progress().calls - lostCalls, 200u);
  EXPECT_GT(watched_->progress().calls, callsBefore);
  ASSERT_TRUE(pump_->waitFrames(30)) << pump_->state();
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
  pump_->stop();
  const uint64_t next = bench_->withCamera(0, [](sim::SimCamera& c) { return uint64_t(c.acquisitionCount()); });
  bench_->withFaults([&](sim::FaultPlan& f) { f.dropFrame(next + 6); });
  pump_->start();
  pulse(true);
  EXPECT_GE(camera().lostFrames, 1);
  EXPECT_NE(camera().lastLostStatusPrev, 0) << "a pulse frame was filled in";
  Means trueFvFm;
  const Means fvfm = means(*image(Frametyp::FvFm), 1.0, &trueFvFm);
  EXPECT_NEAR(fvfm.healthy, trueFvFm.healthy, 0.02);
  // Where the lost frame falls depends on when the running thread sees the
  // request; when the filled-in slot is one whose light phase the status
  // bytes no longer confirm, the capture rightly says so, and nothing else.
  for (const std::string& w : warnings_) EXPECT_EQ(w, kPulsePhaseWarning) << w;
}

TEST_F(AcquisitionEndToEnd, AStatusByteThatDisagreesWithTheFrameLosesTheSync) {
  start();
  live(20);
  EXPECT_FALSE(camera().synclost);
  const int lostBefore = camera().lostFrames;
  // The controller's status byte contradicts the camera's measuring-light
  // line for two frames in a row: one that was lit and one that was not.
  pump_->stop();
  const uint64_t last = bench_->withCamera(0, [](sim::SimCamera& c) { return c.lastFrameId(); });
  bench_->withFaults([&](sim::FaultPlan& f) {
    f.flipStatusMl(last + 3);
    f.flipStatusMl(last + 4);
  });
  pump_->start();
  // The pump triggers a frame only after the program took the one before.
  ASSERT_TRUE(pump_->waitFrames(10)) << pump_->state();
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
  const int64_t nowMs = bench_->nowNs() / 1000000;
  bench_->withFaults([&](sim::FaultPlan& f) { f.addSilence({nowMs, nowMs + 3600000}); });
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
  ASSERT_TRUE(pump_->waitFrames(10)) << pump_->state();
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
  pump_->stop();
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
  ASSERT_TRUE(pump_->waitFrames(10)) << pump_->state();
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
  pump_->stop();
  EXPECT_TRUE(warnings_.empty());
  EXPECT_TRUE(errors_.empty());
}

// The bench time of the run at 100 frames per second. Each frame takes the
// camera library some real time, which a sanitizer multiplies; there the run
// is a quarter of the minute (a twelfth under ThreadSanitizer, whose frames
// take longest), still longer than the three seconds in which a thread that
// takes one frame per pause overflows the library's queue of 50 frames.
#if defined(__SANITIZE_THREAD__)
constexpr int64_t kHundredHzRunNs = 5'000'000'000;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int64_t kHundredHzRunNs = 15'000'000'000;
#else
constexpr int64_t kHundredHzRunNs = 60'000'000'000;
#endif

TEST_F(AcquisitionEndToEnd, AMinuteAtAHundredFramesPerSecondLosesNoFrame) {
  // The camera runs at 100 frames per second on the bench's clock; the
  // fluorescence thread pauses 10 ms before it takes frames, and each frame's
  // work costs 2 ms more: together longer than the frame period.
  boot({}, false, 2);
  prepare();
  device().setCameraFrequencyByValue(100);
  camera().run(TCameraMode::diffSnap);
  const auto end = std::chrono::steady_clock::now() + 20min;
  while (bench_->nowNs() < kHundredHzRunNs && std::chrono::steady_clock::now() < end && errors_.empty())
    std::this_thread::sleep_for(20ms);
  camera().run(TCameraMode::None);
  ASSERT_GE(bench_->nowNs(), kHundredHzRunNs) << "the run did not end";
  EXPECT_EQ(bench_->framePeriodNs(), 10'000'000);
  const int64_t made = bench_->withCamera(0, [](sim::SimCamera& c) { return int64_t(c.lastFrameId()); });
  EXPECT_GE(made, kHundredHzRunNs / 10'000'000 - 10);
  // The program took every frame the camera made but the last few.
  EXPECT_GE(int64_t(watched_->progress().lastTaken), made - 12);
  EXPECT_EQ(camera().lostFrames, 0);
  EXPECT_FALSE(camera().synclost);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(AcquisitionEndToEnd, AnEightBitCameraShowsTheLeafOnTheProgramsScale) {
  // The camera left in the 8-bit mode it starts in.
  boot();
  prepare(false);
  live(40);
  ASSERT_TRUE(pump_->hold()) << pump_->state();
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

}  // namespace
}  // namespace zovo
