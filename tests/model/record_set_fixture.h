// The program's record set as the main window holds it (header, set, the
// 101 live series) and a measured sample of it, for the record-file tests.
#pragma once

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/record_set_file.h"
#include "support/frame_fixtures.h"

namespace zovo::test {

inline std::unique_ptr<TBereich> shape(std::string_view cls, std::vector<AoiPoint> pts) {
  auto a = createAoi(cls);
  if (auto* p = dynamic_cast<TBPoly*>(a.get())) {
    for (size_t k = 0; k + 1 < pts.size(); ++k) p->addPoint(pts[k].x, pts[k].y);
    p->finish();
    p->addPoint(pts.back().x, pts.back().y);
  } else {
    for (const AoiPoint& q : pts) a->addPoint(q.x, q.y);
  }
  return a;
}

// The program's 101 live series and a set on its header, as the main window
// holds them.
struct Program {
  Program() {
    for (int k = 1; k <= 101; ++k) {
      live.push_back(std::make_unique<RingMess>("Ft_" + std::to_string(k), 0, 0, 1, "rel.", 0.5));
      live.back()->setNoRing();
    }
    set.setMemoryProbe([] { return std::optional<uint64_t>(uint64_t(1) << 34); });
    set.setNotice([](const std::string&) {});
    set.newSet(&header, TsetTyp::OnlineSet, false);
  }
  LiveSeriesLookup lookup() {
    return [this](int32_t k) { return k >= 0 && k < 101 ? live[size_t(k)].get() : nullptr; };
  }

  std::vector<std::unique_ptr<RingMess>> live;
  TVideoHeader header;
  TVideoRptSet set{nullptr};
};

// A measured set: header frames, three records, markers, an AOI of every
// shape, series on two of them, an applied F factor.
inline void measure(Program& p) {
  std::mt19937 rng(3);
  p.header.set_Date("24.12.21");
  p.header.set_time("10:11:12");
  p.header.set_Comment("Blätter, Kammer 2");
  p.header.set_SettingString("ML 4, Gain 2");
  p.header.Typ = RecordTyp::ICR;
  p.header.PARmax = 701;
  p.header.t_Faktor = 3;
  p.header.FoFrame = randomFrame(rng, 150, 250);
  p.header.FmFrame = randomFrame(rng, 600, 800);
  p.header.IRFrame = randomFrame(rng, 500, 600);
  p.header.RedFrame = randomFrame(rng, 100, 200);
  const std::pair<const char*, std::vector<AoiPoint>> shapes[] = {
      {"TBRec", {{100, 100}, {140, 130}}},
      {"TBEli", {{200, 100}, {260, 130}}},
      {"TBCir", {{350, 200}}},
      {"TBPoly", {{400, 300}, {500, 310}, {450, 400}, {420, 350}}}};
  for (const auto& [cls, pts] : shapes) {
    auto a = shape(cls, pts);
    if (!p.set.addRange(a)) throw std::logic_error("AOI not taken");
  }
  for (int i = 1; i <= 3; ++i) {
    auto r = std::make_unique<TVideoFldat_eSP>();
    r->Date = "24.12.21";
    r->Time = "10:1" + std::to_string(i) + ":00";
    r->data.PAR = i == 1 ? 0 : 100 * i;
    r->data.FoStrFrame = randomWorkingFrame(rng, 150, 300);
    r->data.FmStrFrame = randomWorkingFrame(rng, 500, 800);
    if (i == 3) r->data.FmStr_corr[1] = 0.125;
    p.set.append(std::move(r));
  }
  p.set.newMarker(12.5, "Licht an");
  p.set.newMarker(30.0, "");
  p.set.apply_F_Factor(1.25);
  for (int k : {0, 2}) {
    p.live[size_t(k)]->start("24.12.21", "10:11:12");
    for (int v = 1; v <= 7; ++v) p.live[size_t(k)]->append(100 * k + v);
  }
}

}  // namespace zovo::test
