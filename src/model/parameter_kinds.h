// The parameter-image kinds: one row per kind with everything the program
// shows of it. The image choice ("Select type of Image"), the script's
// "Select Image", the check lists and curves of the Kinetics and Light Curve
// charts, the AOI values on the image and the report grid read their rows
// here; none keeps a list of its own.
//
// The formulas stay with the arithmetic. Per pixel, each parameter image has
// its routine in instrument/param_images.h (Y(II) and Fv/Fm in
// model/yield_image.h), all of a record's at once in calcRecordImages; the
// camera makes the live ones (TPlinkCamera::recalcParameterImages, and
// storedFrame hands them out by their Frametyp), the record browser those of
// a stored record (RecordBrowser::showRecord). Per AOI, TVideoRptSet::calcRangeSet
// (model/video_record_set.cpp) makes a record's values. The comment above
// each row names its own routines.
//
// A new kind is a row here, its formulas and its record field (VideoDataRec);
// shown live it is also a Frametyp, with a report column an FGridItem.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/chart_store.h"
#include "model/image_kinds.h"
#include "model/report_grid.h"
#include "model/video_record_set.h"

namespace zovo {

/// What a kind's image is made of.
enum class KindSource : uint8_t {
  Live,         ///< the live fluorescence only
  DarkAdapted,  ///< the set's dark-adapted Fo and Fm (its first record)
  Record,       ///< a record's F and Fm' (with the set's Fo and Fm)
  Remission,    ///< the set's red and NIR remission frames
};

/// How the AOI values on the image show a kind's value.
enum class AoiScale : uint8_t {
  Picture,    ///< no value of its own: the mean of the shown picture under the AOI
  Signal,     ///< a fluorescence signal, as a mean of the image (signalToMean)
  FullScale,  ///< a ratio (NPQ as NPQ/4) times full scale
  PsLimit,    ///< ETR, times full scale over the PS limit
};

/// How the report writes a kind's value.
enum class ReportScale : uint8_t {
  Value,   ///< as the record holds it
  Signal,  ///< a fluorescence signal in full-scale units (signalToMean over full scale)
  Etr,     ///< the record's ETR (TVideoFldat::ETR), not the field
};

/// A kind in the charts of the Kinetics and Light Curve pages.
struct KindChart {
  /// Its place in the charts' check lists and in their drawing order, from
  /// 1; 0: not charted.
  uint8_t order = 0;
  const char* kineticsName = nullptr;  ///< check box of the Kinetics page
  const char* lightName = nullptr;     ///< check box of the Light Curve page
  uint32_t colour = colours::clBlack;  ///< of its lines and marks
  /// The item class of its marks, which names it in the read-out (classes 0
  /// and 1 are the charts' own: the live trace and the markers).
  uint8_t cls = 0;
  const char* readout = "";            ///< read-out label ("qL:"); empty: none
  bool normalised = false;             ///< divided by the kinetics chart's normaliser
};

/// A kind in the report grid.
struct KindReport {
  /// The item of its columns (their order and mask bit); G_end: no column.
  FGridItem item = G_end;
  const char* name = nullptr;     ///< check box `Col_...` of the Report page
  const char* caption = nullptr;  ///< that check box's caption
  const char* heading = nullptr;  ///< column heading, followed by the AOI number
  const char* format = nullptr;   ///< printf format of a value
  uint8_t chars = 5;              ///< column width in characters
  ReportScale scale = ReportScale::Value;
  /// Among the columns of "export all" (the report rebuilt for every AOI).
  /// A new kind with a column is exported unless its row says otherwise.
  bool exportAll = true;
};

/// One kind.
struct ParameterKind {
  /// As the image choice, the script's "Select Image" and the charts show it.
  const char* text;
  /// In the image choice: the camera's live image of it.
  std::optional<Frametyp> frame{};
  KindSource source = KindSource::Record;
  /// Its value per AOI: a record's, or the set's (Fo, Fm, Fv/Fm).
  V_Darray VideoDataRec::*field = nullptr;
  double (TVideoHeader::*headerValue)(int32_t) const = nullptr;
  /// A corrected value beside the field (-1: none); the first AOI's marks the
  /// record red in the kinetics chart and the report.
  V_Darray VideoDataRec::*corrected = nullptr;
  AoiScale aoi = AoiScale::Picture;
  bool weighted = false;  ///< its false colours are weighted with Fm
  char key = 0;           ///< Ctrl + this digit chooses it on the image page; 0: none
  KindChart chart{};
  KindReport report{};
};

/// The kinds of the image choice first, in its order (a row's index is its
/// choice index), then those without an image of their own.
inline constexpr ParameterKind kParameterKinds[] = {
    // The camera's live fluorescence (its accumulators, TPlinkCamera::currentFrame).
    {.text = "Ft", .frame = Frametyp::diff, .source = KindSource::Live, .key = '1'},
    // Frames of the set's first record (RecordRoad); per AOI TVideoHeader::calc_Fo, calc_Fm.
    {.text = "Fo",
     .frame = Frametyp::Fo,
     .source = KindSource::DarkAdapted,
     .headerValue = &TVideoHeader::get_Fo,
     .aoi = AoiScale::Signal,
     .key = '7'},
    // A record's frames.
    {.text = "F",
     .frame = Frametyp::FoStr,
     .field = &VideoDataRec::FoStr,
     .aoi = AoiScale::Signal,
     .key = '2',
     .chart = {10, "FoStrcheck", "FoStrCheckLC", colours::clBlack, 6, "F:", true},
     .report = {G_Fostr, "Col_Fostr", "F", "F", "%5.4f", 5, ReportScale::Signal}},
    {.text = "Fm",
     .frame = Frametyp::Fm,
     .source = KindSource::DarkAdapted,
     .headerValue = &TVideoHeader::get_Fm,
     .aoi = AoiScale::Signal,
     .key = '8'},
    {.text = "Fm'",
     .frame = Frametyp::Fs,
     .field = &VideoDataRec::FmStr,
     .corrected = &VideoDataRec::FmStr_corr,
     .aoi = AoiScale::Signal,
     .key = '3',
     .chart = {9, "FmStrcheck", "FmStrcheckLC", colours::clBlack, 7, "Fm':", true},
     .report = {G_Fmstr, "Col_Fmstr", "Fm'", "Fm'", "%5.4f", 5, ReportScale::Signal}},
    // calcYieldImage of Fo and Fm; per AOI TVideoHeader::get_FvFm.
    {.text = "Fv/Fm",
     .frame = Frametyp::FvFm,
     .source = KindSource::DarkAdapted,
     .headerValue = &TVideoHeader::get_FvFm,
     .aoi = AoiScale::FullScale,
     .weighted = true,
     .key = '9'},
    // calcYieldImage of F and Fm'; per AOI calcRangeSet.
    {.text = "Y(II)",
     .frame = Frametyp::FYield,
     .field = &VideoDataRec::Yield,
     .aoi = AoiScale::FullScale,
     .weighted = true,
     .key = '4',
     .chart = {5, "Yieldcheck", "YieldcheckLC", colours::clYellow, 5, "Y:"},
     .report = {G_yield, "Col_Y_PSII", "Y(II)", "Y(II)", "%5.3f"}},
    // calcYNPQImage; per AOI calcRangeSet.
    {.text = "Y(NPQ)",
     .frame = Frametyp::FyNPQ,
     .field = &VideoDataRec::Y_NPQ,
     .aoi = AoiScale::FullScale,
     .weighted = true,
     .key = '0',
     .chart = {6, "Y_NPQcheck", "Y_NPQcheckLC", colours::clBlue, 11, "Y(NPQ):"},
     .report = {G_y_NPQ, "Col_Y_NPQ", "Y(NPQ)", "Y(NPQ)", "%5.3f", 6}},
    // calcQuenchingImages; per AOI calcRangeSet.
    {.text = "Y(NO)",
     .frame = Frametyp::FyNO,
     .field = &VideoDataRec::Y_NO,
     .aoi = AoiScale::FullScale,
     .weighted = true,
     .key = '5',
     .chart = {7, "Y_NOcheck", "Y_NOcheckLC", colours::clFuchsia, 16, "Y(NO):"},
     .report = {G_y_NO, "Col_Y_NO", "Y(NO)", "Y(NO)", "%5.3f"}},
    // calcAbsorptivityImage; per AOI calcRangeSet.
    {.text = "Abs.",
     .frame = Frametyp::Absorb,
     .source = KindSource::Remission,
     .field = &VideoDataRec::Abs,
     .aoi = AoiScale::FullScale,
     .report = {G_Abs, "Col_Abs", "Abs.", "Abs.", "%5.3f", 5, ReportScale::Value, false}},
    // ETR over the PS limit: calcETRImage; per AOI calcRangeSet (PS) and
    // TVideoFldat::ETR.
    {.text = "PS/50",
     .frame = Frametyp::PS,
     .field = &VideoDataRec::PS,
     .aoi = AoiScale::PsLimit,
     .weighted = true,
     .key = '6',
     .report = {G_ETR, "Col_ETR", "ETR", "ETR", "%5.1f", 5, ReportScale::Etr}},
    // The remission frames of the absorptivity measurement (AbsMeasurement).
    {.text = "NIR", .frame = Frametyp::IR, .source = KindSource::Remission},
    // NPQ / 4: calcNPQImage; per AOI calcRangeSet.
    {.text = "NPQ/4",
     .frame = Frametyp::NPQ,
     .field = &VideoDataRec::NPQ,
     .aoi = AoiScale::FullScale,
     .weighted = true,
     .chart = {1, "NPQcheck", "NPQCheckLC", colours::clRed, 3, "NPQ/4:"},
     .report = {G_NPQ, "Col_NPQ", "NPQ/4", "NPQ", "%5.3f"}},
    {.text = "Red", .frame = Frametyp::Red, .source = KindSource::Remission},
    // qN, qP, qL: calcQuenchingImages; per AOI calcRangeSet.
    {.text = "qN",
     .frame = Frametyp::qN,
     .field = &VideoDataRec::qN,
     .aoi = AoiScale::FullScale,
     .weighted = true,
     .chart = {2, "qNCheck", "qNCheckLC", colours::clRed, 8, "qN:"},
     .report = {G_qN, "Col_qN", "qN", "qN", "%5.3f"}},
    {.text = "qP",
     .frame = Frametyp::qP,
     .field = &VideoDataRec::qP,
     .aoi = AoiScale::FullScale,
     .weighted = true,
     .chart = {3, "qPCheck", "qPCheckLC", colours::clGreen, 4, "qP:"},
     .report = {G_qP, "Col_Qp", "qP", "qP", "%5.3f"}},
    {.text = "qL",
     .frame = Frametyp::qL,
     .field = &VideoDataRec::qL,
     .aoi = AoiScale::FullScale,
     .weighted = true,
     .chart = {4, "qLcheck", "qLcheckLC", colours::clGreen, 14, "qL:"},
     .report = {G_qL, "Col_qL", "qL", "qL", "%5.3f"}},
    // Inhibition against the reference AOI: calcInhibitionImage; per AOI
    // calcRangeSet.
    {.text = "Inh.",
     .frame = Frametyp::Inhibition,
     .field = &VideoDataRec::Inh,
     .aoi = AoiScale::FullScale,
     .weighted = true,
     .chart = {8, "Inhcheck", "InhcheckLC", colours::clRed, 39},
     .report = {G_Inh, "Col_Inh", "Inh.", "Inh.", "%5.3f", 5, ReportScale::Value, false}},
    // Fo' (Oxborough and Baker), in full-scale units: calcQuenchingImages;
    // per AOI calcRangeSet.
    {.text = "Fo'",
     .field = &VideoDataRec::calcFoStr,
     .report = {G_calcFostr, "Col_calcFostr", "Fo'", "Fo'", "%5.4f", 5, ReportScale::Value, false}},
};

inline constexpr size_t kParameterKindCount = std::size(kParameterKinds);

namespace kinds_detail {

template <class Pred>
constexpr size_t countKinds(Pred pred) {
  size_t n = 0;
  for (const ParameterKind& k : kParameterKinds) n += pred(k) ? 1 : 0;
  return n;
}

}  // namespace kinds_detail

/// The number of items of the image choice.
inline constexpr int kImageChoiceCount =
    int(kinds_detail::countKinds([](const ParameterKind& k) { return k.frame.has_value(); }));

/// The kind of image-choice index i; nullptr outside the choice.
constexpr const ParameterKind* imageKindAt(int i) {
  return i >= 0 && i < kImageChoiceCount ? &kParameterKinds[i] : nullptr;
}

/// The image-choice index of the kind whose live image is `ft` (no constant
/// when there is none).
constexpr int imageChoiceOf(Frametyp ft) {
  for (int i = 0; i < kImageChoiceCount; ++i)
    if (kParameterKinds[i].frame == ft) return i;
  throw std::out_of_range("no image kind of that Frametyp");
}

/// The image-choice index that Ctrl + `digit` chooses; -1: none.
constexpr int imageChoiceOfDigit(int digit) {
  for (int i = 0; i < kImageChoiceCount; ++i)
    if (kParameterKinds[i].key != 0 && kParameterKinds[i].key - '0' == digit) return i;
  return -1;
}

/// The texts of the image choice, in its order.
inline std::vector<std::string> imageChoiceTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < kImageChoiceCount; ++i) texts.emplace_back(kParameterKinds[i].text);
  return texts;
}

/// The charted kinds, in the order of the charts' check lists.
inline constexpr size_t kChartedKindCount =
    kinds_detail::countKinds([](const ParameterKind& k) { return k.chart.order > 0; });
constexpr std::array<const ParameterKind*, kChartedKindCount> chartedKinds() {
  std::array<const ParameterKind*, kChartedKindCount> out{};
  for (const ParameterKind& k : kParameterKinds)
    if (k.chart.order > 0) out.at(k.chart.order - 1) = &k;
  return out;
}

/// The kinds with report columns, in column order (their items' order).
inline constexpr size_t kReportKindCount =
    kinds_detail::countKinds([](const ParameterKind& k) { return k.report.item != G_end; });
constexpr std::array<const ParameterKind*, kReportKindCount> reportKinds() {
  std::array<const ParameterKind*, kReportKindCount> out{};
  size_t n = 0;
  for (int item = 0; item < int(sizeof(GridItemSet) * 8); ++item)
    for (const ParameterKind& k : kParameterKinds)
      if (k.report.item != G_end && int(k.report.item) == item) out.at(n++) = &k;
  return out;
}

namespace kinds_detail {

inline constexpr size_t kGridItems = sizeof(GridItemSet) * 8;

constexpr std::array<const ParameterKind*, kGridItems> kindsByGridItem() {
  std::array<const ParameterKind*, kGridItems> out{};
  for (const ParameterKind& k : kParameterKinds)
    if (k.report.item != G_end) out.at(size_t(k.report.item)) = &k;
  return out;
}
inline constexpr std::array<const ParameterKind*, kGridItems> kKindsByGridItem = kindsByGridItem();

// The rows' invariants, checked by the compiler.
constexpr bool rowsAgree() {
  bool choiceEnded = false;
  for (size_t i = 0; i < kParameterKindCount; ++i) {
    const ParameterKind& k = kParameterKinds[i];
    // The image choice is the first rows; each live image is one kind's.
    if (k.frame.has_value() && choiceEnded) return false;
    if (!k.frame.has_value()) choiceEnded = true;
    // A value shown is one the kind has; one value each.
    const bool hasValue = k.field != nullptr || k.headerValue != nullptr;
    if (k.field != nullptr && k.headerValue != nullptr) return false;
    if (k.aoi != AoiScale::Picture && !hasValue) return false;
    if (k.chart.order > 0 &&
        (k.field == nullptr || !k.chart.kineticsName || !k.chart.lightName || k.chart.cls < 2 || !k.chart.readout))
      return false;
    if (k.report.item != G_end) {
      if (size_t(k.report.item) >= kGridItems || k.field == nullptr || !k.report.name || !k.report.caption ||
          !k.report.heading || !*k.report.heading || !k.report.format)
        return false;
    }
    if (k.key != 0 && (k.key < '0' || k.key > '9' || !k.frame.has_value())) return false;
    for (size_t j = 0; j < i; ++j) {
      const ParameterKind& o = kParameterKinds[j];
      if (k.frame.has_value() && k.frame == o.frame) return false;
      if (k.chart.order > 0 && o.chart.order > 0 && (k.chart.order == o.chart.order || k.chart.cls == o.chart.cls))
        return false;
      if (k.report.item != G_end && k.report.item == o.report.item) return false;
      if (k.key != 0 && k.key == o.key) return false;
    }
  }
  // Chart places run from 1 without a gap.
  for (const ParameterKind& k : kParameterKinds)
    if (k.chart.order > kChartedKindCount) return false;
  return true;
}
// GCC's null-pointer sanitizer makes a comparison of member pointers no
// constant expression; such a build checks the rows in a test instead.
#ifndef ZOVO_NO_CONSTEXPR_MEMBER_COMPARE
static_assert(rowsAgree(), "the parameter-image kinds disagree: see the rows' invariants above");
#endif

}  // namespace kinds_detail

/// The columns of "export all": every kind with a report column whose row
/// does not leave it out.
constexpr GridItemSet exportAllItems() {
  GridItemSet mask = 0;
  for (const ParameterKind& k : kParameterKinds)
    if (k.report.item != G_end && k.report.exportAll) mask |= gridItemBit(k.report.item);
  return mask;
}

/// The kind whose report columns are `item`'s; nullptr for an item of none.
constexpr const ParameterKind* reportKindOf(FGridItem item) {
  return size_t(item) < kinds_detail::kGridItems ? kinds_detail::kKindsByGridItem[size_t(item)] : nullptr;
}

}  // namespace zovo
