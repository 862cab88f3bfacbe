// The record-making road end to end on the simulated instrument: the
// program's own controls take Fo, Fm of the dark-adapted leaf and then
// pulses under actinic light; the record set's per-AOI Fv/Fm, Y(II) and NPQ
// agree with the leaf's true values on a healthy area and on the stressed
// patch.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/hardware_bootstrap.h"
#include "instrument/pulse_capture.h"
#include "main/corrections.h"
#include "main/leaf_discs.h"
#include "main/leaf_watch.h"
#include "main/uncaptured_pulse.h"
#include "main/main_controls.h"
#include "main/measure_controls.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/program_fixture.h"
#include "main/program_scripts.h"
#include "main/record_road.h"
#include "model/aoi.h"
#include "model/frames.h"
#include "model/video_record_set.h"
#include "platform/atomic_file.h"
#include "platform/message_log.h"
#include "remote/ebrin.h"
#include "remote/vexmo.h"
#include "script/script_fakes.h"
#include "support/user_of_its_own.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

// The AOI numbers a refusal of saturated pulse frames names ("Pulse frames
// saturated in AOIs 1-3, 7: lower ..." names 1, 2, 3 and 7); empty where
// the text is not such a refusal.
std::vector<int32_t> aoisNamedIn(const std::string& why) {
  const std::string head = "Pulse frames saturated in AOI", tail = ": lower the measuring light or the gain";
  if (why.rfind(head, 0) != 0 || why.size() < head.size() + tail.size() ||
      why.compare(why.size() - tail.size(), tail.size(), tail) != 0)
    return {};
  std::string list = why.substr(head.size(), why.size() - head.size() - tail.size());
  if (!list.empty() && list[0] == 's') list.erase(0, 1);
  std::vector<int32_t> aois;
  std::istringstream in(list);
  int32_t from = 0;
  char sep = 0;
  while (in >> from) {
    int32_t to = from;
    if (in.peek() == '-') in >> sep >> to;
    for (int32_t n = from; n <= to; ++n) aois.push_back(n);
    in >> sep;  // the comma between
  }
  return aois;
}

// The refusal names the saturated AOIs, ascending numbers in short.
TEST(SaturatedPulseRefusal, NamesTheAoisInShort) {
  struct Case {
    std::vector<int32_t> aois;
    const char* text;
  };
  const Case cases[] = {
      {{1}, "Pulse frames saturated in AOI 1: lower the measuring light or the gain"},
      {{1, 2, 3, 7}, "Pulse frames saturated in AOIs 1-3, 7: lower the measuring light or the gain"},
      {{2, 4}, "Pulse frames saturated in AOIs 2, 4: lower the measuring light or the gain"},
      {{5, 6}, "Pulse frames saturated in AOIs 5-6: lower the measuring light or the gain"},
      {{1, 2, 3, 5, 6, 9, 100}, "Pulse frames saturated in AOIs 1-3, 5-6, 9, 100: lower the measuring light or the gain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordRoad::saturatedRefusal(c.aois), c.text);
    EXPECT_EQ(aoisNamedIn(c.text), c.aois) << c.text;
  }
}

class RecordEndToEnd : public test::ProgramFixture {
 protected:
  static constexpr int kDiameter = test::LeafDiscs::kDiameter;
  static std::pair<int, int> pureDisc(const sim::BenchTruth& t, double lo, double hi) {
    return test::LeafDiscs::pureDisc(t, lo, hi);
  }
  test::Orientation orientation(const sim::BenchTruth& t) { return test::LeafDiscs::orientation(*program_, t); }
  void addCircle(int x, int y) { test::LeafDiscs::addCircle(*program_, x, y); }

  RecordOutcome make(RecordKind kind) {
    RecordRoad& road = program_->recordRoad();
    std::optional<RecordOutcome> out;
    road.measureOnAt = 0;
    road.request(kind, [&](const RecordOutcome& o) { out = o; });
    EXPECT_TRUE(driveTimer(road.stepTimer())) << "the road did not end";
    return out.value_or(RecordOutcome{});
  }

  // The narrowest measuring light keeps the lit frames in the camera's
  // range; without damping F is the last frames' alone; the one AOI lies on
  // the healthy leaf, whose Fo, Fm are taken. The leaf's true Fv/Fm.
  double foFmOnTheHealthyLeaf() {
    Program& p = *program_;
    EXPECT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
    p.controls().mlIntens.setValue(1);
    p.measurement().controls().damping.setValue(0);
    pass(1500ms);
    const sim::BenchTruth dark = bench_->truth();
    const auto healthy = pureDisc(dark, 0.795, 0.805);
    EXPECT_GE(healthy.first, 0);
    const size_t c = orientation(dark).map(uint32_t(healthy.first), uint32_t(healthy.second));
    p.recordSet().clearRanges();
    addCircle(int(c % kImageWidth), int(c / kImageWidth));
    const RecordOutcome foFm = make(RecordKind::FoFm);
    EXPECT_EQ(foFm.status, RecordOutcome::Made) << testing::PrintToString(foFm);
    return (dark.healthyYields.fm - dark.healthyYields.fo) / dark.healthyYields.fm;
  }

  // One remote command through the entry of the channels; its answer.
  VexmoAnswer remote(const std::string& line) {
    std::optional<VexmoAnswer> answer;
    program_->remote()->handleVexocmd(line, [&](const VexmoAnswer& a) { answer = a; });
    EXPECT_TRUE(runTimersUntil([&] { return answer.has_value(); }, measurementTimers(), 60)) << line;
    return answer.value_or(VexmoAnswer{false, "no answer"});
  }

  struct Asked {
    int64_t doneMs = -1;  ///< bench time of the answer
    std::optional<RecordOutcome> out;
  };
  // `n` pulses, each asked for 0.25 s after the answer to the one before,
  // as a remote peer asks: the answers.
  std::vector<Asked> pulsesOneAfterAnother(const test::LeafWatch& leaf, size_t n) {
    RecordRoad& road = program_->recordRoad();
    std::vector<Asked> asked(n);
    size_t next = 0;
    int64_t askAt = leaf.nowMs();
    EXPECT_TRUE(runTimersUntil(
        [&] {
          if (next < n && leaf.nowMs() >= askAt && (next == 0 || asked[next - 1].out)) {
            Asked* a = &asked[next++];
            road.request(RecordKind::Pulse, [a, &leaf, &askAt](const RecordOutcome& o) {
              a->out = o;
              a->doneMs = leaf.nowMs();
              askAt = a->doneMs + 250;
            });
          }
          return asked.back().out.has_value();
        },
        measurementTimers(), int(60 + 10 * n)));
    return asked;
  }

  // The record made for `a` shows the leaf's F just before its pulse: from
  // the last high and low frame to the few frames the pulse takes to come
  // (`spanMs`), within `tolerance` of Y(II).
  void expectTheLeafsFBeforeThePulse(const test::LeafWatch& leaf, const Asked& a, int spanMs,
                                     double tolerance = 0.03) {
    ASSERT_TRUE(a.out.has_value());
    ASSERT_EQ(a.out->status, RecordOutcome::Made) << testing::PrintToString(*a.out);
    const VideoDataRec& d = program_->recordSet().record(a.out->recordNo)->data;
    const auto [lo, hi] = leaf.yieldBeforePulse(a.doneMs, spanMs);
    ASSERT_LE(lo, hi) << "a pulse lit";
    EXPECT_GE(d.Yield[0], lo - tolerance) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
    EXPECT_LE(d.Yield[0], hi + tolerance) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
  }

  // Starts the program on `config` and takes Fo and Fm on the healthy leaf,
  // whose Fv/Fm they must give; `fm` the Fm taken.
  void startWithTheLeafsFoFm(const sim::BenchConfig& config, double& fm) {
    start(config);
    const double trueFvFm = foFmOnTheHealthyLeaf();
    const TVideoRptSet& set = program_->recordSet();
    ASSERT_EQ(set.Anzahl(), 1);
    EXPECT_NEAR(set.record(1)->data.Yield[0], trueFvFm, 0.02) << "Fo, Fm the leaf's";
    fm = program_->recordHeader().Fm[0];
  }

  // Every pulse asked for at `rate` frames a second made its record with
  // the leaf's F just before the pulse and Fm' the leaf's Fm (no actinic
  // light, no NPQ).
  void expectTheLeafsRecords(const test::LeafWatch& leaf, const std::vector<Asked>& asked, int rate, double fm) {
    const TVideoRptSet& set = program_->recordSet();
    for (size_t i = 0; i < asked.size(); ++i) {
      SCOPED_TRACE("pulse " + std::to_string(i + 1));
      // Eight frames' time at least: the slower rates take longer for them.
      expectTheLeafsFBeforeThePulse(leaf, asked[i], std::max(300, 8000 / rate));
      if (asked[i].out && asked[i].out->status == RecordOutcome::Made) {
        EXPECT_NEAR(set.record(asked[i].out->recordNo)->data.FmStr[0], fm, 0.02 * fm) << "Fm' the leaf's Fm";
      }
    }
  }
};

TEST_F(RecordEndToEnd, PerAoiFvFmYieldAndNpqAgreeWithTheLeaf) {
  sim::BenchConfig config;
  // NPQ settles within seconds, so that the test need not wait minutes for it.
  config.leaf.npqOnSeconds = 0.6;
  config.leaf.npqOffSeconds = 0.6;
  start(config);
  Program& p = *program_;
  ASSERT_TRUE(p.controls().measure.checked());
  ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
  // The narrowest measuring light: the exposure window takes little of the
  // pulse's light, so that the lit frames stay below the camera's range.
  p.controls().mlIntens.setValue(1);
  pass(1500ms);  // the live image settles

  const sim::BenchTruth dark = bench_->truth();
  ASSERT_EQ(dark.width, kImageWidth);
  ASSERT_EQ(dark.height, kImageHeight);
  const auto healthy = pureDisc(dark, 0.795, 0.805);
  const auto stressed = pureDisc(dark, 0.545, 0.555);
  ASSERT_GE(healthy.first, 0);
  ASSERT_GE(stressed.first, 0);
  const test::Orientation o = orientation(dark);
  auto place = [&](std::pair<int, int> c) {
    const size_t i = o.map(uint32_t(c.first), uint32_t(c.second));
    addCircle(int(i % kImageWidth), int(i / kImageWidth));
  };
  TVideoRptSet& set = p.recordSet();
  set.clearRanges();
  place(healthy);
  place(stressed);
  ASSERT_EQ(set.Rangecount(), 2);

  // Fo, Fm of the dark-adapted leaf.
  const RecordOutcome first = make(RecordKind::FoFm);
  ASSERT_EQ(first.status, RecordOutcome::Made);
  ASSERT_EQ(first.recordNo, 1);
  const TVideoHeader& h = p.recordHeader();
  const double trueFvFm[2] = {
      (dark.healthyYields.fm - dark.healthyYields.fo) / dark.healthyYields.fm,
      (dark.stressedYields.fm - dark.stressedYields.fo) / dark.stressedYields.fm,
  };
  for (int q = 0; q < 2; ++q) {
    SCOPED_TRACE(q);
    ASSERT_GT(h.Fm[size_t(q)], 0);
    EXPECT_NEAR((h.Fm[size_t(q)] - h.Fo[size_t(q)]) / h.Fm[size_t(q)], trueFvFm[q], 0.02);
    EXPECT_NEAR(set.record(1)->data.Yield[size_t(q)], trueFvFm[q], 0.02);
  }
  EXPECT_FALSE(p.camera()->SatWarning);

  // Actinic light until NPQ and the open centres have settled, then five
  // pulses.
  p.controls().alIntens.setValue(12);
  p.controls().alButton.setChecked(true);
  pass(5s);
  for (int n = 2; n <= 6; ++n) {
    SCOPED_TRACE(n);
    const sim::BenchTruth t = bench_->truth();
    ASSERT_GT(t.light.actinicPar, 100);
    const RecordOutcome r = make(RecordKind::Pulse);
    ASSERT_EQ(r.status, RecordOutcome::Made);
    ASSERT_EQ(r.recordNo, n);
    const VideoDataRec& d = set.record(n)->data;
    const sim::PopulationYields y[2] = {t.healthyYields, t.stressedYields};
    const sim::PsiiState s[2] = {t.healthy, t.stressed};
    for (int q = 0; q < 2; ++q) {
      SCOPED_TRACE(q);
      EXPECT_NEAR(d.Yield[size_t(q)], (y[q].fmPrime - y[q].f) / y[q].fmPrime, 0.02);
      EXPECT_NEAR(d.NPQ[size_t(q)] * 4, s[q].npq, 0.02);
    }
    pass(1500ms);  // the centres reopen after the pulse
  }
  EXPECT_EQ(set.Anzahl(), 6);
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{}) << "no pulse was missed or saturated";
  EXPECT_TRUE(p.formClose());
}

}  // namespace
}  // namespace zovo

namespace zovo {
namespace {

// "Set Zero Offset" with the answer of its dialog: `mV`.
struct ZeroOffsetAnswer final : CorrectionDialogs {
  int mV = 0;
  std::optional<double> inputReal(const std::string&, double, double, double, const std::string&, const std::string&,
                                  double) override {
    return std::nullopt;
  }
  std::optional<int> inputInteger(const std::string&, int, int, int) override { return mV; }
};

// "Fo, Fm" asked for right after "New Record" (which switches Measure off
// and on again): the live difference image starts afresh and is invalid for
// a while; the road waits frame by frame for a valid one instead of taking
// an empty F.
TEST_F(RecordEndToEnd, FoFmRightAfterNewRecordFindsATrueF) {
  start();
  Program& p = *program_;
  ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
  p.controls().mlIntens.setValue(1);
  pass(1500ms);
  const sim::BenchTruth dark = bench_->truth();
  const auto healthy = pureDisc(dark, 0.795, 0.805);
  ASSERT_GE(healthy.first, 0);
  const test::Orientation o = orientation(dark);
  TVideoRptSet& set = p.recordSet();
  set.clearRanges();
  const size_t c = o.map(uint32_t(healthy.first), uint32_t(healthy.second));
  addCircle(int(c % kImageWidth), int(c / kImageWidth));
  const double trueFvFm = (dark.healthyYields.fm - dark.healthyYields.fo) / dark.healthyYields.fm;

  RecordRoad& road = p.recordRoad();
  // The road's steps as the window's timer runs them: each after its
  // interval, or (`rushed`) each a millisecond after the last, as when the
  // acquisition thread lags far behind the program's clock.
  auto make = [&](RecordKind kind, bool rushed = false) {
    std::optional<RecordOutcome> out;
    road.request(kind, [&](const RecordOutcome& r) { out = r; });
    EXPECT_TRUE(driveTimer(road.stepTimer(), 60, rushed ? 1 : 0)) << "the road did not end";
    return out.value_or(RecordOutcome{});
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // A set with records: "New Record" switches Measure off and on again.
    road.measureOnAt = 0;
    const RecordOutcome first = make(RecordKind::FoFm);
    ASSERT_EQ(first.status, RecordOutcome::Made) << testing::PrintToString(first);
    pass(1500ms);  // the centres reopen after the pulse
    ASSERT_TRUE(set.needsStoring());
    const RecordOutcome r = make(RecordKind::FoFm);
    ASSERT_EQ(r.status, RecordOutcome::Made) << testing::PrintToString(r);
    ASSERT_EQ(set.Anzahl(), 1);
    const VideoDataRec& d = set.record(1)->data;
    EXPECT_GT(p.recordHeader().Fo[0], 0) << "F was taken from an empty difference image";
    EXPECT_NEAR(d.Yield[0], trueFvFm, 0.03);
    pass(1500ms);
  }
  // The tries of F counted on the clock alone would all judge the image of
  // the moment the live image started afresh: each waits for new frames.
  p.NoDialog = true;  // no question whether to keep Fo and Fm
  road.NewRecordButtonClick();
  p.NoDialog = false;
  road.measureOnAt = 0;
  const RecordOutcome rushed = make(RecordKind::FoFm, true);
  ASSERT_EQ(rushed.status, RecordOutcome::Made) << testing::PrintToString(rushed);
  EXPECT_GT(p.recordHeader().Fo[0], 0) << "F was taken from an empty difference image";
  EXPECT_NEAR(set.record(1)->data.Yield[0], trueFvFm, 0.03);
  EXPECT_TRUE(p.formClose());
}

// Records asked for one after the other, each 0.25 s after the answer to
// the one before (as a remote peer does): each F is the leaf's just before
// its own pulse. The centres the pulse before closed reopen in the dark
// meanwhile, so the leaf's F then lies far below what the frames of that
// pulse show, which the live image holds until frames after it come in.
TEST_F(RecordEndToEnd, RecordsAskedForOneAfterAnotherTakeTheLeafsFJustBeforeTheirPulse) {
  start();
  foFmOnTheHealthyLeaf();
  test::LeafWatch leaf(*bench_);
  const std::vector<Asked> asked = pulsesOneAfterAnother(leaf, 5);
  for (size_t i = 0; i < asked.size(); ++i) {
    SCOPED_TRACE("pulse " + std::to_string(i + 1));
    expectTheLeafsFBeforeThePulse(leaf, asked[i], 300);
  }
  EXPECT_TRUE(program_->formClose());
}

// Records asked for at every pace a peer may keep, from a quarter of a
// second to twenty seconds after the answer to the one before, and at the
// live image's damping from none through the default to the longest: the
// centres the last pulse closed reopen meanwhile, quickly at first, and
// each record's Y(II) is the leaf's in the frames just before its pulse,
// not that of the frames of when the record was asked for, a few frames
// before the pulse came, nor a damped mean still weighted toward the
// frames right after the pulse before.
TEST_F(RecordEndToEnd, AtEveryPaceAndDampingTheRecordsFIsTheLeafsJustBeforeItsPulse) {
  start();
  foFmOnTheHealthyLeaf();
  test::LeafWatch leaf(*bench_);
  RecordRoad& road = program_->recordRoad();
  const int frameMs = 1000 / int(sim::BenchConfig{}.frameRate);
  struct Case {
    int damping, paceMs;
  };
  const Case cases[] = {{0, 250},  {0, 1000}, {0, 5000}, {2, 250},  {2, 500}, {2, 1000}, {2, 2000},
                        {2, 5000}, {2, 20000}, {5, 250}, {5, 1000}, {5, 2000}, {5, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("damping " + std::to_string(c.damping) + ", pace " + std::to_string(c.paceMs) + " ms");
    program_->measurement().controls().damping.setValue(c.damping);
    pass(std::chrono::milliseconds(c.paceMs));
    Asked a;
    road.request(RecordKind::Pulse, [&](const RecordOutcome& o) {
      a.out = o;
      a.doneMs = leaf.nowMs();
    });
    ASSERT_TRUE(runTimersUntil([&] { return a.out.has_value(); }, measurementTimers()));
    // The last frame before the pulse lit: the one that announced it.
    expectTheLeafsFBeforeThePulse(leaf, a, frameMs, 0.01);
  }
}

// A remote peer sets each measuring light of 1 to 20 and asks for a pulse
// on the dark leaf, as the peers do (HiVode, Fo, Fm at light 1, then at each
// light a pulse 2 s after setting it). Each record made is the leaf's: its
// Y(II) the leaf's just before the pulse and its Fm' the leaf's Fm there.
// Where the brighter light drives the pulse frames beyond what the camera
// or the AOI's values hold, the pulse is refused, naming the AOI, and the
// peer and the log hear why (the window, which the peer's HiVode leaves
// unattended, too where someone attends it: see the next test).
TEST_F(RecordEndToEnd, EveryMeasuringLightMakesTheLeafsRecordOrNamesTheAoiItSaturated) {
  start();
  foFmOnTheHealthyLeaf();
  Program& p = *program_;
  std::vector<std::string> log;
  attachLogFile([&log](std::string_view line) { log.emplace_back(line); });
  ASSERT_TRUE(remote("HiVode").ok);
  const TBereich& aoi = p.recordSet().Bereich(0);
  test::LeafWatch leaf(*bench_);
  double perTruth = 0;
  int made = 0, saturated = 0;
  for (int ml = 1; ml <= 20; ++ml) {
    SCOPED_TRACE("measuring light " + std::to_string(ml));
    ASSERT_TRUE(remote("_setML_" + std::to_string(ml)).ok);
    pass(2s);
    const sim::BenchTruth t = bench_->truth();
    const test::Orientation o = orientation(t);
    double fm = 0, n = 0;
    for (const ThLine& l : aoi.lines())
      for (int x = l.X1; x <= l.X2; ++x, ++n) fm += t.fm[o.map(uint32_t(x), uint32_t(l.Y))];
    fm /= n;
    if (ml == 1) perTruth = signalToMean(p.recordHeader().Fm[0]) / fm;  // the frames' counts per the leaf's
    dialogs_.shown.clear();
    log.clear();
    const VexmoAnswer a = remote("a0000");
    if (a.ok) {
      ++made;
      const VideoDataRec& d = p.recordSet().record(p.recordSet().Anzahl())->data;
      const auto [lo, hi] = leaf.yieldBeforePulse(leaf.nowMs(), 300);
      EXPECT_GE(d.Yield[0], lo - 0.02) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
      EXPECT_LE(d.Yield[0], hi + 0.02) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
      EXPECT_NEAR(signalToMean(d.FmStr[0]), perTruth * fm, 0.02 * perTruth * fm) << "Fm' the leaf's Fm";
      continue;
    }
    ++saturated;
    const std::string why = "Pulse frames saturated in AOI 1: lower the measuring light or the gain";
    EXPECT_EQ(a.text, why + ": no record was made");
    EXPECT_GT(perTruth * fm, 0.95 * fullScale()) << "the leaf's Fm' reaches the top of what the frames hold";
    EXPECT_NE(std::find(log.begin(), log.end(), "[records] No record was made: " + why), log.end())
        << "the log says why";
  }
  attachLogFile(nullptr);
  EXPECT_GE(made, 1) << "the dimmest light makes its record";
  EXPECT_GT(saturated, 0) << "the brightest lights saturate the frames";
  EXPECT_EQ(made + saturated, 20);
}

// How much clipping an AOI's Fm' takes: in the 8-bit mode (whose frames
// reach the camera's top at full scale) with circles over the leaf, a gain
// step at which the pulse frames clip in part of the leaf. An AOI whose
// frames clipped in more than 2 % of its pixels is named in the refusal, and
// there clipping moved Fm' below the leaf's by more than the instrument
// resolves (one count); at or below 2 % it did not, and the pulse over
// those AOIs alone makes their records at the leaf's Fm'.
TEST_F(RecordEndToEnd, AnAoiWhoseFramesClippedBeyondItsResolutionIsNamedInTheRefusal) {
  start();
  Program& p = *program_;
  ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
  TDCAMCamera& cam = *p.camera();
  auto setGain = [&](int g) {
    p.controls().gain.setValue(g);
    p.controls().gain.onChange();
  };
  p.controls().mlIntens.setValue(4);
  p.controls().mlIntens.onChange();
  p.measurement().controls().damping.setValue(0);
  p.controls().measureGroup.setIndex(1);  // "8 Bit"
  p.measurement().MeasureGroupClick();
  setGain(12);
  pass(1500ms);
  const sim::BenchTruth dark = bench_->truth();
  const test::Orientation o = orientation(dark);
  TVideoRptSet& set = p.recordSet();
  set.clearRanges();
  constexpr int kRadius = 32;  // a circle of "diameter" 16
  for (int y = kRadius + 6; y < kImageHeight - kRadius && set.Rangecount() < 100; y += 20)
    for (int x = kRadius + 6; x < kImageWidth - kRadius && set.Rangecount() < 100; x += 20) {
      bool onLeaf = true;
      for (int dy = -kRadius; dy <= kRadius && onLeaf; dy += 4)
        for (int dx = -kRadius; dx <= kRadius && onLeaf; dx += 4)
          onLeaf = dx * dx + dy * dy > kRadius * kRadius || dark.leaf[o.map(uint32_t(x + dx), uint32_t(y + dy))];
      if (!onLeaf) continue;
      std::unique_ptr<TBereich> c = std::make_unique<TBCir>();
      static_cast<TBCir&>(*c).setDiameter(kRadius / 2);
      c->addPoint(x, y);
      set.addRange(c);
    }
  ASSERT_GE(set.Rangecount(), 40);
  std::vector<const TBereich*> aois;
  for (int32_t q = 0; q < set.Rangecount(); ++q) aois.push_back(&set.Bereich(q));
  // The leaf's Fm over an AOI, and the Fm' the pulse frames give there.
  auto truth = [&](const sim::BenchTruth& t, const TBereich& a) {
    double sum = 0, n = 0;
    for (const ThLine& l : a.lines())
      for (int x = l.X1; x <= l.X2; ++x, ++n) sum += t.fm[o.map(uint32_t(x), uint32_t(l.Y))];
    return sum / n;
  };
  FrameBuffer combined = newFrame();
  auto framesGive = [&] {
    combinePulseFrames(p.hardware().spFrames.feld(1), p.controls().pulseWidth.value(), 0, *combined);
    std::vector<double> fmp;
    for (const TBereich* a : aois) fmp.push_back(a->getBildfeldMean(combined.get()));
    return fmp;
  };
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  pass(2s);
  // Nothing clips a gain step lower: what the frames give there, against
  // the leaf, is each AOI's own measure.
  sim::BenchTruth t = bench_->truth();
  ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  ASSERT_EQ(cam.SpSatCount, 0);
  const VideoDataRec& low = set.record(set.Anzahl())->data;
  std::vector<double> perTruth, recordPerTruth;
  const std::vector<double> lowFmp = framesGive();
  for (size_t q = 0; q < aois.size(); ++q) {
    perTruth.push_back(lowFmp[q] / truth(t, *aois[q]));
    recordPerTruth.push_back(signalToMean(low.FmStr[q]) / truth(t, *aois[q]));
  }

  setGain(13);
  pass(2s);
  t = bench_->truth();
  dialogs_.shown.clear();
  const RecordOutcome clipped = make(RecordKind::Pulse);
  ASSERT_EQ(clipped.status, RecordOutcome::PulseMissed);
  const std::vector<double> fmp = framesGive();
  std::vector<int32_t> beyond;
  std::vector<size_t> kept;
  double nearest = 0, worstBeyond = 0;
  for (size_t q = 0; q < aois.size(); ++q) {
    const double share = aois[q]->getBildfeldMean(cam.SpSatFrame.get());
    const double moved = fmp[q] - perTruth[q] * truth(t, *aois[q]);
    SCOPED_TRACE("AOI " + std::to_string(q + 1) + ": clipped " + std::to_string(share) + ", Fm' moved by " +
                 std::to_string(moved));
    if (share > RecordRoad::kClippedAoiShare) {
      beyond.push_back(int32_t(q + 1));
      worstBeyond = std::min(worstBeyond, moved);
    } else {
      kept.push_back(q);
      nearest = std::max(nearest, share);
      EXPECT_GT(moved, -1.0) << "clipping at most 2 % of the pixels moves Fm' by less than a count";
    }
  }
  ASSERT_FALSE(beyond.empty());
  ASSERT_GE(kept.size(), 10u) << "AOIs clipped in at most 2 % of their pixels";
  EXPECT_GT(nearest, RecordRoad::kClippedAoiShare / 2) << "an AOI clipped near the limit";
  EXPECT_LT(worstBeyond, -1.0) << "above 2 %, clipping moved an AOI's Fm' by more than a count";
  EXPECT_EQ(aoisNamedIn(clipped.why), beyond) << clipped.why;
  EXPECT_NE(dialogs_.find(clipped.why), nullptr) << "the window warns with the reason";

  // Over the AOIs clipped in at most half of that (a pixel's noise moves
  // the share a little from pulse to pulse) the same pulse is made, at the
  // leaf's Fm' within a count.
  std::vector<size_t> made1;
  for (size_t q = aois.size(); q-- > 0;)
    if (aois[q]->getBildfeldMean(cam.SpSatFrame.get()) > RecordRoad::kClippedAoiShare / 2)
      set.deleteRange(int32_t(q));
    else
      made1.insert(made1.begin(), q);
  kept = made1;
  ASSERT_GE(kept.size(), 10u);
  ASSERT_EQ(size_t(set.Rangecount()), kept.size());
  pass(2s);
  t = bench_->truth();
  dialogs_.shown.clear();
  const RecordOutcome made = make(RecordKind::Pulse);
  ASSERT_EQ(made.status, RecordOutcome::Made) << testing::PrintToString(made);
  ASSERT_GT(cam.SpSatCount, 0);
  EXPECT_NE(dialogs_.find(RecordRoad::kSaturationWarning), nullptr) << "their pixels in the images may be wrong";
  const VideoDataRec& d = set.record(made.recordNo)->data;
  for (size_t k = 0; k < kept.size(); ++k) {
    const size_t q = kept[k];
    EXPECT_NEAR(signalToMean(d.FmStr[k]), recordPerTruth[q] * truth(t, *aois[q]), 1.0) << "AOI " << k + 1;
  }
  EXPECT_TRUE(p.formClose());
}

// The pulse frames keep every level the camera gives. In the AOI each lit
// frame the combination reads, and the Fm frame made of them, hold pixel
// values of every residue mod 16 (8-bit camera data read in the 16-bit mode
// left them in steps of 16); the dark frames between, whose noise spans
// fewer levels, most of them; and Fm is the leaf's in the camera's counts.
TEST_F(RecordEndToEnd, PulseFramesKeepEveryLevelTheCameraGives) {
  start();
  const double trueFvFm = foFmOnTheHealthyLeaf();
  Program& p = *program_;
  const sim::BenchTruth t = bench_->truth();
  const test::Orientation o = orientation(t);
  const TBereich& aoi = p.recordSet().Bereich(0);
  auto residues = [&](const Bildfeld* f) {
    std::set<int> classes;
    for (const ThLine& l : aoi.lines())
      for (int x = l.X1; x <= l.X2; ++x) classes.insert((*f)[size_t(l.Y) * kImageWidth + size_t(x)] % 16);
    return classes.size();
  };
  const TFrameFeld16 frames = p.hardware().spFrames.feld(1);
  const PulsePairs pairs = pulsePairs(p.measurement().controls().fmSpDauer.value(), 0);
  ASSERT_FALSE(pairs.high.empty());
  for (int i : pairs.high) EXPECT_EQ(residues(frames[size_t(i)]), 16u) << "lit pulse frame " << i;
  for (int i : pairs.low) EXPECT_GE(residues(frames[size_t(i)]), 12u) << "dark pulse frame " << i;
  ASSERT_TRUE(p.recordHeader().FmFrame);
  EXPECT_EQ(residues(p.recordHeader().FmFrame.get()), 16u) << "Fm";

  // The leaf's Fm over the AOI's pixels (a pixel's place on the bench is
  // where the image shows it, flipped back).
  double fm = 0, n = 0;
  for (const ThLine& l : aoi.lines())
    for (int x = l.X1; x <= l.X2; ++x, ++n) fm += t.fm[o.map(uint32_t(x), uint32_t(l.Y))];
  EXPECT_NEAR(signalToMean(p.recordHeader().Fm[0]), fm / n, 0.02 * fm / n);
  EXPECT_NEAR(p.recordSet().record(1)->data.Yield[0], trueFvFm, 0.02);
  EXPECT_TRUE(p.formClose());
}

// A pulse whose frames did not come: the remote peer hears so in the one
// text it also hears when F had no frames, whatever the window showed.
TEST_F(RecordEndToEnd, APulseNotCapturedIsToldToTheRemotePeerInOneText) {
  start();
  ASSERT_TRUE(runUntil([&] { return program_->camera()->isrunning(); }));
  program_->recordRoad().setPulseCapture(std::make_unique<test::UncapturedPulse>());
  ASSERT_TRUE(remote("HiVode").ok);
  const VexmoAnswer a = remote("a0000");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "The saturation pulse was not captured: no record was made");
}

// Each record carries the F its pulse says, made once: the live image at
// the pulse's trigger, the leaf's just before its pulse. Where the trigger
// gives no valid F (a zero offset above the leaf's F: the frames with the
// measuring light less the offset are no brighter than those without), or
// the capture took no F, or the pulse was not captured at all, no record is
// made and the reason names it, to the caller and in the log; the set, F
// and Fm' stay as they were, and the next record is the leaf's again.
TEST_F(RecordEndToEnd, EachRecordCarriesTheFItsPulseSaysOrNoneWithItsReason) {
  start();
  foFmOnTheHealthyLeaf();
  Program& p = *program_;
  TDCAMCamera& cam = *p.camera();
  TVideoRptSet& set = p.recordSet();
  test::LeafWatch leaf(*bench_);
  std::vector<std::string> log;
  attachLogFile([&log](std::string_view line) { log.emplace_back(line); });
  const int frameMs = 1000 / int(sim::BenchConfig{}.frameRate);
  auto pulse = [&] {
    pass(1500ms);  // the centres reopen after the pulse before
    Asked a;
    program_->recordRoad().request(RecordKind::Pulse, [&](const RecordOutcome& o) {
      a.out = o;
      a.doneMs = leaf.nowMs();
    });
    EXPECT_TRUE(runTimersUntil([&] { return a.out.has_value(); }, measurementTimers()));
    return a;
  };
  ZeroOffsetAnswer offset;
  p.corrections().setDialogs(&offset);
  auto setOffset = [&](int mV) {
    offset.mV = mV;
    p.controls().setZeroOffset.click();
    ASSERT_EQ(cam.getOffsetmV(), std::min(mV, 249)) << "the offset of 255 counts at most";
  };
  // A pulse refused for `why`: nothing of the set, F or Fm' changes, and the
  // log says why.
  auto refusedFor = [&](const Asked& a, const std::string& why, const FrameBuffer& f, const FrameBuffer& fs) {
    ASSERT_TRUE(a.out.has_value());
    EXPECT_EQ(a.out->status, RecordOutcome::PulseMissed) << testing::PrintToString(*a.out);
    EXPECT_EQ(a.out->why, why);
    EXPECT_EQ(recordOutcomeReason(*a.out, OutcomeReader::Peer), why + ": no record was made");
    EXPECT_EQ(std::count(log.begin(), log.end(), "[records] No record was made: " + why), 1);
    EXPECT_EQ(set.Anzahl(), 1);
    EXPECT_TRUE(std::equal(f->begin(), f->begin() + kImagePixels, cam.FoStrFrame->begin())) << "F as it was";
    EXPECT_TRUE(std::equal(fs->begin(), fs->begin() + kImagePixels, cam.FsFrame->begin())) << "Fm' as it was";
  };
  auto frames = [&] {
    FrameBuffer f = newFrame(), fs = newFrame();
    copyFrame(cam.FoStrFrame.get(), f.get());
    copyFrame(cam.FsFrame.get(), fs.get());
    return std::pair{std::move(f), std::move(fs)};
  };

  {
    SCOPED_TRACE("an offset above the leaf's F");
    setOffset(300);
    const auto [f, fs] = frames();
    refusedFor(pulse(), kFNotValidWarning, f, fs);
    EXPECT_NE(dialogs_.find(kFNotValidWarning), nullptr) << "the window says it";
  }
  {
    SCOPED_TRACE("the capture took no F");
    setOffset(0);
    struct NoF final : PulseCapture {
      ProgramContext& run;
      explicit NoF(ProgramContext& r) : run(r) {}
      PulseResult pulse;
      void start(const Request& r) override {
        PulseRequest stored = r;
        stored.fAtTrigger = false;
        pulse = run.acquisition().snapSp(*run.camera(), stored);
      }
      bool poll() override { return true; }
      PulseResult result() const override { return pulse; }
    };
    p.recordRoad().setPulseCapture(std::make_unique<NoF>(p.run()));
    const auto [f, fs] = frames();
    const Asked a = pulse();
    ASSERT_TRUE(a.out.has_value());
    EXPECT_EQ(a.out->status, RecordOutcome::PulseMissed);
    EXPECT_EQ(a.out->why, kFNotTakenWarning);
    EXPECT_EQ(set.Anzahl(), 1);
    EXPECT_TRUE(std::equal(f->begin(), f->begin() + kImagePixels, cam.FoStrFrame->begin())) << "F as it was";
  }
  {
    SCOPED_TRACE("not captured");
    p.recordRoad().setPulseCapture(std::make_unique<test::UncapturedPulse>());
    const auto [f, fs] = frames();
    refusedFor(pulse(), kPulseNotCapturedReason, f, fs);
  }
  {
    SCOPED_TRACE("the pulse's own F");
    p.recordRoad().setPulseCapture(nullptr);
    expectTheLeafsFBeforeThePulse(leaf, pulse(), frameMs, 0.01);
  }
  attachLogFile(nullptr);
  p.corrections().setDialogs(nullptr);
}

// An Ft record carries the leaf's F of the moment it is asked for: just
// after a step of the measuring light, F at the new step (the damped live
// image still holds frames of the step before). Where the frames of now
// give no valid F (the measuring light off: the live image keeps the frames
// from before it went off; an offset above the leaf's F) no record is made,
// and the window, the peer, the log and a script's run hear why, in the
// words a pulse's refusal has.
class FtRecords : public RecordEndToEnd {
 protected:
  void TearDown() override {
    scripts_.reset();
    RecordEndToEnd::TearDown();
  }
  // A script of one line run to its end: how it ended, as the peer reads
  // it from "_scriptError".
  std::string runScriptOf(const std::string& line) {
    writeFileAtomic(program_->dataPath() / "ft.prg", "-- Program Start -- |\r\n" + line + "\r\n");
    EXPECT_TRUE(remote("_loadScript_ft").ok);
    const VexmoAnswer run = remote("_runScript");
    if (!run.ok) return run.text;
    std::string error = "busy";
    runTimersUntil(
        [&] {
          error = remote("_scriptError").text;
          if (!error.empty() && error.back() == '\x13') error.pop_back();
          return error != "busy";
        },
        measurementTimers(), 60);
    return error;
  }

  std::unique_ptr<ProgramScripts> scripts_;
  test::FakeDialogs scriptDialogs_;
};

TEST_F(FtRecords, TakeTheLeafsFOfNowOrAreRefusedForTheReasonToEveryReader) {
  makeProgram();
  scripts_ = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                              program_->absMeasurement(), scriptDialogs_);
  program_->programInit();
  program_->formShow();
  Program& p = *program_;
  const int damping = p.measurement().controls().damping.value();
  foFmOnTheHealthyLeaf();
  // The live image damped again as the program starts it.
  p.measurement().controls().damping.setValue(damping);
  ASSERT_GT(p.camera()->damping(), 0);
  TDCAMCamera& cam = *p.camera();
  TVideoRptSet& set = p.recordSet();
  const test::LeafWatch leaf(*bench_);
  std::vector<std::string> log;
  attachLogFile([&log](std::string_view line) { log.emplace_back(line); });

  {
    SCOPED_TRACE("0.3 s after a step of the measuring light");
    ASSERT_TRUE(remote("_setML_3").ok);
    pass(3s);
    ASSERT_TRUE(remote("_setML_1").ok);
    pass(300ms);
    const int64_t askedMs = leaf.nowMs();
    const int records = set.Anzahl();
    const VexmoAnswer ft = remote("_measureFt");
    ASSERT_TRUE(ft.ok) << ft.text;
    ASSERT_EQ(set.Anzahl(), records + 1);
    // The leaf's F over its Fo, dark-adapted since the Fo, Fm pulse, in the
    // frames from a while before the ask to the record; F and Fo each held
    // to half a count.
    double lo = 1e9, hi = 0;
    for (const sim::Bench::FrameTruth& f : bench_->frameTruths()) {
      const int64_t t = f.ns / 1000000;
      if (t < askedMs - 300 || t > leaf.nowMs()) continue;
      lo = std::min(lo, f.healthy.f / f.healthy.fo);
      hi = std::max(hi, f.healthy.f / f.healthy.fo);
    }
    ASSERT_LE(lo, hi);
    const double f = signalToMean(set.record(set.Anzahl())->data.FoStr[0]);
    const double fo = signalToMean(p.recordHeader().Fo[0]);
    const double slack = 0.25 * (1 + hi);
    EXPECT_GE(f, fo * lo - slack) << "F at the new step; the leaf's " << lo << " to " << hi << " times Fo " << fo;
    EXPECT_LE(f, fo * hi + slack) << "F at the new step; the leaf's " << lo << " to " << hi << " times Fo " << fo;
  }

  ZeroOffsetAnswer offset;
  p.corrections().setDialogs(&offset);
  struct Case {
    const char* name;
    std::function<void()> before, after;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"the measuring light off", [&] { ASSERT_TRUE(remote("_switchML_off").ok); },
       [&] { ASSERT_TRUE(remote("_switchML_on").ok); }, RecordRoad::kFWithoutMeasuringLight},
      {"an offset above the leaf's F",
       [&] {
         offset.mV = 300;
         p.controls().setZeroOffset.click();
         ASSERT_EQ(cam.getOffsetmV(), 249) << "the offset of 255 counts at most";
       },
       [&] {
         offset.mV = 0;
         p.controls().setZeroOffset.click();
       },
       kFNotValidWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    FrameBuffer f = newFrame();
    copyFrame(cam.FoStrFrame.get(), f.get());
    const int records = set.Anzahl();
    dialogs_.shown.clear();
    log.clear();
    // The peer's asks, 1.0, 2.6 and 4.2 s after.
    int64_t since = 0;
    for (const int ms : {1000, 2600, 4200}) {
      pass(std::chrono::milliseconds(ms - since));
      since = ms;
      const VexmoAnswer ft = remote("_measureFt");
      EXPECT_FALSE(ft.ok);
      EXPECT_EQ(ft.text, c.why + ": no record was made") << ms << " ms after";
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "[records] No record was made: " + c.why), 3);
    // The window's "Ft-Pulse".
    p.measurement().controls().ftPulse.click();
    ASSERT_TRUE(runTimersUntil([&] { return !p.recordRoad().busy(); }, measurementTimers(), 30));
    EXPECT_NE(dialogs_.find(c.why), nullptr) << "the window says it";
    // A script's "Ft only".
    const std::string scriptError = runScriptOf("Ft only|");
    EXPECT_NE(scriptError.find(c.why + ": no record was made"), std::string::npos) << scriptError;
    EXPECT_EQ(set.Anzahl(), records) << "no record";
    EXPECT_TRUE(std::equal(f->begin(), f->begin() + kImagePixels, cam.FoStrFrame->begin())) << "F as it was";
    c.after();
  }
  attachLogFile(nullptr);
  p.corrections().setDialogs(nullptr);
  {
    SCOPED_TRACE("the measuring light on again");
    pass(2s);
    EXPECT_TRUE(remote("_measureFt").ok);
  }
}

// "Inh." while measuring: the live Y(II) image against the last record's
// reference yield (AOI 1's Y(II)), as the inhibition image is defined:
// a := round(FS x Yref), each pixel round((a - Y) / a x FS) where Y lies
// below a, else 0. The last record, under actinic light, has a lower
// reference yield than the dark-adapted first.
TEST_F(RecordEndToEnd, TheLiveInhibitionImageIsTheYieldImageAgainstTheLastRecordsReference) {
  start();
  Program& p = *program_;
  foFmOnTheHealthyLeaf();
  p.controls().alIntens.setValue(12);
  p.controls().alButton.setChecked(true);
  pass(3s);
  const RecordOutcome pulse = make(RecordKind::Pulse);
  ASSERT_EQ(pulse.status, RecordOutcome::Made) << testing::PrintToString(pulse);
  const TVideoRptSet& set = p.recordSet();
  ASSERT_EQ(set.Anzahl(), 2);
  const double yref = set.record(2)->data.Yield[0];
  ASSERT_LT(yref, set.record(1)->data.Yield[0] - 0.05) << "the two references differ";

  p.controls().screenPage.setIndex(int(ScreenPage::Image));
  p.controls().imageType.setIndex(kImageInh);
  p.picture().updatePicture();
  FrameBuffer yield;
  p.camera()->currentFrame(Frametyp::FYield, yield);
  ASSERT_TRUE(yield) << "the live Y(II) image";
  const double fs = fullScale();
  const double a = std::nearbyint(fs * yref);
  const Bildfeld& shown = p.picture().shownImage();
  size_t wrong = 0, partly = 0, differ = 0;
  for (size_t i = 0; i < kImagePixels; ++i) {
    const double d = a - (*yield)[i];
    const int expected = d > 0 ? int(std::nearbyint(d / a * fs)) : 0;
    wrong += std::abs(int(shown[i]) - expected) > 1;
    partly += expected > 0 && expected < fs;  // leaf pixels below the reference
    differ += shown[i] != (*yield)[i];
  }
  EXPECT_EQ(wrong, 0u) << "pixels not the inhibition against Y(II) " << yref;
  EXPECT_GT(partly, kImagePixels / 100) << "the leaf shows some inhibition";
  EXPECT_GT(differ, kImagePixels / 2) << "the picture is not the Y(II) image";
  EXPECT_TRUE(p.formClose());
}

// The inhibition against a reference AOI whose Y(II) is 0 (a patch of dead
// tissue, whose Fm is its Fo) is no value, not 0 over 0, and the window says
// why; against the living leaf it is the two yields' ratio.
TEST_F(RecordEndToEnd, AnInhibitionAgainstAReferenceWithoutYieldHasNoValueAndSaysWhy) {
  sim::BenchConfig config;
  config.leaf.stressedFvfm = 0;
  start(config);
  Program& p = *program_;
  foFmOnTheHealthyLeaf();
  // Each AOI evaluated whole ("Mean over AOI").
  p.controls().meanOverAoi.setChecked(true);
  p.controls().meanOverAoi.onClick();
  const sim::BenchTruth t = bench_->truth();
  const auto dead = pureDisc(t, -0.001, 0.001);
  ASSERT_GE(dead.first, 0);
  const size_t c = orientation(t).map(uint32_t(dead.first), uint32_t(dead.second));
  addCircle(int(c % kImageWidth), int(c / kImageWidth));
  p.controls().alIntens.setValue(12);
  p.controls().alButton.setChecked(true);
  pass(3s);
  ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  TVideoRptSet& set = p.recordSet();
  const VideoDataRec& d = set.record(2)->data;
  ASSERT_GT(d.Yield[0], 0.3) << "the leaf's Y(II) under light";
  ASSERT_EQ(d.Yield[1], 0.0) << "dead tissue: gap " << int(d.gap[1]) << " F " << d.FoStr[1] << " Fm' " << d.FmStr[1];
  EXPECT_DOUBLE_EQ(d.Inh[0], 0.0);
  EXPECT_DOUBLE_EQ(d.Inh[1], 1.0);

  // The dead patch as the reference.
  MeasureControls& mc = p.measurement().controls();
  mc.inhRefNr.setValue(2);
  mc.inhRefNr.onChange();
  EXPECT_TRUE(std::isnan(d.Inh[0])) << d.Inh[0];
  EXPECT_TRUE(std::isnan(d.Inh[1])) << d.Inh[1];
  EXPECT_EQ(d.gap[0], AoiGap::NoReferenceYield);
  p.controls().screenPage.setIndex(int(ScreenPage::Image));
  p.controls().showAoi.setChecked(true);
  p.controls().imageType.setIndex(kImageInh);
  p.picture().updatePicture();
  ASSERT_GE(p.picture().aoiLabels().size(), 1u);
  EXPECT_EQ(p.picture().aoiLabels()[0], "no ref. Y(II)");
  dialogs_.shown.clear();
  ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  runPosted();
  EXPECT_NE(dialogs_.find("AOI 1 has no inhibition in record 3: the reference AOI of the inhibition has no Y(II) "
                          "above 0.\nAOI 2 has no inhibition in record 3: the reference AOI of the inhibition has "
                          "no Y(II) above 0."),
            nullptr)
      << testing::PrintToString(dialogs_.texts());
  EXPECT_TRUE(p.formClose());
}

// Pulses asked for as a remote peer asks, each 0.25 s after the answer to
// the one before, at the frame rates the simulated camera is run at: every
// one makes its record, and every record is right: Fm' the leaf's Fm (no
// actinic light, no NPQ) and F the leaf's just before its pulse; Fo and Fm
// are the leaf's; no pulse was missed or saturated. The faults:
// - a loaded machine (Stall): the simulated instrument's frame loop stands
//   still for 60 ms every 170 ms while the program goes on talking to it,
//   and then handles the frames that fell due at once (as a bench thread the
//   machine did not run; after 100 ms the loop would skip frames);
// - late status records (LateStatus): the controller's status records come
//   late after their frames, each by up to `lateMs` (at 200 frames a second
//   10 ms is two frame periods, 40 ms eight): the camera library still
//   pairs every frame with its own record, and the live image starts.
struct PulseRun {
  enum Fault { None, Stall, LateStatus };
  int rate;
  Fault fault;
  size_t pulses;
  int lateMs = 0;
};

void PrintTo(const PulseRun& run, std::ostream* os) {
  *os << run.rate << " frames a second, " << run.pulses << " pulses"
      << (run.fault == PulseRun::Stall        ? ", stalled"
          : run.fault == PulseRun::LateStatus ? ", status records up to " + std::to_string(run.lateMs) + " ms late"
                                              : "");
}

class RecordPulses : public RecordEndToEnd, public ::testing::WithParamInterface<PulseRun> {};

TEST_P(RecordPulses, EveryPulseMakesItsRecordWithTheLeafsValues) {
  const PulseRun& run = GetParam();
  sim::BenchConfig config;
  config.frameRate = run.rate;
  if (run.fault == PulseRun::LateStatus) config.faults.statusJitterMs = run.lateMs;
  double fm = 0;
  ASSERT_NO_FATAL_FAILURE(startWithTheLeafsFoFm(config, fm));

  test::LeafWatch leaf(*bench_);
  if (run.fault == PulseRun::Stall) {
    bench_->withFaults([&](sim::FaultPlan& f) {
      for (int64_t ms = leaf.nowMs(); ms < leaf.nowMs() + 200000; ms += 170) f.addStall({ms, ms + 60});
    });
  }
  expectTheLeafsRecords(leaf, pulsesOneAfterAnother(leaf, run.pulses), run.rate, fm);
  if (run.fault == PulseRun::LateStatus) {
    EXPECT_FALSE(program_->camera()->synclost) << "a frame got another's status byte, or none";
  }
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{}) << "no pulse was missed or saturated";
}

INSTANTIATE_TEST_SUITE_P(
    RecordEndToEnd, RecordPulses,
    ::testing::Values(PulseRun{10, PulseRun::None, 50}, PulseRun{20, PulseRun::None, 50},
                      PulseRun{50, PulseRun::None, 50}, PulseRun{75, PulseRun::None, 50},
                      PulseRun{100, PulseRun::None, 50}, PulseRun{200, PulseRun::None, 50},
                      PulseRun{100, PulseRun::Stall, 100}, PulseRun{200, PulseRun::Stall, 100},
                      PulseRun{20, PulseRun::LateStatus, 10, 20}, PulseRun{200, PulseRun::LateStatus, 10, 10},
                      PulseRun{200, PulseRun::LateStatus, 10, 40}),
    [](const auto& param) {
      const PulseRun& run = param.param;
      const std::string rate = std::to_string(run.rate) + "FramesPerSecond";
      switch (run.fault) {
        case PulseRun::None: break;
        case PulseRun::Stall: return rate + "Stalled";
        case PulseRun::LateStatus: return rate + std::to_string(run.lateMs) + "MsLate";
      }
      return rate;
    });

// At 200 frames a second with the camera dropping frames now and then, its
// frame ids starting ten seconds before they pass 65536, where the status
// records' 16-bit ids begin their next round: pulses asked for as a peer
// asks, from before the wrap to well past it, each make their record with
// the leaf's F and Fm'.
TEST_F(RecordEndToEnd, PastTheRecordIdWrapWithFramesDroppedEveryPulseIsTheLeafs) {
  sim::BenchConfig config;
  config.frameRate = 200;
  config.cameras[0].firstFrameId = 65536 - 200 * 10;
  config.faults.dropRate = 0.002;
  double fm = 0;
  ASSERT_NO_FATAL_FAILURE(startWithTheLeafsFoFm(config, fm));
  auto lastFrameId = [&] { return bench_->withCamera(0, [](sim::SimCamera& c) { return c.lastFrameId(); }); };
  ASSERT_LT(lastFrameId(), 65536u - 200) << "the pulses begin before the wrap";
  test::LeafWatch leaf(*bench_);
  expectTheLeafsRecords(leaf, pulsesOneAfterAnother(leaf, 40), 200, fm);
  EXPECT_GT(lastFrameId(), 65536u + 1000) << "and end past it";
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{});
}

// Measure switched on again while the controller's first status records
// after it are lost (as to an overrun of the camera's port at a loaded
// start), for losses ending at several places among the first frames: the
// camera library learns the controller's offset, never one two frames too
// large that keeps the measuring light's parity and would take the frames
// two before a pulse for its own, and every pulse is the leaf's.
TEST_F(RecordEndToEnd, StatusRecordsLostRightAfterMeasureOnTeachNoWrongPairing) {
  sim::BenchConfig config;
  config.frameRate = 200;
  double fm = 0;
  ASSERT_NO_FATAL_FAILURE(startWithTheLeafsFoFm(config, fm));
  Program& p = *program_;
  for (const int lostMs : {150, 160, 165, 170, 175}) {
    SCOPED_TRACE("records lost for " + std::to_string(lostMs) + " ms");
    p.controls().measure.setChecked(false);
    ASSERT_TRUE(runUntil([&] { return !p.camera()->isrunning(); }));
    pass(500ms);
    const int64_t now = bench_->nowNs() / 1000000;
    bench_->withFaults([&](sim::FaultPlan& f) { f.loseStatusRecords({now, now + lostMs}); });
    p.controls().measure.setChecked(true);
    ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
    pass(1500ms);
    test::LeafWatch leaf(*bench_);
    expectTheLeafsRecords(leaf, pulsesOneAfterAnother(leaf, 3), 200, fm);
    EXPECT_FALSE(p.camera()->synclost) << "a frame got another's status byte";
  }
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{});
}

// The controller's status records stop for eight seconds and then come
// again: the window says once that the controller does not answer, a peer's
// pulse is refused with the reason, and once the records are back a pulse
// makes its record with the leaf's Fm'.
TEST_F(RecordEndToEnd, StatusRecordsThatStopAreToldToTheUserAndThePeer) {
  start();
  foFmOnTheHealthyLeaf();
  Program& p = *program_;
  const double fm = p.recordHeader().Fm[0];
  const int64_t from = bench_->nowNs() / 1000000;
  bench_->withFaults([&](sim::FaultPlan& f) { f.loseStatusRecords({from, from + 8000}); });
  std::vector<TimerState*> timers = measurementTimers();
  timers.push_back(&p.picture().captureTimer());
  const std::string said = MeasurementControl::kControllerSilent;
  auto told = [&] {
    const std::vector<std::string> texts = dialogs_.texts();
    return std::count(texts.begin(), texts.end(), said);
  };
  ASSERT_TRUE(runTimersUntil([&] { return told() > 0; }, timers, 10)) << testing::PrintToString(dialogs_.texts());
  ASSERT_TRUE(runTimersUntil([&] { return p.camera()->statusRecordsMissing.load(); }, timers, 5));
  runTimersUntil([] { return false; }, timers, 1);
  EXPECT_EQ(told(), 1) << "once";

  ASSERT_TRUE(remote("HiVode").ok);
  const VexmoAnswer refused = remote("a0000");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, std::string(kStatusRecordsMissingWarning) + ": no record was made");

  // The records come again.
  ASSERT_TRUE(runTimersUntil([&] { return bench_->nowNs() / 1000000 > from + 8000; }, timers, 12));
  ASSERT_TRUE(runTimersUntil([&] { return !p.camera()->statusRecordsMissing; }, timers, 10));
  const VexmoAnswer made = remote("a0000");
  ASSERT_TRUE(made.ok) << made.text;
  EXPECT_NEAR(p.recordSet().record(p.recordSet().Anzahl())->data.FmStr[0], fm, 0.02 * fm);
}

// A camera that refuses the controller's trigger ("TriggerSource" missing)
// takes no frame of the controller's moments: the start's refusal is named
// to every reader. The
// window's and the peer's pulses are refused with it, "g" shows no live mean
// ("----"), the standard error output says it once and the camera
// library's log names the feature. Before, the start dropped the refusal:
// "g" read a live mean of 0000 and every pulse was refused because
// "Vovozuzi does not answer".
TEST_F(RecordEndToEnd, ATriggerTheCameraRefusesIsNamedToEveryReader) {
  sim::BenchConfig config;
  config.faults.missingFeatures = {"TriggerSource"};
  testing::internal::CaptureStderr();
  start(config);
  Program& p = *program_;
  std::vector<TimerState*> timers = measurementTimers();
  timers.push_back(&p.picture().captureTimer());
  timers.push_back(&p.measurement().cameraWatch().timer());
  runTimersUntil([] { return false; }, timers, 5);
  const std::string why = std::string(kAcquisitionRefused) + ": " + kTriggerRefused;
  EXPECT_EQ(make(RecordKind::Pulse).why, why) << "the window's pulse";
  const std::vector<std::string> shown = dialogs_.texts();
  EXPECT_NE(std::find(shown.begin(), shown.end(), why), shown.end()) << testing::PrintToString(shown);
  ASSERT_TRUE(remote("HiVode").ok);
  EXPECT_EQ(remote("f0").text, why + ": no record was made");
  EXPECT_EQ(remote("a0000").text, why + ": no record was made");
  EXPECT_EQ(remote("g0000").text.substr(0, 4), "----") << "no live mean";
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string told = "Zovozarad: [camera] " + why;
  EXPECT_NE(err.find(told), std::string::npos) << err;
  EXPECT_EQ(err.find(told), err.rfind(told)) << "once: " << err;
  EXPECT_NE(fileText(home_.path() / "log" / "Vimba.log").find("feature 'TriggerSource'"), std::string::npos);
}

// At 200 frames a second, where an acquisition learns longest how the
// controller's status records pair with its frames, the records stop for a
// while and Measure is switched off and on meanwhile and again right after
// they came back, as a script's "Measure|Off", "Measure|On" do: a peer's
// pulse asked for at once is refused, while the records are away, because
// the controller does not answer, and once they are back it waits for the
// new acquisition's frames and makes its record with the leaf's F and Fm'.
// Before, the verdict of the loss held until an acquisition's first frame
// with its status byte, and the first pulse after the records' return was
// refused: "Vovozuzi does not answer".
TEST_F(RecordEndToEnd, APulseRightAfterMeasureOnIsRefusedOrMadeAsTheStatusRecordsAreNow) {
  sim::BenchConfig config;
  config.frameRate = 200;
  double fm = 0;
  ASSERT_NO_FATAL_FAILURE(startWithTheLeafsFoFm(config, fm));
  Program& p = *program_;
  std::vector<TimerState*> timers = measurementTimers();
  timers.push_back(&p.picture().captureTimer());
  const int64_t from = bench_->nowNs() / 1000000;
  constexpr int64_t kLostMs = 15000;
  bench_->withFaults([&](sim::FaultPlan& f) { f.loseStatusRecords({from, from + kLostMs}); });
  ASSERT_TRUE(runTimersUntil([&] { return p.camera()->statusRecordsMissing.load(); }, timers, 10));
  const auto measureOffAndOn = [&] {
    p.controls().measure.setChecked(false);
    ASSERT_TRUE(runTimersUntil([&] { return !p.camera()->isrunning(); }, timers, 10));
    p.controls().measure.setChecked(true);
  };
  ASSERT_TRUE(remote("HiVode").ok);

  ASSERT_NO_FATAL_FAILURE(measureOffAndOn());
  const VexmoAnswer refused = remote("a0000");
  EXPECT_EQ(refused.text, std::string(kStatusRecordsMissingWarning) + ": no record was made");
  ASSERT_LT(bench_->nowNs() / 1000000, from + kLostMs) << "the records were still away";

  ASSERT_TRUE(runTimersUntil([&] { return bench_->nowNs() / 1000000 > from + kLostMs + 500; }, timers, 20));
  ASSERT_NO_FATAL_FAILURE(measureOffAndOn());
  test::LeafWatch leaf(*bench_);
  expectTheLeafsRecords(leaf, pulsesOneAfterAnother(leaf, 1), 200, fm);
}

// At 20 frames a second the controller's status records stop, and Measure
// is switched off and on meanwhile, as a script's "Measure|Off",
// "Measure|On" do, and off and on again while the new acquisition still
// waits for its first frames: no switch holds the window's thread, where
// the peers' commands are answered, for a second of the program's time. A
// peer's pulse is refused because the controller does not answer, and once
// the records are back a pulse makes its record with the leaf's F and Fm'.
// Before, a switch that ended an acquisition waiting for its first frames
// waited with it, five seconds.
TEST_F(RecordEndToEnd, MeasureSwitchedWhileTheStatusRecordsAreAwayHoldsNoPeerWaiting) {
  double fm = 0;
  ASSERT_NO_FATAL_FAILURE(startWithTheLeafsFoFm(sim::BenchConfig{}, fm));
  Program& p = *program_;
  std::vector<TimerState*> timers = measurementTimers();
  timers.push_back(&p.picture().captureTimer());
  const int64_t from = bench_->nowNs() / 1000000;
  constexpr int64_t kLostMs = 20000;
  bench_->withFaults([&](sim::FaultPlan& f) { f.loseStatusRecords({from, from + kLostMs}); });
  ASSERT_TRUE(runTimersUntil([&] { return p.camera()->statusRecordsMissing.load(); }, timers, 10));
  ASSERT_TRUE(remote("HiVode").ok);

  // One switch after the other, as the lines of a script come: the time
  // each takes on the window's thread.
  for (const bool on : {false, true, false, true}) {
    SCOPED_TRACE(on ? "Measure on" : "Measure off");
    const int64_t before = bench_->nowNs() / 1000000;
    p.controls().measure.setChecked(on);
    EXPECT_LT(bench_->nowNs() / 1000000 - before, 1000) << "the switch held the window's thread";
    EXPECT_EQ(p.controls().measure.checked(), on);
  }
  const VexmoAnswer refused = remote("a0000");
  EXPECT_EQ(refused.text, std::string(kStatusRecordsMissingWarning) + ": no record was made");
  ASSERT_LT(bench_->nowNs() / 1000000, from + kLostMs) << "the records were still away";

  ASSERT_TRUE(runTimersUntil([&] { return bench_->nowNs() / 1000000 > from + kLostMs + 500; }, timers, 20));
  ASSERT_TRUE(runTimersUntil([&] { return !p.camera()->statusRecordsMissing; }, timers, 10));
  test::LeafWatch leaf(*bench_);
  expectTheLeafsRecords(leaf, pulsesOneAfterAnother(leaf, 1), 20, fm);
}

// A live image whose acquisition the system refuses a thread (a limit on
// the user's threads): every refusal names it, as the program names the
// threads the system refuses.
class ThreadRefusedToTheLiveImage : public RecordEndToEnd {
 protected:
  // In a process of a user of its own (a death test's child): Fo, Fm taken,
  // then Measure switched off and on again under a limit that lets the
  // program start `threads` more threads, then the limit lifted.
  void refusedThenGiven(size_t threads) {
    start();
    foFmOnTheHealthyLeaf();
    Program& p = *program_;
    const double fm = p.recordHeader().Fm[0];
    std::vector<TimerState*> timers = measurementTimers();
    timers.push_back(&p.picture().captureTimer());
    timers.push_back(&p.measurement().cameraWatch().timer());
    p.controls().measure.setChecked(false);
    ASSERT_TRUE(runTimersUntil([&] { return !p.camera()->isrunning(); }, timers, 10));
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &limit), 0);
    const rlimit unlimited = limit;
    limit.rlim_cur = test::threadsOfThisProcess() + threads;
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limit), 0);
    try {
      p.controls().measure.setChecked(true);
    } catch (...) {
      // The window's event loop hands it to the program, which shows it.
      p.handleAppException(std::current_exception());
    }
    // The live image is started again and again meanwhile.
    runTimersUntil([] { return false; }, timers, 3);

    const std::string why = std::string(kAcquisitionRefused) + ": no thread could be started: " +
                            std::make_error_code(std::errc::resource_unavailable_try_again).message();
    EXPECT_EQ(make(RecordKind::Pulse).why, why) << "the window's pulse";
    const std::vector<std::string> shown = dialogs_.texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), why), shown.end()) << testing::PrintToString(shown);
    ASSERT_TRUE(remote("HiVode").ok);
    EXPECT_EQ(remote("a0000").text, why + ": no record was made");
    EXPECT_EQ(remote("g0000").text.substr(0, 4), "----") << "no live mean";
    if (threads > 0) {
      EXPECT_NE(fileText(home_.path() / "log" / "Vimba.log").find("startAcquisition failed: no thread could be started"),
                std::string::npos);
    }

    // With threads to be had the live image comes back by itself.
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &unlimited), 0);
    ASSERT_TRUE(runTimersUntil([&] { return Acquisition::delivering(*p.camera()) && p.camera()->diffFrameCurrent(); },
                               timers, 10));
    pass(1500ms);
    EXPECT_NE(remote("g0000").text.substr(0, 4), "----");
    test::LeafWatch leaf(*bench_);
    expectTheLeafsRecords(leaf, pulsesOneAfterAnother(leaf, 1), 20, fm);
  }
};

// The camera library's thread refused (the program's acquisition thread
// starts) or the program's own: the peer's pulse is refused with the
// reason, "g" shows no live mean, the window says why, the program's
// standard error output (and the camera library's log for its thread) name
// the refused thread; the live image comes back once threads are to be had,
// and its pulses are the leaf's. Before, "g" read a live mean of 0000 and
// every pulse was refused because "Camera frames for F did not come in
// time"; only the camera library's log had the cause, as an exception; and
// an acquisition thread the system refused counted as running for good, so
// that the live image never came back.
TEST_F(ThreadRefusedToTheLiveImage, IsNamedToEveryReaderAndTheLiveImageComesBackWithThreads) {
  ZOVO_SKIP_UNLESS_THREAD_LIMITS_COUNT();
  const test::ThreadsafeDeathTests freshProcesses;
  // A fresh process as a user of its own: the limit counts its threads only.
  const auto inAProcessOfItsOwn = [this](size_t threads) {
    if (!test::becomeUserOfItsOwn(0x5e000000u + uid_t(::getpid() & 0xffff), {home_.path()})) std::exit(2);
    test::runAndExit([&] { refusedThenGiven(threads); });
  };
  const char* told = "Zovozarad: \\[camera\\] The camera's acquisition could not start: no thread could be started: ";
  EXPECT_EXIT(inAProcessOfItsOwn(1), ::testing::ExitedWithCode(0), told) << "the camera library's thread";
  EXPECT_EXIT(inAProcessOfItsOwn(0), ::testing::ExitedWithCode(0), told) << "the acquisition thread";
}

}  // namespace
}  // namespace zovo
