// Sorting camera frames into frames with measuring light (high) and without
// (low), and folding them into the 32-bit running accumulators.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace zovo
