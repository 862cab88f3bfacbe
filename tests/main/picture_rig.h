// The live picture without a program: the pipeline over a record set, the
// series and two image boxes, fed by a camera that hands out the frames the
// test gives it.
#pragma once

#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "main/aoi_curve_list.h"
#include "main/live_series.h"
#include "main/picture_pipeline.h"

namespace zovo::test {

class FakePictureCamera final : public PictureCamera {
 public:
  bool currentFrame(Frametyp ft, FrameBuffer& frame) override {
    asked.push_back(ft);
    if (!running) return false;
    if (!frame) frame = newFrame();
    auto it = frames.find(ft);
    if (it != frames.end())
      copyFrame(it->second.get(), frame.get());
    else
      frame->fill(0);
    return true;
  }
  int error() override { return errorCode; }
  bool restartRequested() override { return syncLost; }
  void run(TCameraMode mode) override {
    runs.push_back(mode);
    running = mode != TCameraMode::None;
    if (running) syncLost = false;
  }
  int lostFrames() override { return 0; }
  bool canBin() override { return false; }
  void setWindow(int, int, bool) override {}
  void clearFrames() override {}

  /// Frame of a kind filled with one value (or set by the test).
  Bildfeld& frame(Frametyp ft) {
    auto& f = frames[ft];
    if (!f) f = newFrame();
    return *f;
  }

  std::map<Frametyp, FrameBuffer> frames;
  std::vector<Frametyp> asked;
  std::vector<TCameraMode> runs;
  bool running = true;
  bool syncLost = false;
  int errorCode = 0;
};

/// The pipeline without the window's other parts: no push button, no pages
/// to redraw, the newest record shown, the PS limit at 50.
class LonePictureViews final : public PictureViews {
 public:
  bool pushButtonPending() override { return true; }
  void pollPushButton() override {}
  void redrawKinetics() override {}
  void refreshReportGrid() override {}
  int shownRecord() override { return std::numeric_limits<int>::max(); }
  double psLimit() override { return 50.0; }
};

struct PictureRig {
  PictureRig() {
    recordSet.newSet(&header, TsetTyp::OnlineSet, false);
    pipeline.setHardware(&camera, nullptr);
    // The pipeline's palette and box size as the first show leaves them.
    pipeline.lutClick();
  }

  /// A circle AOI of the default size around (x, y).
  void addCircle(int x, int y) {
    std::unique_ptr<TBereich> c = std::make_unique<TBCir>();
    c->addPoint(x, y);
    recordSet.addRange(c);
  }

  MainControls controls;
  AoiCurveListModel aoiList;
  TVideoHeader header;
  TVideoRptSet recordSet{&aoiList};
  WinRChart yieldChart, etrChart;
  LiveSeries series{yieldChart, etrChart};
  TzoomRec zoom;
  FrameBox screen, vscreen, colourBar;
  FakeClock clock{FakeClock::Mode::AutoAdvance};
  std::vector<std::string> warnings;
  int lostCamera = 0;
  FakePictureCamera camera;
  LonePictureViews views;
  PicturePipeline pipeline{PictureDeps{controls, recordSet, series, zoom, screen, vscreen, clock, views,
                                       [this](const std::string& w) { warnings.push_back(w); },
                                       [this] { ++lostCamera; }, {}}};
};

}  // namespace zovo::test
