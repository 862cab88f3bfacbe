// Every measuring head on the simulated instrument at the settings the
// program starts with for it (its settings defaults, loaded as at start):
// the dark leaf's Fm lies near half of the program's full scale, as near as
// lets the two measuring-light steps above still keep the pulse frames below
// it; "Fo, Fm" makes its record at the start-up step and at the two above,
// each with the leaf's Fv/Fm over the program's own AOI and over a disc on
// the healthy leaf; and the absorptivity measurement at its default flashes
// gives the leaf's absorptivity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/device_gige3.h"
#include "main/abs_measurement.h"
#include "main/file_dialogs_fixture.h"
#include "main/image_views.h"
#include "main/leaf_discs.h"
#include "main/leaf_watch.h"
#include "main/main_controls.h"
#include "main/measure_controls.h"
#include "main/pulse_frames.h"
#include "main/measurement_control.h"
#include "main/par_table.h"
#include "main/program_fixture.h"
#include "main/rgb_fit_form.h"
#include "main/settings_files.h"
#include "platform/controller_protocol.h"
#include "model/chart_store.h"
#include "model/par_sensor.h"
#include "model/video_record_set.h"
#include "remote/ebrin.h"
#include "sim/head_files.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

struct HeadCase {
  TDarovHeadTyp head;
  const char* name;
  const char* simHead;  ///< the head on the simulated controller
  double fmShare;       ///< the healthy leaf's Fm at the start-up settings, of full scale
  bool absorptivity;    ///< the head measures the absorptivity (VEDA hides it, the RGB heads take NIR only)
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class HeadBrightness : public test::ProgramFixture, public testing::WithParamInterface<HeadCase> {
 protected:
  void TearDown() override {
    highSens_.reset();
    parTable_.reset();
    settings_.reset();
    ProgramFixture::TearDown();
  }
  /// The program on a bench with `c`'s head, the head chosen at start and
  /// its settings loaded (no settings file: the head's defaults).
  /// `headFiles`: the files the instrument comes with (its heads' actinic
  /// tables, "I1_PAR.txt") in the program folder.
  void startWithHead(const HeadCase& c, bool headFiles = false) {
    sim::BenchConfig config;
    config.controller.head = c.simHead;
    config.controller.rgbHead = c.head == RGBhead;
    chooseHead_ = [head = c.head](TVovozuzi& d) { d.setHead(head); };
    if (headFiles) sim::deliverHeadFiles(home_.path(), config);
    makeProgram(config);
    settings_ = std::make_unique<SettingsFiles>(program_->run(), program_->measurement().controls(),
                                                program_->corrections(), program_->aoiEditor(),
                                                program_->absMeasurement(), fileDialogs_);
    // The actinic table of the head's folder, which the start takes, as the
    // window's table form does.
    if (headFiles) {
      parTable_ = std::make_unique<ParTableForm>(program_->run(), program_->measurement(), fileDialogs_);
      parTable_->bindSettings(*settings_);
    }
    program_->programInit();
    program_->formShow();
    highSens_ = std::make_unique<HighSensForm>(program_->run(), program_->measurement().controls(),
                                               program_->recordRoad());
  }
  /// Lets `d` of the program's time pass in steps of 20 ms, running posted
  /// work between them: a long wait, while nothing but the live image moves.
  void settle(Clock::Duration d) {
    clock_.waitUntil([] { return false; }, d, std::chrono::milliseconds(20), [this] { runPosted(); });
  }
  /// The special pulse routine's Fm normalization factor measured as the
  /// user measures it: the fluorescence standard under the head, "Measure"
  /// on the High Sens. page (its question answered "Yes"), the leaf back
  /// and dark again.
  void measureFactorOnTheStandard() {
    Program& p = *program_;
    bench_->placeStandard(true);
    pass(1500ms);
    const bool noDialog = p.NoDialog;
    p.NoDialog = false;
    highSens_->measureAdjFactorClick();
    EXPECT_TRUE(driveTimer(p.recordRoad().stepTimer())) << "the road did not end";
    runPosted();
    p.NoDialog = noDialog;
    EXPECT_EQ(p.recordSet().Anzahl(), 0);
    bench_->placeStandard(false);
    settle(20s);
  }
  RecordOutcome make(RecordKind kind) {
    RecordRoad& road = program_->recordRoad();
    std::optional<RecordOutcome> out;
    road.measureOnAt = 0;
    road.request(kind, [&](const RecordOutcome& o) { out = o; });
    EXPECT_TRUE(driveTimer(road.stepTimer())) << "the road did not end";
    return out.value_or(RecordOutcome{});
  }
  /// Means of the truth's Fo, Fm and absorptivity over an AOI's pixels (a
  /// pixel's place on the bench is where the image shows it, flipped back).
  struct AoiTruth {
    double fo = 0, fm = 0, absorptivity = 0;
    double fvfm() const { return (fm - fo) / fm; }
  };
  static AoiTruth truthOver(const sim::BenchTruth& t, const test::Orientation& o, const TBereich& aoi) {
    AoiTruth a;
    double n = 0;
    for (const ThLine& l : aoi.lines())
      for (int x = l.X1; x <= l.X2; ++x, ++n) {
        const size_t i = o.map(uint32_t(x), uint32_t(l.Y));
        a.fo += t.fo[i], a.fm += t.fm[i], a.absorptivity += t.absorptivity[i];
      }
    a.fo /= n, a.fm /= n, a.absorptivity /= n;
    return a;
  }

  test::AnsweredFileDialogs fileDialogs_;
  std::unique_ptr<SettingsFiles> settings_;
  std::unique_ptr<ParTableForm> parTable_;
  std::unique_ptr<HighSensForm> highSens_;  ///< the High Sens. page's logic, as the window makes it
};

TEST_P(HeadBrightness, StartUpSettingsAndTwoStepsAboveMakeTheLeafsRecords) {
  const HeadCase& c = GetParam();
  startWithHead(c);
  Program& p = *program_;
  ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
  // Ruvik starts with its special pulse routine: Fm' at the routine's own
  // light and gain, brought to F's by the normalization factor, which the
  // head comes with at the start-up light. A step above moves F's light
  // and not Fm''s: the factor is measured again there, on the standard.
  const bool routine = p.controls().highSens.spMl20.checked();
  EXPECT_EQ(routine, c.head == Ruvik);
  p.NoDialog = true;  // "Fo, Fm" on a set with records asks nothing
  pass(1500ms);
  const int ml = p.controls().mlIntens.value();
  const sim::BenchTruth dark = bench_->truth();
  const test::Orientation o = test::LeafDiscs::orientation(p, dark);
  TVideoRptSet& set = p.recordSet();
  ASSERT_EQ(set.Rangecount(), 1) << "the program's own AOI";
  ASSERT_TRUE(test::LeafDiscs::addDiscOnTheHealthyLeaf(p, dark, o));
  ASSERT_EQ(set.Rangecount(), 2);

  for (int step = 0; step <= 2; ++step) {
    SCOPED_TRACE("measuring light " + std::to_string(ml + step));
    p.controls().mlIntens.setValue(ml + step);
    p.controls().mlIntens.onChange();
    pass(1500ms);  // dark again after the pulse before
    if (routine && step > 0) measureFactorOnTheStandard();
    const sim::BenchTruth t = bench_->truth();
    const RecordOutcome r = make(RecordKind::FoFm);
    ASSERT_EQ(r.status, RecordOutcome::Made) << testing::PrintToString(r);
    const TVideoHeader& h = p.recordHeader();
    for (int q = 0; q < 2; ++q) {
      SCOPED_TRACE(q ? "the healthy disc" : "the program's AOI");
      const double fo = signalToMean(h.Fo[size_t(q)]), fm = signalToMean(h.Fm[size_t(q)]);
      EXPECT_NEAR((fm - fo) / fm, truthOver(t, o, set.Bereich(q)).fvfm(), 0.01) << "Fo " << fo << ", Fm " << fm;
    }
    if (step == 0) {
      EXPECT_NEAR(signalToMean(h.Fm[1]) / fullScale(), c.fmShare, 0.03) << "the healthy leaf's Fm at start-up";
    }
    pass(1500ms);
  }

  if (!c.absorptivity) return;
  AbsMeasurement& abs = p.absMeasurement();
  auto waitFrames = [&](int frames) {
    const int64_t until = bench_->frameCount() + frames;
    const uint64_t handled = p.acquisition().state().framesTaken() + uint64_t(frames);
    ASSERT_TRUE(runUntil([&] {
      return bench_->frameCount() >= until && p.acquisition().state().framesTaken() >= handled;
    }));
  };
  ASSERT_TRUE(abs.AbsMeasureButtonClick());
  abs.form().timer.fire();  // the NIR light
  waitFrames(30);
  abs.form().timer.fire();  // the red light
  waitFrames(30);
  for (int i = 0; i < 200 && abs.running(); ++i) {
    if (abs.form().timer.enabled())
      abs.form().timer.fire();
    else if (abs.stepTimer().enabled())
      abs.stepTimer().fire();
    else
      break;
  }
  ASSERT_FALSE(abs.running());
  EXPECT_FALSE(abs.form().nirOverload());
  EXPECT_FALSE(abs.form().redOverload());
  const VideoDataRec& d = set.record(set.Anzahl())->data;
  EXPECT_NEAR(d.Abs[1], truthOver(bench_->truth(), o, set.Bereich(1)).absorptivity, 0.01)
      << "the healthy disc's absorptivity";
}

// Ruvik's special pulse routine: F at the start-up measuring light and
// gain, Fm' at the routine's light (step 20) and high gain, brought back to
// F's scale by the normalization factor the program starts with, the one
// the head comes with. The routine's light reaches the controller for the
// pulse and the start-up light is back on it after, so that Fv/Fm, and the
// Y(II) of the pulse after it, are the leaf's.
class SpecialRoutine : public HeadBrightness {};

TEST_F(SpecialRoutine, RuvikTakesFmAtItsOwnLightAndReturnsToFsLight) {
  startWithHead(HeadCase{Ruvik, "Ruvik", "Ruvik", 0.30, false});
  Program& p = *program_;
  ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
  MainControls& mc = p.controls();
  ASSERT_TRUE(mc.highSens.spMl20.checked()) << "Ruvik starts with the special routine";
  p.NoDialog = true;
  pass(1500ms);
  const int ml = mc.mlIntens.value(), gain = mc.gain.value();
  ASSERT_GT(mc.highSens.mlIntensM2.value(), ml);
  // The factor the program starts with is the head's.
  EXPECT_DOUBLE_EQ(mc.highSens.adjFactor, 0.88);

  const sim::BenchTruth dark = bench_->truth();
  const test::Orientation o = test::LeafDiscs::orientation(p, dark);
  TVideoRptSet& set = p.recordSet();
  ASSERT_TRUE(test::LeafDiscs::addDiscOnTheHealthyLeaf(p, dark, o));
  ASSERT_EQ(set.Rangecount(), 2);
  const AoiTruth truth = truthOver(dark, o, set.Bereich(1));

  auto lightIsFs = [&] {
    EXPECT_EQ(bench_->controllerState().registers[ctrl::reg::kMlWidth], ml) << "the controller's measuring light";
    EXPECT_EQ(mc.gain.value(), gain);
    EXPECT_EQ(mc.service.pulse.value(), ml);
    EXPECT_EQ(mc.service.width.value(), p.camera()->calcWindowWidth(ml)) << "the camera's exposure window";
  };
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  const TVideoHeader& h = p.recordHeader();
  const double fo = signalToMean(h.Fo[1]), fm = signalToMean(h.Fm[1]);
  EXPECT_NEAR((fm - fo) / fm, truth.fvfm(), 0.01) << "Fo " << fo << ", Fm " << fm;
  lightIsFs();

  // A pulse after it: F at the light the routine left (a measuring light
  // left at step 20 gives F seven times too high).
  pass(20s);
  const test::LeafWatch leaf(*bench_);
  ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  const auto [lo, hi] = leaf.yieldBeforePulse(leaf.nowMs(), 300);
  const VideoDataRec& d = set.record(set.Anzahl())->data;
  EXPECT_GE(d.Yield[1], lo - 0.01) << "F " << signalToMean(d.FoStr[1]) << ", Fm' " << signalToMean(d.FmStr[1]);
  EXPECT_LE(d.Yield[1], hi + 0.01) << "F " << signalToMean(d.FoStr[1]) << ", Fm' " << signalToMean(d.FmStr[1]);
  lightIsFs();

  // A pulse refused (its frames clip at the high gain) leaves F's light too.
  mc.highSens.gainHighM.setValue(gain + 6);
  pass(20s);
  const RecordOutcome clipped = make(RecordKind::Pulse);
  EXPECT_EQ(clipped.status, RecordOutcome::PulseMissed) << testing::PrintToString(clipped);
  lightIsFs();
}

// The routine's F is the leaf's just before its pulse, whatever the pace of
// the records: the seconds after a pulse, while the leaf's F comes down
// again, leave nothing of that pulse in the next record's F, in the dark and
// under actinic light, at the paces a user's clock takes.
TEST_F(SpecialRoutine, EveryRecordsFIsTheLeafsJustBeforeItsPulseAtEveryPace) {
  startWithHead(HeadCase{Ruvik, "Ruvik", "Ruvik", 0.30, false});
  Program& p = *program_;
  ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
  ASSERT_TRUE(p.controls().highSens.spMl20.checked());
  p.NoDialog = true;
  pass(1500ms);
  const sim::BenchTruth dark = bench_->truth();
  const test::Orientation o = test::LeafDiscs::orientation(p, dark);
  TVideoRptSet& set = p.recordSet();
  ASSERT_TRUE(test::LeafDiscs::addDiscOnTheHealthyLeaf(p, dark, o));
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  auto remote = [&](const std::string& line) {
    std::optional<VexmoAnswer> answer;
    p.remote()->handleVexocmd(line, [&](const VexmoAnswer& a) { answer = a; });
    EXPECT_TRUE(runTimersUntil([&] { return answer.has_value(); }, measurementTimers(), 60)) << line;
    return answer.value_or(VexmoAnswer{false, "no answer"});
  };
  ASSERT_TRUE(remote("HiVode").ok);

  const test::LeafWatch leaf(*bench_);
  constexpr int kSpanMs = 600;
  struct Light {
    const char* name;
    std::vector<std::string> lines;
  };
  const Light lights[] = {{"dark", {}}, {"actinic light", {"_setAL_15", "_switchAL_on"}}};
  for (const Light& light : lights) {
    for (const std::string& line : light.lines) ASSERT_TRUE(remote(line).ok) << line;
    // The first record long after the last pulse (and the light's change),
    // then records 3.5 and 10.5 s apart.
    for (const int gapMs : {20000, 3500, 3500, 10500}) {
      SCOPED_TRACE(std::string(light.name) + ", " + std::to_string(gapMs) + " ms after the record before");
      pass(std::chrono::milliseconds(gapMs));
      const RecordOutcome r = make(RecordKind::Pulse);
      ASSERT_EQ(r.status, RecordOutcome::Made) << testing::PrintToString(r);
      // F (over the set's Fo, which the routine took at the same light and
      // gain) against the leaf's F over its Fo in the frames before the
      // pulse: the routine takes F before it changes the gain, some frames
      // earlier than a plain pulse does.
      const VideoDataRec& d = set.record(r.recordNo)->data;
      const int64_t pulse = leaf.pulseBefore(leaf.nowMs());
      ASSERT_GE(pulse, 0) << "a pulse lit";
      double fLo = 1e9, fHi = 0;
      for (const sim::Bench::FrameTruth& f : bench_->frameTruths()) {
        const int64_t t = f.ns / 1000000;
        if (t < pulse - kSpanMs || t >= pulse) continue;
        fLo = std::min(fLo, f.healthy.f / f.healthy.fo);
        fHi = std::max(fHi, f.healthy.f / f.healthy.fo);
      }
      // Each of the two means is held to half a count.
      const double f = signalToMean(d.FoStr[1]), fo = signalToMean(p.recordHeader().Fo[1]);
      const double slack = 0.25 * (1 + fHi) + 0.003 * f;
      EXPECT_GE(f, fo * fLo - slack) << "F; the leaf's " << fLo << " to " << fHi << " times Fo " << fo;
      EXPECT_LE(f, fo * fHi + slack) << "F; the leaf's " << fLo << " to " << fHi << " times Fo " << fo;
      // Y(II): under the light an error of the set's Fo over Fm (the
      // factor's) counts about three times.
      const auto [lo, hi] = leaf.yieldBeforePulse(leaf.nowMs(), kSpanMs);
      EXPECT_GE(d.Yield[1], lo - 0.012) << "F " << signalToMean(d.FoStr[1]) << ", Fm' " << signalToMean(d.FmStr[1]);
      EXPECT_LE(d.Yield[1], hi + 0.012) << "F " << signalToMean(d.FoStr[1]) << ", Fm' " << signalToMean(d.FmStr[1]);
    }
  }
}

// The controller's Fm' factors of pulses without actinic light: read from
// its EEPROM with the settings (the RODUD head) and applied to the Fm' of a
// pulse in the dark by the factor of its pulse step, on top of the Fm
// factor; the simulated controller's own factors make good what its pulse
// leaves below the leaf's Fm.
class PulseFactors : public HeadBrightness {};

TEST_F(PulseFactors, DarkPulsesTakeTheFactorOfTheirStep) {
  startWithHead(HeadCase{RODUD, "RODUD", "RODUD", 0.26, true});
  Program& p = *program_;
  ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
  p.NoDialog = true;
  pass(1500ms);
  TFs_ALoff& factors = *p.hardware().FsALoff;
  for (int i = 1; i <= 10; ++i)
    EXPECT_NEAR(factors.getFactor(i), bench_->config().controller.fmFactors[size_t(i - 1)], 0.0011) << "step " << i;
  const sim::BenchTruth dark = bench_->truth();
  const test::Orientation o = test::LeafDiscs::orientation(p, dark);
  TVideoRptSet& set = p.recordSet();
  ASSERT_TRUE(test::LeafDiscs::addDiscOnTheHealthyLeaf(p, dark, o));
  const AoiTruth truth = truthOver(dark, o, set.Bereich(1));
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  const TVideoHeader& h = p.recordHeader();
  const double fo = signalToMean(h.Fo[1]), fm = signalToMean(h.Fm[1]);
  EXPECT_NEAR((fm - fo) / fm, truth.fvfm(), 0.001) << "Fo " << fo << ", Fm " << fm;

  // The same dark pulse with the factors at 1.1 and at 1.
  auto darkFmPrime = [&](double factor) {
    for (int i = 1; i <= 10; ++i) factors.setFactor(i, factor);
    pass(3000ms);
    EXPECT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
    return signalToMean(set.record(set.Anzahl())->data.FmStr[1]);
  };
  const double raised = darkFmPrime(1.1), plain = darkFmPrime(1.0);
  EXPECT_NEAR(raised / plain, 1.1, 0.005) << raised << " against " << plain;
  const int step = p.device()->SPstep();
  EXPECT_TRUE(step >= 1 && step <= 10) << "a step the table has: " << step;
}

// The pulse light the program shows is the pulse's own: "show e-SPs" and
// "Show Pulse" draw the extended pulse's saturation pulse at the PAR the
// program reads off the actinic table the instrument comes with (its PAR of
// step 20 per unit of LED current, times the pulse's intensity), which the
// light meter under the head reads of a pulse of that intensity; and each
// point of the pulse's curve at the PAR the controller lit it with.
class PulseLight : public HeadBrightness {};

TEST_F(PulseLight, TheESPChartsShowThePulseAtTheLightMetersReading) {
  startWithHead(HeadCase{RODUD, "RODUD", "RODUD", 0.26, true}, true);
  Program& p = *program_;
  ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
  p.NoDialog = true;
  pass(1500ms);
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  TVovozuzi& dev = *p.device();
  ASSERT_EQ(dev.SP_PAR(), dev.eSP_PAR()) << "the extended pulse's saturation pulse has the plain one's intensity";
  ASSERT_EQ(parTable_->parTableFile(), "default.par") << "the table the head comes with";

  // The light meter's reading of a plain pulse.
  TPAR_Sensor& sensor = *PARSensor();
  ASSERT_TRUE(sensor.aktiviereZezeva());
  pass(3s);
  sensor.startZezevaSPmessung();
  ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  const int meter = sensor.getZezevaSP();
  ASSERT_GT(meter, 0);

  // The extended pulse.
  pass(3s);
  MainControls& mc = p.controls();
  mc.eSPBox.setChecked(true);
  ASSERT_TRUE(dev.eSP());
  bench_->keepFrameTruths(true);
  ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  std::vector<double> lit;
  for (const sim::Bench::FrameTruth& f : bench_->frameTruths())
    if (f.pulsePar > 0 && std::find(lit.begin(), lit.end(), f.pulsePar) == lit.end()) lit.push_back(f.pulsePar);
  bench_->keepFrameTruths(false);

  // The pulse's line of a chart: from 0 up, at one PAR.
  const auto pulseLine = [](const WinRChart& chart) {
    for (const ChartItem& it : chart.items())
      if (it.kind == ChartItemKind::Line && it.x1 == it.x2 && it.y1 == 0 && it.y2 > 0) return it.x1;
    return -1.0;
  };
  MeasureControls& c = p.measurement().controls();
  c.showESPs.click();
  c.showPulse.click();
  const std::pair<const char*, const WinRChart*> charts[] = {{"show e-SPs", &p.imageViews().eSPChart},
                                                             {"Show Pulse", &p.imageViews().pulseFrames().I1Chart}};
  for (const auto& [name, chart] : charts) {
    SCOPED_TRACE(name);
    // The meter reads in steps of 25 PAR on the pulse chart's range.
    EXPECT_NEAR(pulseLine(*chart), meter, 25) << "the light meter's reading of the pulse";
    for (const ChartItem& it : chart->items()) {
      if (it.kind != ChartItemKind::Mark || it.x1 == 0) continue;  // the Ft point lies at no pulse light
      EXPECT_TRUE(std::any_of(lit.begin(), lit.end(), [&](double par) { return std::abs(par - it.x1) <= 1; }))
          << "a point of the curve at " << it.x1 << " PAR, where the controller lit " << testing::PrintToString(lit);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Heads, HeadBrightness,
                         testing::Values(HeadCase{RODUD, "RODUD", "RODUD", 0.26, true},
                                         HeadCase{TRILB, "Standard", "TRILB", 0.50, true},
                                         HeadCase{FENNblue, "ZUZE", "ZUZE", 0.26, true},
                                         HeadCase{VEDA, "VEDA", "VEDA", 0.40, false},
                                         HeadCase{RGBhead, "RGB", "RGB", 0.45, false},
                                         HeadCase{Ruvik, "Ruvik", "Ruvik", 0.30, false}),
                         [](const testing::TestParamInfo<HeadCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zovo
