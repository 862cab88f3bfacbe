// The record set in the main window's charts and grid: the kinetics chart
// (live F traces of the shown AOIs and the per-record parameters against
// time), the two light-curve charts (parameters, ETR or PS against PAR), the
// report grid and the legend of the AOI chooser. Qt-free: the pages bind
// their widgets to the charts, the grid and the controls here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/controls.h"
#include "model/chart_store.h"
#include "model/parameter_kinds.h"
#include "model/report_grid.h"
#include "model/string_grid.h"
#include "model/video_record_set.h"

namespace zovo {

class ProgramContext;

/// The mark kind of AOI index i (from 0): b = i mod 13 remapped 0->2, 1->3,
/// 2->7, 3->4, 4->0, 7->1, then 3b + 3. Indices 0..12 give 9, 12, 24, 15, 3,
/// 18, 21, 6, 27, 30, 33, 36, 39; index 13 is index 0 again.
int curveSymbol(int i);

/// The grid spacing of a chart's x scale: 10^round(log10(width)) / 5, in
/// whole minutes (multiples of 60) above 60.
double gridSpacingFor(double width);

/// One parameter of the charts: its check boxes, colour, item class and
/// read-out label (a charted kind of model/parameter_kinds.h).
struct ChartParameter {
  const char* kineticsName;  ///< check box of the Kinetics page
  const char* lightName;     ///< check box of the Light Curve page
  const char* caption;       ///< "NPQ/4", "qP", ...
  V_Darray VideoDataRec::*field;
  uint32_t colour;
  uint8_t cls;
  const char* readout;  ///< "NPQ/4:", ...; empty: no read-out
  bool normalised;      ///< F and Fm' are divided by the normaliser
  /// The corrected values beside the field (Fm'): a record whose first AOI
  /// has one is drawn red, the others black; null: drawn in `colour`.
  V_Darray VideoDataRec::*corrected;
};
/// The charted kinds in their drawing order (NPQ/4 first, F last).
const std::array<ChartParameter, kChartedKindCount>& chartParameters();
/// The read-out label of an item class; empty for none (the live trace,
/// the marker lines, Inh.).
std::string readoutLabel(uint8_t cls);

/// The report columns (the kinds with one) in mask order: F 1, Fm' 2, Fo' 4,
/// Y(II) 8, Y(NPQ) 16, Y(NO) 32, NPQ/4 64, qN 128, qP 256, qL 512, ETR 1024,
/// Abs. 8192, Inh. 16384.
struct ReportColumn {
  const char* name;  ///< `Col_Fostr`, ...
  const char* caption;
  FGridItem item;
};
const std::array<ReportColumn, kReportKindCount>& reportColumns();
/// The mask of "export all": every column from F to ETR but Fo' (the
/// kinds' rows say which, model/parameter_kinds.h).
inline constexpr GridItemSet kExportAllMask = exportAllItems();

/// Tells the user which AOIs lack values and why (`notice`, as
/// TVideoRptSet::gapNotice gives it): a timed warning (skipped without
/// dialogs) and a line of the program's log. Nothing for an empty notice.
void tellAoisWithoutValue(ProgramContext& run, const std::string& notice);

/// What the charts ask the user: the Kinetics page's dialog. Empty (no
/// window): nothing is asked and no marker is set.
struct ChartQuestions {
  /// "Set Marker" / "Text:": the marker's text, or false when cancelled.
  std::function<bool(std::string& text)> markerText;
};

/// GUI thread.
class MainCharts {
 public:
  static constexpr int kAoiSlots = 101;
  /// The live trace keeps about 400 points across the chart's x range.
  static constexpr double kTracePoints = 400.0;

  /// A record made whose AOIs lack values is told once it was made
  /// (tellAoisWithoutValue, posted), when they are others than those told
  /// for the record before.
  explicit MainCharts(ProgramContext& run);
  ~MainCharts();
  MainCharts(const MainCharts&) = delete;
  MainCharts& operator=(const MainCharts&) = delete;

  // ---- Redraws -------------------------------------------------------------------
  /// The kinetics chart: everything again with `full` (the title set when
  /// not empty), else only what is new (the live refresh).
  void updateQuenchChart(const std::string& title, bool full);
  void updateLightChartYield();
  void updateLightChartETR();
  void updateLightCharts();
  void setLightChartTitles(const std::string& title);
  /// The report grid; `all` gives the columns of "export all".
  void updateReportGrid(bool all);
  /// The x grid spacing of a chart from its x range.
  static void updateGrid(WinRChart& chart);
  /// The live refresh while Measure runs: the kinetics chart's new points
  /// (unless the user holds it) on its page, the report grid when records
  /// were added on its page.
  void liveKinetics();
  void liveReportGrid();
  /// The AOI curve list changed: the kinetics chart fully, the light-curve
  /// charts, the report grid and the legend.
  void curveSelection();
  /// curveSelection once the GUI thread's current work is done (at once
  /// without a queue): the AOI list or the records' values changed.
  void postCurveSelection();
  /// The legend of the AOI chooser.
  void updateSymbols();
  /// `starte_Bereiche`: the record series of a new record set start with its
  /// date and time: the PAR series (with the PAR field's value) and, for
  /// every AOI number, "Fts_", "Fms_" and "Yield_".
  void starte_Bereiche(const std::string& date, const std::string& time);

  // ---- Buttons --------------------------------------------------------------------
  /// "Autoscale" of the Kinetics page.
  void autoscaleQuench();
  /// "Autoscale" of the Light Curve page.
  void autoscaleLight();
  /// The x up-down buttons: `up` halves the x range, else it is doubled
  /// unless the data would fill less than a twentieth of it. The Kinetics
  /// page's buttons act on the kinetics chart, the Light Curve page's on
  /// both light-curve charts.
  void xScaleQuench(bool up);
  void xScaleLight(bool up);
  /// The ETR chart's y zoom.
  void etrYScale(bool up);
  /// Menu Edit, Undo on the Kinetics page: the last marker goes.
  void undoMarker();

  // ---- The mouse on a chart ----------------------------------------------------
  /// The read-out below a chart: x and y of the mouse (empty outside the
  /// plot area) and the hint of the items under it.
  struct Readout {
    std::string x, y, hint;
  };
  Readout readout(const WinRChart& chart, double x, double y, bool inside) const;
  /// The buttons on the kinetics chart (only inside the plot area): the left
  /// button holds the live redraw while down; a click toggles the hold;
  /// the right button sets a marker at x.
  void quenchMouseDown(double x, bool left);
  void quenchMouseUp(bool left);
  void quenchClick();
  /// A rectangle dragged on the kinetics chart with the left button (data
  /// values, from where the drag began to where it ended), while the mouse
  /// action is the zoom window: dragged right zooms into the rectangle,
  /// dragged left returns to the ranges before the first zoom.
  void quenchZoomWindow(double x0, double y0, double x1, double y1);

  // ---- State -----------------------------------------------------------------------
  WinRChart& quenchChart() const;
  WinRChart& yieldChart() const;
  WinRChart& etrChart() const;
  WinRChart& legendChart() { return legend_; }
  StringGrid& reportGrid() { return grid_; }
  /// The report grid's columns are measured with `measure` (the widget's
  /// font) from the next rebuild on.
  void setReportTextWidth(TVideoGrid::TextWidth measure) { presenter_.setTextWidth(std::move(measure)); }
  /// The live redraw of the kinetics chart is held.
  bool QuenchChartFrozen = false;
  /// The kinetics chart's mouse action: the zoom window (checked) or none
  /// (while a record is made).
  Toggle quenchZoom{true};

  /// Kinetics checks (`Fcheck`, `NPQcheck`, ...) and light-curve checks,
  /// in the order of chartParameters(); the kinetics page's "Ft" apart.
  Toggle Fcheck{true};
  std::array<Toggle, kChartedKindCount> kineticsChecks;
  std::array<Toggle, kChartedKindCount> lightChecks;
  Toggle& kineticsCheck(const std::string& caption);
  Toggle& lightCheck(const std::string& caption);
  /// "Fluorescence", "ETR", "PS".
  Choice lightMode{{"Fluorescence", "ETR", "PS"}, 0};
  /// The light-curve "Autoscale" button is down.
  Toggle lightAutoscaleDown;
  /// The check boxes of the report columns, in the order of reportColumns().
  std::array<Toggle, kReportKindCount> reportChecks;
  /// "Export selected recording as csv-file".
  Action exportReport;
  /// The group of the light-curve checks (disabled for "ETR" and "PS").
  ControlState lightCheckGroup;
  /// The ETR chart's y up-down.
  ControlState etrYScaleButtons;
  /// The charts shown on the Light Curve page.
  ControlState yieldChartShown, etrChartShown;
  /// The chart panels of the Kinetics and Light Curve pages: hidden by the
  /// AOIs' reset and by a loaded set without AOIs, shown again once an AOI
  /// is there (drawn, the one Measure puts in place, or loaded).
  ControlState chartPanels;

  /// The record comment (`RptComment`, `RptCommentQC`, `RptCommentLC`: the
  /// comment edits of the Report, Kinetics and Light Curve pages show one
  /// text); a change sets the header's comment.
  TextField rptComment{"Comment"};

  ChartQuestions questions;

  /// The drawing state of the kinetics chart of an AOI index.
  struct TraceState {
    int32_t samples = 0;    ///< live samples drawn (the last sample index)
    int32_t records = 0;    ///< records drawn
    double lastRaw = 0.0;   ///< last live value drawn (signal)
    double lastTime = 0.0;  ///< time of the newest drawn sample
  };
  const TraceState& traceState(int i) const { return trace_.at(size_t(i)); }
  /// The normaliser of F and Fm' in the kinetics chart.
  double quenchNormaliser() const;

 private:
  void lightModeChanged();
  void recordMade(int32_t n);
  void resetTraces();
  void drawLiveTrace(WinRChart& c, int j, int mark, double norm);
  double timeOffset() const;
  double recordTime(int k) const;
  double recordX(int k, double g) const;
  bool lightPreconditions(WinRChart& c);
  void lightXAutoscale(WinRChart& c);
  static bool xScale(WinRChart& c, bool up);

  ProgramContext& run_;
  WinRChart legend_;
  StringGrid grid_;
  TVideoGrid presenter_;
  std::array<TraceState, kAoiSlots> trace_{};
  std::vector<double> recordXs_;  // x of record k in the kinetics chart (redraw's own)
  double newestTime_ = 0;   // newest live sample drawn
  int builtRecords_ = -1;   // records in the report grid
  bool curvePosted_ = false;
  std::string toldGaps_;    // the reasons of the last record made, one digit per AOI
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  /// The kinetics chart's ranges before the first zoom window (lo x, hi x,
  /// lo y, hi y).
  std::optional<std::array<double, 4>> unzoomed_;
};

}  // namespace zovo
