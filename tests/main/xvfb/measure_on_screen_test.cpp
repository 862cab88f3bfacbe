// A user at the running program on a display (run under Xvfb), on the
// simulated instrument: the head is chosen in "Select Unit", Fo, Fm and a
// pulse are taken by button and two pulses by the clock, and the records
// appear in the measurement panel; two more AOIs are drawn with the mouse on
// the live picture, and the kinetics chart and the report grid follow them.
// The window's pictures are left in the build folder for review; the checks
// look for the Y(II) marks' colour where the records' values put them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <filesystem>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/main_charts.h"
#include "main/record_road.h"
#include "main/ui/chart_pages.h"
#include "main/ui/head_choice_dialog.h"
#include "main/ui/image_canvas_view.h"
#include "main/ui/image_page.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "main/xvfb/program_on_screen.h"
#include "sim/bench.h"
#include "support/screen_shots.h"
#include "support/shown_dialogs.h"
#include "support/temp_dir.h"
#include "widgets/chart_widget.h"
#include "widgets/comment_dlg.h"
#include "widgets/timer_form.h"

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

template <typename W>
W* child(QWidget& w, const char* name) {
  W* c = w.findChild<W*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Two points on the leaf of the live picture, left and right, each with a
// bright neighbourhood (where an AOI sees the leaf only).
std::pair<QPoint, QPoint> leafPoints(TDCAMCamera& camera) {
  FrameBuffer live;
  camera.currentFrame(Frametyp::diff, live);
  double mean = 0;
  for (size_t i = 0; i < kImagePixels; ++i) mean += (*live)[i];
  mean /= double(kImagePixels);
  const auto bright = [&](int x, int y) {
    for (int dy = -8; dy <= 8; dy += 4)
      for (int dx = -8; dx <= 8; dx += 4)
        if ((*live)[size_t(x + dx) + size_t(y + dy) * kImageWidth] < 1.5 * mean) return false;
    return true;
  };
  QPoint left(-1, -1), right(-1, -1);
  for (int y = 20; y < kImageHeight - 20; y += 4)
    for (int x = 20; x < kImageWidth - 20; x += 4) {
      if (!bright(x, y)) continue;
      if (left.x() < 0 || x < left.x()) left = {x, y};
      if (right.x() < 0 || x > right.x()) right = {x, y};
    }
  // A little inside the leaf's edge.
  return {left + QPoint(20, 0), right - QPoint(20, 0)};
}

TEST(MeasuringOnScreen, RecordsByButtonAndClockAndAoisDrawnOnTheLivePicture) {
  test::TempHome home;
  sim::BenchConfig config;
  auto bench = test::processBench(config);
  std::vector<QString> messages;
  test::answerTimedMessages(messages);
  // "Select Unit" and the colour question answered with what they offer.
  std::vector<std::string> selects;
  test::dialogShown<SelectDialog>() = [&](SelectDialog& d) {
    selects.push_back(d.objectName().toStdString());
    QTimer::singleShot(0, &d, [&d] { QTest::mouseClick(d.findChild<QPushButton*>("OKBtn"), Qt::LeftButton); });
  };

  // Text windows (the help on the image correction the new head has no
  // frame for yet) are read and closed.
  std::vector<std::string> texts;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<TCommentDlg*>(QApplication::activeModalWidget())) {
      texts.push_back(d->windowTitle().toStdString());
      d->reject();
    }
  });
  closer.start(50);

  ProgramEnv env;
  env.programFolder = home.path();
  test::writeActinicTables(home.path());
  {
    ProgramApp run(std::move(env));
    ASSERT_TRUE(run.start());
    Program& p = run.program();
    EXPECT_EQ(selects, (std::vector<std::string>{"HeadDlg", "HeadcolorDlg"}));
    EXPECT_EQ(p.device()->getHead(), FENNblue) << "the preselected ZUZE head in blue";
    EXPECT_EQ(texts, std::vector<std::string>{"Image Correction"}) << "its correction frame is not measured yet";
    ASSERT_TRUE(p.controls().measure.checked());
    MainWindow& w = run.window();
    w.resize(1500, 950);
    ASSERT_TRUE(waitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
    ASSERT_TRUE(waitFor([&] { return p.pictureThread() && p.pictureThread()->refreshes() >= 4; }));

    // ---- Records by button ----
    TVideoRptSet& rs = p.recordSet();
    auto* list = child<QListWidget>(w, "RecordList");
    auto* fm = child<QPushButton>(w, "Fm_Button");
    ASSERT_TRUE(fm && list && fm->isEnabled());
    const auto settled = [&](int n) { return rs.Anzahl() == n && !p.recordRoad().busy() && list->count() == n; };
    QTest::mouseClick(fm, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return settled(1); })) << rs.Anzahl();
    QTest::mouseClick(child<QPushButton>(w, "SP_Button"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return settled(2); })) << rs.Anzahl();

    // ---- Records by the clock: one at once, one after its interval ----
    child<QComboBox>(w, "UtimerAktor")->setCurrentIndex(0);  // "SAT-Pulse"
    child<QSpinBox>(w, "UserTime")->setValue(3);
    auto* clockOn = child<QCheckBox>(w, "UTimer_aktiv");
    ASSERT_TRUE(clockOn->isEnabled());
    clockOn->click();
    ASSERT_TRUE(waitFor([&] { return settled(3); })) << rs.Anzahl();
    ASSERT_TRUE(waitFor([&] { return settled(4); }, 30s)) << rs.Anzahl();
    clockOn->click();
    EXPECT_TRUE(list->item(3)->text().startsWith("4  ")) << list->item(3)->text().toStdString();
    ASSERT_EQ(rs.Rangecount(), 1) << "Measure on placed the first AOI";

    // ---- Two AOIs drawn on the live picture ----
    w.screenPages()->setCurrentWidget(w.imagePage());
    auto* view = dynamic_cast<ImageCanvasView*>(w.imagePage()->imageView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return view->isVisible(); }));
    const auto [a, b] = leafPoints(*p.camera());
    ASSERT_GE(a.x(), 0);
    auto* add = child<QPushButton>(w, "addRangeButton");
    int aois = 1;
    for (const QPoint& at : {a, b}) {
      ASSERT_TRUE(add->isEnabled());
      QTest::mouseClick(add, Qt::LeftButton);
      // The circle follows the mouse over the picture; the click places it.
      const QPoint pos = view->viewPointOf(at.x(), at.y()).toPoint();
      QTest::mouseMove(view, pos - QPoint(30, 10));
      QTest::mouseMove(view, pos);
      QTest::mouseClick(view, Qt::LeftButton, {}, pos);
      ASSERT_EQ(rs.Rangecount(), ++aois) << "AOI at " << at.x() << ", " << at.y();
    }
    EXPECT_NEAR((rs.Bereich(1).minX() + rs.Bereich(1).maxX()) / 2.0, a.x(), 2) << "AOI 2 where it was clicked";
    QCoreApplication::processEvents();  // the posted curve selection
    // The new AOIs lie on the leaf: its dark-adapted Fv/Fm in the first
    // record, and in every record about what the first AOI shows.
    for (int j = 0; j < 3; ++j) EXPECT_GT(rs.record(1)->data.Yield[size_t(j)], 0.6) << "AOI " << j + 1;
    for (int k = 1; k <= 4; ++k)
      for (int j = 1; j < 3; ++j)
        EXPECT_NEAR(rs.record(k)->data.Yield[size_t(j)], rs.record(k)->data.Yield[0], 0.1)
            << "record " << k << " AOI " << j + 1;
    ASSERT_TRUE(saveShot(view->grabView(), "measure_image_aois.png"));

    // ---- The kinetics chart follows: every record's Y(II) of every AOI ----
    auto* kinetics = dynamic_cast<KineticsPage*>(w.page(ScreenPage::Kinetics));
    ASSERT_NE(kinetics, nullptr);
    w.screenPages()->setCurrentWidget(kinetics);
    QTest::mouseClick(child<QPushButton>(*kinetics, "autoscaleButtonQC"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return kinetics->chart()->isVisible(); }));
    const WinRChart& qc = p.kineticsChart();
    const QPoint origin = kinetics->chart()->mapTo(&w, QPoint(0, 0));
    auto yellowMarks = [&](const QImage& shot) {
      int yellow = 0;
      for (int j = 0; j < 3; ++j)
        for (int k = 1; k <= 4; ++k) {
          const double x = qc.xToPixel(rs.time(k)), y = qc.yToPixel(rs.record(k)->data.Yield[size_t(j)]);
          yellow += colourNear(shot, QPointF(origin) + QPointF(x, y), rgbOf(colours::clYellow));
        }
      return yellow;
    };
    // Until the display shows the chart drawn.
    QImage shot;
    waitFor([&] { return yellowMarks(shot = onScreen(w)) == 12; });
    ASSERT_TRUE(saveShot(shot, "measure_kinetics.png"));
    EXPECT_EQ(yellowMarks(shot), 12);
    // No curve colour where no value lies: the top right of the plot.
    EXPECT_FALSE(colourNear(shot, QPointF(origin) + QPointF(qc.xToPixel(qc.RangeHiX() * 0.95), qc.yToPixel(1.0)),
                            rgbOf(colours::clYellow), 5));

    // ---- The report grid follows: one row per record, columns for 3 AOIs ----
    w.screenPages()->setCurrentWidget(w.page(ScreenPage::Report));
    QCoreApplication::processEvents();
    const StringGrid& grid = p.charts().reportGrid();
    EXPECT_EQ(grid.rowCount(), 1 + 4);
    int yieldColumns = 0;
    for (int c = 0; c < grid.colCount(); ++c) yieldColumns += grid.cell(c, 0).find("Y(II)") != std::string::npos;
    EXPECT_EQ(yieldColumns, 3) << "one Y(II) column per AOI";
    ASSERT_TRUE(saveShot(onScreen(w), "measure_report.png"));

    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    w.close();
  }
  test::dialogShown<SelectDialog>() = nullptr;
  test::timedMessageShown() = nullptr;
  sim::setProcessBench(nullptr);
}

}  // namespace
}  // namespace zovo
