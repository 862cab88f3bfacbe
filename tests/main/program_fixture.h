// A program on the simulated instrument for one test: a temporary program
// folder, a bench configured by the test, answered dialogs, and the GUI
// thread's queue run by the test itself.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instrument/camera.h"
#include "main/dialogs.h"
#include "main/leaf_discs.h"
#include "main/light_calibration.h"
#include "main/camera_watch.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program.h"
#include "main/record_road.h"
#include "model/frames.h"
#include "sim/bench.h"
#include "support/temp_dir.h"
#include "support/virtual_time.h"

namespace zovo {
/// gtest prints a request's end by name, with its reason.
inline void PrintTo(RecordOutcome::Status s, std::ostream* os) {
  static constexpr const char* kNames[] = {"Made", "MeasureOff", "SetFull", "PulseMissed", "Failed", "Busy"};
  *os << (size_t(s) < std::size(kNames) ? kNames[size_t(s)] : "?");
}
inline void PrintTo(const RecordOutcome& o, std::ostream* os) {
  PrintTo(o.status, os);
  if (!o.why.empty()) *os << " (" << o.why << ")";
}
}  // namespace zovo

namespace zovo::test {

/// Dialogs that record what they showed and answer at once: a timed message
/// with its default (or `answer`), a modal box with OK / Yes.
class AnsweredDialogs final : public Dialogs {
 public:
  struct Shown {
    std::string kind;  ///< "timed", "modal", "message", "text", "exception"
    std::string text;
    MsgType type = MsgType::Information;
    int closeMs = 0;
    int defaultResult = 0;
  };

  int timeMessage(const std::string& text, MsgType type, unsigned, int closeMs, int defaultResult) override {
    shown.push_back({"timed", text, type, closeMs, defaultResult});
    if (answer) return answer(shown.back());
    return defaultResult != 0 ? defaultResult : kResultCancel;
  }
  int messageDlg(const std::string& text, MsgType type, unsigned buttons) override {
    shown.push_back({"modal", text, type, 0, 0});
    if (answer) return answer(shown.back());
    return (buttons & mbYes) ? kResultYes : kResultOk;
  }
  void showMessage(const std::string& text) override { shown.push_back({"message", text}); }
  void infoShow(const std::string& text, const std::string& button) override {
    infoVisible = true;
    infoText = text;
    infoButton = button;
  }
  void infoSetText(const std::string& text) override {
    infoText = text;
    ++progressCalls;
    if (onProgress) onProgress(progressCalls);
  }
  bool infoActive() const override { return infoVisible; }
  void infoClose() override { infoVisible = false; }
  void textDialog(const std::string& caption, const std::vector<std::string>&) override {
    shown.push_back({"text", caption});
  }
  void showException(const std::string& text) override { shown.push_back({"exception", text}); }

  /// The texts shown, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const Shown& s : shown) t.push_back(s.text);
    return t;
  }
  const Shown* find(const std::string& text) const {
    for (const Shown& s : shown)
      if (s.text == text) return &s;
    return nullptr;
  }

  std::vector<Shown> shown;
  std::function<int(const Shown&)> answer;
  bool infoVisible = false;
  std::string infoText, infoButton;
  int progressCalls = 0;
  /// Called on every "Looking for Camera... n" (the search's progress).
  std::function<void(int calls)> onProgress;
};

class ProgramFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    program_.reset();
    runPosted();
    sim::setProcessBench(nullptr);
    programWide_.reset();
  }

  /// A bench of this configuration (no network) and a program on it. The
  /// program, its camera library and the bench run on the test's virtual
  /// time (clock_). `tcp`: the controller's loopback endpoint listens on an
  /// ephemeral port and the camera library is told it (a camera without
  /// serial port reaches the controller's status records there).
  void makeProgram(sim::BenchConfig config = {}, std::vector<std::string> params = {}, bool tcp = false) {
    config.network.enabled = false;
    // What takes no clock of its own (the named mutexes' timed waits among
    // them) runs on the same time.
    programWide_.emplace(clock_);
    bench_ = std::make_shared<sim::Bench>(std::move(config), &clock_);
    bench_->shareClockWithHost(true);
    sim::setProcessBench(bench_);
    if (tcp) {
      const uint16_t port = bench_->startTcpEndpoint(0);
      std::ofstream(home_.path() / "Vedozed.ini") << "[SerialOverEthernet]\r\nPort=" << port << "\r\n";
    }
    ProgramEnv env;
    env.clock = programClock_ ? programClock_ : static_cast<Clock*>(&clock_);
    env.liveClock = &clock_;
    env.dialogs = &dialogs_;
    env.post = [this](std::function<void()> fn) {
      std::lock_guard l(postedMutex_);
      posted_.push_back(std::move(fn));
    };
    env.processMessages = [this] { runPosted(); };
    env.terminate = [this] { terminated_ = true; };
    env.programFolder = home_.path();
    env.libraryFolder = libraryFolder_;
    env.chooseHead = chooseHead_;
    env.params = std::move(params);
    program_ = std::make_unique<Program>(std::move(env));
  }
  /// makeProgram, programInit and formShow.
  void start(sim::BenchConfig config = {}, std::vector<std::string> params = {}, bool tcp = false) {
    makeProgram(std::move(config), std::move(params), tcp);
    program_->programInit();
    program_->formShow();
  }

  /// Runs what other threads posted to the GUI thread.
  void runPosted() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard l(postedMutex_);
        if (posted_.empty()) return;
        fn = std::move(posted_.front());
        posted_.pop_front();
      }
      fn();
    }
  }
  /// Runs posted work until `done` holds, for at most `seconds` of the
  /// program's time: a millisecond at a time on the virtual clock.
  bool runUntil(const std::function<bool()>& done, int seconds = 30) {
    return clock_.waitUntil(done, std::chrono::seconds(seconds), std::chrono::milliseconds(1), [this] { runPosted(); });
  }

  /// Lets `d` of the program's time pass, running posted work meanwhile.
  void pass(Clock::Duration d) {
    clock_.waitUntil([] { return false; }, d, std::chrono::milliseconds(1), [this] { runPosted(); });
  }
  /// The live picture once the camera runs, at the narrowest measuring
  /// light (its lit frames stay in the camera's range) and without damping
  /// (F is the last frames' alone), and the set's one AOI on the healthy leaf.
  testing::AssertionResult liveWithOneAoiOnTheHealthyLeaf() {
    Program& p = *program_;
    if (!runUntil([&] { return p.camera()->isrunning(); })) return testing::AssertionFailure() << "the camera does not run";
    p.controls().mlIntens.setValue(1);
    p.measurement().controls().damping.setValue(0);
    pass(std::chrono::milliseconds(1500));
    if (!test::LeafDiscs::oneAoiOnTheHealthyLeaf(p, bench_->truth()))
      return testing::AssertionFailure() << "no AOI found on the healthy leaf";
    return testing::AssertionSuccess();
  }
  /// Runs a timer as the window's timer does: a tick after each interval
  /// (or every `everyMs`), posted work between, until it stops; false when
  /// it still runs after `seconds`.
  bool driveTimer(TimerState& timer, int seconds = 60, int everyMs = 0) {
    const Clock::Duration end = clock().monotonic() + std::chrono::seconds(seconds);
    while (timer.enabled()) {
      if (clock().monotonic() >= end) return false;
      pass(std::chrono::milliseconds(everyMs > 0 ? everyMs : std::max(timer.interval(), 1)));
      timer.fire();
    }
    return true;
  }
  /// Runs posted work and `timers` as the window's timers run them (each
  /// tick an interval after the last, or after it was switched on) on the
  /// virtual time until `done` holds; false after `seconds`.
  bool runTimersUntil(const std::function<bool()>& done, const std::vector<TimerState*>& timers, int seconds = 60) {
    std::vector<Clock::Duration> due(timers.size(), Clock::Duration::max());
    auto tick = [&] {
      runPosted();
      for (size_t i = 0; i < timers.size(); ++i) {
        const Clock::Duration now = clock_.monotonic();
        if (!timers[i]->enabled()) {
          due[i] = Clock::Duration::max();
        } else if (due[i] == Clock::Duration::max()) {
          due[i] = now + std::chrono::milliseconds(timers[i]->interval());
        } else if (now >= due[i]) {
          due[i] = now + std::chrono::milliseconds(timers[i]->interval());
          timers[i]->fire();
        }
      }
    };
    tick();
    return clock_.waitUntil(done, std::chrono::seconds(seconds), std::chrono::milliseconds(1), tick);
  }
  /// The measurement's timers, which the window runs.
  std::vector<TimerState*> measurementTimers() {
    MeasurementControl& mc = program_->measurement();
    MeasureControls& c = mc.controls();
    return {&mc.road().stepTimer(), &mc.calibration().stepTimer(), &c.fastTimerMW, &c.userTimer,
            &c.alTimer,             &c.frTimer,                    &c.batteryTimer};
  }
  /// What the window runs: the measurement's timers, the capture tick and
  /// the camera's watch.
  std::vector<TimerState*> windowTimers() {
    std::vector<TimerState*> t = measurementTimers();
    t.push_back(&program_->picture().captureTimer());
    t.push_back(&program_->measurement().cameraWatch().timer());
    return t;
  }
  /// How a peer's script run ended, as the peer reads it: `askScriptError`
  /// answers its "_scriptError" (the end mark dropped here), asked every
  /// 100 ms of the bench's time while `timers` run on, until it is no
  /// longer "busy" (that after `seconds`).
  std::string scriptEndAsThePeerReadsIt(const std::function<std::string()>& askScriptError,
                                        const std::vector<TimerState*>& timers, int seconds = 120) {
    std::string error = "busy";
    int64_t nextAskMs = 0;
    runTimersUntil(
        [&] {
          const int64_t now = bench_->nowNs() / 1000000;
          if (now < nextAskMs) return false;
          nextAskMs = now + 100;
          error = askScriptError();
          if (!error.empty() && error.back() == '\x13') error.pop_back();
          return error != "busy";
        },
        timers, seconds);
    return error;
  }
  /// The time the test waits on.
  Clock& clock() { return clock_; }

  std::string fileText(const std::filesystem::path& p) const {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempHome home_;  // ZOVOZARAD_HOME: the camera library reads its settings there
  VirtualTime clock_;
  std::optional<ScopedDefaultClock> programWide_;
  /// The program's own clock where a test keeps it apart from the
  /// instrument's time (null: clock_).
  Clock* programClock_ = nullptr;
  AnsweredDialogs dialogs_;
  std::shared_ptr<sim::Bench> bench_;
  std::unique_ptr<Program> program_;
  std::mutex postedMutex_;  // guards posted_
  std::deque<std::function<void()>> posted_;
  bool terminated_ = false;
  /// The folder of the run-time libraries and outside programs (empty: the
  /// test's own folder, where the build puts them).
  std::filesystem::path libraryFolder_;
  /// The head choice at start (empty: the bootstrap's default).
  std::function<void(TVovozuzi&)> chooseHead_;
};

/// For a stand-in pulse capture: the camera's Fm' frame above its F frame,
/// as a pulse gives it (the record road refuses a pulse whose Fm' is not).
inline void fillFmAboveF(TDCAMCamera& cam) {
  if (!cam.FsFrame) return;
  FrameBuffer f;
  cam.currentFrame(Frametyp::FoStr, f);
  for (size_t i = 0; i < kImagePixels; ++i) (*cam.FsFrame)[i] = uint16_t(std::min(2 * int((*f)[i]) + 64, 0xFFFF));
}

}  // namespace zovo::test
