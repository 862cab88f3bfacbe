// The whole program on a display (run under Xvfb): it starts on the simulated
// instrument, shows the leaf live and follows the AOI; the window's picture is
// left in the build folder for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "instrument/camera.h"
#include "main/ui/image_box_view.h"
#include "main/ui/image_page.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "main/xvfb/program_on_screen.h"
#include "instrument/device.h"
#include "model/date_hex.h"
#include "model/ecom_error.h"
#include "sim/bench.h"
#include "support/screen_shots.h"
#include "support/shown_dialogs.h"
#include "support/temp_dir.h"
#include "widgets/timer_form.h"

namespace zovo {
namespace {

using test::waitFor;

using namespace std::chrono_literals;

double colourDistance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

TEST(WholeProgram, ShowsTheLeafLiveAndFollowsTheAoi) {
  test::TempHome home;
  sim::BenchConfig config;
  // A camera that delivers 12-bit data.
  config.cameras[0].model = "Manta_G-145B";
  auto bench = test::processBench(config);
  // Whatever message comes up is recorded and answered at once.
  std::vector<QString> messages;
  test::answerTimedMessages(messages);

  // The first start asks for the actinic-light table ("Actinic Light",
  // modal): it is closed as it comes, keeping the table the head gives.
  QTimer closer;
  bool tableShown = false;
  QObject::connect(&closer, &QTimer::timeout, [&tableShown] {
    if (QWidget* w = QApplication::activeModalWidget(); w && w->objectName() == "PARtableForm") {
      tableShown = true;
      static_cast<QDialog*>(w)->reject();
    }
  });
  closer.start(50);

  ProgramEnv env;
  env.programFolder = home.path();
  // The head of this run, without the "Select Unit" window.
  env.chooseHead = [](TVovozuzi& device) { device.setHead(RODUD); };
  {
    ProgramApp run(std::move(env));
    ASSERT_TRUE(run.start());
    EXPECT_TRUE(tableShown) << "no table chosen yet";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].toStdString().rfind("Please select the appropriate AL-List", 0), 0u);
    messages.clear();
    Program& p = run.program();
    ASSERT_EQ(p.runMode(), RunMode::Measuring);
    ASSERT_TRUE(p.controls().measure.checked());
    run.window().resize(1280, 820);

    // The live picture: the capture ticks wake the picture thread, whose
    // refreshes draw the leaf into the image box.
    ASSERT_TRUE(waitFor([&] { return p.pictureThread() && p.pictureThread()->refreshes() >= 6; }))
        << "refreshes: " << (p.pictureThread() ? p.pictureThread()->refreshes() : -1);

    // AOI 1's live series records (as a measurement starts it) and grows.
    RingMess& ft = p.liveSeries().Ft(1);
    ft.start(get_DateStr(), get_TimeStr());
    ASSERT_TRUE(waitFor([&] { return ft.lastIndex() >= 4; })) << "samples: " << ft.lastIndex();
    EXPECT_GT(ft.getPoint(ft.lastIndex()).raw, 2048 + 20) << "the AOI on the leaf sees fluorescence";

    // The window as the user sees it.
    QCoreApplication::processEvents();
    const QImage shot = run.window().grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(test::saveShot(shot, "zovozarad_window.png"));

    // Pixels on the leaf differ from the background: the bench's truth says
    // where the leaf lies in the camera's image; the box shows that image
    // over its image rectangle.
    ImageBoxView* view = run.window().imagePage()->imageView();
    const QRect r = view->imageRect();
    const QPoint origin = view->mapTo(&run.window(), r.topLeft());
    const sim::BenchTruth truth = bench->truth();
    const TBereich& aoi = p.recordSet().Bereich(0);
    double leaf[3] = {}, ground[3] = {};
    int nLeaf = 0, nGround = 0;
    for (int y = 8; y < kImageHeight - 8; y += 6)
      for (int x = 8; x < kImageWidth - 8; x += 6) {
        if (x > aoi.minX() - 30 && x < aoi.maxX() + 60 && y > aoi.minY() - 30 && y < aoi.maxY() + 30) continue;
        const size_t i = size_t(x) + size_t(y) * kImageWidth;
        const QPoint at = origin + QPoint(x * r.width() / kImageWidth, y * r.height() / kImageHeight);
        const QRgb c = shot.pixel(at);
        double* sum = truth.leaf[i] ? leaf : (truth.fo[i] == 0 ? ground : nullptr);
        if (!sum) continue;
        sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c);
        ++(truth.leaf[i] ? nLeaf : nGround);
      }
    ASSERT_GT(nLeaf, 500);
    ASSERT_GT(nGround, 500);
    const QRgb leafMean = qRgb(int(leaf[0] / nLeaf), int(leaf[1] / nLeaf), int(leaf[2] / nLeaf));
    const QRgb groundMean = qRgb(int(ground[0] / nGround), int(ground[1] / nGround), int(ground[2] / nGround));
    EXPECT_GT(colourDistance(leafMean, groundMean), 60)
        << std::hex << "leaf " << leafMean << " background " << groundMean << " (zovozarad_window.png)";
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();

    // A communication error thrown by an event handler reaches the program's
    // handler through the application; the program goes on.
    QMetaObject::invokeMethod(qApp, [] { throw EcomError(); }, Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return !messages.empty(); }, 10s));
    EXPECT_EQ(messages.front(), "Communication Error! Reset Vovozuzi.");
    EXPECT_FALSE(p.device()->connected);
    EXPECT_FALSE(p.controls().measure.checked());
    EXPECT_FALSE(p.controls().measure.enabled());

    run.window().close();
    EXPECT_EQ(p.camera()->thread(), nullptr) << "closing stopped the camera";
  }
  test::timedMessageShown() = nullptr;
  sim::setProcessBench(nullptr);
}

// Functions the program's threads hand to the GUI thread run there, each
// once, in the order each thread posted them; what they carry arrives whole.
TEST(GuiPostTest, FunctionsOfOtherThreadsRunOnTheGuiThreadInTheirOrder) {
  GuiPost post;
  constexpr int kThreads = 3, kEach = 200;
  std::vector<std::vector<std::string>> seen(kThreads);
  bool offGui = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        post.post([&, t, text = std::to_string(i)] {
          offGui = offGui || QThread::currentThread() != qApp->thread();
          seen[size_t(t)].push_back(text);
        });
    });
  for (std::thread& th : threads) th.join();
  ASSERT_TRUE(waitFor([&] {
    size_t n = 0;
    for (const auto& s : seen) n += s.size();
    return n == size_t(kThreads * kEach);
  }));
  EXPECT_FALSE(offGui);
  for (const auto& s : seen)
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(s[size_t(i)], std::to_string(i));
}

}  // namespace
}  // namespace zovo
