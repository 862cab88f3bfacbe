// The RGB head in the running program on a display (run under Xvfb), on the
// simulator's RGB head: the program starts on it with the head's colour
// choice, the round field of view of its optics on the image and the fit
// picture, the red and blue gains measured through the "RGB Gain" dialog,
// the RGB measurement with its fit picture, and the High Sens. page. The
// pictures are left in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/rgb_fit_form.h"
#include "main/ui/high_sens_page.h"
#include "main/ui/image_box_view.h"
#include "main/ui/image_page.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "main/ui/rgb_fit_page.h"
#include "main/xvfb/program_on_screen.h"
#include "model/ui/rgb_gain_dlg.h"
#include "sim/bench.h"
#include "support/screen_shots.h"
#include "support/shown_dialogs.h"
#include "support/temp_dir.h"
#include "widgets/timer_form.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

/// Processes events for this long (the live picture goes on meanwhile).
void runFor(std::chrono::milliseconds d) {
  const auto end = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

/// What a view shows, painted as on the screen.
QImage shown(QWidget& view) { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

/// The four corners of the image (3 pixels in) and its centre.
struct ImagePoints {
  QPoint corners[4];
  QPoint centre;
};
ImagePoints pointsOf(const ImageBoxView& view) {
  const QRect r = view.imageRect();
  return {{r.topLeft() + QPoint(3, 3), r.topRight() + QPoint(-3, 3), r.bottomLeft() + QPoint(3, -3),
           r.bottomRight() + QPoint(-3, -3)},
          r.center()};
}

TEST(RgbWindow, StartsOnTheRgbHeadMeasuresGainsAndShowsTheFit) {
  test::TempHome home;
  sim::BenchConfig config;
  config.controller.rgbHead = true;
  config.frameRate = 100;
  auto bench = test::processBench(config);
  std::vector<QString> messages;
  test::answerTimedMessages(messages);

  // The modal windows a user would answer: the help text of a missing
  // correction image is read and closed; the "RGB Gain" dialog measures,
  // then takes its values with OK.
  std::vector<QString> helpTexts;
  bool gainMeasured = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    if (w->windowTitle() == "Image Correction") {
      helpTexts.push_back(w->windowTitle());
      static_cast<QDialog*>(w)->reject();
    } else if (auto* gain = qobject_cast<TRGB_GainDlg*>(w); gain && !gainMeasured) {
      gainMeasured = true;
      // From the event loop, not inside this poll, so that the poll answers
      // what comes up during the measurement.
      QTimer::singleShot(0, gain, [gain] {
        gain->measureRGBGain->click();
        gain->OKBtn->click();
      });
    }
  });
  answer.start(50);

  ProgramEnv env;
  env.programFolder = home.path();
  test::writeActinicTables(home.path());
  // The head of this run, without the "Select Unit" window.
  env.chooseHead = [](TVovozuzi& device) { device.setHead(RGBhead); };
  {
    ProgramApp run(std::move(env));
    ASSERT_TRUE(run.start());
    Program& p = run.program();
    MainControls& c = p.controls();
    ASSERT_TRUE(c.measure.checked());
    // Each colour's F is averaged over 100 low frames (1 s at this rate).
    c.highSens.foAverNr.setValue(1);
    run.window().resize(1280, 860);
    run.window().show();
    ASSERT_TRUE(waitFor([&] { return p.camera() && p.camera()->isrunning(); }, 30s));
    runFor(1000ms);  // the live picture settles

    // The head's colour choice on the Image page, on "B"; the two pages of
    // the head; the default AOI of Measure.
    auto* colours = run.window().findChild<QWidget*>("RGB_color");
    ASSERT_NE(colours, nullptr);
    EXPECT_TRUE(colours->isVisibleTo(&run.window()));
    EXPECT_EQ(c.rgb.color.index(), 2);
    ASSERT_TRUE(c.pageTab(ScreenPage::RgbFit).visible());
    ASSERT_TRUE(c.pageTab(ScreenPage::HighSens).visible());
    ASSERT_GE(p.recordSet().Rangecount(), 1);

    // The live picture shows only the round field of view: the image's
    // corners are the page's, its centre the leaf.
    auto* image = static_cast<ImagePage*>(run.window().page(ScreenPage::Image))->imageView();
    ASSERT_TRUE(image->hasEllipticClip());
    const QColor page = image->palette().color(QPalette::Window);
    {
      const QImage live = shown(*image);
      const ImagePoints at = pointsOf(*image);
      for (const QPoint& q : at.corners) EXPECT_EQ(QColor(live.pixel(q)), page) << q.x() << "," << q.y();
      EXPECT_NE(QColor(live.pixel(at.centre)), page);
      EXPECT_TRUE(test::saveShot(test::onScreen(run.window()), "rgb_image_window.png"));
    }

    // The gains through the dialog's "Measure" on the default AOI.
    c.screenPage.setIndex(int(ScreenPage::RgbFit));
    auto* rgbPage = static_cast<RgbFitPage*>(run.window().page(ScreenPage::RgbFit));
    RgbFitForm& form = rgbPage->form();
    rgbPage->findChild<QPushButton*>("RGBGain")->click();
    EXPECT_TRUE(gainMeasured);
    const sim::LeafConfig leaf;
    EXPECT_NEAR(c.rgb.redGain, 1.156 * leaf.rgbExcitation[1] / leaf.rgbExcitation[0], 0.08);
    EXPECT_NEAR(c.rgb.blueGain, 0.584 * leaf.rgbExcitation[1] / leaf.rgbExcitation[2], 0.06);
    // The first colour without a correction image brought its help, once.
    EXPECT_EQ(helpTexts.size(), 1u);

    // The RGB measurement and its fit picture.
    auto* measure = rgbPage->findChild<QPushButton*>("RGBmeasureButton");
    ASSERT_TRUE(measure->isEnabled());
    measure->click();
    runFor(300ms);
    EXPECT_TRUE(measure->isEnabled());
    ASSERT_EQ(form.fitColor.index(), RgbFitForm::kFit);
    auto* fitView = rgbPage->findChild<ImageBoxView*>("FitScreen");
    ASSERT_NE(fitView, nullptr);
    ASSERT_TRUE(fitView->hasEllipticClip());
    const QImage fit = shown(*fitView);
    const ImagePoints at = pointsOf(*fitView);
    for (const QPoint& q : at.corners) EXPECT_EQ(QColor(fit.pixel(q)), page) << q.x() << "," << q.y();
    // The leaf is chlorophyll: green at the centre, and a picture, not a
    // blank: most of the leaf's rows are coloured.
    const QRgb centre = fit.pixel(at.centre);
    EXPECT_GT(qGreen(centre), 60) << std::hex << centre;
    EXPECT_GT(qGreen(centre), qRed(centre));
    EXPECT_GT(qGreen(centre), qBlue(centre));
    int coloured = 0, row = 0;
    const QRect r = fitView->imageRect();
    for (int x = r.left() + r.width() / 4; x < r.right() - r.width() / 4; ++x, ++row)
      if (qGreen(fit.pixel(x, r.center().y())) > 40) ++coloured;
    EXPECT_GT(coloured, row / 2) << coloured << " of " << row;
    EXPECT_TRUE(test::saveShot(test::onScreen(run.window()), "rgb_fit_window.png"));

    // The green image of the three, as the page shows it.
    for (QRadioButton* b : rgbPage->findChild<QWidget*>("Fit_color")->findChildren<QRadioButton*>())
      if (b->text() == "Green") b->click();
    runFor(100ms);
    EXPECT_EQ(form.fitColor.index(), RgbFitForm::kGreen);
    const QImage green = shown(*fitView);
    EXPECT_NE(green.pixel(at.centre), green.pixel(pointsOf(*fitView).centre + QPoint(0, r.height() * 4 / 10)))
        << "the leaf stands out from the background";

    // The High Sens. page with its settings.
    c.screenPage.setIndex(int(ScreenPage::HighSens));
    runFor(200ms);
    auto* adj = run.window().findChild<QPushButton*>("AdjFactor");
    ASSERT_NE(adj, nullptr);
    EXPECT_EQ(adj->text(), "0.880");
    // The special pulse routine's settings come with its box.
    auto* special = run.window().findChild<QWidget*>("Special_SP_GroupBox");
    EXPECT_FALSE(special->isVisible());
    run.window().findChild<QCheckBox*>("SP_ML20")->click();
    runFor(100ms);
    EXPECT_TRUE(special->isVisible());
    for (const char* help : {"SpecialHelp", "FmLimitHelp", "FoAveragingHelp"}) {
      auto* b = run.window().findChild<QPushButton*>(help);
      ASSERT_NE(b, nullptr) << help;
      EXPECT_TRUE(b->isVisible()) << help;
    }
    EXPECT_TRUE(test::saveShot(test::onScreen(run.window()), "rgb_high_sens_window.png"));
    run.window().close();
  }
  answer.stop();
  test::timedMessageShown() = nullptr;
  sim::setProcessBench(nullptr);
}

}  // namespace
}  // namespace zovo
