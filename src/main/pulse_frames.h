// The pulse frame window "Frames": 20 consecutive frames of a saturation
// pulse's 60-frame set side by side in pairs, the difference of each pair,
// the AOI-1 means over the whole set in a chart, the raw view of a set with
// each frame's status, and the device's current saturation curve with its
// hyperbolic fit (the e-SP chart). Qt-free: the window shows the boxes,
// labels and charts kept here.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "instrument/frame_sink.h"
#include "instrument/image_display.h"
#include "main/controls.h"
#include "model/chart_store.h"
#include "model/frames.h"

namespace zovo {

class TBereich;
class TSatCurveList;

/// The status text of a frame's controller status byte: "_T" (bit 7), "ML"
/// (bit 6), "_Red" (bit 0), "_AL" (bit 1), "_IR" (bit 2) and "_SP_" with the
/// value of bits 4..5 when either is set, in this order.
std::string statusFlagsText(uint8_t status);
/// The label of a pulse frame: identifier, "_", quick sum, "_", the status
/// text twice, " $" and the status byte as two hexadecimal digits.
std::string pulseFrameLabel(uint32_t id, uint32_t quickSum, uint8_t status);

/// What a saturation pulse left: its 60 frames and, per frame, the controller
/// status byte, the frame identifier and the quick sum. A capture fills the
/// frames from the first on: `filled` of them hold its images (the pulse
/// frames, and the frames after the pulse where the acquisition keeps them).
/// The frames must outlive the call that takes them.
struct PulseFrameSet {
  TFrameFeld16 frames{};
  TFrameStatusFeld status{};
  TFrameIDFeld ids{};
  TFrameQSFeld quickSums{};
  int filled = kSpFrameCount;
};

/// Draws a saturation curve with its fit into a chart: y range up to 0.4, a
/// dotted line at the fit's asymptotic maximum, x from 0 to the PAR of the
/// curve's last (sequence 1: first) MT point rounded down to thousands plus
/// 1000, the Ft and MT points (mark 3), with an up-and-down sequence the
/// down-sweep points (mark 17), the fitted curve as 51 points, and a vertical
/// line at the extra pulse's PAR. Nothing but the cleared chart when the list
/// has no current curve or the curve no fit.
void calc_eSPgraf(WinRChart& chart, const TSatCurveList* list, double eSP_PAR);

/// GUI thread.
class PulseFrameView {
 public:
  static constexpr int kScreens = 20;
  static constexpr int kDiffScreens = 10;
  static constexpr int kMaxOffset = kSpFrameCount - kScreens;
  /// The neighbourhood of the image centre whose mean the difference labels
  /// show without AOIs: 101 x 101 pixels.
  static constexpr int kCentreRadius = 50;

  PulseFrameView();
  ~PulseFrameView();
  PulseFrameView(const PulseFrameView&) = delete;
  PulseFrameView& operator=(const PulseFrameView&) = delete;

  /// Frame screen `F`i (1..20), difference screen p (1..10) and their labels
  /// `N`i and `D`p (`findFrameScreen`, `findFrameLabel`, `finddiffFrameLabel`).
  FrameBox& findFrameScreen(int i) { return *frames_.at(size_t(i - 1)); }
  FrameBox& findDiffScreen(int p) { return *diffs_.at(size_t(p - 1)); }
  TextField& findFrameLabel(int i) { return frameLabels_.at(size_t(i - 1)); }
  TextField& finddiffFrameLabel(int p) { return diffLabels_.at(size_t(p - 1)); }
  /// Whether frame screen i and difference screen p show a frame of the
  /// pulse: a screen past the frames the pulse filled is hidden, with its
  /// label (a difference needs both frames of its pair).
  ControlState& frameScreenState(int i) { return frameShown_.at(size_t(i - 1)); }
  ControlState& diffScreenState(int p) { return diffShown_.at(size_t(p - 1)); }

  /// `eSP_Chart` (the AOI means, or the curve) and `I1Chart` (x axis "PAR").
  WinRChart eSP_Chart, I1Chart;

  /// The first frame shown (0..40, even in normal use; no further than the
  /// last frames that hold images).
  int offset() const { return offset_; }
  void setOffset(int offset) { offset_ = std::clamp(offset, 0, maxOffset()); }
  /// The last offset that still shows frames the pulse filled: the even
  /// offset at which its last frame is in view.
  int maxOffset() const;
  /// The frames of the set shown last that hold images.
  int filledFrames() const { return filled_; }
  /// The up/down control: up moves 2 frames back, down 2 on; then
  /// `offsetChanged` runs (also when the offset stayed).
  void UpDown1Click(bool up);
  std::function<void()> offsetChanged;

  /// Every screen takes this palette (`copyPaletteToFrameScreens`).
  void copyPalette(const Palette32& palette);
  /// Frames offset .. offset + 19 (the offset cut to 40, and to the frames
  /// the set holds) with labels, the pair differences and, over the frames
  /// of the set, the means of `aoi` (none: the difference labels show the
  /// centre's mean as an integer). Screens past the filled frames are hidden.
  void showPulseFrames(const PulseFrameSet& set, int offset, const TBereich* aoi);
  /// The raw view: screens 1..20 show frames N .. N + 19 in false colours
  /// from index 0, each with a band as many rows high as its status value
  /// from row 180 on, and "XXXXXXX" at (1, 10).
  void showFrameFeld(const TFrameFeld16& feld, const TFrameI& status, int N);
  /// The repaint of every screen (the window's).
  void invalidate();

 private:
  std::array<std::unique_ptr<FrameBox>, kScreens> frames_;
  std::array<std::unique_ptr<FrameBox>, kDiffScreens> diffs_;
  std::array<TextField, kScreens> frameLabels_;
  std::array<TextField, kDiffScreens> diffLabels_;
  std::array<ControlState, kScreens> frameShown_;
  std::array<ControlState, kDiffScreens> diffShown_;
  FrameBuffer work_;
  int offset_ = 0;
  int filled_ = kSpFrameCount;
};

}  // namespace zovo
