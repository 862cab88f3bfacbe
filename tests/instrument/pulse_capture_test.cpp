// Saturation-pulse capture: the combination of the pulse frames, the repair
// of a lost frame, what snapSp makes of the frames of a served pulse (the Fm'
// factor, the correction, saturation, Fo and Fm) and of a pulse nobody serves.
#include "instrument/pulse_capture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "acquisition_rig.h"
#include "platform/controller_protocol.h"

namespace zovo {
namespace {

// A pulse frame set whose frame i holds `value(i)` in every pixel.
struct FrameSet {
  explicit FrameSet(const std::function<uint16_t(int)>& value = [](int i) { return uint16_t(i); }) {
    for (int i = 0; i < kSpFrameCount; ++i) {
      buffers[size_t(i)] = newFrame();
      std::fill(buffers[size_t(i)]->begin(), buffers[size_t(i)]->begin() + kImagePixels, value(i));
      feld[size_t(i)] = buffers[size_t(i)].get();
    }
  }
  uint16_t at(int i) const { return (*buffers[size_t(i)])[12345]; }
  std::array<FrameBuffer, kSpFrameCount> buffers;
  TFrameFeld16 feld{};
};

TEST(PulseCombination, PairsStepBackFromTheTopFrame) {
  struct Case {
    int count, extra;
    std::vector<int> high, low;
  };
  const Case cases[] = {
      {4, 0, {6}, {5}},
      {5, 0, {7}, {6}},
      {6, 0, {8, 6}, {7, 5}},
      {8, 0, {10, 8, 6}, {9, 7, 5}},
      {10, 0, {12, 10, 8, 6}, {11, 9, 7, 5}},
      {20, 0, {22, 20, 18, 16}, {21, 19, 17, 15}},
      {8, 6, {14, 12, 10}, {13, 11, 9}},  // an enhanced pulse starts e - 2 further on
      {1, 0, {3}, {2}},
      {56, 0, {58, 56, 54, 52}, {57, 55, 53, 51}},
      {58, 0, {58, 56, 54}, {57, 55, 53}},  // slot 60 does not exist
      {70, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count << " extra " << c.extra);
    const PulsePairs p = pulsePairs(c.count, c.extra);
    EXPECT_EQ(p.high, c.high);
    EXPECT_EQ(p.low, c.low);
  }
}

TEST(PulseCombination, FsIsTheMeanPairDifference) {
  // Frames with measuring light (even slots) 40 above their neighbours.
  FrameSet frames([](int i) { return uint16_t(i % 2 ? 1000 + i : 1040 + i); });
  auto fs = newFrame();
  combinePulseFrames(frames.feld, 4, 0, *fs);
  EXPECT_EQ((*fs)[100], 1046 - 1005);
  combinePulseFrames(frames.feld, 10, 0, *fs);
  EXPECT_EQ((*fs)[100], ((1052 + 1050 + 1048 + 1046) - (1011 + 1009 + 1007 + 1005)) / 4);
  // The low frames brighter: 0, not a wrapped value.
  combinePulseFrames(frames.feld, 5, 0, *fs);
  EXPECT_EQ((*fs)[100], 0);
  // A missing frame leaves its pair out; no pair at all clears Fs.
  frames.feld[12] = nullptr;
  combinePulseFrames(frames.feld, 10, 0, *fs);
  EXPECT_EQ((*fs)[100], ((1050 + 1048 + 1046) - (1009 + 1007 + 1005)) / 3);
  combinePulseFrames(frames.feld, 70, 0, *fs);
  EXPECT_EQ((*fs)[100], 0);
}

TEST(PulseRepair, FillsTheFirstGapAndKeepsEveryFrame) {
  struct Case {
    const char* what;
    int n, gapAt;  // gapAt: first slot whose frame is missing (-1: none)
    int position;
    uint16_t filled;
  };
  // Frame k holds 100 + 10 k; ids count from 500 with the frame at gapAt missing.
  const Case cases[] = {
      {"no gap", 8, -1, -1, 0},
      {"gap at 1: a copy of frame 3", 8, 1, 1, 100 + 10 * 3},
      {"gap at 5: mean of 3 and 7", 8, 5, 5, (100 + 10 * 3 + 100 + 10 * 7) / 2},
      {"gap beyond n is not looked for", 4, 6, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The frame that was lost is not in the set: from gapAt on, slot k holds frame k + 1.
    auto frameAt = [&](int k) { return c.gapAt >= 0 && k >= c.gapAt ? k + 1 : k; };
    FrameSet frames([&](int k) { return uint16_t(100 + 10 * frameAt(k)); });
    TFrameStatusFeld st{};
    TFrameIDFeld ids{};
    TFrameQSFeld qs{};
    for (int k = 0; k < kSpFrameCount; ++k) {
      st[size_t(k)] = uint8_t(k);
      ids[size_t(k)] = uint32_t(500 + frameAt(k));
      qs[size_t(k)] = uint32_t(k);
    }
    const PulseRepair r = repairLostPulseFrame(frames.feld, st, ids, qs, c.n);
    EXPECT_EQ(r.position, c.position);
    if (c.position < 0) {
      EXPECT_EQ(frames.at(2), 120);
      continue;
    }
    const int i = c.position;
    EXPECT_EQ(frames.at(i), c.filled);
    EXPECT_EQ(ids[size_t(i)], 0u);
    EXPECT_EQ(st[size_t(i)], 0);
    EXPECT_EQ(r.prev, i - 1);
    EXPECT_EQ(r.next, i) << "the status that moved up";
    // Frames after the gap moved up by one, each into its own buffer.
    for (int k = i + 1; k <= 2 * c.n; ++k) {
      EXPECT_EQ(frames.at(k), 100 + 10 * k) << k;
      EXPECT_EQ(ids[size_t(k)], uint32_t(500 + k)) << k;
    }
    EXPECT_EQ(frames.at(2 * c.n + 1), 100 + 10 * (2 * c.n + 2)) << "beyond 2n nothing moves";
  }
}

TEST(PulseRepair, TheMeanIsLimitedAndTheSlotsStayInTheSet) {
  // Slot 4 moves up to 5; the frames around the gap at 3 are then both bright.
  FrameSet frames([](int k) { return uint16_t(k == 1 || k == 4 ? 30000 : 7); });
  TFrameStatusFeld st{};
  TFrameIDFeld ids{};
  TFrameQSFeld qs{};
  for (int k = 0; k < kSpFrameCount; ++k) ids[size_t(k)] = uint32_t(k + 1);
  ids[3] = 99;
  const PulseRepair r = repairLostPulseFrame(frames.feld, st, ids, qs, 3);
  EXPECT_EQ(r.position, 3);
  EXPECT_EQ(frames.at(3), 16000) << "min(30000 + 30000, 32000) / 2";
  // A long pulse moves at most up to slot 59.
  FrameSet many;
  TFrameIDFeld none{};
  none[0] = 10;
  EXPECT_EQ(repairLostPulseFrame(many.feld, st, none, qs, 40).position, 1);
  EXPECT_EQ(many.at(59), 58);
}

// Which pulses carry the measuring light in every high frame the combination
// reads (8 frames: the high slots 10, 8, 6); a slot a repair filled in has
// no status byte and counts as lit when the frames it was made from are.
TEST(PulseLight, TheHighFramesAndARepairedSlotMustCarryTheMeasuringLight) {
  constexpr uint8_t kLit = ctrl::status::kMeasuringLight;
  struct Case {
    const char* what;
    std::vector<int> dark;  // slots whose status lacks the light
    int repaired;
    bool lit;
  } cases[] = {
      {"all high frames lit", {}, -1, true},
      {"a low frame dark as it should be", {7}, -1, true},
      {"a high frame dark", {8}, -1, false},
      {"the repaired slot, its neighbours lit", {8}, 8, true},
      {"the repaired slot, a neighbour dark", {8, 10}, 8, false},
      {"the repaired slot, the one below dark", {6, 8}, 8, false},
      {"a dark high frame beside a repaired one", {6, 8}, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFrameStatusFeld st{};
    for (int k = 0; k < kSpFrameCount; ++k) st[size_t(k)] = k % 2 == 0 ? kLit : 0;
    for (int k : c.dark) st[size_t(k)] = 0;
    EXPECT_EQ(pulseHighFramesLit(st, 8, 0, c.repaired), c.lit);
  }
}

// Which pulses the combination may be made of (8 frames: it reads slots 5
// to 10; slot 2 announces the pulse, which lights slots 3 to 10): every
// frame it reads, and the one that announces the pulse, must follow slot 0
// without a gap and be marked as the pulse's; a slot a repair filled in
// must have been made of such frames.
TEST(PulseLight, EveryFrameTheCombinationReadsMustBeThePulses) {
  constexpr uint8_t kLit = ctrl::status::kPhasePulse, kAfter = ctrl::status::kPhaseAfterPulse;
  struct Case {
    const char* what;
    std::vector<std::pair<int, uint8_t>> phase;  // slots whose phase differs
    int gapFrom;                                 // slots from here on skip one more id (-1: none)
    int repaired;
    bool whole;
  } cases[] = {
      {"the pulse's frames in a row", {}, -1, -1, true},
      {"a frame lost, its slot filled from its neighbours", {{8, 0}}, -1, 8, true},
      {"a second frame lost besides the filled-in one", {{8, 0}}, 9, 8, false},
      {"a frame lost and not filled in", {}, 7, -1, false},
      {"a gap before the frames read", {}, 4, -1, false},
      {"a frame lost before the pulse, the pulse filled in a slot up", {{2, 0}, {11, kLit}}, -1, 2, false},
      {"the last frame read already after the pulse", {{10, kAfter}}, -1, -1, false},
      {"the last frame filled in from one after the pulse", {{10, 0}, {12, kAfter}}, -1, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFrameStatusFeld st{};
    TFrameIDFeld ids{};
    for (int k = 0; k < kSpFrameCount; ++k) {
      st[size_t(k)] = k >= 2 && k <= 10 ? kLit : 0;
      ids[size_t(k)] = uint32_t(100 + k + (c.gapFrom >= 0 && k >= c.gapFrom ? 1 : 0));
    }
    for (const auto& [k, phase] : c.phase) st[size_t(k)] = phase;
    if (c.repaired >= 0) ids[size_t(c.repaired)] = 0;
    EXPECT_EQ(pulseFramesWhole(st, ids, 8, 0, c.repaired), c.whole);
  }
}

TEST(PulseSaturation, MarksThePixelsAtTheTopOfTheRangeInEveryFrameTheCombinationReads) {
  EXPECT_EQ(pulseSaturationLevel(4095), 4080) << "frames of 12-bit values";
  const int32_t level = pulseSaturationLevel(1023);
  ASSERT_EQ(level, 1020) << "t255 of full scale 1023";
  FrameSet frames([](int) { return uint16_t(500); });
  const auto set = [&](int frame, size_t pixel, uint16_t v) { (*frames.buffers[size_t(frame)])[pixel] = v; };
  set(6, 100, 1023);  // the high frame of a pulse of 4 frames
  set(5, 200, 1020);  // its low frame, at the level
  set(6, 200, 1023);  // the same pixel twice counts once
  set(6, 300, 1019);  // just below
  set(7, 400, 1023);  // a frame the combination does not read
  auto marks = newFrame();
  std::fill(marks->begin(), marks->end(), uint16_t(7));
  EXPECT_EQ(markSaturatedPulsePixels(frames.feld, 4, 0, level, *marks), 2);
  EXPECT_EQ((*marks)[100], 1);
  EXPECT_EQ((*marks)[200], 1);
  EXPECT_EQ((*marks)[300], 0);
  EXPECT_EQ((*marks)[400], 0);
  EXPECT_EQ((*marks)[0], 0) << "every pixel is marked or cleared";
  // Ten frames read slots 5 to 12; a pair with a missing frame is not read.
  EXPECT_EQ(markSaturatedPulsePixels(frames.feld, 10, 0, level, *marks), 3);
  frames.feld[6] = nullptr;
  EXPECT_EQ(markSaturatedPulsePixels(frames.feld, 10, 0, level, *marks), 1);
  EXPECT_EQ((*marks)[400], 1);
}

// The acquisition thread's part of a pulse, played on the capture's first
// wait: the slots were filled in this pulse and the request is served.
class ServingClock final : public Clock {
 public:
  ServingClock(Clock& base, Acquisition& acquisition, TVovozuzi& device)
      : base_(base), acquisition_(acquisition), device_(device) {}
  Duration monotonic() const override { return base_.monotonic(); }
  WallTime wallNow() const override { return base_.wallNow(); }
  bool sleepFor(Duration d, std::stop_token stop) override {
    if (serve && device_.SP_aktiv) {
      std::lock_guard lock(acquisition_.state().slotsMutex);
      acquisition_.state().slots.filled = kSpFrameCount;
      device_.SP_aktiv = false;
    }
    return base_.sleepFor(d, stop);
  }
  bool serve = true;

 private:
  Clock& base_;
  Acquisition& acquisition_;
  TVovozuzi& device_;
};

class SnapSpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.acquisition->env().FsALoff = &factors_;
    rig_.acquisition->env().clock = &serving_;
    rig_.acquisition->env().warning = [this](const std::string& w) { warnings_.push_back(w); };
    factors_.F = {1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9};
  }
  // A pulse whose frames are the set as it stands.
  bool snap(bool FoFm, int frames, double FmKomp) {
    PulseRequest r;
    r.FoFm = FoFm;
    r.frames = frames;
    r.FmKomp = FmKomp;
    r.into = set_.feld;
    const int64_t t0 = clock_.monotonicMs();
    const bool captured = rig_.acquisition->snapSp(*rig_.camera, r).captured();
    waitedMs_ = clock_.monotonicMs() - t0;
    return captured;
  }

  FakeClock clock_;
  test::AcquisitionRig rig_{clock_};
  ServingClock serving_{clock_, *rig_.acquisition, *rig_.device};
  TFs_ALoff factors_{TRILB, *rig_.device};
  FrameSet set_{[](int i) { return uint16_t(i % 2 ? 100 : 300); }};
  std::vector<std::string> warnings_;
  int64_t waitedMs_ = 0;
};

TEST_F(SnapSpTest, APulseNobodyServesChangesNothingAndIsReported) {
  serving_.serve = false;  // no thread takes the pulse
  std::fill(rig_.camera->FsFrame->begin(), rig_.camera->FsFrame->end(), uint16_t(555));
  std::fill(rig_.camera->FmFrame->begin(), rig_.camera->FmFrame->end(), uint16_t(777));
  for (bool FoFm : {false, true}) {
    SCOPED_TRACE(FoFm);
    warnings_.clear();
    EXPECT_FALSE(snap(FoFm, 4, 1.5));
    EXPECT_EQ(waitedMs_, kPulseWaitMs);
    EXPECT_FALSE(rig_.device->SP_aktiv);
    EXPECT_EQ(warnings_, std::vector<std::string>{kPulseNotCapturedWarning});
    EXPECT_EQ((*rig_.camera->FsFrame)[0], 555) << "Fm' stays";
    EXPECT_EQ((*rig_.camera->FmFrame)[0], 777) << "Fm stays";
    EXPECT_FALSE(rig_.camera->validFm());
    EXPECT_FALSE(rig_.camera->newSp);
  }
}

TEST_F(SnapSpTest, AServedPulseIsCombinedAtOnce) {
  rig_.device->AL_aktiv = true;  // no table factor
  EXPECT_TRUE(snap(false, 4, 1.5));
  EXPECT_LT(waitedMs_, 100);
  EXPECT_EQ(rig_.device->SPtyp, aSP);
  EXPECT_EQ((*rig_.camera->FsFrame)[0], 300);  // (300 - 100) x 1.5
  EXPECT_TRUE(rig_.camera->newSp);
  EXPECT_FALSE(rig_.camera->validFm());
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(SnapSpTest, TheFmFactorOfThePulseStepScalesTheCallersWithoutActinicLight) {
  struct Case {
    const char* what;
    bool al;
    int alStep;
    int spStep;
    uint16_t fs;
  };
  const Case cases[] = {
      {"actinic light off, step 3", false, 0, 3, 480},  // 200 x the caller's 2.0 x 1.2
      {"actinic light on at step 0", true, 0, 10, 760},
      {"actinic light on at step 5", true, 5, 3, 400},  // the caller's 2.0
      {"step outside the table", false, 0, 0, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig_.device->AL_aktiv = c.al;
    rig_.plainDevice->alStep = c.alStep;
    rig_.device->current_SPstep = c.spStep;
    EXPECT_TRUE(snap(false, 4, 2.0));
    EXPECT_EQ((*rig_.camera->FsFrame)[0], c.fs);
  }
}

TEST_F(SnapSpTest, CorrectionSaturationAndTheFoFmPulse) {
  rig_.device->AL_aktiv = true;
  std::fill(rig_.camera->KorrFrame->begin(), rig_.camera->KorrFrame->begin() + 2999, uint16_t(64));
  std::fill(rig_.camera->FoStrFrame->begin(), rig_.camera->FoStrFrame->end(), uint16_t(77));
  EXPECT_TRUE(snap(true, 4, 2.6));
  EXPECT_EQ(rig_.device->SPtyp, aFmSP);
  EXPECT_EQ((*rig_.camera->FsFrame)[0], 1040) << "200 x 2.6 x (1 + 64/64)";
  EXPECT_EQ((*rig_.camera->FsFrame)[5000], 520);
  EXPECT_FALSE(rig_.camera->SatWarning) << "2,999 pixels above 254 x 4 are not yet too many";
  EXPECT_TRUE(rig_.camera->validFm());
  EXPECT_EQ((*rig_.camera->FmFrame)[0], 1040);
  EXPECT_EQ((*rig_.camera->FoFrame)[0], 77);
  std::fill(rig_.camera->KorrFrame->begin(), rig_.camera->KorrFrame->begin() + 3000, uint16_t(64));
  EXPECT_TRUE(snap(false, 4, 2.6));
  EXPECT_TRUE(rig_.camera->SatWarning);
}

// A pulse that drives the camera to the top of its range in both frames of
// a pair: their difference, Fm', stays low, and the check of Fm' finds
// nothing; the frames themselves show it.
TEST_F(SnapSpTest, APulseAtTheTopOfTheCamerasRangeIsFoundInItsFrames) {
  rig_.device->AL_aktiv = true;
  for (int f : {5, 6}) std::fill(set_.buffers[size_t(f)]->begin(), set_.buffers[size_t(f)]->begin() + 5000, uint16_t(1023));
  ASSERT_TRUE(snap(true, 4, 1.0));
  EXPECT_EQ((*rig_.camera->FsFrame)[0], 0);
  EXPECT_FALSE(rig_.camera->SatWarning);
  const TPlinkCamera& cam = *rig_.camera;
  EXPECT_EQ(cam.SpSatCount, 5000);
  ASSERT_TRUE(cam.SpSatFrame);
  EXPECT_EQ((*cam.SpSatFrame)[4999], 1);
  EXPECT_EQ((*cam.SpSatFrame)[5000], 0);
  // A capture without Fm' (the first pulses of an e-SP mean) marks nothing.
  ASSERT_TRUE(snap(false, 0, 1.0));
  EXPECT_EQ(cam.SpSatCount, 0);
}

TEST_F(SnapSpTest, WithoutPulseFramesFsStaysAndFoFmIsStillStored) {
  std::fill(rig_.camera->FsFrame->begin(), rig_.camera->FsFrame->end(), uint16_t(555));
  std::fill(rig_.camera->FoStrFrame->begin(), rig_.camera->FoStrFrame->end(), uint16_t(66));
  EXPECT_TRUE(snap(true, 0, 1.0));
  EXPECT_EQ((*rig_.camera->FsFrame)[0], 555);
  EXPECT_EQ((*rig_.camera->FmFrame)[0], 555);
  EXPECT_EQ((*rig_.camera->FoFrame)[0], 66);
  EXPECT_TRUE(rig_.camera->validFm());
}

}  // namespace
}  // namespace zovo
