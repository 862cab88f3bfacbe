// A user at the running program on a display (run under Xvfb), on the
// default simulated instrument: a double click on the "Battery" caption
// opens "Extended Settings"; with "Histogram" checked the window shows the
// histogram of the live picture as bars in its picture and the histogram's
// mean and deviation in "Mw:" and "s:", refreshed with the picture. The
// window is left in the build folder ("extended_settings.png").
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "main/picture_pipeline.h"
#include "main/picture_thread.h"
#include "main/program.h"
#include "main/ui/head_choice_dialog.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "main/xvfb/program_on_screen.h"
#include "model/frames.h"
#include "model/zoom_rec.h"
#include "support/screen_shots.h"
#include "support/shown_dialogs.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

using test::waitFor;

// The shown image's histogram over the zoom window as its definition reads:
// bin = pixel >> display shift, at most 255.
std::array<double, 256> histogramOf(const Bildfeld& shown, const TzoomRec& z) {
  std::array<double, 256> bins{};
  const int shift = displayShift();
  for (uint32_t y = 0; y < z.Fheight; ++y)
    for (uint32_t x = 0; x < z.Fwidth; ++x)
      ++bins[std::min(shown[size_t(z.FstartX) + x + (size_t(z.FstartY) + y) * kImageWidth] >> shift, 255)];
  return bins;
}

// The value field beside a caption ("Mw:", "s:") in the window's rows.
QLabel* fieldAfter(QWidget& window, const QString& caption) {
  for (QLabel* l : window.findChildren<QLabel*>()) {
    if (l->text() != caption || !l->parentWidget() || !l->parentWidget()->layout()) continue;
    for (QLayout* row : l->parentWidget()->findChildren<QLayout*>()) {
      const int at = row->indexOf(l);
      if (at >= 0 && at + 1 < row->count()) return qobject_cast<QLabel*>(row->itemAt(at + 1)->widget());
    }
  }
  return nullptr;
}

std::string oneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

TEST(ExtendedSettingsOnScreen, TheBatteryCaptionOpensThemAndTheHistogramFollowsThePicture) {
  test::TempHome home;
  test::writeActinicTables(home.path());
  test::OnScreenRestore restore;
  auto bench = test::processBench(sim::BenchConfig{});
  std::vector<QString> messages;
  test::answerTimedMessages(messages);
  // "Select Unit" and the colour question answered with what they offer,
  // the help on the missing correction frame closed.
  test::dialogShown<SelectDialog>() = [](SelectDialog& d) {
    QTimer::singleShot(0, &d, [&d] { QTest::mouseClick(d.findChild<QPushButton*>("OKBtn"), Qt::LeftButton); });
  };
  QTimer closer;
  test::closeCorrectionHelp(closer);

  ProgramEnv env;
  env.programFolder = home.path();
  {
    ProgramApp run(std::move(env));
    ASSERT_TRUE(run.start());
    Program& p = run.program();
    ASSERT_TRUE(p.controls().measure.checked());
    MainWindow& w = run.window();
    w.resize(1500, 950);
    ASSERT_TRUE(waitFor([&] { return p.pictureThread() && p.pictureThread()->refreshes() >= 4; }));

    // ---- A double click on the caption "Battery" ----
    QGroupBox* battery = nullptr;
    for (QGroupBox* g : w.findChildren<QGroupBox*>())
      if (g->title() == "Battery") battery = g;
    ASSERT_NE(battery, nullptr);
    ASSERT_TRUE(waitFor([&] { return battery->isVisible(); })) << "the battery shows while measuring";
    QTest::mouseDClick(battery, Qt::LeftButton, {}, QPoint(12, battery->contentsRect().top() / 2));
    QDialog* settings = nullptr;
    ASSERT_TRUE(waitFor([&] {
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == "SettingsForm" && t->isVisible()) settings = qobject_cast<QDialog*>(t);
      return settings != nullptr;
    }));
    EXPECT_EQ(settings->windowTitle(), "Extended Settings");
    QCheckBox* histogram = nullptr;
    for (QCheckBox* b : settings->findChildren<QCheckBox*>())
      if (b->text() == "Histogram") histogram = b;
    QLabel* mw = fieldAfter(*settings, "Mw:");
    QLabel* s = fieldAfter(*settings, "s:");
    ASSERT_TRUE(histogram && mw && s);
    EXPECT_TRUE(mw->text().isEmpty()) << "nothing before the box is checked";

    // ---- "Histogram" on: the next refreshes fill the fields and the picture ----
    QTest::mouseClick(histogram, Qt::LeftButton);
    ASSERT_TRUE(histogram->isChecked());
    const int before = p.pictureThread()->refreshes();
    ASSERT_TRUE(waitFor([&] { return p.pictureThread()->refreshes() >= before + 2; }));
    // Between two events of the window nothing refreshes: the fields and the
    // picture belong to the shown image as it is now.
    const std::array<double, 256> bins = histogramOf(p.picture().shownImage(), p.zoom());
    double n = 0, sum = 0;
    for (int i = 0; i < 256; ++i) n += bins[size_t(i)], sum += bins[size_t(i)] * i;
    const double mean = sum / n;
    double sq = 0;
    for (int i = 0; i < 256; ++i) sq += bins[size_t(i)] * (i - mean) * (i - mean);
    EXPECT_EQ(mw->text().toStdString(), oneDecimal(mean));
    EXPECT_EQ(s->text().toStdString(), oneDecimal(std::sqrt(sq / n)));
    // The bars as the window paints them: normalised to 177 rows, a bar of
    // count x 177 div round(pixels / 177 x 8) rows up from row 177.
    auto* picture = settings->findChild<QLabel*>("HistoImage");
    ASSERT_NE(picture, nullptr);
    const QImage shown = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(256, 256));
    const double k = std::nearbyint(n / 177 * 8);
    int barsRight = 0, bars = 0;
    for (int i = 0; i < 256; ++i) {
      const int bar = int(std::min(std::floor(bins[size_t(i)] * 177 / k), 177.0));
      if (bar == 0) continue;
      ++bars;
      const bool top = (shown.pixel(i, 177 - bar + 1) & 0xFFFFFF) == 0;
      const bool above = bar == 177 || (shown.pixel(i, 177 - bar) & 0xFFFFFF) == 0xFFFFFF;
      const bool text = i < 60 && 177 - bar < 60;  // "___" and the mean raw value at (0, 40)
      barsRight += text || (top && above && (shown.pixel(i, 177) & 0xFFFFFF) == 0);
    }
    EXPECT_GT(bars, 10) << "the leaf and its background spread over the bins";
    EXPECT_EQ(barsRight, bars) << "bars of the wrong height";
    EXPECT_EQ(shown.pixel(255, 200) & 0xFFFFFF, 0xFFFFFFu) << "white below the histogram";

    settings->raise();
    const QImage shot = test::onScreen(*settings);
    EXPECT_TRUE(test::saveShot(shot, "extended_settings.png"));
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    w.close();
  }
  test::dialogShown<SelectDialog>() = nullptr;
}

}  // namespace
}  // namespace zovo
