// Sorting camera frames into frames with measuring light (high) and without
// (low), and folding them into the 32-bit running accumulators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/frames.h"
#include "model/image_kinds.h"

namespace zovo {

/// Frame-error codes of the acquisition threads (counted by the camera
/// object's FrameError).
namespace frame_errors {
inline constexpr int kHighMutexVote = 1;    ///< "FrameMutex" not had within 15 ms, high frame, image vote
inline constexpr int kLowMutexVote = 2;     ///< the same for a low frame
inline constexpr int kLowBrighter = 3;      ///< status says high, yet the low quick sum is 5 % above the high one
inline constexpr int kHighMutexStatus = 4;  ///< "FrameMutex" not had, high frame, status decision
inline constexpr int kLowMutexStatus = 5;   ///< the same for a low frame
inline constexpr int kTwoHigh = 6;          ///< overlay: two frames with measuring light in a row
inline constexpr int kTwoLow = 7;           ///< overlay: two frames without measuring light in a row
inline constexpr int kSyncLost = 8;         ///< GigE3: the frame's measuring-light flag and status bit 6 disagree
inline constexpr int kGigE3Offset = 8;      ///< the GigE3 thread's codes for 1..5 are 9..13
}  // namespace frame_errors

/// The per-pixel threshold of the image vote.
inline constexpr int kVoteThreshold = 20;

/// The image vote: 25 patches of 10 x 10 pixels (columns 107 a + 1 .. + 10,
/// rows 80 b + 1 .. + 10 of the 640-wide image, a, b = 1..5) each vote +1
/// when highFrame - lowFrame sums above Schwelle x 100 over the patch, -1
/// when below -Schwelle x 100. A total of 1 or more gives highTyp, below 0
/// lowTyp, 0 noTyp. Answers whether a type was found; with either frame null
/// the answer is false and typ stays as it was. Any thread.
bool TypFromFrame(const Bildfeld* lowFrame, const Bildfeld* highFrame, hlFrame& typ, int Schwelle);

/// The damping weight of a level: 0 for level 0 (each frame replaces the
/// accumulator), 128, 64, 32, 16, 8 for levels 1..5 (the new frame counts
/// 1/2 .. 1/32), -1 for any other level (the accumulator stays).
int dampingWeight(int level);

/// Accumulator updates over the first n elements, with x = pixel - offset
/// (offset 0 for low frames) and A the element (pixel values times 256).
/// A := x * 256.
void accumulateReplace(const Bildfeld& frame, IntBildfeld& acc, size_t n, int32_t offset);
/// A := A + (x - A div 256) * weight (damping, weight from dampingWeight).
void accumulateDamped(const Bildfeld& frame, IntBildfeld& acc, size_t n, int32_t offset, int32_t weight);
/// The running mean of an Fo average over `count` frames so far:
/// A := (x * 256 + A * count) div (count + 1), formed in 64 bits.
void accumulateAverage(const Bildfeld& frame, IntBildfeld& acc, size_t n, int32_t offset, int32_t count);

/// A running accumulator of the acquisition threads: the 32-bit values
/// (pixel values times 256) that the rules above keep, held in a narrower
/// form while that form is exact.
///
/// Damped with weight 2^s, every value stays a multiple of 2^s when it
/// started as one (a replace gives multiples of 256), so A / 2^s holds it
/// exactly; with A / 2^s in 16 bits, each frame's pass reads and writes 2
/// bytes of accumulator per pixel instead of 4. The narrow form is kept only
/// where it provably holds every value: each pass checks its frame's pixels
/// against the bound under which no 16-bit value can leave 16 bits (pixel <=
/// 2^(15 - (8 - s)) - 1 + offset, offset below 2^(15 - (8 - s))), and at the
/// first pixel beyond it the values are widened and the pass goes on in 32
/// bits. After that the accumulator stays wide until startOver(). A change of
/// the damping level is narrowed again only if every value fits the new
/// form. Every value read through values() is the one the 32-bit rules give.
///
/// Not synchronized: the acquisition threads use it under "FrameMutex".
class FrameAccumulator {
 public:
  FrameAccumulator();
  FrameAccumulator(const FrameAccumulator&) = delete;
  FrameAccumulator& operator=(const FrameAccumulator&) = delete;

  /// A := x * 256 over the first n elements (accumulateReplace). `level` is
  /// the damping level of the steps that follow; it chooses the narrow scale.
  void replace(const Bildfeld& frame, size_t n, int32_t offset, int level);
  /// A := A + (x - A div 256) * weight with weight = dampingWeight(level) > 0
  /// (accumulateDamped); other levels change nothing.
  void damp(const Bildfeld& frame, size_t n, int32_t offset, int level);
  /// The running mean of an Fo average (accumulateAverage), in 32 bits.
  void average(const Bildfeld& frame, size_t n, int32_t offset, int32_t count);
  /// Backs the first n values with memory ahead of a run (prepareAccumulator).
  void prepare(size_t n) const { prepareAccumulator(wide_.get(), n); }
  /// A new acquisition: the narrow form may be tried again.
  void startOver() { narrowAllowed_ = narrowFormUsed(); }
  /// Whether this processor and build use the narrow form at all.
  static bool narrowFormUsed();

  /// The 32-bit values, brought up to date from the narrow form first.
  const IntBildfeld& values();
  /// Whether the values are held narrow now (for tests).
  bool isNarrow() const { return shift_ >= 0; }

 private:
  struct alignas(64) NarrowValues {
    int16_t v[kFrameElements];
  };
  void widen();
  bool tryNarrow(int shift, size_t n);

  AccumulatorBuffer wide_;
  std::unique_ptr<NarrowValues> narrow_;
  int shift_ = -1;             // s while the narrow form holds the first count_ values, else -1
  size_t count_ = 0;           // values held narrow
  bool wideStale_ = false;     // the narrow form changed since the wide one was brought up to date
  int levelShift_ = -1;        // s of the level the form was last chosen for
  bool narrowAllowed_ = true;  // false once a frame did not fit, until startOver()
};

/// The last frames folded into an accumulator since it started afresh, up
/// to a capacity, each less its black offset: their plain mean is the image
/// of those frames alone, where the damped accumulator still carries some
/// of every frame since it started. Not synchronized: one thread.
class RecentFrames {
 public:
  /// Forgets every frame (the accumulator starts afresh).
  void clear() { count_ = 0; }
  /// Keeps the first n pixels of a frame, less `offset`; the oldest kept
  /// frame gives way once `capacity` (at least 1) are kept. A change of
  /// the capacity or of n forgets the frames before.
  void push(const Bildfeld& frame, size_t n, int32_t offset, size_t capacity);
  /// The frames kept (at most the capacity).
  size_t count() const { return count_; }
  /// The sum over the pixels of the kept frame `back` frames before the
  /// last (0: the last one; back < count()).
  int64_t sum(size_t back) const;
  /// The mean of the last `frames` (1 .. count()) kept frames in the
  /// accumulators' scale (x 256) over the first n pixels into `out`.
  void mean(size_t frames, size_t n, int32_t* out) const;

 private:
  struct Kept {
    std::vector<uint16_t> pixels;
    int32_t offset = 0;
  };
  const Kept& kept(size_t back) const { return ring_[(next_ + ring_.size() - 1 - back) % ring_.size()]; }
  std::vector<Kept> ring_;
  size_t next_ = 0;   // the slot the next frame goes to
  size_t count_ = 0;  // frames kept
  size_t n_ = 0;      // pixels of each kept frame
};

/// How many of the last pairs of lit and unlit frames (at most `pairs`,
/// at least 1) show the leaf as the last pair does: the most whose mean
/// signal (lit less unlit, over the whole frame) lies within half a percent
/// of the last pair's. While the leaf's fluorescence changes, as in the
/// second after a saturation pulse, older pairs would pull an image made
/// of them away from the leaf as it stands now, so fewer are taken; on a
/// steady leaf all are, for their lower noise. `n` is the pixels of a frame.
size_t steadyRecentPairs(const RecentFrames& high, const RecentFrames& low, size_t pairs, size_t n);

}  // namespace zovo
