// The running program on a 1024 x 700 display (run under Xvfb), on the
// simulated instrument, as a user meets it at the first start: the whole
// window lies on the screen, the AOI labels on the picture stay readable
// (a least height and a dark rim around the white digits), and the Report
// page's columns show their values whole. The pictures are left in the
// build folder ("small_screen_*.png").
#include <gtest/gtest.h>

// Before Qt, whose "slots" keyword would meet a member of that name.
#include "instrument/acquisition.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <string>
#include <vector>

#include "main/image_views.h"
#include "main/program.h"
#include "main/record_road.h"
#include "main/ui/image_canvas_view.h"
#include "main/ui/image_page.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "main/xvfb/program_on_screen.h"
#include "model/aoi.h"
#include "sim/bench.h"
#include "support/screen_shots.h"
#include "support/temp_dir.h"
#include "widgets/string_grid_widget.h"
#include "widgets/timer_form.h"

namespace zovo {
namespace {

using test::saveShot;
using test::waitFor;

using namespace std::chrono_literals;

QImage shotOf(QWidget& w) {
  QCoreApplication::processEvents();
  return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(FirstStartOnASmallScreen, TheWholeWindowReadableLabelsAndWholeReportValues) {
  test::ProgramOnScreen on;
  ASSERT_TRUE(on.run->start());
  Program& p = on.run->program();
  MainWindow& w = on.run->window();
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect room = screen->availableGeometry();
  ASSERT_LE(room.width(), 1024);
  ASSERT_TRUE(waitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
  ASSERT_TRUE(waitFor([&] { return p.pictureThread() && p.pictureThread()->refreshes() >= 4; }));
  // The size rule has answered the first show.
  QSize last;
  ASSERT_TRUE(waitFor([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const bool settled = w.size() == last;
    last = w.size();
    return settled;
  }));

  // ---- The whole window on the screen ----
  ASSERT_TRUE(saveShot(screen->grabWindow(0).toImage(), "small_screen_first_window.png"));
  EXPECT_TRUE(room.contains(w.frameGeometry()))
      << "window " << w.frameGeometry().width() << " x " << w.frameGeometry().height() << " at "
      << w.frameGeometry().x() << ", " << w.frameGeometry().y() << " on " << room.width() << " x " << room.height()
      << " (small_screen_first_window.png)";
  EXPECT_GE(w.width(), w.minimumSizeHint().width()) << "never below what the controls need";
  EXPECT_GE(w.height(), w.minimumSizeHint().height());
  // The side pages' tabs (Analysis the last) lie on the screen.
  ImagePage* page = w.imagePage();
  QTabWidget* side = page->sidePages();
  const QRect sideOnScreen(side->mapToGlobal(QPoint(0, 0)), side->size());
  EXPECT_TRUE(room.contains(sideOnScreen)) << "the side pages reach off the screen";

  // ---- An AOI on the leaf and its label ----
  const sim::BenchTruth truth = on.bench->truth();
  long sx = 0, sy = 0, n = 0;
  for (size_t i = 0; i < truth.leaf.size(); ++i)
    if (truth.leaf[i]) sx += long(i % truth.width), sy += long(i / truth.width), ++n;
  ASSERT_GT(n, 1000);
  const int cx = int(sx / n), cy = int(sy / n);
  auto aoi = createAoi("TBRec");
  aoi->addPoint(cx - 40, cy - 30);
  aoi->addPoint(cx, cy);
  ASSERT_TRUE(p.recordSet().addRange(aoi));
  p.events().aoiListChanged();
  p.controls().showAoi.setChecked(true);
  auto* view = dynamic_cast<ImageCanvasView*>(page->imageView());
  ASSERT_NE(view, nullptr);
  const int refreshed = p.pictureThread()->refreshes();
  ASSERT_TRUE(waitFor([&] { return p.pictureThread()->refreshes() >= refreshed + 4; }));
  view->update();
  const QImage shot = view->grabView();
  ASSERT_TRUE(saveShot(shot, "small_screen_aoi_label.png"));
  const TBereich& b = p.recordSet().Bereich(0);
  const double s = view->viewScale();
  const QPoint label = view->imageRect().topLeft() + QPoint(int(b.maxX() * s), int(b.maxY() * s));
  int top = 1 << 20, bottom = -1, white = 0, rimmed = 0;
  for (int y = label.y() - 2; y < label.y() + 30; ++y)
    for (int x = label.x() - 2; x < label.x() + 120; ++x) {
      if (!shot.rect().contains(x, y)) continue;
      // The digits' thin strokes are smoothed into their dark rim: their
      // light pixels (how many depends on the digits the value shows).
      const QRgb c = shot.pixel(x, y);
      if (qRed(c) < 220 || qGreen(c) < 220 || qBlue(c) < 220) continue;
      ++white;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      bool dark = false;
      for (int dy = -2; dy <= 2 && !dark; ++dy)
        for (int dx = -2; dx <= 2 && !dark; ++dx)
          if (shot.rect().contains(x + dx, y + dy)) dark = qGray(shot.pixel(x + dx, y + dy)) < 70;
      rimmed += dark;
    }
  ASSERT_GT(white, 10) << "no label at " << label.x() << ", " << label.y() << " (small_screen_aoi_label.png)";
  EXPECT_GE(bottom - top + 1, 7) << "the label's digits are " << bottom - top + 1
                                 << " pixels high at view scale " << s << " (small_screen_aoi_label.png)";
  EXPECT_GE(rimmed * 2, white) << rimmed << " of " << white << " white label pixels have a dark rim";

  // ---- Two records and the Report page ----
  RecordRoad& road = p.recordRoad();
  int made = 0;
  road.request(RecordKind::FoFm, [&](const RecordOutcome& o) { made += o.status == RecordOutcome::Made; });
  ASSERT_TRUE(waitFor([&] { return made == 1 && !road.busy(); }));
  road.request(RecordKind::Pulse, [&](const RecordOutcome& o) { made += o.status == RecordOutcome::Made; });
  ASSERT_TRUE(waitFor([&] { return made == 2 && !road.busy(); }));
  p.controls().screenPage.setIndex(int(ScreenPage::Report));
  auto* grid = w.findChild<StringGridWidget*>("ReportGrid");
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(waitFor([&] { return grid->rowCount() >= 3; }, 20s));
  grid->refresh();
  ASSERT_TRUE(saveShot(shotOf(w), "small_screen_report.png"));
  const QFontMetrics fm(grid->font());
  const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
  const StringGrid& g = grid->grid();
  for (int c = 0; c < g.colCount(); ++c)
    for (int r = 0; r < g.rowCount(); ++r)
      for (const QString& line : QString::fromStdString(g.cell(c, r)).split('\r'))
        EXPECT_GE(grid->columnWidth(c), fm.horizontalAdvance(line) + margins)
            << "column " << c << " cuts \"" << line.toStdString() << "\" (small_screen_report.png)";
  p.controls().screenPage.setIndex(int(ScreenPage::Image));
}

}  // namespace
}  // namespace zovo
