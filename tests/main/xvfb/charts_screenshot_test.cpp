// The Kinetics and Light Curve pages on a display (run under Xvfb) with three
// AOIs over a measured light curve: the screen's pixels are taken back and the
// curves' colours looked for where the data puts them. The pictures are left
// in the build folder for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <chrono>
#include <filesystem>

#include "instrument/vedozed_library.h"
#include "main/aoi_curve_list.h"
#include "main/main_charts.h"
#include "main/program.h"
#include "main/ui/chart_pages.h"
#include "platform/program_state.h"
#include "support/frame_fixtures.h"
#include "support/screen_shots.h"
#include "support/temp_dir.h"
#include "widgets/chart_widget.h"

namespace zovo {
namespace {

using test::colourNear;
using test::onScreen;
using test::saveShot;
using test::waitFor;

QRgb rgbOf(uint32_t colour) {
  const uint32_t c = colours::toRgb(colour);
  return qRgb(int(c >> 16) & 0xFF, int(c >> 8) & 0xFF, int(c) & 0xFF);
}

using namespace std::chrono_literals;

TEST(ChartsOnScreen, TheCurvesOfThreeAoisLieWhereTheirDataPutsThem) {
  test::TempDir home;
  QuietDialogs dialogs;
  ProgramEnv env;
  env.dialogs = &dialogs;
  env.programFolder = home.path();
  env.openCameraLibrary = [](const std::filesystem::path&) { return std::unique_ptr<VedozedApi>(); };
  env.post = [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); };
  Program p(std::move(env));

  // A light curve measured on three areas of a leaf: dark-adapted Fo 200
  // and Fm 800 everywhere; under light each area's Fm' falls at its own
  // pace, so their Y(II) curves part.
  TVideoRptSet& rs = p.recordSet();
  rs.setMemoryProbe([] { return std::optional<uint64_t>(uint64_t(1) << 34); });
  rs.setNotice([](const std::string&) {});
  TVideoHeader& h = p.recordHeader();
  rs.newSet(&h, TsetTyp::OnlineSet, false);
  h.set_Date("05.03.24");
  h.set_time("10:00:00");
  h.Typ = RecordTyp::LC;
  const int centres[3][2] = {{160, 240}, {320, 240}, {480, 240}};
  for (const auto& c : centres) {
    std::unique_ptr<TBereich> a = std::make_unique<TBCir>();
    static_cast<TBCir&>(*a).setDiameter(8);
    a->addPoint(c[0], c[1]);
    ASSERT_TRUE(rs.addRange(a));
  }
  const int pars[] = {0, 100, 250, 500, 800, 1200};
  for (int k = 0; k < 6; ++k) {
    auto r = std::make_unique<TVideoFldat>();
    r->Date = "05.03.24";
    char t[16];
    std::snprintf(t, sizeof t, "10:%02d:00", 2 * k);
    r->Time = t;
    r->data.PAR = pars[k];
    r->data.FoStrFrame = test::uniformWorkingFrame(200);
    r->data.FmStrFrame = test::workingFrameOf([k](int x, int) {
      const int area = x / 214;  // 0, 1, 2 across the image
      return 800 - k * (40 + 25 * area);
    });
    rs.append(std::move(r));
  }
  ASSERT_EQ(rs.Anzahl(), 6);
  MainCharts& mc = p.charts();
  mc.kineticsCheck("Fm'").setChecked(true);
  mc.lightCheck("Fm'").setChecked(true);

  KineticsPage kinetics(p.run(), p.charts(), p.curves());
  kinetics.resize(1000, 620);
  kinetics.show();
  ASSERT_TRUE(waitFor([&] { return kinetics.windowHandle() && kinetics.windowHandle()->isExposed(); }));
  mc.autoscaleQuench();
  ASSERT_TRUE(waitFor([&] { return true; }, 1s));
  QImage shot = onScreen(kinetics);
  ASSERT_TRUE(saveShot(shot, "charts_kinetics.png"));

  // Every record's Y(II) mark (yellow) and Fm' mark (black) of every AOI.
  const WinRChart& qc = p.kineticsChart();
  const QPoint qo = kinetics.chart()->mapTo(&kinetics, QPoint(0, 0));
  const double norm = mc.quenchNormaliser();
  int yellow = 0, black = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 1; k <= 6; ++k) {
      const TVideoFldat& r = *rs.record(k);
      const double x = rs.time(k);
      const QPointF y2 = QPointF(qo) + QPointF(qc.xToPixel(x), qc.yToPixel(r.data.Yield[size_t(j)]));
      const QPointF fm = QPointF(qo) + QPointF(qc.xToPixel(x), qc.yToPixel(r.data.FmStr[size_t(j)] / norm));
      yellow += colourNear(shot, y2, rgbOf(colours::clYellow));
      black += colourNear(shot, fm, qRgb(0, 0, 0));
    }
  EXPECT_EQ(yellow, 18) << "charts_kinetics.png";
  EXPECT_EQ(black, 18) << "charts_kinetics.png";
  // The three Y(II) curves part: the last record's values differ by AOI.
  EXPECT_GT(rs.record(6)->data.Yield[0] - rs.record(6)->data.Yield[2], 0.1);
  // Where no data lies there is no curve colour: the chart's top right.
  EXPECT_FALSE(colourNear(shot, QPointF(qo) + QPointF(qc.xToPixel(qc.RangeHiX() * 0.9), qc.yToPixel(0.98)),
                          rgbOf(colours::clYellow), 6));

  LightCurvePage light(p.run(), p.charts(), p.curves());
  light.resize(1000, 620);
  light.show();
  ASSERT_TRUE(waitFor([&] { return light.windowHandle() && light.windowHandle()->isExposed(); }));
  mc.lightAutoscaleDown.setChecked(true);
  mc.autoscaleLight();
  shot = onScreen(light);
  ASSERT_TRUE(saveShot(shot, "charts_light_curve.png"));
  const WinRChart& yc = p.yieldChart();
  const WinRChart& ec = p.etrChart();
  const QPoint yo = light.yieldChart()->mapTo(&light, QPoint(0, 0));
  const QPoint eo = light.etrChart()->mapTo(&light, QPoint(0, 0));
  int lcYellow = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 1; k <= 6; ++k) {
      const TVideoFldat& r = *rs.record(k);
      lcYellow += colourNear(shot, QPointF(yo) + QPointF(yc.xToPixel(r.PAR()), yc.yToPixel(r.data.Yield[size_t(j)])),
                             rgbOf(colours::clYellow));
    }
  EXPECT_EQ(lcYellow, 18) << "charts_light_curve.png";
  // The ETR chart (red marks) comes up with its radio.
  mc.lightMode.setIndex(1);
  ASSERT_TRUE(waitFor([&] { return light.etrChart()->isVisible(); }));
  shot = onScreen(light);
  const QPoint eo2 = light.etrChart()->mapTo(&light, QPoint(0, 0));
  (void)eo;
  int red = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 2; k <= 6; ++k) {
      const TVideoFldat& r = *rs.record(k);
      red += colourNear(shot, QPointF(eo2) + QPointF(ec.xToPixel(r.PAR()), ec.yToPixel(r.ETR(j))),
                        rgbOf(colours::clRed));
    }
  EXPECT_EQ(red, 15) << "charts_light_curve.png";
  ASSERT_TRUE(saveShot(shot, "charts_light_curve_etr.png"));
}

}  // namespace
}  // namespace zovo

int main(int argc, char** argv) {
  zovo::ProgramStateScope state;
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
