// Corners of the running program's window on a display (run under Xvfb, at
// 1024 x 700 and at 1600 x 1000): the profile window's axis numbers stand
// whole beside its chart; when a partner program connects with "HiVode" the
// link's two panels come, and the window with everything on it stays on the
// screen; "ByVode" takes them away again. The pictures are left in the build
// folder ("profile_window_*.png", "partner_link_*.png").
#include <gtest/gtest.h>

// Before Qt, whose "slots" keyword would meet a member of that name.
#include "instrument/acquisition.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "main/program.h"
#include "main/remote_handler.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "main/xvfb/program_on_screen.h"
#include "remote/ebrin.h"
#include "remote/vexmo.h"
#include "sim/bench.h"
#include "support/screen_shots.h"
#include "support/temp_dir.h"
#include "model/chart_store.h"
#include "widgets/chart_widget.h"

namespace zovo {
namespace {

using test::saveShot;
using test::waitFor;

using namespace std::chrono_literals;

// The window's size once the size rule has answered its last change.
void settle(MainWindow& w) {
  QSize last;
  ASSERT_TRUE(waitFor([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    const bool settled = w.size() == last;
    last = w.size();
    return settled;
  }));
}

TEST(WindowCornersOnScreen, TheProfileAndThePartnerLinksPanelsStayWhole) {
  test::ProgramOnScreen on;
  ASSERT_TRUE(on.run->start());
  Program& p = on.run->program();
  MainWindow& w = on.run->window();
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  const std::string screen = std::to_string(room.width()) + "x" + std::to_string(room.height());
  ASSERT_TRUE(waitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
  ASSERT_TRUE(waitFor([&] { return p.pictureThread() && p.pictureThread()->refreshes() >= 4; }));
  settle(w);

  // ---- "Plot Profile" of the AOI menu: the profile window ----
  QAction* plot = nullptr;
  for (QAction* a : w.findChildren<QAction*>())
    if (a->text() == "Plot Profile") plot = a;
  ASSERT_NE(plot, nullptr);
  QImage chart;
  QRect plotArea;
  QTimer looker;
  QObject::connect(&looker, &QTimer::timeout, [&] {
    QWidget* d = QApplication::activeModalWidget();
    if (!d || d->objectName() != "ProfileDialog" || !d->windowHandle() || !d->windowHandle()->isExposed()) return;
    looker.stop();
    auto* view = d->findChild<ChartWidget*>("ProfileChart");
    if (!view) {
      d->close();
      return;
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(saveShot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                         "profile_window_" + screen + ".png"));
    chart = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const PlotArea a = view->chart().plotArea();
    plotArea = QRect(a.left, a.top, a.width, a.height);
    QTest::mouseClick(d->findChild<QPushButton*>("Export"), Qt::LeftButton);
    d->close();
  });
  looker.start(50);
  on.messages.clear();
  plot->trigger();
  ASSERT_FALSE(chart.isNull()) << "the profile window showed";
  // Left of the plot only the numbers: none reaches the chart's left edge,
  // where a longer one is cut.
  int cut = 0;
  for (int y = std::max(0, plotArea.top() - 8); y <= std::min(chart.height() - 1, plotArea.bottom() + 8); ++y)
    for (int x = 0; x < 2; ++x) cut += chart.pixel(x, y) != chart.pixel(0, 0);
  EXPECT_EQ(cut, 0) << "a y axis number runs off the window's edge (profile_window_" << screen << ".png)";
  ASSERT_EQ(on.messages.size(), 1u);
  EXPECT_EQ(on.messages[0], "Profile data written to file profile.csv!");
  EXPECT_TRUE(std::filesystem::exists(p.dataPath() / "profile.csv"));

  // ---- A partner program's link ----
  const auto remote = [&p](const std::string& line) {
    std::optional<VexmoAnswer> answer;
    p.remote()->handleVexocmd(line, [&](const VexmoAnswer& a) { answer = a; });
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); })) << line;
    return answer.value_or(VexmoAnswer{false, "no answer"});
  };
  // The window and what lies at the bottom of the Image page on the screen.
  const auto onScreen = [&](const std::string& shot) {
    ASSERT_TRUE(saveShot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), shot));
    const QRect frame = w.frameGeometry();
    EXPECT_TRUE(room.contains(frame)) << "window " << frame.width() << " x " << frame.height() << " at " << frame.x()
                                      << ", " << frame.y() << " on " << room.width() << " x " << room.height() << " ("
                                      << shot << ")";
    EXPECT_GE(w.height(), w.minimumSizeHint().height()) << "the controls have what they need";
    for (const char* name : {"RecordNoField", "AnimateBar", "ParField", "Vode_Paneloben", "Vode_Panelunten"}) {
      const QWidget* c = w.findChild<QWidget*>(name);
      ASSERT_NE(c, nullptr) << name;
      if (!c->isVisible()) continue;
      const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size());
      EXPECT_TRUE(room.contains(r)) << name << " leaves the screen (" << shot << ")";
      EXPECT_TRUE(frame.contains(r)) << name << " leaves the window (" << shot << ")";
    }
  };
  onScreen("partner_link_before_" + screen + ".png");

  ASSERT_EQ(remote("HiVode").text, "\xD6");
  ASSERT_TRUE(waitFor([&] { return w.findChild<QWidget*>("Vode_Paneloben")->isVisible(); }));
  settle(w);
  EXPECT_TRUE(w.findChild<QWidget*>("Vode_Panelunten")->isVisible());
  onScreen("partner_link_connected_" + screen + ".png");

  ASSERT_EQ(remote("ByVode").text, "\xDF");
  ASSERT_TRUE(waitFor([&] { return !w.findChild<QWidget*>("Vode_Paneloben")->isVisible(); }));
  settle(w);
  onScreen("partner_link_after_" + screen + ".png");
}

}  // namespace
}  // namespace zovo
