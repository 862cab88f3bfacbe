// The record-making road end to end on the simulated instrument: the
// program's own controls take Fo, Fm of the dark-adapted leaf and then
// pulses under actinic light; the record set's per-AOI Fv/Fm, Y(II) and NPQ
// agree with the leaf's true values on a healthy area and on the stressed
// patch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/leaf_discs.h"
#include "main/leaf_watch.h"
#include "main/main_controls.h"
#include "main/measure_controls.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program_fixture.h"
#include "model/aoi.h"
#include "model/frames.h"
#include "model/video_record_set.h"
#include "remote/ebrin.h"
#include "remote/vexmo.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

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
  // (`spanMs`).
  void expectTheLeafsFBeforeThePulse(const test::LeafWatch& leaf, const Asked& a, int spanMs) {
    ASSERT_TRUE(a.out.has_value());
    ASSERT_EQ(a.out->status, RecordOutcome::Made) << testing::PrintToString(*a.out);
    const VideoDataRec& d = program_->recordSet().record(a.out->recordNo)->data;
    const auto [lo, hi] = leaf.yieldBeforePulse(a.doneMs, spanMs);
    ASSERT_LE(lo, hi) << "a pulse lit";
    EXPECT_GE(d.Yield[0], lo - 0.03) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
    EXPECT_LE(d.Yield[0], hi + 0.03) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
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

// A remote peer sets each measuring light of 1 to 20 and asks for a pulse:
// each gives a record, or where the brighter light drives the frames into
// saturation and leaves no usable Fm' the refusal says so. The rhythm of
// the frames stays steady however bright they are, and no refusal blames it.
TEST_F(RecordEndToEnd, EveryMeasuringLightMakesARecordOrSaysTheFramesSaturated) {
  start();
  Program& p = *program_;
  ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
  ASSERT_TRUE(remote("HiVode").ok);
  int made = 0, saturated = 0;
  for (int ml = 1; ml <= 20; ++ml) {
    SCOPED_TRACE("measuring light " + std::to_string(ml));
    ASSERT_TRUE(remote("_setML_" + std::to_string(ml)).ok);
    pass(2s);
    const VexmoAnswer a = remote("a0000");
    if (a.ok) {
      ++made;
      continue;
    }
    EXPECT_EQ(a.text, std::string(RecordRoad::kSaturatedRefusal) + ": no record was made");
    ++saturated;
  }
  EXPECT_GE(made, 5) << "the dimmer lights make records";
  EXPECT_GT(saturated, 0) << "the brightest lights saturate the frames";
  EXPECT_EQ(made + saturated, 20);
}

// A pulse whose frames did not come: the remote peer hears so in the one
// text it also hears when F had no frames, whatever the window showed.
TEST_F(RecordEndToEnd, APulseNotCapturedIsToldToTheRemotePeerInOneText) {
  class NotCaptured final : public PulseCapture {
   public:
    void start(const Request&, const TFrameFeld16&) override {}
    bool poll() override { return true; }
    bool captured() const override { return false; }
    std::string why() const override { return kPulseNotCapturedWarning; }
  };
  start();
  ASSERT_TRUE(runUntil([&] { return program_->camera()->isrunning(); }));
  program_->recordRoad().setPulseCapture(std::make_unique<NotCaptured>());
  ASSERT_TRUE(remote("HiVode").ok);
  const VexmoAnswer a = remote("a0000");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "The saturation pulse was not captured: no record was made");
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

// Fifty pulses at each frame rate the simulated camera is run at, each
// asked for 0.25 s after the answer to the one before: every one makes its
// record, and every record is right: Fm' the leaf's Fm (no actinic light, no
// NPQ) and F the leaf's just before its pulse.
class RecordAtFrameRate : public RecordEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(RecordAtFrameRate, FiftyPulsesAreAllMadeAndRight) {
  const int rate = GetParam();
  sim::BenchConfig config;
  config.frameRate = rate;
  start(config);
  const double trueFvFm = foFmOnTheHealthyLeaf();
  const TVideoRptSet& set = program_->recordSet();
  ASSERT_EQ(set.Anzahl(), 1);
  EXPECT_NEAR(set.record(1)->data.Yield[0], trueFvFm, 0.02);
  const double fm = program_->recordHeader().Fm[0];

  test::LeafWatch leaf(*bench_);
  const std::vector<Asked> asked = pulsesOneAfterAnother(leaf, 50);
  for (size_t i = 0; i < asked.size(); ++i) {
    SCOPED_TRACE("pulse " + std::to_string(i + 1));
    // Eight frames' time at least: the slower rates take longer for them.
    expectTheLeafsFBeforeThePulse(leaf, asked[i], std::max(300, 8000 / rate));
    if (asked[i].out && asked[i].out->status == RecordOutcome::Made) {
      EXPECT_NEAR(set.record(asked[i].out->recordNo)->data.FmStr[0], fm, 0.02 * fm) << "Fm' the leaf's Fm";
    }
  }
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{}) << "no pulse was missed or saturated";
}

INSTANTIATE_TEST_SUITE_P(RecordEndToEnd, RecordAtFrameRate, ::testing::Values(10, 20, 50, 75, 100, 200),
                         [](const auto& param) { return std::to_string(param.param) + "FramesPerSecond"; });

}  // namespace
}  // namespace zovo
