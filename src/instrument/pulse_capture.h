// Saturation-pulse capture: the frames of a pulse become Fm (dark-adapted
// sample) or Fm' (stored as Fs). Acquisition::snapSp asks the running
// fluorescence thread for a pulse, waits for its frames, repairs a lost frame,
// combines the frames, applies the Fm' factor and the image correction and
// checks for saturation. The pieces are here for the capture and its tests.
#pragma once

#include <cstdint>
#include <vector>

#include "model/frames.h"

namespace zovo {

/// The longest wait for the acquisition thread to take a pulse's frames.
inline constexpr int kPulseWaitMs = 4000;

/// The pulse frames of a combination: pairs of a frame and the one before
/// it, stepping back by two from slot a + c + 2 (a = e - 2 for e > 0, else 0):
/// 4 pairs for c >= 10, 3 for c >= 8, 2 for c >= 6, else 1. Pairs with a
/// slot outside 0..59 are left out.
struct PulsePairs {
  std::vector<int> high;  ///< a + c - 2j + 4, j = 1..n
  std::vector<int> low;   ///< a + c - 2j + 3
};
PulsePairs pulsePairs(int count, int extraOffset);

/// Fs := (H - L) div n per pixel (over the pixel count), 0 where H <= L,
/// with H and L the sums over the high and low frames of the pairs. Pairs
/// with a missing frame are left out; with no pair left Fs is cleared.
void combinePulseFrames(const TFrameFeld16& frames, int count, int extraOffset, Bildfeld& Fs);

/// The level from which a pulse frame's pixel counts as saturated: the top
/// 256th of the frames' full scale (TPlinkCamera::frameFullScale), 1020 of
/// 1023, which the 8-bit mode's highest value (255 shifted left by 2)
/// reaches as well, or 4080 of 4095.
int32_t pulseSaturationLevel(int32_t frameFullScale);

/// Marks the pixels where a frame the combination reads (both frames of each
/// pair, as combinePulseFrames takes them) is at `level` or above: 1 there,
/// 0 elsewhere, over the pixel count. Answers the number of marked pixels.
/// The combined Fm' does not show them: it is the difference of a frame
/// with and one without measuring light, which clipping makes smaller, not
/// larger.
int markSaturatedPulsePixels(const TFrameFeld16& frames, int count, int extraOffset, int32_t level, Bildfeld& marks);

/// What the repair of a lost pulse frame found.
struct PulseRepair {
  int position = -1;  ///< the slot that was filled in, -1: none missing
  uint8_t prev = 0;   ///< status byte of the frame before it
  uint8_t next = 0;   ///< status byte of the frame after it
};

/// Finds the first slot i = 1..n whose identifier is not id[0] + i, moves
/// slots i .. 2n - 1 up by one (at most up to slot 59; the pixels are copied,
/// every slot keeps its own frame), and fills slot i: a copy of slot 3 for
/// i = 1, else the mean of the two frames of the same measuring-light phase
/// around it (i - 2 and i + 2, their sum at most 32,000).
PulseRepair repairLostPulseFrame(const TFrameFeld16& frames, TFrameStatusFeld& status, TFrameIDFeld& ids,
                                 TFrameQSFeld& quickSums, int n);

/// Whether every frame the combination reads is one of the pulse's, in its
/// place: its identifier follows slot 0's by its slot number and its status
/// byte marks it as lit by the pulse (phase 1), and so does slot 2's, the
/// frame that announces the pulse. The slot a repair filled in
/// (`repaired`, -1: none) has neither: the frames it was made from must be
/// (slot + 2, and slot - 2 from slot 2 on). False where more frames were
/// lost than the repair fills in, where it filled the gap from a frame
/// outside the pulse, or where a frame lost before the pulse moved the
/// pulse's frames up a slot.
bool pulseFramesWhole(const TFrameStatusFeld& status, const TFrameIDFeld& ids, int count, int extraOffset,
                      int repaired = -1);

/// Whether every high frame of the combination carries the measuring-light
/// bit in its status byte. The slot a repair filled in (`repaired`, -1:
/// none) has no status byte of its own: it counts as lit when the frames it
/// was made from are (slot + 2, and slot - 2 from slot 2 on).
bool pulseHighFramesLit(const TFrameStatusFeld& status, int count, int extraOffset, int repaired = -1);

}  // namespace zovo
