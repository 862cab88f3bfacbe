// The corrections of what the camera measures: the Fm and F factors (their
// dialogs, the recalculation of the record set with another factor, the lock
// while a measured set holds records), the image-correction frame that
// flattens the lens's vignetting, and the camera's zero offset. The
// measurement control owns them and makes them before the record road, which
// reads the factors; the window binds their controls (in MeasureControls) and
// hands in their dialogs. GUI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>


namespace zovo {

class ProgramContext;
struct MeasureControls;

/// The dialogs of the factors and the zero offset (the window implements
/// them; without them the values stay).
class CorrectionDialogs {
 public:
  virtual ~CorrectionDialogs() = default;
  /// A real-number dialog with limits whose OK button reads `okCaption` and
  /// whose extra button `actionCaption` gives `actionValue`. The value, or
  /// nothing for Exit.
  virtual std::optional<double> inputReal(const std::string& caption, double value, double minimum, double maximum,
                                          const std::string& okCaption, const std::string& actionCaption,
                                          double actionValue) = 0;
  /// An integer dialog; nothing for Exit.
  virtual std::optional<int> inputInteger(const std::string& caption, int value, int minimum, int maximum) = 0;
};

/// What the corrections redraw or show (the views the record road redraws).
/// The program implements it where it wires its parts (setViews).
class CorrectionViews {
 public:
  /// Every record's values changed with a factor: the kinetics chart drawn
  /// again whole, the light charts and the report grid.
  virtual void redrawCharts() = 0;
  /// The shown record is redrawn (Measure off).
  virtual void redrawShownRecord() = 0;
  /// The hourglass while the correction frame is measured.
  virtual void busyCursor(bool busy) = 0;

 protected:
  ~CorrectionViews() = default;
};

class Corrections {
 public:
  /// The ranges the factor dialogs allow (the settings hold them too).
  static constexpr double kFmFactorMin = 0.9, kFmFactorMax = 1.6;
  static constexpr double kFFactorMin = 0.5, kFFactorMax = 1.0;

  /// Installs the handlers of the factor controls, the image correction and
  /// "Set Zero Offset".
  Corrections(ProgramContext& run, MeasureControls& controls);
  Corrections(const Corrections&) = delete;
  Corrections& operator=(const Corrections&) = delete;

  /// The views it redraws; the program sets them before the first use.
  void setViews(CorrectionViews& views) { views_ = &views; }
  void setDialogs(CorrectionDialogs* d) { dialogs_ = d; }

  // ---- Correction factors ---------------------------------------------------------
  /// True unless Measure is on and the set holds a record.
  bool freeFactorchange() const;
  /// Enables the factor boxes and labels accordingly.
  void teste_F_Faktorfreigabe();
  void Fs_FaktorClick();
  void F_FaktorClick();
  void recalcFmFactor();
  void recalcFFactor();
  /// " F Factor": the live image's F factor.
  void F_KorrekturClick();
  double fmFactor() const { return fmFactor_; }
  double fFactor() const { return fFactor_; }
  /// Sets a factor and its label (the settings, scripts).
  void setFmFactor(double f);
  void setFFactor(double f);

  // ---- Image correction and zero offset -----------------------------------------------
  void ImageCorrGroupClick();
  void MeasureKorrFrameButtonClick();
  void showCorrectionHelp();
  void SetZeroOffset1Click();

 private:
  /// What follows a recalculation with another factor: the set's AOI values,
  /// the charts, the grid, the shown record and the notice `doneText`.
  void afterFactorRecalc(const char* doneText);
  /// A factor's dialog (`title`, from `now`, its "Default" giving
  /// `fallback`); nothing where it was closed, where there are no dialogs, or
  /// where the factor may not change now (the warning `refused` is shown).
  std::optional<double> askFactor(const char* refused, const char* title, double now, double min, double max,
                                  double fallback);

  ProgramContext& run_;
  MeasureControls& c_;
  CorrectionViews* views_ = nullptr;
  CorrectionDialogs* dialogs_ = nullptr;
  double fmFactor_ = 1.0, fFactor_ = 1.0;
  /// The base name of the chosen correction frame's file ("CorrFrameMin", ...).
  std::string CorrFrameName_;
};

}  // namespace zovo
