// The charts and the report grid of the main window.
#include "main/main_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main/live_series.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/script_command_bindings.h"
#include "model/date_hex.h"
#include "model/frames.h"
#include "platform/message_log.h"
#include "platform/numerics.h"

namespace zovo {

namespace {

// The class given to the user marker lines on the kinetics chart. readout finds a marker's text by
// it, and it does not count these lines as record marks there, because only classes above 1 are
// counted.
constexpr uint8_t kMarkerClass = 1;

// The live light curve's view titles the ETR chart with the kind it draws
// ("ETR"), three blanks, then its series' date and time: the title names
// the kind the chart shows, ETR or PS.
void titleEtrChart(WinRChart& c, bool ps) {
  // The title must start with "ETR" or "PS" followed by exactly these three blanks. Only that
  // prefix is replaced, so "ETR   x" becomes "PS   x" when ps is set. Any other title is left
  // unchanged.
  constexpr std::string_view kGap = "   ";
  const std::string t = c.title();
  for (std::string_view kind : {std::string_view("ETR"), std::string_view("PS")}) {
    // The first compare fails on a title shorter than the kind, and the || skips the second, so
    // its position never lies past the title's end.
    if (t.compare(0, kind.size(), kind) != 0 || t.compare(kind.size(), kGap.size(), kGap) != 0) continue;
    c.SetTitle((ps ? "PS" : "ETR") + t.substr(kind.size()));
    return;
  }
}

// Output longer than 63 characters is truncated by snprintf. The readout formats used here stay
// far below that.
std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// A value the chart can draw: values that are not there leave a gap.
bool drawable(double v) { return std::isfinite(v); }

}  // namespace

void tellAoisWithoutValue(ProgramContext& run, const std::string& notice) {
  // An empty notice means no AOI lacked a value, so nothing is logged or shown.
  if (notice.empty()) return;
  logNotice(LogCategory::Records, notice);
  run.timeMessage(notice, MsgType::Warning, mbOK, 10000, kResultOk);
}

int curveSymbol(int i) {
  // The index is taken modulo 13 into 0..12, negatives included. The cases below permute those 13
  // values, so 13 consecutive indices get 13 different symbols. Example: i = 0 gives b = 2, symbol
  // 9; i = 5 stays 5, symbol 18; i = 14 gives 1, then 3, symbol 12.
  int b = ((i % 13) + 13) % 13;
  switch (b) {
    case 0: b = 2; break;
    case 1: b = 3; break;
    case 2: b = 7; break;
    case 3: b = 4; break;
    case 4: b = 0; break;
    case 7: b = 1; break;
    default: break;
  }
  return 3 * b + 3;
}

double gridSpacingFor(double width) {
  // The power of ten nearest to the width on a log scale, divided by five. Spacings above 60 are
  // cut down to a multiple of 60. Example: width 60 gives log 1.78, then 100 / 5 = 20. Width 500
  // gives log 2.70, then 1000 / 5 = 200, which becomes 180. A zero width gives 0, so updateGrid
  // skips it.
  double dx = std::pow(10.0, std::nearbyint(std::log10(width))) / 5;
  if (dx > 60) dx = std::trunc(dx / 60) * 60;
  return dx;
}

const std::array<ChartParameter, kChartedKindCount>& chartParameters() {
  // Built once, at compile time, from the charted kinds. Its order is the index order of
  // kineticsChecks and lightChecks. `field` and `corrected` are pointers to members, read as
  // data.*field.
  static constexpr std::array<ChartParameter, kChartedKindCount> table = [] {
    std::array<ChartParameter, kChartedKindCount> t{};
    for (size_t i = 0; i < t.size(); ++i) {
      const ParameterKind& k = *chartedKinds()[i];
      const KindChart& c = k.chart;
      t[i] = {c.kineticsName, c.lightName, k.text, k.field, c.colour, c.cls, c.readout, c.normalised, k.corrected};
    }
    return t;
  }();
  return table;
}

std::string readoutLabel(uint8_t cls) {
  // The first parameter drawn in that class gives the label. A class with no parameter gives an
  // empty label, which adds no text to the readout.
  for (const ChartParameter& p : chartParameters())
    if (p.cls == cls) return p.readout;
  return {};
}

const std::array<ReportColumn, kReportKindCount>& reportColumns() {
  // Same order as reportChecks: column i is shown when check i is on.
  static constexpr std::array<ReportColumn, kReportKindCount> table = [] {
    std::array<ReportColumn, kReportKindCount> t{};
    for (size_t i = 0; i < t.size(); ++i) {
      const KindReport& r = reportKinds()[i]->report;
      t[i] = {r.name, r.caption, r.item};
    }
    return t;
  }();
  return table;
}

MainCharts::MainCharts(ProgramContext& run) : run_(run) {
  // What the pages show at start: the live trace and Y(II); F, Fm' and Y(II)
  // in the report.
  kineticsCheck("Y(II)").setChecked(true);
  // The indices of these checks come from chartParameters. An unknown caption throws out_of_range
  // here, at construction.
  lightCheck("Y(II)").setChecked(true);
  for (size_t i = 0; i < reportColumns().size(); ++i) {
    const FGridItem it = reportColumns()[i].item;
    reportChecks[i].setChecked(it == G_Fostr || it == G_Fmstr || it == G_yield);
  }
  // Each redraw from a check is a full one, because a parameter that was switched off must also
  // vanish from the curves already drawn.
  for (Toggle* t : {&Fcheck}) t->onClick = [this] { updateQuenchChart({}, true); };
  for (Toggle& t : kineticsChecks) t.onClick = [this] { updateQuenchChart({}, true); };
  for (Toggle& t : lightChecks) t.onClick = [this] { updateLightChartYield(); };
  for (Toggle& t : reportChecks) t.onClick = [this] { updateReportGrid(false); };
  lightMode.onChange = [this] { lightModeChanged(); };
  exportReport.setEnabled(false);
  etrChartShown.setVisible(false);
  etrYScaleButtons.setVisible(false);

  WinRChart& q = quenchChart();
  // Kinetics axis at start: 0 to 60 s in x, which with gridSpacingFor(60) gives x lines every 20.
  // The y range 0 to 1.02 holds a normalised yield of 1.
  q.SetRangeLoX(0), q.SetRangeHiX(60), q.SetRangeLoY(0), q.SetRangeHiY(1.02);
  q.SetGrid(gridSpacingFor(60), 0.2);
  for (WinRChart* c : {&yieldChart(), &etrChart()}) {
    c->SetRangeLoX(0), c->SetRangeHiX(500), c->SetRangeLoY(0);
    // Width 500 gives x lines every 180. ETR gets y lines every 10 on its 0 to 50 range, and Yield
    // every 0.2 on 0 to 1.02.
    c->SetGrid(gridSpacingFor(500), c == &etrChart() ? 10 : 0.2);
  }
  yieldChart().SetRangeHiY(1.02);
  etrChart().SetRangeHiY(50);
  // The legend's frame. updateSymbols places up to ten symbols at x 1..5 in two rows, with y 2 and
  // 6 and their numbers one higher.
  legend_.SetRangeLoX(0), legend_.SetRangeHiX(6), legend_.SetRangeLoY(0), legend_.SetRangeHiY(8);
  // No AOI and no column visible until the first updateReportGrid.
  presenter_.setVisibility(V_Barray{}, 0);

  // Each edit of the comment field goes straight into the record header, so the header holds the
  // comment without a separate save step.
  rptComment.onChange = [this] { run_.recordHeader().set_Comment(rptComment.text()); };
  // "Paste to Comment Line" appends to the Kinetics page's comment.
  run_.events().bindScriptCommands.add([this](ScriptCommandBindings& b) { b.RptCommentQC = &rptComment; });

  run_.events().recordAppended.add([this](int32_t n) { recordMade(n); });
  // A loaded set shows its charts only with AOIs.
  run_.events().recordSetLoaded.add([this] { chartPanels.setVisible(run_.recordSet().Rangecount() > 0); });
  // The AOI list's click is a posted message: the record set fires it before
  // it recalculates, and the charts draw the recalculated values. The
  // panels show at once for an AOI that came. Every other change of the
  // records' values is drawn the same way, once for the changes of one turn.
  run_.events().aoiListChanged.add([this] {
    // Only shows panels, never hides them: removing AOIs leaves the panels as they are.
    if (run_.recordSet().Rangecount() > 0) chartPanels.setVisible(true);
    postCurveSelection();
  });
  run_.events().recordValuesChanged.add([this] { postCurveSelection(); });
}

void MainCharts::postCurveSelection() {
  // A redraw is already queued, and it will draw the latest values. Without a post function there
  // is no queue, so the redraw runs synchronously.
  if (curvePosted_) return;
  if (!run_.env().post) {
    curveSelection();
    return;
  }
  curvePosted_ = true;
  // The weak pointer expires with alive_, so a redraw queued before this object's destruction does
  // nothing.
  run_.env().post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock()) return;
    curvePosted_ = false;
    curveSelection();
  });
}

// alive_ is released here with the other members, which is what makes the queued lambdas above see
// an expired pointer.
MainCharts::~MainCharts() = default;

void MainCharts::recordMade(int32_t n) {
  const TVideoRptSet& rs = run_.recordSet();
  const TVideoFldat* r = rs.record(n);
  if (!r) return;
  std::string gaps;
  // One digit per AOI of the record's gap flags. Example: gaps in the second AOI only give "010".
  for (int i = 0; i < std::min(rs.Rangecount(), kAoiSlots); ++i) gaps += char('0' + int(r->data.gap[size_t(i)]));
  // Record 1 starts a new set, so what was told for the previous set no longer counts.
  if (n == 1) toldGaps_.clear();
  // A warning is given only when the gap pattern differs from the previous record's and shows at
  // least one gap. Example: "010", "010", "000", "010" warns at the first and last records only.
  const bool tell = gaps != toldGaps_ && gaps.find_first_not_of('0') != std::string::npos;
  toldGaps_ = std::move(gaps);
  if (!tell) return;
  // Told once the record's step is over: the message waits for the user.
  std::string notice = rs.gapNotice(n, n);
  // Without a post function the notice is shown at once, inside the record's append.
  if (!run_.env().post) return tellAoisWithoutValue(run_, notice);
  run_.env().post([this, alive = std::weak_ptr<bool>(alive_), notice = std::move(notice)] {
    if (alive.lock()) tellAoisWithoutValue(run_, notice);
  });
}

WinRChart& MainCharts::quenchChart() const { return run_.kineticsChart(); }
WinRChart& MainCharts::yieldChart() const { return run_.yieldChart(); }
WinRChart& MainCharts::etrChart() const { return run_.etrChart(); }

Toggle& MainCharts::kineticsCheck(const std::string& caption) {
  for (size_t i = 0; i < chartParameters().size(); ++i)
    if (caption == chartParameters()[i].caption) return kineticsChecks[i];
  throw std::out_of_range("no chart parameter " + caption);
}

Toggle& MainCharts::lightCheck(const std::string& caption) {
  for (size_t i = 0; i < chartParameters().size(); ++i)
    if (caption == chartParameters()[i].caption) return lightChecks[i];
  throw std::out_of_range("no chart parameter " + caption);
}

void MainCharts::resetTraces() { trace_.fill(TraceState{}); }

double MainCharts::quenchNormaliser() const {
  const TVideoHeader* h = run_.recordSet().videoHeader();
  const double m = h ? h->max_Fm() : 0.0;
  // Normalises to the set's largest Fm. Without a header or a positive Fm, it uses the display's
  // full-scale value instead.
  return m > 0 ? m : meanToSignal(double(255 << displayShift()));
}

double MainCharts::timeOffset() const {
  TVideoRptSet& rs = run_.recordSet();
  const RingMess& ft = run_.liveSeries().Ft(1);
  // A series that runs counts from its start before its first sample: an
  // induction curve that starts in a set with records draws them at their
  // own times on its axis from its first drawing on.
  if ((ft.lastIndex() <= 0 && !ft.isRunning()) || !rs.get_Header()) return 0.0;
  return (rs.getStartTS() - ft.getStartTime()) * 86400.0;
}

double MainCharts::recordTime(int k) const {
  // Record times are whole seconds: the day fractions they are computed from
  // are taken back to milliseconds (a record at 65 s is not at 65.0000004 s).
  return std::nearbyint(run_.recordSet().time(k) * 1000) / 1000;
}

double MainCharts::recordX(int k, double g) const { return g + recordTime(k); }

void MainCharts::drawLiveTrace(WinRChart& c, int j, int mark, double norm) {
  (void)mark;
  const RingMess& ft = run_.liveSeries().Ft(j + 1);
  TraceState& st = trace_[size_t(j)];
  // Decimation: half the number of samples falling on one of kTracePoints points across the x
  // range. Below 1 means every sample is drawn; otherwise each drawn value is the mean of a window
  // around every step-th sample.
  int a = nearest((c.RangeHiX() - c.RangeLoX()) / kTracePoints / ft.interval() / 2);
  if (a < 0) a = 0;
  c.setColor(clBlack);
  c.setClassDefault(0);
  // Continues from the last point drawn, so an incremental call joins on to the previous trace.
  c.MoveTo(st.lastTime, st.lastRaw / norm);
  const int32_t last = ft.lastIndex();
  const int32_t step = a >= 1 ? a : 1;
  // Resumes at the next multiple of step after the last sample visited. Example: step 4 and 8
  // visited start at 12. A fresh state starts at step, so sample 0 is never drawn.
  for (int32_t i = (st.samples / step + 1) * step; i <= last; i += step) {
    st.samples = i;
    // Raw readings at or below 2048 are skipped, but they count as visited, so they are not tried
    // again.
    if (ft.getPoint(i).raw <= 2048) continue;
    const SeriesPoint m = a >= 1 ? ft.windowMean(i, a / 2) : ft.getPoint(i);
    const double v = raw12ToValue(m.raw);
    const double t = ft.timeOf(i);
    c.DrawTo(t, v / norm);
    st.lastRaw = v;
    st.lastTime = t;
    newestTime_ = std::max(newestTime_, t);
  }
  // The records as vertical lines from F to Fm' in the trace.
  TVideoRptSet& rs = run_.recordSet();
  // Draws only records this AOI has not drawn yet. Their x values come from recordXs_, which
  // updateQuenchChart fills before calling here.
  if (run_.liveSeries().Ft(1).lastIndex() > 1 && a > 0) {
    for (int k = st.records + 1; k <= rs.Anzahl(); ++k) {
      const TVideoFldat* r = rs.record(k);
      if (!r) continue;
      const double x = recordXs_[size_t(k)];
      const double f = r->data.FoStr[size_t(j)], fm = r->data.FmStr[size_t(j)];
      if (drawable(f) && drawable(fm)) c.Line(x, f / norm, x, fm / norm);
    }
  }
}

void MainCharts::updateQuenchChart(const std::string& title, bool full) {
  WinRChart& c = quenchChart();
  TVideoRptSet& rs = run_.recordSet();
  const int n = rs.Anzahl();
  // With no AOIs or no records, the drawing state is reset as well, so the next records are drawn
  // from the start.
  if (rs.Rangecount() == 0 || n == 0) {
    c.clearIt();
    resetTraces();
    // A non-full call never changes the title, even when one is passed.
    if (full && !title.empty()) c.SetTitle(title);
    c.Show();
    return;
  }
  if (full) {
    if (!title.empty()) c.SetTitle(title);
    c.clearIt();
    newestTime_ = 0;
    c.setColor(clRed);
    c.setClassDefault(kMarkerClass);
    for (int i = 0; i < rs.MarkCount(); ++i) {
      const double pos = rs.UserMarker(i).getPosition();
      // Markers are red vertical lines from 0 to 1.5 in kMarkerClass, drawn only on full redraws.
      // An incremental call adds to the drawing that already holds them.
      c.Line(pos, 0, pos, 1.5);
    }
  }
  const double g = timeOffset();
  const double norm = quenchNormaliser();
  // The records' x, read once: each is drawn for every AOI and parameter.
  recordXs_.assign(size_t(n) + 1, 0.0);
  for (int k = 1; k <= n; ++k) recordXs_[size_t(k)] = recordX(k, g);
  const int aois = std::min(rs.Rangecount(), kAoiSlots);
  const auto& params = chartParameters();
  for (int j = 0; j < aois; ++j) {
    // Hidden AOIs keep their old drawing state. A later full call resets it anyway.
    if (!rs.visibleRange(j)) continue;
    const int mark = curveSymbol(j);
    TraceState& st = trace_[size_t(j)];
    if (full) st = TraceState{};
    if (Fcheck.checked() && run_.liveSeries().Ft(j + 1).lastIndex() > 0) drawLiveTrace(c, j, mark, norm);
    for (size_t p = 0; p < params.size(); ++p) {
      if (!kineticsChecks[p].checked()) continue;
      const ChartParameter& par = params[p];
      const double f = par.normalised ? norm : 1.0;
      const auto value = [&](int k) {
        const TVideoFldat* r = rs.record(k);
        // A record that is not there yields 0, which is drawn; a non-finite value leaves a gap
        // instead.
        return r ? (r->data.*par.field)[size_t(j)] / f : 0.0;
      };
      c.setColor(par.colour);
      c.setClassDefault(0);
      // An incremental call continues from the last record drawn. It moves there first, so the
      // next record joins to it.
      const int h = std::max(1, st.records);
      // A record without the value leaves a gap: no line to it, none from it.
      bool joined = drawable(value(h));
      if (joined) c.MoveTo(recordXs_[size_t(h)], value(h));
      for (int k = st.records + 1; k <= n; ++k) {
        const double x = recordXs_[size_t(k)], y = value(k);
        if (!drawable(y)) {
          joined = false;
          continue;
        }
        if (par.corrected) {
          const TVideoFldat* r = rs.record(k);
          // A corrected parameter is drawn red for records whose first correction entry is not -1,
          // black otherwise. The colour applies from the line into that record.
          c.setColor(r && (r->data.*par.corrected)[0] != -1.0 ? clRed : clBlack);
        }
        // The first record (the dark-adapted Fo, Fm) stands alone: lines
        // start at the second.
        if (k <= 2 || !joined)
          c.MoveTo(x, y);
        else
          c.DrawTo(x, y);
        joined = true;
        c.MarkAtClass(x, y, mark, par.cls);
      }
    }
    // Set only after every parameter, so each parameter in the same call starts from the same
    // record.
    st.records = n;
  }
  // Show repaints everything; ShowNew only what was added since the last repaint.
  if (full)
    c.Show();
  else
    c.ShowNew();
  // A running live trace that left the x range widens it.
  if (run_.liveSeries().Ft(1).isRunning() && newestTime_ > c.RangeHiX() && xScale(c, false)) {
    updateGrid(c);
    updateQuenchChart({}, true);
  }
}

bool MainCharts::lightPreconditions(WinRChart& c) {
  TVideoRptSet& rs = run_.recordSet();
  const THeader* h = rs.get_Header();
  // Light charts are drawn only for a light-curve set with records; any other case leaves the
  // chart empty and untitled.
  if (h && h->Typ == RecordTyp::LC && rs.Anzahl() > 0) return true;
  c.clearIt();
  c.SetTitle("");
  c.Show();
  return false;
}

void MainCharts::lightXAutoscale(WinRChart& c) {
  if (lightAutoscaleDown.checked())
    c.SetRangeHiX(1.1 * std::max(double(run_.recordSet().MaxPAR()), 10.0));
}

void MainCharts::updateLightChartYield() {
  WinRChart& c = yieldChart();
  if (!lightPreconditions(c)) return;
  c.clearIt();
  lightXAutoscale(c);
  TVideoRptSet& rs = run_.recordSet();
  const TVideoHeader* hdr = rs.videoHeader();
  // Normalising by the largest Fm, or by 1 when the header lacks one.
  const double norm = hdr && hdr->max_Fm() > 0 ? hdr->max_Fm() : 1.0;
  const int n = rs.Anzahl();
  const auto& params = chartParameters();
  for (int j = 0; j < std::min(rs.Rangecount(), kAoiSlots); ++j) {
    if (!rs.visibleRange(j)) continue;
    const int mark = curveSymbol(j);
    for (size_t p = 0; p < params.size(); ++p) {
      if (!lightChecks[p].checked()) continue;
      const ChartParameter& par = params[p];
      const double f = par.normalised ? norm : 1.0;
      c.setColor(par.colour);
      c.setClassDefault(0);
      bool joined = false;  // a record without the value leaves a gap
      for (int k = 1; k <= n; ++k) {
        const TVideoFldat* r = rs.record(k);
        if (!r) continue;
        // x is the record's PAR, so lines join records in the order measured, not in the order of
        // PAR.
        const double x = r->PAR(), y = (r->data.*par.field)[size_t(j)] / f;
        if (!drawable(y)) {
          joined = false;
          continue;
        }
        // The first record's mark has no class, so readout neither counts it nor labels it.
        if (k == 1) {
          c.MoveTo(x, y);
          c.MarkAt(x, y, mark);
        } else {
          if (joined)
            c.DrawTo(x, y);
          else
            c.MoveTo(x, y);
          c.MarkAtClass(x, y, mark, par.cls);
        }
        joined = true;
      }
    }
  }
  c.Show();
}

void MainCharts::updateLightChartETR() {
  WinRChart& c = etrChart();
  if (!lightPreconditions(c)) return;
  c.clearIt();
  lightXAutoscale(c);
  TVideoRptSet& rs = run_.recordSet();
  // Mode 2 shows the PS values; any other non-fluorescence mode shows each record's ETR.
  const bool ps = lightMode.index() == 2;
  titleEtrChart(c, ps);
  c.setColor(clRed);
  c.setClassDefault(0);
  for (int j = 0; j < std::min(rs.Rangecount(), kAoiSlots); ++j) {
    if (!rs.visibleRange(j)) continue;
    const int mark = curveSymbol(j);
    for (int k = 1; k <= rs.Anzahl(); ++k) {
      const TVideoFldat* r = rs.record(k);
      if (!r) continue;
      // Marks only, no lines: the ETR chart draws every AOI and record as points.
      const double y = ps ? r->data.PS[size_t(j)] : r->ETR(j);
      if (drawable(y)) c.MarkAt(r->PAR(), y, mark);
    }
  }
  c.Show();
}

void MainCharts::updateLightCharts() {
  updateLightChartYield();
  updateLightChartETR();
}

void MainCharts::setLightChartTitles(const std::string& title) {
  yieldChart().SetTitle(title);
  etrChart().SetTitle(title);
}

void MainCharts::lightModeChanged() {
  // Index 0 and below, including -1 for no selection, count as fluorescence.
  const bool fluorescence = lightMode.index() <= 0;
  if (fluorescence) {
    WinRChart& y = yieldChart();
    // Restores the Yield axis that the ETR mode does not use. Its data is not redrawn here.
    y.SetRangeHiY(1.02);
    y.SetGridDy(0.2);
    y.Show();
  } else {
    updateLightChartETR();
  }
  yieldChartShown.setVisible(fluorescence);
  etrChartShown.setVisible(!fluorescence);
  etrYScaleButtons.setVisible(!fluorescence);
  lightCheckGroup.setEnabled(fluorescence);
  for (Toggle& t : lightChecks) t.setEnabled(fluorescence);
}

void MainCharts::updateReportGrid(bool all) {
  TVideoRptSet& rs = run_.recordSet();
  GridItemSet mask = 0;
  if (all) {
    // Export asks for every column, whatever checks are on.
    mask = kExportAllMask;
  } else {
    for (size_t i = 0; i < reportColumns().size(); ++i)
      if (reportChecks[i].checked()) mask |= gridItemBit(reportColumns()[i].item);
  }
  V_Barray visible{};
  for (int j = 0; j < std::min(rs.Rangecount(), kAoiSlots); ++j) visible[size_t(j)] = rs.visibleRange(j);
  // With no AOIs this is -1.
  presenter_.setMaxRange(rs.Rangecount() - 1);
  presenter_.setVisibility(visible, mask);
  TColSortFeld order{};
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  presenter_.create_Grid(grid_, order);
  const int n = rs.Anzahl();
  for (int k = 1; k <= n; ++k)
    if (const TFldat* r = rs.get_Fldata(k)) presenter_.append2grid(grid_, *r);
  if (rs.get_Header()) {
    const RingMess& ft = run_.liveSeries().Ft(1);
    // The offset stays in days here, unlike timeOffset's seconds. It is zero until the live series
    // has samples.
    const TDateTime toff = ft.lastIndex() > 0 ? rs.getStartTS() - ft.getStartTime() : 0.0;
    presenter_.appendMarker2grid(grid_, rs, toff);
  }
  exportReport.setEnabled(n > 0);
  // liveReportGrid compares against this count, so the grid is rebuilt only when records were
  // added or removed.
  builtRecords_ = n;
}

void MainCharts::liveKinetics() {
  // A frozen chart (left button held, or toggled by a click) keeps its drawing while the live data
  // grows.
  if (!QuenchChartFrozen) updateQuenchChart({}, false);
}

void MainCharts::liveReportGrid() {
  if (builtRecords_ != run_.recordSet().Anzahl()) updateReportGrid(false);
}

void MainCharts::updateGrid(WinRChart& chart) {
  const double w = chart.RangeHiX() - chart.RangeLoX();
  // A zero or reversed range would give no usable spacing, so the grid is left unchanged.
  if (w > 0) chart.SetGridDx(gridSpacingFor(w));
}

void MainCharts::curveSelection() {
  updateQuenchChart({}, true);
  updateLightCharts();
  updateReportGrid(false);
  updateSymbols();
}

void MainCharts::updateSymbols() {
  WinRChart& c = legend_;
  c.clearIt();
  TVideoRptSet& rs = run_.recordSet();
  c.setColor(clBlack);
  int n = 0;
  for (int j = 0; j < std::min(rs.Rangecount(), kAoiSlots); ++j) {
    if (!rs.visibleRange(j)) continue;
    // Positions: the first five visible AOIs at x 5, 4, 3, 2, 1 on row y 2; the next five at 5
    // down to 1 on row y 6.
    const double x = n < 5 ? 5 - n : 10 - n;
    const double y = n < 5 ? 2 : 6;
    c.MarkAt(x, y, curveSymbol(j));
    c.Text(x, y + 1, std::to_string(j + 1));
    ++n;
  }
  c.Show();
}

void MainCharts::starte_Bereiche(const std::string& date, const std::string& time) {
  LiveSeries& ls = run_.liveSeries();
  CollMess& par = ls.PAR();
  par.start(date, time);
  // The PAR field's number is the first PAR sample, at time 0; text that is not a number gives 0.
  par.appendAt(std::atoi(run_.controls().parField.text().c_str()), 0.0);
  // Only the AOIs the set has are started, and at most 101.
  const int n = std::min(run_.recordSet().Rangecount(), int32_t(LiveSeries::kAoiNumbers));
  for (int i = 1; i <= n; ++i) {
    ls.Fts(i).start(date, time);
    ls.Fms(i).start(date, time);
    ls.Yield(i).start(date, time);
  }
}

// ---- Buttons ------------------------------------------------------------------------

void MainCharts::autoscaleQuench() {
  // Autoscale ends a freeze and forgets the zoom, so a later leftward drag does not restore an old
  // range.
  QuenchChartFrozen = false;
  unzoomed_.reset();
  WinRChart& c = quenchChart();
  TVideoRptSet& rs = run_.recordSet();
  const RingMess& ft = run_.liveSeries().Ft(1);
  const int n = rs.Anzahl();
  double hi;
  if (ft.lastIndex() > 0) {
    hi = ft.timeOf(ft.lastIndex());
    if (n > 0) hi = std::max(hi, recordX(n, timeOffset()));
    if (hi <= 10) hi = 10;
  } else {
    const double t = n > 0 ? recordTime(n) : 0.0;
    // Without a live trace: the last record's time rounded to tens, plus 10, but never under 60.
    // Example: 127 s gives 140; 125 s gives 12.5, which rounds to even 12, so 130.
    hi = t >= 60 ? std::nearbyint(t / 10) * 10 + 10 : 60;
  }
  c.SetRangeLoX(0);
  c.SetRangeHiX(hi);
  double maxY = 0;
  // The maximum comes from the drawing as it was before the redraw, marker lines included.
  // Example: a marker line up to 1.5 gives 1.53.
  for (const ChartItem& it : c.items()) {
    if (it.kind == ChartItemKind::None) continue;
    maxY = std::max(maxY, it.y1);
    if (it.kind == ChartItemKind::Line) maxY = std::max(maxY, it.y2);
  }
  c.SetRangeLoY(0);
  c.SetRangeHiY(std::max(1.02 * maxY, 1.02));
  updateGrid(c);
  updateQuenchChart({}, true);
}

void MainCharts::autoscaleLight() {
  TVideoRptSet& rs = run_.recordSet();
  const double par = rs.MaxPAR();
  double hi;
  // Example: largest PAR 1234 gives 1300; 50 gives 100; 5000 gives 3000.
  if (par <= 100)
    hi = 100;
  else if (par > 3000)
    hi = 3000;
  else
    hi = std::ceil(par / 100) * 100;
  yieldChart().SetRangeHiX(hi);
  etrChart().SetRangeHiX(hi);
  const double etr = rs.MaxETR();
  // Example: ETR 37 gives 40; ETR 120 gives 150.
  etrChart().SetRangeHiY(etr < 50 ? std::trunc(etr / 10) * 10 + 10 : std::trunc(etr / 50) * 50 + 50);
  etrChart().SetGridDy(etrChart().RangeHiY() / 5);
  updateGrid(yieldChart());
  updateGrid(etrChart());
  updateLightCharts();
}

bool MainCharts::xScale(WinRChart& c, bool up) {
  const double lo = c.RangeLoX(), hi = c.RangeHiX();
  if (up) {
    // Zooming in stops once the upper end is at or below 0.005.
    if (hi <= 0.005) return false;
    c.SetRangeHiX(hi / 2);
    // A non-negative lower end stays at 0; a negative one is halved with the upper end.
    c.SetRangeLoX(lo >= 0 ? 0 : lo / 2);
    return true;
  }
  const double newHi = hi * 2, newLo = lo >= 0 ? 0 : lo * 2;
  const ChartItem far = c.FindmaxXItemReal();
  double maxX = 0;
  if (far.kind != ChartItemKind::None) maxX = far.kind == ChartItemKind::Line ? std::max(far.x1, far.x2) : far.x1;
  // Zooming out so far that the data would shrink to a twentieth is undone.
  if (maxX * 20 < newHi - newLo) return false;
  c.SetRangeHiX(newHi);
  c.SetRangeLoX(newLo);
  return true;
}

void MainCharts::xScaleQuench(bool up) {
  WinRChart& c = quenchChart();
  xScale(c, up);
  updateGrid(c);
  updateQuenchChart({}, true);
}

void MainCharts::xScaleLight(bool up) {
  for (WinRChart* c : {&etrChart(), &yieldChart()}) {
    xScale(*c, up);
    updateGrid(*c);
  }
  updateLightCharts();
}

void MainCharts::etrYScale(bool up) {
  WinRChart& c = etrChart();
  if (up) {
    // Two presses halve the upper end: 50 gives 35.36, then 25. Shrinking stops once the upper end
    // is at or below 0.5.
    if (c.RangeHiY() > 0.5) c.SetRangeHiY(c.RangeHiY() * std::sqrt(0.5));
  } else {
    c.SetRangeHiY(c.RangeHiY() * std::sqrt(2.0));
  }
  c.SetGridDy(c.RangeHiY() / 5);
  updateLightChartETR();
}

void MainCharts::undoMarker() {
  run_.recordSet().deleteLastMArker();
  updateQuenchChart({}, true);
}

// ---- The mouse ------------------------------------------------------------------------

MainCharts::Readout MainCharts::readout(const WinRChart& chart, double x, double y, bool inside) const {
  Readout r;
  // Outside the chart the readout stays empty.
  if (!inside) return r;
  r.x = format("%.1f", x);
  r.y = format("%.3f", y);
  double d = 0;
  const int m = chart.FindNearestItem(x, y, ChartItemKind::Mark, d);
  const auto& items = chart.items();
  // With no mark within distance 1, the hint can only be a marker's text: the nearest line within
  // 3, if it is a marker line.
  if (m < 0 || d > 1) {
    double dl = 0;
    const int l = chart.FindNearestItem(x, y, ChartItemKind::Line, dl);
    if (l >= 0 && dl < 3 && items[size_t(l)].cls == kMarkerClass) {
      try {
        // findMarker throws ERangeError when no marker sits at that x; the hint then stays empty.
        r.hint = run_.recordSet().findMarker(items[size_t(l)].x1).getText();
      } catch (const ERangeError&) {
      }
    }
    return r;
  }
  const double mx = items[size_t(m)].x1;
  std::string text;
  int upTo = 0, here = 0;
  for (const ChartItem& it : items) {
    // upTo counts the counted marks at or left of the mark's x. here counts those at its x. Their
    // ratio gives the record number when each record has the same number of marks. Example:
    // classes 2 and 3 at the third record give 6 / 2 = 3.
    if (it.cls > 1 && it.x1 <= mx) ++upTo;
    if (it.x1 != mx) continue;
    if (it.cls != 0) ++here;
    const std::string label = readoutLabel(it.cls);
    if (!label.empty()) text += label + format("%5.3f", it.y1) + " ";
  }
  // The record number; without counted items (the Yield chart's first
  // marks carry no class) there is none to give. The kinetics chart knows
  // its records' x: a record whose AOIs lack values has fewer marks.
  int number = here > 0 ? upTo / here : 0;
  // On the kinetics chart the exact x is looked up among the records instead. The first record at
  // that x wins.
  if (here > 0 && &chart == &quenchChart())
    for (size_t k = 1; k < recordXs_.size(); ++k)
      if (recordXs_[k] == mx) {
        number = int(k);
        break;
      }
  if (here > 0) text = "No:" + std::to_string(number) + "  " + text;
  r.hint = text;
  return r;
}

void MainCharts::quenchMouseDown(double x, bool left) {
  if (left) {
    QuenchChartFrozen = true;
    return;
  }
  std::string text;
  // Without the question callback, or when it is refused, no marker is made.
  if (!questions.markerText || !questions.markerText(text)) return;
  run_.recordSet().newMarker(x, text);
  updateQuenchChart({}, true);
}

void MainCharts::quenchMouseUp(bool left) {
  if (left) QuenchChartFrozen = false;
}

void MainCharts::quenchZoomWindow(double x0, double y0, double x1, double y1) {
  if (!quenchZoom.checked()) return;
  WinRChart& c = quenchChart();
  if (x1 > x0) {
    if (y0 == y1) return;
    // Only the range before the first zoom is kept, so nested zooms return straight to it.
    if (!unzoomed_) unzoomed_ = std::array<double, 4>{c.RangeLoX(), c.RangeHiX(), c.RangeLoY(), c.RangeHiY()};
    c.SetRangeLoX(x0);
    c.SetRangeHiX(x1);
    c.SetRangeLoY(std::min(y0, y1));
    c.SetRangeHiY(std::max(y0, y1));
  } else {
    // A leftward drag with nothing to undo does nothing.
    if (!unzoomed_) return;
    c.SetRangeLoX((*unzoomed_)[0]);
    c.SetRangeHiX((*unzoomed_)[1]);
    c.SetRangeLoY((*unzoomed_)[2]);
    c.SetRangeHiY((*unzoomed_)[3]);
    unzoomed_.reset();
  }
  updateGrid(c);
  updateQuenchChart({}, true);
}

void MainCharts::quenchClick() {
  // A click switches the freeze, and the full redraw catches up on what the frozen chart missed.
  QuenchChartFrozen = !QuenchChartFrozen;
  updateQuenchChart({}, true);
}

}  // namespace zovo
