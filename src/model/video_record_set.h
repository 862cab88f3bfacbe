// The imaging record set: its header with the Fo, Fm, NIR and red frames,
// records of one saturation pulse each, the AOI list, and the per-AOI
// parameters Y(II), Fo', NPQ, qN, qP, qL, Y(NO), Y(NPQ), absorptivity, PS,
// ETR and inhibition with their masks and correction factors. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/aoi.h"
#include "model/aoi_values.h"
#include "model/frames.h"
#include "model/main_window_links.h"
#include "model/record_set.h"
#include "model/working_frame.h"

namespace zovo {

/// One value per AOI index 0..100 (the set uses 0..99).
using V_Darray = std::array<double, kRecordAoiSlots>;

/// What the AOI masks of an inhomogeneous sample are derived from.
enum class RangeMaskType : uint8_t { fromYield = 0, fromFo = 1, fromPlantdetection = 2 };

/// Set by the main window, kept in the program state: the masking mode
/// (fromYield at start) and the PS limit (50.0 at start). Main thread.
RangeMaskType currentRangeMask();
void setCurrentRangeMask(RangeMaskType mask);
double PSLimit();
void setPSLimit(double limit);

/// Frame pixel i := 4 x byte i for the 307,200 pixels.
void frame8To16(const uint8_t* source8, Bildfeld& frame);
/// One byte per pixel for the 307,200 pixels: the display value (pixel
/// shifted right by the display shift, at most 255).
void frame16To8(const Bildfeld& frame, uint8_t* target8);
/// The path with every backslash replaced by "/".
std::string ToSlashPath(std::string_view path);
/// Runs the library's plant detection on the frame (its 8-bit copy) and, on
/// success, puts the mask back into it (each byte x 4). The library's log
/// "Plantdetect.txt" is written fresh in `folder`. Answers the library's
/// status (0 success).
uint8_t plantDetectFrame(Bildfeld& frame, const PlantDetectionFunctions& lib,
                         const std::filesystem::path& folder);

/// The imaging header: the dark-adapted Fo and Fm frames, the NIR and red
/// frames of the absorptivity measurement, per-AOI Fo and Fm signals and the
/// correction factors the stored frames carry.
class TVideoHeader : public TKineticHeader {
 public:
  TVideoHeader() = default;

  /// The base reset; without keepFoFm also the frames, the per-AOI Fo and Fm
  /// and the saved factors (1.0) go.
  void reset(bool keepFoFm) override;
  /// Stores the text and reads the saved factors from it.
  void set_SettingString(std::string_view s) override;

  /// Per-AOI values, i in 0..100 (else ERangeError); NaN: no value.
  double get_Fo(int32_t i) const;
  double get_Fm(int32_t i) const;
  /// Largest Fm entry, at least 0 (entries without value left out).
  double max_Fm() const;
  /// Fo[i] / Fm[i] := signal of AOI B's mean over FoFrame / FmFrame (its
  /// mask's when it has one). No value (NaN) where B has no pixel or its
  /// mean lies beyond the top of the AOI signal, nor an Fm whose every pixel
  /// is saturated.
  void calc_Fo(int32_t i, const TBereich& B);
  void calc_Fm(int32_t i, const TBereich& B);
  /// (Fm - Fo) / Fm of AOI i; 0 below the noise thresholds, NaN without Fo
  /// or Fm.
  double get_FvFm(int32_t i) const;
  /// Writes each non-zero factor into the settings text as ", ff" / ", fmf"
  /// and the number with 3 decimals, replacing an entry already there. The
  /// saved factors stay: they are read from the text when a file is loaded
  /// or a settings text is set.
  void update_SettingFactors(double F_factor, double Fm_factor);

  /// The four frames in file order (Fo, Fm, IR, red); null where missing.
  std::array<const Bildfeld*, 4> frames() const;
  /// Takes the four frames in file order (e.g. as a record file held them).
  void setFrames(std::array<FrameBuffer, 4> f);
  /// Exchanges everything the two headers hold, frames included.
  void swap(TVideoHeader& other) noexcept;

  FrameBuffer FoFrame, FmFrame, IRFrame, RedFrame;
  V_Darray Fo{}, Fm{};
  double savedFo_Factor = 1.0;
  double savedFm_Factor = 1.0;

 private:
  void readSavedFactors();
};

/// The data of one imaging record.
struct VideoDataRec {
  int32_t No = 0;
  int32_t PAR = 0;
  V_Darray FoStr{}, FmStr{}, FmStr_corr{}, calcFoStr{}, Yield{}, PS{}, NPQ{}, qN{}, qP{}, qL{},
      Y_NPQ{}, Y_NO{}, Abs{}, Inh{};
  /// Per AOI: why values are missing (None: all there).
  std::array<AoiGap, kRecordAoiSlots> gap{};
  /// The record's F and Fm' frames, their unscaled copies while a factor is
  /// applied, and the cached plant-detection mask: the working image each
  /// (workingCopy takes it from a camera frame). A record copy made with
  /// copyTo shares them.
  SharedWorkingFrame FoStrFrame, FmStrFrame, savedFoStrFrame, savedFmStrFrame, maskFrame;

  VideoDataRec() { FmStr_corr.fill(-1.0); }
};

/// An imaging record: the values of one saturation pulse.
class TVideoFldat : public TFldat {
 public:
  /// Copies date, time and the whole data into Fldata (an imaging record);
  /// the frames are then shared.
  void copyTo(TFldat* Fldata) const override;
  std::unique_ptr<TFldat> clone() const override;
  int32_t PAR() const override { return data.PAR; }
  /// PAR x Y(II) x (0.5 x absorptivity when measured, else the ETR factor)
  /// of AOI m (0..100, else ERangeError); NaN without Y(II).
  double ETR(int32_t m) const;
  void setETR_KORR(double x) { Video_ETR_Korr = x; }

  /// The record block of a record file (current layout).
  RecordBlock saveToStream() const;
  /// Takes a record file's block and frames.
  void loadFromStream(const RecordBlock& b, SharedWorkingFrame F, SharedWorkingFrame Fm);

  VideoDataRec data;
  double Video_ETR_Korr = 0.42;
};

/// Records read from the current and from the oldest file layout.
class TVideoFldat_eSP : public TVideoFldat {};
class TVideoFldat_old : public TVideoFldat {};

/// The imaging record set.
class TVideoRptSet : public TFRptSet {
 public:
  static constexpr int32_t kMaxRecords = 650;
  static constexpr int32_t kMaxRanges = 100;

  /// Bound to the main window's AOI curve list (may be null).
  explicit TVideoRptSet(AoiCurveList* TheRangeListBox);

  /// The base newSet; the applied factors from the header's saved ones.
  /// Hdr must be a TVideoHeader (or null).
  void newSet(THeader* Hdr, TsetTyp setTyp, bool keepFoFm) override;
  /// Computes the record's per-AOI values as record Anzahl + 1 and stores
  /// it. Fldata must be a TVideoFldat with its frames, PAR, date, time and
  /// Fm' corrections.
  void append(std::unique_ptr<TFldat> Fldata) override;
  /// 650 records, or too little memory left for two more frames.
  bool full() override;

  TVideoHeader* videoHeader() const { return vHeader_; }
  /// Record i from 1, null beyond the count.
  TVideoFldat* record(int32_t i) const { return static_cast<TVideoFldat*>(get_Fldata(i)); }

  // ---- AOI list ----
  int32_t Rangecount() const { return int32_t(RangeList.size()); }
  /// AOI i from 0; ERangeError outside the list.
  TBereich& Bereich(int32_t i) const;
  /// Item i of the AOI curve list is selected.
  bool visibleRange(int32_t i) const;
  /// Takes B as the next AOI (numbered, listed and selected, the list's
  /// click fired, every record recalculated) unless 100 are held: then B
  /// stays with the caller. Answers whether it was taken.
  bool addRange(std::unique_ptr<TBereich>& B);
  /// addRange of each AOI of the list in order, until the set holds 100,
  /// with one recalculation of the records at the end (a loaded file's
  /// AOIs). Answers how many were taken; the rest stay in the list.
  size_t addRanges(std::vector<std::unique_ptr<TBereich>>& list);
  /// Removes the last AOI and its list item (no click, no recalculation).
  void deleteLastRange();
  /// Removes AOI i (nothing outside the list), renumbers the rest, fires
  /// the click and recalculates.
  void deleteRange(int32_t i);
  /// Removes every AOI, fires the click, clears the header's Fo and Fm.
  void clearRanges();
  /// The list box lists the AOIs anew (numbers 1 .. Rangecount, all
  /// selected) and is clicked.
  void relistRanges();

  // ---- Per-AOI values ----
  /// Every per-AOI value of one record, numbered No. An AOI without usable
  /// pixels (AoiGap) gets NaN for the values it cannot have, and the reason
  /// in the record's `gap`.
  void calcRangeSet(TVideoFldat& rec, int32_t No);
  /// calcRangeSet of records 1 .. Anzahl; with the masked evaluation each
  /// record over masks derived from its own frames (recalcMaskedRangeSet),
  /// so that the values follow AOIs that moved, came or went.
  void recalcRangesData();
  /// calcMask(frame, Limit) of every AOI (Limit 0 removes the masks).
  void calcRangeMasks(const Bildfeld* Bild, uint8_t Limit);
  void calcRangeMasks(const WorkingFrame* Bild, uint8_t Limit);
  void calcRangeMasks(std::nullptr_t, uint8_t Limit) { calcRangeMasks(static_cast<const Bildfeld*>(nullptr), Limit); }
  /// Record i's values over AOI masks derived from its own frames.
  void recalcMaskedRangeSet(int32_t i, RangeMaskType Mask);
  /// Whole-AOI (true) or masked evaluation of every record.
  void sethomogenAOIs(bool ishomogen);
  bool homogenAOIs() const { return homogenAOI; }
  void setYieldFilter(bool aktiv, int32_t Nr);
  /// The reference AOI of the inhibition, as the AOI number (from 1).
  void setRefNr(int32_t n) { Y_refNr = n - 1; }
  /// Y(II) of the reference AOI of a record (ERangeError outside 0..100);
  /// 0 when that AOI has no Y(II).
  double Y_ref(const TVideoFldat& fldata) const;
  void setETR_Korr(double x);
  /// Largest ETR over the records and AOIs, at least 0 (values that are not
  /// there left out).
  double MaxETR() const;
  /// The AOIs of records from..to (limited to the set's) that lack values,
  /// one line per AOI and reason with the records' numbers ("AOI 1 has no
  /// value in records 2-4: its mask leaves no pixel."); at most `maxLines`
  /// lines, then a line saying how many more. Empty when every AOI of those
  /// records has its values.
  std::string gapNotice(int32_t from, int32_t to, size_t maxLines = 10) const;
  bool has_eSP() const { return Fhas_eSP; }

  // ---- Correction factors ----
  /// Scales the Fm' frames of the records with PAR >= 10 (or the F frames of
  /// every record) by c relative to the factor they were saved with,
  /// keeping unscaled copies; pixels are limited to 0..65535. NaN or
  /// infinite c: ERangeError before anything changes.
  void apply_Fs_Factor(double c) override;
  void apply_F_Factor(double c) override;
  void undo_Fm_Factor();
  void undo_F_Factor();

  // ---- A set read from a file ----
  /// Takes the evaluation settings of `other` (saturation-pulse correction,
  /// yield filter, inhibition reference, whole-AOI or masked evaluation,
  /// plant detection, notices, memory probe): a file read into a set of its
  /// own is evaluated as the program's set would evaluate it.
  void copySettingsFrom(const TVideoRptSet& other);
  /// Exchanges records, markers, AOIs, set kind, change flag, applied
  /// factors and e-SP flag with `other`. Headers, evaluation settings and
  /// list boxes stay with their sets: swap the headers' contents with them,
  /// and relist the AOIs where they changed.
  void swapContents(TVideoRptSet& other) noexcept;

  /// The plant-detection functions (not owned; null: not bound).
  void setPlantDetection(const PlantDetectionFunctions* lib) { plantDetection_ = lib; }
  /// Where notices of the set go (default: the program log).
  void setNotice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }
  /// The memory probe of `full` (default: the system's available memory).
  void setMemoryProbe(std::function<std::optional<uint64_t>()> probe) { memoryProbe_ = std::move(probe); }
  /// Runs once at the end of every change of the records' values as a
  /// whole: a recalculation (AOIs that came, went or moved, the evaluation
  /// and its masks, the correction factors, the yield filter, the ETR
  /// factor), the AOIs cleared or the last one removed. Not for a new set
  /// nor a record appended (the views follow the records' count), nor for
  /// one record evaluated alone (calcRangeSet, recalcMaskedRangeSet), which
  /// views run for what they show. Not run when an exception ends the
  /// change. It must not throw.
  void setValuesChanged(std::function<void()> changed) { valuesChanged_ = std::move(changed); }

  double applied_Fm_factor = 1.0;
  double applied_F_factor = 1.0;
  bool SPkorrektur = false;
  bool yFilter = false;
  int32_t yNr = 0;

 private:
  void announceRanges();
  /// addRange without the recalculation of the records.
  bool takeRange(std::unique_ptr<TBereich>& B);
  void scaleFrames(bool fm, double c);
  void undoFactor(bool fm);
  /// What the plant detection of a record gave.
  enum class PlantMask : uint8_t { Found, NoPlant, Failed };
  /// A change of the values as a whole, for as long as it lives: the
  /// outermost one tells `valuesChanged_` when it ends.
  class ValuesChange;
  /// The plant mask of record i, made once (an empty one too).
  PlantMask plantMask(TVideoFldat& rec, int32_t i);
  /// The pulse correction's reference in a record: AOI 1's F / Fm'.
  struct PulseReference {
    bool usable = false;
    double ratio = 0.0;
  };
  /// calcRangeSet of AOI i: its means, what they allow, its values.
  void calcAoi(VideoDataRec& d, int32_t i, bool firstRecord, const ImageThresholds& t, PulseReference& pulse);
  /// The pulse correction of AOI i: its Fm' scaled by AOI 1's F / Fm', and
  /// the set's Fm (frame-mean units) returned as the correction makes it.
  double pulseCorrected(VideoDataRec& d, int32_t i, double Fm, PulseReference& pulse) const;
  /// Each AOI's inhibition against the reference AOI.
  void calcInhibition(VideoDataRec& d) const;

  bool Fhas_eSP = false;
  bool homogenAOI = true;
  std::vector<std::unique_ptr<TBereich>> RangeList;
  AoiCurveList* RangeListBox;
  int32_t Y_refNr = 0;
  TVideoHeader* vHeader_ = nullptr;
  const PlantDetectionFunctions* plantDetection_ = nullptr;
  std::function<void(const std::string&)> notice_;
  std::function<std::optional<uint64_t>()> memoryProbe_;
  std::function<void()> valuesChanged_;
  int changing_ = 0;
};

}  // namespace zovo
