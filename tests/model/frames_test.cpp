// Frame buffers, full scale and the whole-frame helpers.
#include "model/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/numerics.h"
#include "support/frame_fixtures.h"

namespace zovo {
namespace {

using test::at;
using test::uniformFrame;

class FramesTest : public ::testing::Test {};

// Each full scale gets the smallest shift that brings (fullScale + 1) >> shift to at most 256. For
// example, 1023 gives 1024 >> 2 = 256 and 4095 gives 4096 >> 4 = 256, but 256 needs shift 1
// because 257 >> 0 would be 257.
TEST_F(FramesTest, FullScaleGivesDisplayShiftAndThresholds) {
  struct Case {
    int32_t fullScale;
    int shift;
  };
  for (const Case c : {Case{1023, 2}, Case{4095, 4}, Case{65535, 8}, Case{255, 0}, Case{256, 1},
                       Case{1, 0}}) {
    setFullScale(c.fullScale);
    EXPECT_EQ(displayShift(), c.shift) << c.fullScale;
    EXPECT_LE((c.fullScale + 1) >> displayShift(), 256);
  }
  // At full scale 1023 the shift is 2, so each threshold is the given value times 4; for example,
  // 254 gives 1016.
  setFullScale(1023);
  EXPECT_EQ(fullScaleThreshold(1), 4);
  EXPECT_EQ(fullScaleThreshold(2), 8);
  EXPECT_EQ(fullScaleThreshold(5), 20);
  EXPECT_EQ(fullScaleThreshold(12), 48);
  EXPECT_EQ(fullScaleThreshold(25), 100);
  EXPECT_EQ(fullScaleThreshold(254), 1016);
}

// FramesTest restores no state, so the 1023 and shift 2 expected here are what the test above left
// set; a refused value must leave them untouched.
TEST_F(FramesTest, FullScaleOutsideSixteenBitsIsRefusedAndChangesNothing) {
  for (int32_t bad : {0, -1, 65536}) {
    EXPECT_THROW(setFullScale(bad), ERangeError) << bad;
    EXPECT_EQ(fullScale(), 1023);
    EXPECT_EQ(displayShift(), 2);
  }
}

TEST_F(FramesTest, FrameFormatBoundsThePixelCount) {
  setFrameFormat(1280, 960);
  // 1280 x 960 is exactly kMaxPixelCount, so one more column (1281) is over the limit.
  EXPECT_EQ(pixelCount(), kMaxPixelCount);
  EXPECT_THROW(setFrameFormat(1281, 960), ERangeError);
  EXPECT_THROW(setFrameFormat(0, 10), ERangeError);
  // The two refused formats left the accepted 1280 x 960 in place.
  EXPECT_EQ(frameWidth(), 1280);
}

TEST_F(FramesTest, CopyFrameHandlesMissingFramesAndStopsAtThePixelCount) {
  FrameBuffer src = uniformFrame(7), dst = uniformFrame(3);
  (*dst)[kImagePixels] = 99;  // beyond the pixel count
  copyFrame(src.get(), nullptr);  // nothing, no crash
  copyFrame(src.get(), dst.get());
  EXPECT_EQ((*dst)[0], 7);
  EXPECT_EQ((*dst)[kImagePixels - 1], 7);
  EXPECT_EQ((*dst)[kImagePixels], 99);
  // A missing source clears the destination over the pixel count only, as the 99 past it shows.
  copyFrame(nullptr, dst.get());
  EXPECT_TRUE(isEmptyFrame(dst.get()));
  EXPECT_EQ((*dst)[kImagePixels], 99);
}

// The sum is clamped to the limit and to 65535 at most, and a negative limit gives 0. For example,
// 60000 + 60000 = 120000 with limit 100000 still ends at 65535.
TEST_F(FramesTest, AddFrameSaturatingClampsWithoutWrapping) {
  struct Case {
    int src, dst, limit, expected;
  };
  for (const Case c : {Case{20000, 20000, 32000, 32000}, Case{100, 200, 32000, 300},
                       Case{60000, 60000, 65535, 65535},  // 120,000 must not wrap to 54,464
                       Case{60000, 60000, 100000, 65535}, Case{5, 5, -3, 0}}) {
    FrameBuffer s = uniformFrame(c.src), d = uniformFrame(c.dst);
    addFrameSaturating(s.get(), d.get(), c.limit);
    EXPECT_EQ((*d)[12345], c.expected) << c.src << "+" << c.dst << " limit " << c.limit;
  }
  FrameBuffer d = uniformFrame(1);
  // A missing source leaves the destination as it was.
  addFrameSaturating(nullptr, d.get(), 10);
  EXPECT_EQ((*d)[0], 1);
}

// Only indices that are multiples of 75 are summed, from 0 through 306900, which is 4093 samples.
// Index 75 is sampled and 74 is not, so the sum is 1000 + 3 = 1003.
TEST_F(FramesTest, QuickSumsSampleEverySeventyFifthPixel) {
  FrameBuffer f = newFrame();
  (*f)[306900] = 1000;  // the last sample
  (*f)[306975] = 5000;  // past it
  (*f)[74] = 7;         // between samples
  (*f)[75] = 3;
  EXPECT_EQ(quickFrameSum(f.get()), 1003u);
  EXPECT_EQ(quickFrameSum(nullptr), 0u);

  AccumulatorBuffer acc = newAccumulator();
  for (size_t i = 0; i < kImagePixels; ++i) (*acc)[i] = 65535 * 256;
  // 4093 samples of 65535 x 256 (16,776,960 each) total about 6.9e10, far beyond int32, so the
  // expected value is built in int64.
  EXPECT_EQ(quickAccumulatorSum(acc.get()), int64_t(4093) * 65535 * 256);
}

// Indices 0 through 30720 (30721 pixels) are summed and the sum is shifted right by 8: 30721 >> 8
// = 120.
TEST_F(FramesTest, CheckValueSumsTheFirstPixels) {
  FrameBuffer f = newFrame();
  for (size_t i = 0; i <= 30721; ++i) (*f)[i] = 1;  // index 30,721 is not counted
  EXPECT_EQ(frameCheckValue(f.get()), 30721u >> 8);
  EXPECT_EQ(frameCheckValue(nullptr), 0u);
}

TEST_F(FramesTest, OrientationHelpersFollowTheCurrentFormat) {
  // A 3 x 2 format makes the first six elements the whole image, so element 6 shows whether an
  // operation stays inside the format.
  setFrameFormat(3, 2);
  const auto fresh = [] {
    FrameBuffer f = newFrame();
    for (int i = 0; i < 6; ++i) (*f)[size_t(i)] = uint16_t(i + 1);  // rows 1 2 3 / 4 5 6
    (*f)[6] = 77;
    return f;
  };
  struct Case {
    void (*op)(Bildfeld*);
    std::array<int, 6> expected;
  };
  // halveFrame shifts each pixel right by one: 1..6 become 0 1 1 2 2 3.
  for (const Case& c : {Case{rotateFrame180, {6, 5, 4, 3, 2, 1}},
                        Case{mirrorFrameRows, {3, 2, 1, 6, 5, 4}},
                        Case{flipFrameRows, {4, 5, 6, 1, 2, 3}},
                        Case{halveFrame, {0, 1, 1, 2, 2, 3}}}) {
    FrameBuffer f = fresh();
    c.op(f.get());
    for (int i = 0; i < 6; ++i) EXPECT_EQ((*f)[size_t(i)], c.expected[size_t(i)]) << i;
    EXPECT_EQ((*f)[6], 77);  // outside the format
    // A missing frame must be ignored by every operation.
    c.op(nullptr);
  }
}

TEST_F(FramesTest, EmptyMaxAndNormalize) {
  FrameBuffer f = newFrame();
  EXPECT_TRUE(isEmptyFrame(f.get()));
  EXPECT_TRUE(isEmptyFrame(nullptr));
  normalizeFrameToFullScale(f.get());  // m = 0: nothing
  EXPECT_TRUE(isEmptyFrame(f.get()));
  (*f)[kImagePixels] = 9;  // outside the working image
  EXPECT_TRUE(isEmptyFrame(f.get()));
  EXPECT_EQ(maxPixel(f.get()), 0);

  at(*f, 639, 479) = 500;
  at(*f, 0, 0) = 250;
  at(*f, 1, 0) = 1;
  EXPECT_FALSE(isEmptyFrame(f.get()));
  EXPECT_EQ(maxPixel(f.get()), 500);
  // The brightest pixel becomes the full scale, 1023, and the others scale by 1023 / 500 with
  // rounding: 250 gives 511.5, which rounds to 512, and 1 gives 2.046, which rounds to 2.
  normalizeFrameToFullScale(f.get());
  EXPECT_EQ(at(*f, 639, 479), 1023);
  EXPECT_EQ(at(*f, 0, 0), 512);  // 511.5, ties to even
  EXPECT_EQ(at(*f, 1, 0), 2);    // 2.046
}

TEST_F(FramesTest, ScaleFrameRoundsClampsAndRefusesNaN) {
  struct Case {
    int pixel;
    double factor;
    int expected;
  };
  for (const Case c : {Case{5, 0.5, 2}, Case{7, 0.5, 4}, Case{600, 2.0, 1023}, Case{100, -1.0, 0},
                       Case{100, 1.234, 123}}) {
    FrameBuffer f = uniformFrame(c.pixel);
    scaleFrame(f.get(), c.factor);
    EXPECT_EQ((*f)[1000], c.expected) << c.pixel << " x " << c.factor;
  }
  // A NaN or infinite factor throws before any pixel changes, so the frame still holds 100.
  FrameBuffer f = uniformFrame(100);
  EXPECT_THROW(scaleFrame(f.get(), std::nan("")), ERangeError);
  EXPECT_THROW(scaleFrame(f.get(), std::numeric_limits<double>::infinity()), ERangeError);
  EXPECT_EQ((*f)[0], 100);
}

TEST_F(FramesTest, IsAllDigits) {
  struct Case {
    const char* text;
    bool expected;
  };
  // The empty string counts as all digits, while a sign, a space or a decimal point makes the text
  // fail.
  for (const Case c : {Case{"", true}, Case{"0123456789", true}, Case{"12a", false},
                       Case{" 1", false}, Case{"-1", false}, Case{"1.5", false}})
    EXPECT_EQ(isAllDigits(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(FramesTest, ClearSpFrameBuffersZeroesEveryFrameOfTheSet) {
  FrameBuffer a = uniformFrame(5), b = uniformFrame(6);
  (*a)[kImagePixels] = 3;
  // The value-initialised set holds null pointers in every slot not filled, and those are skipped;
  // slot 59 shows that the last slots are cleared too.
  TFrameFeld set{};
  set[0] = a.get();
  set[59] = b.get();
  clearSpFrameBuffers(set);
  EXPECT_TRUE(isEmptyFrame(a.get()));
  EXPECT_TRUE(isEmptyFrame(b.get()));
  EXPECT_EQ((*a)[kImagePixels], 3);
}

// Frames given back and taken again come zeroed and on a cache line, and
// readying a frame's memory for a real-time writer keeps what it holds.
TEST_F(FramesTest, NewFramesAreZeroedOnReusedMemoryAndPreparingKeepsTheirPixels) {
  // Several rounds let later allocations land on memory that the previous round filled with 0xA5A5
  // and -7, so the zero checks prove that new buffers are cleared rather than just fresh.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::vector<FrameBuffer> frames;
    std::vector<AccumulatorBuffer> accumulators;
    for (int i = 0; i < 6; ++i) {
      frames.push_back(newFrame());
      accumulators.push_back(newAccumulator());
    }
    for (size_t i = 0; i < frames.size(); ++i) {
      const Bildfeld& f = *frames[i];
      const IntBildfeld& a = *accumulators[i];
      ASSERT_EQ(reinterpret_cast<uintptr_t>(f.data()) % kFrameAlignment, 0u);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(a.data()) % kFrameAlignment, 0u);
      ASSERT_TRUE(std::all_of(f.begin(), f.end(), [](uint16_t v) { return v == 0; }));
      ASSERT_TRUE(std::all_of(a.begin(), a.end(), [](int32_t v) { return v == 0; }));
    }
    // Written all over before they go back, for the next round to take.
    for (size_t i = 0; i < frames.size(); ++i) {
      std::fill(frames[i]->begin(), frames[i]->end(), uint16_t(0xA5A5));
      std::fill(accumulators[i]->begin(), accumulators[i]->end(), -7);
    }
    // Preparing keeps the contents, takes a size above the frame as the whole frame, and ignores a
    // missing frame.
    prepareFrame(frames[0].get(), kImagePixels);
    prepareFrame(frames[1].get(), kFrameElements + 100);  // at most the frame
    prepareAccumulator(accumulators[0].get(), kFrameElements);
    prepareFrame(nullptr, kImagePixels);
    EXPECT_TRUE(std::all_of(frames[0]->begin(), frames[0]->end(), [](uint16_t v) { return v == 0xA5A5; }));
    EXPECT_TRUE(std::all_of(frames[1]->begin(), frames[1]->end(), [](uint16_t v) { return v == 0xA5A5; }));
    EXPECT_TRUE(std::all_of(accumulators[0]->begin(), accumulators[0]->end(), [](int32_t v) { return v == -7; }));
  }
}

// The brightest-pixel list as a walk over the values from the top down.
std::vector<int32_t> brightestByWalk(const Bildfeld& f) {
  // This is the reference for findMax. It goes from the largest value down to 1, scanning indices
  // in ascending order within each value, and stops at 399 entries; zero pixels are never listed.
  std::vector<int32_t> list;
  const int m = *std::max_element(f.begin(), f.begin() + kImagePixels);
  for (int v = m; v >= 1 && list.size() < 399; --v)
    for (size_t i = 0; i < kImagePixels && list.size() < 399; ++i)
      if (f[i] == v) list.push_back(int32_t(i));
  return list;
}

TEST_F(FramesTest, FindMaxListsTheBrightestPixelsInValueThenIndexOrder) {
  FrameBuffer f = newFrame();
  (*f)[10] = 7;
  (*f)[5] = 9;
  (*f)[20] = 9;
  (*f)[3] = 8;
  max1000 m;
  // Order is by value downwards, then by index within ties: 9 at 5, 9 at 20, 8 at 3, 7 at 10. The
  // unused entry after them is 0, and Summe adds 9 + 9 + 8 + 7 = 33.
  m.findMax(f.get());
  EXPECT_EQ(m.MP[0], 5);
  EXPECT_EQ(m.MP[1], 20);
  EXPECT_EQ(m.MP[2], 3);
  EXPECT_EQ(m.MP[3], 10);
  EXPECT_EQ(m.MP[4], 0);
  EXPECT_EQ(m.Summe(f.get()), 33);

  // Many ties at the cut: the list stops at 399 entries.
  std::mt19937 rng(7);
  for (int round = 0; round < 3; ++round) {
    // Round 0 draws values 0..3, so ties at the cut are massive; rounds 1 and 2 draw up to 400 and
    // 800. Each frame has far more than 399 nonzero pixels, so the list must be full.
    FrameBuffer r = test::randomFrame(rng, 0, round == 0 ? 3 : 400 * round);
    max1000 list;
    list.findMax(r.get());
    const std::vector<int32_t> expected = brightestByWalk(*r);
    ASSERT_EQ(expected.size(), 399u);
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list.MP[i], expected[i]) << i;
    // Entry 399 is past the limit and stays 0.
    EXPECT_EQ(list.MP[399], 0);
  }

  max1000 empty;
  empty.findMax(newFrame().get());
  // In a frame with no nonzero pixel, nothing is listed.
  EXPECT_EQ(empty.MP[0], 0);
  EXPECT_EQ(empty.Summe(f.get()), 0);  // first entry unused
}

}  // namespace
}  // namespace zovo
