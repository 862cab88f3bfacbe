// A program with a record set whose records and AOIs a test lays down: the
// charts, the grid and the AOI editor work on it without any hardware.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "main/aoi_curve_list.h"
#include "main/aoi_editor.h"
#include "main/main_charts.h"
#include "model/aoi.h"
#include "program_fixture.h"
#include "support/frame_fixtures.h"

namespace zovo::test {

class ChartsFixture : public ProgramFixture {
 protected:
  void SetUp() override {
    makeProgram();
    TVideoRptSet& rs = program_->recordSet();
    rs.setMemoryProbe([] { return std::optional<uint64_t>(uint64_t(1) << 34); });
    rs.setNotice([](const std::string&) {});
    rs.newSet(&program_->recordHeader(), TsetTyp::OnlineSet, false);
    program_->recordHeader().set_Date("05.03.24");
    program_->recordHeader().set_time("10:00:00");
  }

  TVideoRptSet& set() { return program_->recordSet(); }
  MainCharts& charts() { return program_->charts(); }
  AoiEditor& editor() { return program_->aoiEditor(); }
  WinRChart& quench() { return program_->kineticsChart(); }

  /// A circle AOI around (x, y), selected in the curve list.
  void addCircle(int x, int y, int d = 5) {
    std::unique_ptr<TBereich> c = std::make_unique<TBCir>();
    static_cast<TBCir&>(*c).setDiameter(d);
    c->addPoint(x, y);
    ASSERT_TRUE(set().addRange(c));
  }
  /// A rectangle AOI with corners (x1, y1) and (x2, y2).
  void addRect(int x1, int y1, int x2, int y2) {
    std::unique_ptr<TBereich> r = std::make_unique<TBRec>();
    r->addPoint(x1, y1);
    r->addPoint(x2, y2);
    ASSERT_TRUE(set().addRange(r));
  }

  /// A record taken `seconds` after the set's start at PAR `par`; every AOI
  /// gets the Y(II) `yield`, F 1.0 and Fm' 2.0 (signal units).
  TVideoFldat& addRecord(int seconds, double yield = 0.5, int par = 0) {
    auto r = std::make_unique<TVideoFldat>();
    char t[16];
    std::snprintf(t, sizeof t, "%02d:%02d:%02d", 10 + seconds / 3600, seconds / 60 % 60, seconds % 60);
    r->Date = "05.03.24";
    r->Time = t;
    r->data.PAR = par;
    r->data.FoStrFrame = uniformWorkingFrame(200);
    r->data.FmStrFrame = uniformWorkingFrame(600);
    set().append(std::move(r));
    TVideoFldat& rec = *set().record(set().Anzahl());
    rec.data.Yield.fill(yield);
    rec.data.FoStr.fill(1.0);
    rec.data.FmStr.fill(2.0);
    return rec;
  }

  /// Items of a kind (and class, when cls >= 0) in the chart.
  static std::vector<ChartItem> itemsOf(const WinRChart& c, ChartItemKind kind, int cls = -1) {
    std::vector<ChartItem> out;
    for (const ChartItem& i : c.items())
      if (i.kind == kind && (cls < 0 || i.cls == cls)) out.push_back(i);
    return out;
  }
};

}  // namespace zovo::test
