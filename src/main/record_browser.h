// The record browser of the main window: the stored records' parameter
// images shown one at a time (the kind the image choice names, the record
// the bar names), their "Go" animation (a timer step per record), the yield
// filter of the shown Y(II), the analysis page's range band and colour
// offset, and the ruler under the image. Qt-free: the window binds its
// widgets to the controls here.
#pragma once

#include <cstdint>
#include <optional>

#include "main/controls.h"
#include "model/frames.h"
#include "model/image_kinds.h"

namespace zovo {

class AoiEditor;
class MainCharts;
class ProgramContext;
struct MeasureControls;

/// GUI thread. The run context and the parts it takes must outlive it.
class RecordBrowser {
 public:
  static constexpr int kAnimateSpeedMax = 2000;

  /// `measure`: the PS limit of the ETR image; `charts`: the kinetics and
  /// light-curve charts follow the yield filter; `editor`: the band's area
  /// fields and the redraw after an AOI change.
  RecordBrowser(ProgramContext& run, MeasureControls& measure, MainCharts& charts, AoiEditor& editor);
  ~RecordBrowser();
  RecordBrowser(const RecordBrowser&) = delete;
  RecordBrowser& operator=(const RecordBrowser&) = delete;

  // ---- Record browser -----------------------------------------------------------
  /// `AnimateBar`: the record shown while Measure is off (minimum 1, maximum
  /// the record count).
  SpinValue animateBar{1, 1, 1};
  /// `AnimateSpeed` (100..2000): the animation waits max - position + 100 ms.
  SpinValue animateSpeed{1100, 100, kAnimateSpeedMax};
  /// "Go": the animation over the records.
  Toggle go;
  /// The record-number field and the date field.
  TextField recordNoField{"0"}, dateField;
  /// The animation's step timer (one record a tick).
  TimerState& animationTimer() { return animationTimer_; }
  /// Shows record `animateBar` as the chosen image kind (`AnimateBarChange`).
  void AnimateBarChange();
  /// The bar follows the record count (its maximum) and, when given, goes
  /// to `position`; "Go" is free while Measure is off and the set holds
  /// more than one record.
  void followRecordCount(int maximum, std::optional<int> position);
  /// `FrameselectClick`: the Image page, the shown record, the picture.
  void FrameselectClick();
  /// The delay of the animation after each record, in ms.
  int animationDelay() const { return kAnimateSpeedMax - animateSpeed.value() + 100; }

  /// "Yield Filter" and the filter's radius of the averaged yield image.
  Toggle yieldFilter;
  SpinValue filterNr{1, 1, 5};
  void YieldFilterClick();

  // ---- Analysis page (range band) ------------------------------------------------
  /// "Low" and "High" (0..255; 200 and 60 at start).
  SpinValue lowBar{200, 0, 255}, highBar{60, 0, 255};
  /// The limits shown as fractions of 1.
  TextField lowLabel, highLabel;
  /// Pixels in the band at the last `RangeBarChange` (`AreaPixel`).
  int areaPixels() const { return areaPixels_; }
  void RangeBarChange();
  /// The side pages "Capture" (0) and "Analysis" (1).
  Choice sidePage{{"Capture", "Analysis"}, 0};
  void PageControl1Change();
  /// The brightness bar and its label: shown for the Fm-weighted colour
  /// displays while a record set has an Fm frame.
  void checkBrightnessvisibility();
  /// The hidden colour-offset bar (0..100) and its field, 180 - position
  /// (`FarbBarChange`, applied at start).
  SpinValue farbBar{0, 0, 100};
  TextField farbOffset;
  void FarbBarChange();

  // ---- Ruler ---------------------------------------------------------------------------
  /// Options - "Ruler" (shown under the image while the Capture page is active).
  Toggle rulerItem{true};
  ControlState ruler;
  void RulerMClick();
  /// Options opens: "Ruler" enabled only on the Capture side page.
  void Options1Click();

 private:
  void showRecord(int k);
  void yieldImage(Frametyp sel, int k, Bildfeld& dst);
  Bildfeld& work(int i);
  void animationStep();
  void goClick();
  bool measuring() const;

  ProgramContext& run_;
  MeasureControls& measure_;
  MainCharts& charts_;
  AoiEditor& editor_;
  TimerState animationTimer_{0};
  int animationRecord_ = 0;
  int64_t animationNoted_ = 0;
  int areaPixels_ = 0;
  FrameBuffer work_[6];
};

}  // namespace zovo
