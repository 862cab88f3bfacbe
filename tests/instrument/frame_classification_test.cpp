// The image vote that tells frames with measuring light from frames without,
// and the accumulator rules.
#include "instrument/frame_classification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace zovo {
namespace {

// Adds `delta` to every pixel of patch (a, b), a, b = 1..5.
void shiftPatch(Bildfeld& f, int a, int b, int delta) {
  for (int y = 80 * b + 1; y <= 80 * b + 10; ++y)
    for (int x = 107 * a + 1; x <= 107 * a + 10; ++x) f[size_t(x + 640 * y)] = uint16_t(f[size_t(x + 640 * y)] + delta);
}

TEST(TypFromFrame, VotesPatchByPatch) {
  struct Case {
    const char* what;
    int brighter, darker;  // patches (in reading order) brighter / darker than the previous frame
    int delta;             // per pixel
    hlFrame typ;
  };
  const Case cases[] = {
      {"all brighter", 25, 0, 30, hlFrame::highTyp},
      {"all darker", 0, 25, 30, hlFrame::lowTyp},
      {"13 brighter, 12 darker", 13, 12, 30, hlFrame::highTyp},
      {"12 brighter, 13 darker", 12, 13, 30, hlFrame::lowTyp},
      {"one brighter only", 1, 0, 30, hlFrame::highTyp},
      {"even", 5, 5, 30, hlFrame::noTyp},
      {"exactly at the threshold", 25, 0, 20, hlFrame::noTyp},
      {"just above the threshold", 25, 0, 21, hlFrame::highTyp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto prev = newFrame(), cur = newFrame();
    std::fill(prev->begin(), prev->end(), uint16_t(500));
    *cur = *prev;
    int k = 0;
    for (int a = 1; a <= 5; ++a)
      for (int b = 1; b <= 5; ++b, ++k) {
        if (k < c.brighter)
          shiftPatch(*cur, a, b, c.delta);
        else if (k < c.brighter + c.darker)
          shiftPatch(*cur, a, b, -c.delta);
      }
    hlFrame typ = hlFrame::eSP1;
    EXPECT_EQ(TypFromFrame(prev.get(), cur.get(), typ, kVoteThreshold), c.typ != hlFrame::noTyp);
    EXPECT_EQ(typ, c.typ);
  }
}

TEST(TypFromFrame, LooksOnlyAtThePatches) {
  // Everything outside the 25 patches may change without a vote.
  auto prev = newFrame(), cur = newFrame();
  std::fill(cur->begin(), cur->end(), uint16_t(4000));
  for (int a = 1; a <= 5; ++a)
    for (int b = 1; b <= 5; ++b) shiftPatch(*cur, a, b, -4000);
  hlFrame typ = hlFrame::highTyp;
  EXPECT_FALSE(TypFromFrame(prev.get(), cur.get(), typ, kVoteThreshold));
  EXPECT_EQ(typ, hlFrame::noTyp);
}

TEST(TypFromFrame, WithoutAFrameLeavesTheTypeAlone) {
  auto f = newFrame();
  hlFrame typ = hlFrame::lowTyp;
  EXPECT_FALSE(TypFromFrame(nullptr, f.get(), typ, kVoteThreshold));
  EXPECT_FALSE(TypFromFrame(f.get(), nullptr, typ, kVoteThreshold));
  EXPECT_EQ(typ, hlFrame::lowTyp);
}

TEST(Accumulation, DampingConvergesAndLevelZeroFollowsEveryFrame) {
  auto frame = newFrame();
  auto acc = newAccumulator();
  std::fill(frame->begin(), frame->end(), uint16_t(700));
  // Level 1 halves the distance each frame; a constant input is reached.
  for (int i = 0; i < 40; ++i) accumulateDamped(*frame, *acc, 10, 8, dampingWeight(1));
  EXPECT_EQ((*acc)[0] / 256, 692);
  EXPECT_NEAR((*acc)[0], 692 * 256, 256);
  // Level 5 moves a thirty-second of the way.
  accumulateReplace(*frame, *acc, 10, 0);
  std::fill(frame->begin(), frame->end(), uint16_t(0));
  accumulateDamped(*frame, *acc, 10, 0, dampingWeight(5));
  EXPECT_EQ((*acc)[0], 700 * 256 - 700 * 8);
  // Level 0 replaces.
  std::fill(frame->begin(), frame->end(), uint16_t(123));
  accumulateReplace(*frame, *acc, 10, 3);
  EXPECT_EQ((*acc)[5], 120 * 256);
  EXPECT_EQ((*acc)[10], 0) << "only the first n elements";
  // Other levels keep the accumulator.
  EXPECT_EQ(dampingWeight(6), -1);
  EXPECT_EQ(dampingWeight(-1), -1);
}

TEST(Accumulation, PixelsBelowTheOffsetGoNegative) {
  auto frame = newFrame();
  auto acc = newAccumulator();
  (*frame)[0] = 3;
  accumulateReplace(*frame, *acc, 1, 10);
  EXPECT_EQ((*acc)[0], -7 * 256);
  accumulateDamped(*frame, *acc, 1, 10, 128);
  EXPECT_EQ((*acc)[0], -7 * 256);
}

// Every damping level over whole frames, against the rule pixel by pixel:
// A += (pixel - offset - A div 256) x weight, A div 256 truncated toward zero.
// Counts that are not whole vector steps, accumulators below zero and
// 16-bit pixels included.
TEST(Accumulation, DampingFollowsTheRuleOnEveryPixel) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> pixel(0, 65535), start(-(1 << 24), 1 << 24);
  auto frame = newFrame();
  auto acc = newAccumulator();
  std::vector<int32_t> expected(kImagePixels + 40);
  struct Case {
    size_t n;
    int32_t offset;
  };
  for (const Case c : {Case{kImagePixels, 0}, Case{kImagePixels - 7, 64}, Case{37, 1000}, Case{0, 3}}) {
    // The pixels beyond n must stay as they are.
    const size_t checked = c.n + 40;
    for (int level = 1; level <= 5; ++level) {
      SCOPED_TRACE(testing::Message() << "n " << c.n << ", level " << level);
      for (size_t i = 0; i < checked; ++i) {
        (*frame)[i] = uint16_t(pixel(rng));
        (*acc)[i] = expected[i] = start(rng);
      }
      const int32_t weight = dampingWeight(level);
      for (size_t i = 0; i < c.n; ++i)
        expected[i] += (int32_t((*frame)[i]) - c.offset - expected[i] / 256) * weight;
      accumulateDamped(*frame, *acc, c.n, c.offset, weight);
      size_t differing = 0, first = 0;
      for (size_t i = checked; i-- > 0;)
        if ((*acc)[i] != expected[i]) ++differing, first = i;
      EXPECT_EQ(differing, 0u) << "first at " << first << ": " << (*acc)[first] << " instead of " << expected[first];
    }
  }
}

TEST(Accumulation, FoAverageIsTheMeanEvenForLongAverages) {
  auto frame = newFrame();
  auto acc = newAccumulator();
  // The mean of 100, 200, 300, 400 frame by frame.
  for (int k = 0; k < 4; ++k) {
    std::fill(frame->begin(), frame->end(), uint16_t(100 * (k + 1)));
    accumulateAverage(*frame, *acc, 4, 0, k);
  }
  EXPECT_EQ((*acc)[0], 250 * 256);
  // A bright accumulator averaged over many frames: the product A x count
  // is far beyond 32 bits.
  std::fill(acc->begin(), acc->end(), 60000 * 256);
  std::fill(frame->begin(), frame->end(), uint16_t(60256));
  accumulateAverage(*frame, *acc, 4, 0, 1000);
  EXPECT_EQ((*acc)[0], 60000 * 256 + 256 * 256 / 1001);
}

// The accumulator the acquisition threads keep, narrow where that is exact,
// against the 32-bit rules step by step: every level, offsets, pixels below
// the offset, the edges of the narrow range, pixels beyond it (at the start,
// in the middle and in the tail of a frame), level changes, Fo averages,
// another pixel count, and values read between steps or only at the end.
TEST(FrameAccumulator, GivesTheValuesOfTheWideRules) {
  enum Op { kReplace, kDamp, kAverage, kStartOver };
  struct Step {
    Op op;
    int level;  // the average's count for kAverage
    int32_t offset;
    size_t n;
    int lo, hi;             // pixels drawn from lo..hi, or alternating lo and hi when alternate
    bool alternate = false;
    size_t spikeAt = 0;     // with spike > 0: one pixel of this value there
    int spike = 0;
  };
  struct Case {
    std::string what;
    std::vector<Step> steps;
    int narrowAtEnd;  // 1 narrow, 0 wide, -1 either
    bool readEachStep = true;
  };
  constexpr size_t N = kImagePixels;
  std::vector<Case> cases;
  for (int level = 1; level <= 5; ++level)
    for (int32_t offset : {0, 255}) {
      const size_t n = offset == 0 ? N : N - 7;  // a tail that is no whole vector step
      Case c{"10-bit frames, level " + std::to_string(level) + ", offset " + std::to_string(offset),
             {{kReplace, level, offset, n, 0, 1023}},
             1,
             level % 2 == 0};
      for (int k = 0; k < 6; ++k) c.steps.push_back({kDamp, level, offset, n, 0, 1023});
      cases.push_back(c);
    }
  cases.push_back({"12-bit frames at level 2 stay narrow", {{kReplace, 2, 64, N, 0, 4095}, {kDamp, 2, 64, N, 0, 4095},
                                                             {kDamp, 2, 64, N, 0, 4095}}, 1});
  cases.push_back({"12-bit frames at level 5 are too wide", {{kReplace, 5, 64, N, 0, 4095}, {kDamp, 5, 64, N, 0, 4095},
                                                              {kDamp, 5, 64, N, 0, 4095}}, 0});
  cases.push_back({"16-bit frames", {{kReplace, 1, 0, N, 0, 65535}, {kDamp, 1, 0, N, 0, 65535}}, 0});
  // At level 5 with offset 255 the narrow form takes pixels up to 1278:
  // frames alternating between 0 and that drive the values to both ends.
  {
    Case c{"the edges of the narrow range", {{kReplace, 5, 255, N, 0, 1278, true}}, 1};
    for (int k = 0; k < 40; ++k) c.steps.push_back({kDamp, 5, 255, N, k % 8 < 4 ? 1278 : 0, k % 8 < 4 ? 1278 : 0});
    cases.push_back(c);
  }
  cases.push_back({"just beyond the edge", {{kReplace, 5, 255, N, 1279, 1279}, {kDamp, 5, 255, N, 1279, 1279}}, 0});
  {
    // The largest offset the narrow form takes at level 5: values down to
    // -1023 x 32.
    Case c{"the largest offset", {{kReplace, 5, 1023, N, 0, 2046, true}}, 1};
    for (int k = 0; k < 40; ++k) c.steps.push_back({kDamp, 5, 1023, N, k % 8 < 4 ? 0 : 2046, k % 8 < 4 ? 0 : 2046});
    cases.push_back(c);
  }
  for (size_t at : {size_t(0), size_t(100003), N - 3})
    cases.push_back({"one pixel beyond the range at " + std::to_string(at),
                     {{kReplace, 2, 10, N, 0, 1023},
                      {kDamp, 2, 10, N, 0, 1023},
                      {kDamp, 2, 10, N, 0, 1023, false, at, 60000},
                      {kDamp, 2, 10, N, 0, 1023}},
                     0,
                     at != 0});
  cases.push_back({"a pixel beyond the range in a replace, then a new start",
                   {{kReplace, 3, 0, N, 0, 1023, false, 5000, 40000},
                    {kDamp, 3, 0, N, 0, 1023},
                    {kStartOver, 0, 0, N, 0, 0},
                    {kReplace, 3, 0, N, 0, 1023},
                    {kDamp, 3, 0, N, 0, 1023}},
                   1});
  cases.push_back({"offsets outside the narrow range",
                   {{kReplace, 5, 2000, N, 0, 4095}, {kDamp, 5, 2000, N, 0, 4095}, {kDamp, 5, -5, N, 0, 1023}}, 0});
  cases.push_back({"level 2 to 5 fits, 5 to 1 does not",
                   {{kReplace, 2, 30, N, 0, 1023},
                    {kDamp, 2, 30, N, 0, 1023},
                    {kDamp, 5, 30, N, 0, 1023},
                    {kDamp, 5, 30, N, 0, 1023},
                    {kDamp, 1, 30, N, 0, 1023},
                    {kDamp, 1, 30, N, 0, 1023}},
                   0});
  cases.push_back({"level 0 then level 2, unread",
                   {{kReplace, 0, 30, N, 0, 1023},
                    {kReplace, 0, 30, N, 0, 1023},
                    {kDamp, 2, 30, N, 0, 1023},
                    {kDamp, 2, 30, N, 0, 1023},
                    {kDamp, 6, 30, N, 0, 1023}},
                   1,
                   false});
  cases.push_back({"an Fo average, then damping",
                   {{kReplace, 2, 0, N, 0, 1023},
                    {kAverage, 0, 0, N, 0, 1023},
                    {kAverage, 1, 0, N, 0, 1023},
                    {kAverage, 2, 0, N, 0, 1023},
                    {kDamp, 2, 0, N, 0, 1023},
                    {kDamp, 2, 0, N, 0, 1023}},
                   -1});
  cases.push_back({"another pixel count",
                   {{kReplace, 2, 0, N, 0, 1023},
                    {kDamp, 2, 0, N, 0, 1023},
                    {kReplace, 2, 0, 77, 0, 1023},
                    {kDamp, 2, 0, N, 0, 1023},
                    {kDamp, 2, 0, 1000, 0, 1023},
                    {kDamp, 2, 0, N, 0, 1023}},
                   -1,
                   false});

  std::mt19937 rng(11);
  auto frame = newFrame();
  std::vector<int32_t> expected(kFrameElements);
  auto scratch = newAccumulator();  // the Fo average's own rule
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameAccumulator acc;
    std::fill(expected.begin(), expected.end(), 0);
    size_t top = 0;
    for (size_t k = 0; k < c.steps.size(); ++k) {
      const Step& st = c.steps[k];
      top = std::max(top, st.n);
      std::uniform_int_distribution<int> pixel(st.lo, st.hi);
      for (size_t i = 0; i < st.n + 40; ++i)
        (*frame)[i] = uint16_t(st.alternate ? (i % 2 ? st.hi : st.lo) : pixel(rng));
      if (st.spike > 0) (*frame)[st.spikeAt] = uint16_t(st.spike);
      const int32_t weight = dampingWeight(st.level);
      switch (st.op) {
        case kReplace:
          acc.replace(*frame, st.n, st.offset, st.level);
          for (size_t i = 0; i < st.n; ++i) expected[i] = (int32_t((*frame)[i]) - st.offset) * 256;
          break;
        case kDamp:
          acc.damp(*frame, st.n, st.offset, st.level);
          if (weight > 0)
            for (size_t i = 0; i < st.n; ++i)
              expected[i] += (int32_t((*frame)[i]) - st.offset - expected[i] / 256) * weight;
          break;
        case kAverage:
          acc.average(*frame, st.n, st.offset, st.level);
          std::copy(expected.begin(), expected.end(), scratch->begin());
          accumulateAverage(*frame, *scratch, st.n, st.offset, st.level);
          std::copy(scratch->begin(), scratch->end(), expected.begin());
          break;
        case kStartOver:
          acc.startOver();
          break;
      }
      if (!c.readEachStep && k + 1 < c.steps.size()) continue;
      const IntBildfeld& got = acc.values();
      size_t differing = 0, first = 0;
      for (size_t i = top + 40; i-- > 0;)
        if (got[i] != expected[i]) ++differing, first = i;
      ASSERT_EQ(differing, 0u) << "step " << k << ", first at " << first << ": " << got[first] << " instead of "
                               << expected[first];
    }
    if (c.narrowAtEnd >= 0 && FrameAccumulator::narrowFormUsed()) {
      EXPECT_EQ(acc.isNarrow(), c.narrowAtEnd == 1);
    }
  }
}

// The frames kept for a record's F: their plain mean less the offset, and
// as many of the last pairs as show the leaf as the last pair does. Eight
// pairs of a 100-count signal on noisy pixels, whose signal falls by the
// given share from each pair to the next (as F does after a pulse).
TEST(RecentFrames, AFallingSignalTakesOnlyThePairsThatShowTheLeafAsItIsNow) {
  struct Case {
    const char* what;
    double fallPerPair;
    size_t pairs;
  };
  const Case cases[] = {
      {"steady", 0.0, 8},
      {"drifting by 0.1 % a pair", 0.001, 8},
      {"falling by 0.3 % a pair", 0.003, 4},
      {"falling by 3 % a pair (after a pulse)", 0.03, 1},
  };
  constexpr size_t n = 100000;
  constexpr int32_t offset = 32;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 4.0);
    RecentFrames high, low;
    auto f = newFrame();
    double signal = 100.0 / std::pow(1.0 - c.fallPerPair, 9);
    for (int pair = 0; pair < 9; ++pair) {
      signal *= 1.0 - c.fallPerPair;
      for (size_t i = 0; i < n; ++i) (*f)[i] = uint16_t(std::lround(offset + 50 + signal + noise(rng)));
      high.push(*f, n, offset, 8);
      for (size_t i = 0; i < n; ++i) (*f)[i] = uint16_t(std::lround(50 + noise(rng)));
      low.push(*f, n, 0, 8);
    }
    ASSERT_EQ(high.count(), 8u);
    const size_t taken = steadyRecentPairs(high, low, 8, n);
    EXPECT_EQ(taken, c.pairs);
    // The last pair's signal is 100 counts; the mean of the pairs taken
    // lies within half a percent of it, in the accumulators' scale.
    std::vector<int32_t> hi(n), lo(n);
    high.mean(taken, n, hi.data());
    low.mean(taken, n, lo.data());
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(hi[i] - lo[i]) / 256.0;
    EXPECT_NEAR(sum / double(n), 100.0, 0.5);
  }
}

}  // namespace
}  // namespace zovo
