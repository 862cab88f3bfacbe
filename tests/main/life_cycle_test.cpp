// The instrument's life as a peer lives it: a seeded schedule of faults
// (the camera unplugged for seconds, the frame loop stalled, status records
// lost or late, frames dropped, frame ids passing their wrap) while a peer
// asks for pulses at random paces, switches Measure off and on by script,
// changes the actinic light, saves, starts new record sets and curves. For
// every seed, on the virtual time: every record holds the leaf's Y(II) and
// the light the leaf had; every refusal the peer hears (a pulse's, a
// light's, a save's, a script's run or line) names a fault that was there;
// the first pulse asked for a few seconds after a fault is over is made;
// the light and Measure are as the peer was told (the last switch it was
// told was taken, or the end of a curve), checked whenever no fault was
// there for a while and at the end, before the peer switches anything; no
// pulse is made while the peer has Measure switched off.
//
// ZOVO_LIFE_SEEDS (a count, or first..last) runs other seeds than the few
// the suite runs; scripts/life-cycle runs many.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "instrument/camera.h"
#include "main/curve_controls.h"
#include "main/curves.h"
#include "main/file_dialogs_fixture.h"
#include "main/induction_curve.h"
#include "main/leaf_discs.h"
#include "main/leaf_watch.h"
#include "main/light_curve.h"
#include "main/main_controls.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program_fixture.h"
#include "main/program_scripts.h"
#include "main/record_files.h"
#include "main/remote_handler.h"
#include "model/light_table.h"
#include "model/video_record_set.h"
#include "remote/ebrin.h"
#include "script/script_fakes.h"
#include "support/test_labels.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

/// A fault window of the schedule, in bench milliseconds.
struct Fault {
  enum Kind { Unplug, Stall, LostStatus } kind;
  int64_t from, to;
};

const char* kindName(Fault::Kind k) {
  switch (k) {
    case Fault::Unplug: return "unplug";
    case Fault::Stall: return "stall";
    case Fault::LostStatus: return "lost status";
  }
  return "?";
}

/// One seed's day: the instrument, its faults and how long the peer asks.
struct Plan {
  uint64_t seed = 1;
  double rate = 20;
  int jitterMs = 0;
  double dropRate = 0;
  /// The id of every acquisition's first frame: 1, or near the status
  /// records' 16-bit wrap, which each acquisition then passes in seconds.
  uint64_t firstFrameId = 1;
  std::vector<Fault> faults;
  int64_t endMs = 0;

  std::string describe() const {
    std::ostringstream o;
    o << "seed " << seed << ", " << rate << " frames/s, jitter " << jitterMs << " ms, drop rate " << dropRate
      << ", first frame " << firstFrameId;
    for (const Fault& f : faults) o << "; " << kindName(f.kind) << " " << f.from << ".." << f.to;
    return o.str();
  }
};

/// The peer's day starts once the program measures; the faults fall between.
constexpr int64_t kFirstFaultMs = 20000;

Plan drawPlan(uint64_t seed) {
  std::mt19937_64 g(seed * 0x9E3779B97F4A7C15ull + 17);
  auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(g); };
  Plan p;
  p.seed = seed;
  const double rates[] = {20, 20, 50, 100};
  p.rate = rates[uniform(0, 3)];
  const int jitters[] = {0, 0, 10, 20};
  p.jitterMs = jitters[uniform(0, 3)];
  p.dropRate = uniform(0, 2) == 0 ? 0.002 : 0;
  if (uniform(0, 1) == 0) p.firstFrameId = 65536 - uint64_t(p.rate * double(uniform(5, 30)));
  int64_t t = kFirstFaultMs;
  const int n = int(uniform(2, 4));
  for (int i = 0; i < n; ++i) {
    t += uniform(4000, 20000);
    Fault f{};
    switch (uniform(0, 3)) {
      case 0:
      case 1:
        f = {Fault::Unplug, t, t + uniform(3000, 40000)};
        break;
      case 2:
        f = {Fault::Stall, t, t + uniform(500, 4000)};
        break;
      default:
        f = {Fault::LostStatus, t, t + uniform(1000, 8000)};
        break;
    }
    p.faults.push_back(f);
    t = f.to;
  }
  p.endMs = t + 20000;
  return p;
}

/// The seeds the suite runs: a few, or those ZOVO_LIFE_SEEDS names.
std::vector<uint64_t> seeds() {
  const char* named = std::getenv("ZOVO_LIFE_SEEDS");
  // The suite's own: days at 20 and 50 frames a second with every kind of
  // fault among them, each a few minutes of the machine's time: a camera
  // away long enough to be given up while the peer measures (38), and one
  // the peer switches Measure off in (49).
  if (!named) return {4, 38, 49};
  const std::string text(named);
  uint64_t first = 1, last = 1;
  const size_t dots = text.find("..");
  if (dots == std::string::npos) {
    last = std::max<uint64_t>(1, std::strtoull(text.c_str(), nullptr, 10));
  } else {
    first = std::strtoull(text.substr(0, dots).c_str(), nullptr, 10);
    last = std::max(first, uint64_t(std::strtoull(text.substr(dots + 2).c_str(), nullptr, 10)));
  }
  std::vector<uint64_t> out;
  for (uint64_t seed = first; seed <= last; ++seed) out.push_back(seed);
  return out;
}

class LifeCycle : public test::ProgramFixture, public ::testing::WithParamInterface<uint64_t> {
 protected:
  void TearDown() override {
    scripts_.reset();
    files_.reset();
    ProgramFixture::TearDown();
  }

  /// The program as the window makes it for a peer (its scripts and record
  /// files), measuring on the plan's instrument, one AOI on the healthy leaf.
  void startOn(const Plan& plan) {
    sim::BenchConfig config;
    config.seed = plan.seed;
    config.frameRate = plan.rate;
    // NPQ builds up and relaxes within seconds, so that the light changes
    // show in the records of the same day.
    config.leaf.npqOnSeconds = 4;
    config.leaf.npqOffSeconds = 6;
    config.faults.statusJitterMs = plan.jitterMs;
    config.faults.dropRate = plan.dropRate;
    config.cameras.front().firstFrameId = plan.firstFrameId;
    for (const Fault& f : plan.faults) {
      sim::Window w{f.from, f.to};
      (f.kind == Fault::Unplug ? config.faults.unplugged
       : f.kind == Fault::Stall ? config.faults.stalls
                                : config.faults.lostStatusRecords)
          .push_back(w);
    }
    makeProgram(config);
    scripts_ = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                                program_->absMeasurement(), scriptDialogs_);
    program_->programInit();
    files_ = std::make_unique<RecordFiles>(program_->run(), fileDialogs_);
    program_->formShow();
    scripts_->openRunControl = [this](const std::string&, std::function<void(RunAction)>) { return &view_; };

    Program& p = *program_;
    ASSERT_TRUE(p.controls().measure.checked());
    ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
    p.controls().mlIntens.setValue(1);
    p.controls().mlIntens.onChange();
    pass(1500ms);
    ASSERT_TRUE(test::LeafDiscs::oneAoiOnTheHealthyLeaf(p, bench_->truth()));
    // The peer's scripts.
    auto script = [&](const char* name, const std::string& lines) {
      std::ofstream(p.dataPath() / (std::string(name) + ".prg")) << "-- Program Start -- |\r\n" << lines;
    };
    script("moff", "Measure|Off\r\n");
    script("mon", "Measure|On\r\n");
    std::string burst;
    for (int i = 0; i < 4; ++i) burst += "Measure|Off\r\nMeasure|On\r\n";
    script("mburst", burst);
    script("lcurve", "Start Light Curve\r\n");
    script("icurve", "Start Induction Curve\r\n");
    // Curves of a minute or so: a light curve of four 10 s steps of rising
    // light, an induction curve with its shortest times.
    TDarovLight_Table& table = p.lightTable();
    for (int i = 0; i < 4; ++i) {
      table.setIntens(i, 3 + 4 * i);
      table.setLength(i, 1);
    }
    table.setLength(4, 0);
    CurveControls& cc = p.curves().controls();
    cc.IC_delay.setValue(10);
    cc.IC_width.setValue(20);
    cc.IC_duration.setValue(60);
  }

  /// Every timer the window runs.
  std::vector<TimerState*> windowTimers() {
    std::vector<TimerState*> t = ProgramFixture::windowTimers();
    CurveControls& cc = program_->curves().controls();
    for (TimerState* c : {&cc.LcurveTimer, &cc.IcurveTimer, &cc.lcWait, &cc.icWait}) t.push_back(c);
    return t;
  }

  /// Runs posted work and the window's timers until `done` holds; false
  /// after `seconds`. The timers run on across the peer's waits, however
  /// short: each ticks an interval after its last tick (or after it was
  /// switched on), as the window's do.
  bool runWindowUntil(const std::function<bool()>& done, int seconds) {
    const std::vector<TimerState*> timers = windowTimers();
    if (due_.size() != timers.size()) due_.assign(timers.size(), Clock::Duration::max());
    auto tick = [&] {
      runPosted();
      for (size_t i = 0; i < timers.size(); ++i) {
        const Clock::Duration now = clock_.monotonic();
        if (!timers[i]->enabled()) {
          due_[i] = Clock::Duration::max();
        } else if (due_[i] == Clock::Duration::max()) {
          due_[i] = now + std::chrono::milliseconds(timers[i]->interval());
        } else if (now >= due_[i]) {
          due_[i] = now + std::chrono::milliseconds(timers[i]->interval());
          timers[i]->fire();
        }
      }
    };
    tick();
    return clock_.waitUntil(done, std::chrono::seconds(seconds), std::chrono::milliseconds(1), tick);
  }

  std::vector<Clock::Duration> due_;
  std::unique_ptr<ProgramScripts> scripts_;
  std::unique_ptr<RecordFiles> files_;
  test::FakeDialogs scriptDialogs_;
  test::AnsweredFileDialogs fileDialogs_;
  test::FakeRunControl view_;
};

/// What the peer did and heard, and what the leaf had meanwhile.
struct Exchange {
  std::string line;
  int64_t askedMs = 0, answeredMs = 0;
  bool ok = false;
  std::string reply;
  double parBefore = -1, parAfter = -1;
  int recordNo = 0;
  /// Measure as the peer was told when it asked (unknown: nullopt).
  std::optional<bool> measureWanted;
};

/// The refusals a fault may cause, and what else may cause a refusal.
bool refusalFitsAFault(const std::string& why, const Exchange& e, const Plan& plan, bool measureWanted) {
  if (why.find("Measure is off") != std::string::npos) return !measureWanted;
  // A fault explains a refusal while it lasts and for the seconds it takes
  // the program to find its end (the camera's return, the status records'
  // pairing again, the live image settling).
  constexpr int64_t kAfterMs = 6000;
  for (const Fault& f : plan.faults) {
    if (e.answeredMs < f.from || e.askedMs > f.to + kAfterMs) continue;
    if (why.find("Camera connection lost") != std::string::npos) {
      if (f.kind == Fault::Unplug) return true;
      continue;
    }
    if (why.find("does not answer") != std::string::npos) {
      if (f.kind != Fault::Unplug) return true;
      continue;
    }
    // Frames late, lost or out of step, a pulse not captured: any fault
    // that holds frames back.
    return true;
  }
  // Dropped frames lose a pulse's frames now and then.
  if (plan.dropRate > 0 && (why.find("frames lost") != std::string::npos || why.find("not captured") != std::string::npos))
    return true;
  return false;
}

TEST_P(LifeCycle, EveryRecordTrueEveryRefusalItsFaultAndMeasuringComesBack) {
  const Plan plan = drawPlan(GetParam());
  SCOPED_TRACE(plan.describe());
  std::fprintf(stderr, "%s\n", plan.describe().c_str());
  startOn(plan);
  if (HasFatalFailure()) return;
  Program& p = *program_;
  test::LeafWatch leaf(*bench_);
  std::mt19937_64 g(plan.seed);
  auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(g); };
  const bool verbose = std::getenv("ZOVO_LIFE_VERBOSE") != nullptr;

  // The light on the sample as it changed (bench ms, PAR), and the records
  // of the set as they came: each new record is held against the leaf as
  // soon as it is there, whoever asked for it (the peer, a curve).
  std::vector<std::pair<int64_t, double>> parHistory{{0, bench_->parNow()}};
  int seenRecords = p.recordSet().Anzahl();
  auto parBefore = [&](int64_t ms) {
    double par = 0;
    for (const auto& [t, v] : parHistory) {
      if (t >= ms) break;
      par = v;
    }
    return par;
  };
  auto watch = [&] {
    const int64_t now = leaf.nowMs();
    const double par = bench_->parNow();
    if (par != parHistory.back().second) parHistory.emplace_back(now, par);
    const int n = p.recordSet().Anzahl();
    if (n < seenRecords) seenRecords = 0;  // a new set
    for (; seenRecords < n; ++seenRecords) {
      const int no = seenRecords + 1;
      const VideoDataRec& d = p.recordSet().record(no)->data;
      const int64_t pulse = leaf.pulseBefore(now);
      if (verbose) std::fprintf(stderr, "  record %d at %lld: PAR %d, Y(II) %.3f\n", no, (long long)now, d.PAR, d.Yield[0]);
      SCOPED_TRACE("record " + std::to_string(no) + " made at " + std::to_string(now) + " ms");
      if (pulse < 0 || now - pulse > 3000) {
        ADD_FAILURE() << "a record without a pulse just before it";
        continue;
      }
      const auto [lo, hi] = leaf.yieldAroundPulse(now, std::max(300, int(8000 / plan.rate)));
      EXPECT_GE(d.Yield[0], lo - 0.01) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
      EXPECT_LE(d.Yield[0], hi + 0.01) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
      const double had = parBefore(pulse);
      EXPECT_NEAR(d.PAR, had, std::max(2.0, 0.02 * had)) << "the record's PAR is the light the leaf had";
    }
  };
  auto until = [&](const std::function<bool()>& done, int seconds) {
    return runWindowUntil(
        [&] {
          watch();
          return done();
        },
        seconds);
  };
  auto idle = [&](int64_t ms) {
    const int64_t end = leaf.nowMs() + ms;
    until([&] { return leaf.nowMs() >= end; }, int(ms / 1000 + 30));
  };
  // What the peer was told: Measure (the last switch of it the peer was
  // told was taken; unknown after a burst of switches of which some were
  // refused and some taken), the light.
  std::optional<bool> measureWanted = true;
  bool alOn = false;
  int alStep = 16;
  std::vector<double> stepPar(17, 0);
  // One command: its reply, on the program's time with every window timer.
  auto ask = [&](const std::string& line) {
    Exchange e;
    e.line = line;
    e.askedMs = leaf.nowMs();
    e.parBefore = bench_->parNow();
    e.measureWanted = measureWanted;
    std::optional<VexmoAnswer> answer;
    p.remote()->handleVexocmd(line, [&](const VexmoAnswer& a) { answer = a; });
    EXPECT_TRUE(until([&] { return answer.has_value(); }, 120)) << line << " unanswered";
    e.answeredMs = leaf.nowMs();
    e.parAfter = bench_->parNow();
    if (answer) {
      e.ok = answer->ok;
      e.reply = answer->text;
      if (!e.reply.empty() && e.reply.back() == '\x13') e.reply.pop_back();
    }
    if (verbose && line != "_scriptError")
      std::fprintf(stderr, "%lld..%lld %s -> %s%s (leaf PAR %.0f/%.0f, Measure %d)\n", (long long)e.askedMs,
                   (long long)e.answeredMs, line.c_str(), e.ok ? "+" : "-", e.reply.c_str(), e.parBefore, e.parAfter,
                   int(p.controls().measure.checked()));
    return e;
  };
  auto told = [&] { return alOn ? stepPar[size_t(alStep)] : 0.0; };
  auto wantedText = [&] { return !measureWanted ? "unknown" : *measureWanted ? "on" : "off"; };
  // A refusal the peer hears names a fault that was there (or Measure off
  // where the peer switched it off).
  auto fits = [&](const Exchange& e, const std::string& why) {
    EXPECT_TRUE(refusalFitsAFault(why, e, plan, measureWanted.value_or(false)))
        << e.line << " refused at " << e.askedMs << ".." << e.answeredMs << " ms: " << why << " (Measure "
        << wantedText() << " as the peer was told)";
  };
  // A script run: the line or the reason of its end as the peer reads it
  // ("none": every line taken). A run refused, or a line refused while it
  // ran, names a fault that was there.
  auto runScript = [&](const char* name) {
    const Exchange load = ask(std::string("_loadScript_") + name);
    EXPECT_TRUE(load.ok) << load.line << ": " << load.reply;
    if (!load.ok) return load.reply;
    Exchange run = ask("_runScript");
    if (!run.ok) {
      fits(run, run.reply);
      return run.reply;
    }
    // The run's end, as the peer polls it.
    std::string error = "busy";
    for (int i = 0; i < 200 && error == "busy"; ++i) {
      error = ask("_scriptError").reply;
      if (error == "busy") idle(100);
    }
    run.answeredMs = leaf.nowMs();
    EXPECT_NE(error, "busy") << name << " did not end";
    if (error != "none" && error != "busy") fits(run, error);
    return error;
  };
  // No fault within the last `ms` before `t` (nor at t).
  auto quiet = [&](int64_t t, int64_t ms) {
    for (const Fault& f : plan.faults)
      if (f.from <= t && t - ms <= f.to) return false;
    return true;
  };

  // The PAR of each actinic step on the sample, as the controller gives it.
  ASSERT_TRUE(ask("HiVode").ok);
  for (int step = 1; step <= 16; ++step) {
    ask("_setAL_" + std::to_string(step));
    ask("_switchAL_on");
    idle(100);
    stepPar[size_t(step)] = bench_->parNow();
  }
  ask("_switchAL_off");
  idle(100);
  ASSERT_EQ(bench_->parNow(), 0);
  ASSERT_GT(stepPar[16], stepPar[1]);

  int saves = 0, sets = 0;
  std::vector<Exchange> pulses;

  // Measure and the light as the peer was told, once no fault was there for
  // a while.
  auto settled = [&](int64_t t) {
    if (!quiet(t, 8000)) return;
    if (measureWanted) {
      EXPECT_EQ(p.controls().measure.checked(), *measureWanted)
          << "at " << t << " ms Measure is as the peer was told: " << wantedText();
    }
    EXPECT_EQ(p.controls().alButton.checked(), alOn) << "at " << t << " ms the window shows the light the peer was told";
    EXPECT_EQ(p.controls().alIntens.value(), alStep) << "at " << t << " ms";
  };
  // A pulse: made where Measure is on as the peer was told (its record
  // checked as it came), or its refusal names a fault that was there. Once
  // no fault was there for a while, the leaf has the light the peer was told
  // it has.
  auto pulse = [&] {
    settled(leaf.nowMs());
    Exchange e = ask("a0000");
    if (!e.ok)
      fits(e, e.reply);
    else
      EXPECT_NE(measureWanted, std::optional<bool>(false))
          << "a pulse made at " << e.askedMs << " ms while the peer had Measure switched off";
    if (quiet(e.askedMs, 8000)) {
      EXPECT_NEAR(e.parBefore, told(), 2) << "at " << e.askedMs << " ms the leaf has the light the peer was told: AL "
                                          << (alOn ? "on" : "off") << " at step " << alStep;
    }
    return e;
  };
  // A curve the peer starts by script: it runs to its end (each of its
  // records checked as it comes), or a fault cancels it. Either way its end
  // leaves Measure off; the light curve the actinic light as it was before
  // it, the induction curve both lights off.
  auto curve = [&](const char* script, const std::function<bool()>& running, bool lightOff) {
    if (runScript(script) != "none") return;
    bool ran = false;
    until(
        [&] {
          ran = ran || running();
          return ran && !running();
        },
        400);
    EXPECT_TRUE(ran) << script << " was taken and did not start";
    EXPECT_FALSE(running()) << script << " did not end";
    if (!ran) return;
    measureWanted = false;
    if (lightOff) alOn = false;
  };
  // Measure switched by script: the last switch taken is the peer's word.
  auto measureScript = [&](bool on) {
    const std::string ended = runScript(on ? "mon" : "moff");
    if (ended == "none") measureWanted = on;
  };

  const Exchange foFm = ask("f0");
  ASSERT_TRUE(foFm.ok) << foFm.reply;
  while (leaf.nowMs() < plan.endMs) {
    const int64_t roll = uniform(0, 99);
    if (roll < 62) {
      pulses.push_back(pulse());
    } else if (roll < 74) {
      // The actinic light: a step, switched on or off.
      const int step = int(uniform(1, 16));
      const bool on = uniform(0, 2) != 0;
      const Exchange s = ask("_setAL_" + std::to_string(step));
      const Exchange w = ask(std::string("_switchAL_") + (on ? "on" : "off"));
      for (const Exchange* e : {&s, &w})
        if (!e->ok) fits(*e, e->reply);
      if (s.ok) alStep = step;
      if (w.ok) alOn = on;
      if (quiet(w.answeredMs, 8000) && quiet(w.answeredMs + 300, 300)) {
        idle(300);
        EXPECT_NEAR(bench_->parNow(), told(), 2) << "a light change with no fault near reaches the light at once";
      }
    } else if (roll < 80) {
      measureScript(measureWanted != true);
    } else if (roll < 83) {
      // Measure switched off and on again and again, ending on: taken
      // whole, Measure is on; where some of its switches were refused the
      // peer cannot tell which were taken.
      if (measureWanted == true) {
        const std::string ended = runScript("mburst");
        if (ended != "none" && ended.find("Measure|") != std::string::npos) measureWanted.reset();
      }
    } else if (roll < 89) {
      const Exchange s = ask("_saveVuv_life" + std::to_string(++saves));
      if (!s.ok && s.reply.find("record") == std::string::npos) fits(s, s.reply);
    } else if (roll < 93) {
      const Exchange n = ask("C0set" + std::to_string(++sets));
      if (!n.ok) fits(n, n.reply);
    } else if (roll < 96) {
      if (measureWanted == true)
        curve("lcurve", [&] { return p.curves().light().running(); }, false);
    } else {
      if (measureWanted == true)
        curve("icurve", [&] { return p.curves().induction().running(); }, true);
    }
    idle(uniform(250, 5000));
  }

  // After the day's last fault: Measure and the light as the peer left them.
  idle(8000);
  if (measureWanted) {
    EXPECT_EQ(p.controls().measure.checked(), *measureWanted) << "Measure as the peer left it";
  }
  EXPECT_EQ(p.controls().alButton.checked(), alOn) << "the window shows the light the peer was told";
  EXPECT_EQ(p.controls().alIntens.value(), alStep);
  EXPECT_NEAR(bench_->parNow(), told(), 2) << "the leaf has the light the peer was told";
  if (measureWanted != true) {
    EXPECT_EQ(runScript("mon"), "none") << "Measure switched on well after every fault";
    measureWanted = true;
    idle(8000);
  }
  Exchange last = pulse();
  // Dropped frames lose a pulse's frames now and then: the peer asks again.
  if (!last.ok && plan.dropRate > 0 && refusalFitsAFault(last.reply, last, plan, true)) last = pulse();
  EXPECT_TRUE(last.ok) << "the day's last pulse, well after every fault: " << last.reply;

  // The first pulse asked for well after each fault's end is made (where
  // the peer had Measure on).
  constexpr int64_t kBackMs = 8000;
  for (const Fault& f : plan.faults) {
    for (const Exchange& e : pulses) {
      if (e.askedMs < f.to + kBackMs) continue;
      // No fault from a while before the pulse until its answer.
      if (!quiet(e.answeredMs, e.answeredMs - e.askedMs + kBackMs)) break;
      const bool offAsTold = e.reply.find("Measure is off") != std::string::npos && e.measureWanted != true;
      const bool dropped = plan.dropRate > 0 && refusalFitsAFault(e.reply, e, plan, true);
      EXPECT_TRUE(e.ok || offAsTold || dropped)
          << "first pulse after the " << kindName(f.kind) << " that ended at " << f.to << " ms, asked at "
          << e.askedMs << ": " << e.reply;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LifeCycle, ::testing::ValuesIn(seeds()),
                         [](const ::testing::TestParamInfo<uint64_t>& i) { return "Seed" + std::to_string(i.param); });

}  // namespace
}  // namespace zovo
