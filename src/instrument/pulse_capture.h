// Saturation-pulse capture: the frames of a pulse become Fm (dark-adapted
// sample) or Fm' (stored as Fs). Acquisition::snapSp asks the running
// fluorescence thread for a pulse, waits for its frames, repairs a lost frame,
// combines the frames, applies the Fm' factor and the image correction and
// checks for saturation. A record asks with a PulseRequest and gets a
// PulseResult. The pieces are here for the capture and its tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/frames.h"

namespace zovo {

/// The longest wait for the acquisition thread to take a pulse's frames.
inline constexpr int kPulseWaitMs = 4000;

/// The warning of a pulse whose frames did not come.
inline constexpr const char* kPulseNotCapturedWarning = "Saturation pulse not captured.";
/// The refusal of a pulse whose F, taken at its trigger, is not valid: the
/// frames with the measuring light (less the black offset of "Set Zero
/// Offset") were no brighter than those without, as where no sample
/// fluoresces under the measuring light.
inline constexpr const char* kFNotValidWarning =
    "F not valid at the pulse: the frames with the measuring light were no brighter than those without";
/// The refusal of a pulse whose F could not be taken at its trigger: the
/// live image had started afresh (frames out of step) and held no frames
/// with and without the measuring light since.
inline constexpr const char* kFNotTakenWarning =
    "F not taken at the pulse: the live image had started afresh just before it";

/// What a record asks of a saturation pulse: its kind, the frames its light
/// gives, its F and the judgement of its AOIs.
struct PulseRequest {
  /// The Fo, Fm pulse of a dark-adapted sample: Fo and Fm are stored too.
  bool FoFm = false;
  /// The extended pulse (its curve's frames come before the pulse's).
  bool use_eSP = false;
  /// The pulse's frames (Anz_SPframes; 0: frames without Fm').
  int frames = 8;
  /// The Fm' factor; a plain pulse without actinic light also takes the
  /// factor of its pulse step from the table of such pulses (an extended
  /// pulse does not: the fit of its curve corrects its record's Fm').
  double FmKomp = 1.0;
  /// The slots the frames go to (the program's pulse frame set).
  TFrameFeld16 into{};
  /// The record's F is taken from the live difference image as it stood at
  /// the last frame before the pulse's light: the frames just before the
  /// trigger, as many as the damping takes, none from before the last pulse
  /// (the accumulators start afresh after each). F taken before the pulse
  /// was asked for lags the leaf by the time the pulse takes to come. Where
  /// the trigger gives no valid F the pulse is refused (F stays as it was).
  /// False: the record carries F as the caller stored it (an average of F,
  /// or F taken before a gain change for the pulse); the pulse leaves it.
  bool fAtTrigger = false;
  /// Why the frames give no Fm' over the record's AOIs (empty: they give
  /// it), asked before Fs, Fo and Fm take them: `clipped` is 1 where a frame
  /// the combination read reached the top of the camera's range, else 0, and
  /// `fs` the Fm' they give. Empty: every pulse gives its Fm'.
  std::function<std::string(const Bildfeld& clipped, const Bildfeld& fs)> aoiRefusal;
};

/// What a saturation pulse gave.
struct PulseResult {
  /// Why no pulse was taken; None: it was.
  enum class Refusal : uint8_t {
    None,
    NotCaptured,      ///< no frames came in time (kPulseNotCapturedWarning)
    CameraLost,       ///< the camera is away (kCameraLostWarning)
    FramesOutOfStep,  ///< the frames do not alternate with the light yet (kFramesOutOfStepWarning)
    CurveRefused,     ///< the controller cannot take the extended pulse's curve
    FramesLost,       ///< frames of the pulse were lost (kPulseFramesLostWarning)
    FramesWrong,      ///< a high frame without the measuring light (kPulseFramesWrongWarning)
    AoiRefused,       ///< the request's AOIs refused the frames (its reason)
    FNotTaken,        ///< F asked at the trigger could not be taken there (kFNotTakenWarning)
    FNotValid,        ///< F asked at the trigger is not valid there (kFNotValidWarning)
  };
  /// Which F the record of the pulse carries, and where it came from. A
  /// pulse taken carries Stored or AtTrigger, as its request asked; the
  /// other two say why a pulse was refused (F stays as it was).
  enum class F : uint8_t {
    Stored,           ///< F as the caller stored it before the pulse: the request asked for no other
    AtTrigger,        ///< the live difference image at the last frame before the pulse's light
    StoredNoCopy,     ///< asked at the trigger, but the live image held no frames of now there (FNotTaken)
    StoredNotValid,   ///< asked at the trigger, but its lit frames were not the brighter (FNotValid)
  };
  Refusal refusal = Refusal::NotCaptured;
  /// The warning that said why (the refusal's text); empty when taken.
  std::string why = kPulseNotCapturedWarning;
  F f = F::Stored;
  /// The Fm' factor the pulse's Fs carries (with the image correction),
  /// which a correction made from the raw frames needs too; none where the
  /// pulse made no Fs (no frames asked for, or not taken). The frames
  /// themselves are in the request's slots.
  std::optional<double> FmKomp;

  bool captured() const { return refusal == Refusal::None; }
  /// A pulse not taken, for the reason and its text.
  static PulseResult refused(Refusal r, std::string text) {
    PulseResult p;
    p.refusal = r;
    p.why = std::move(text);
    return p;
  }
  /// A pulse taken, whose record carries F from `f` (Stored or AtTrigger).
  static PulseResult taken(F f) {
    PulseResult p;
    p.refusal = Refusal::None;
    p.why.clear();
    p.f = f;
    return p;
  }
};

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
