// What the window shows after a record file was opened, offscreen: the dock's
// record list, the kinetics chart's title, the Report page's settings and
// its grid's columns as wide as their texts in the grid's own font; and the
// controls that could do nothing in a run without an instrument are
// disabled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QStyle>

#include <filesystem>
#include <string>

#include "charts_fixture.h"
#include "main/image_views.h"
#include "main/measurement_control.h"
#include "main/settings_summary.h"
#include "main/ui/main_window.h"
#include "main/ui/qt_dialogs.h"
#include "model/record_set_file.h"
#include "support/qt_app.h"
#include "widgets/string_grid_widget.h"

namespace zovo {
namespace {

class ViewsAfterALoad : public test::ChartsFixture {
 protected:
  void TearDown() override {
    window_.reset();
    dialogsQt_.reset();
    ChartsFixture::TearDown();
  }
  void openWindow() {
    dialogsQt_ = std::make_unique<QtDialogs>();
    window_ = std::make_unique<MainWindow>(*program_, *dialogsQt_);
    window_->show();
    QCoreApplication::processEvents();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      runPosted();
      QCoreApplication::processEvents();
    }
  }

  QApplication& app_ = test::qtApp();
  std::unique_ptr<QtDialogs> dialogsQt_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ViewsAfterALoad, EveryPartOfTheWindowShowsTheOpenedSet) {
  // A file of three records with the settings text the program writes.
  addRect(100, 100, 200, 160);
  for (int s : {0, 30, 2 * 3600 + 46 * 60 + 5}) {
    TVideoFldat& r = addRecord(s, 0.123456, 1234);
    r.data.No = 100 + s % 7;
  }
  program_->recordHeader().set_Date("21.06.24");
  program_->recordHeader().set_time("21:46:05");
  SummaryInputs in;
  in.parFile = "default.par";
  program_->recordHeader().set_SettingString(settingsSummary(in));
  const std::filesystem::path file = home_.path() / "three.xzvk";
  saveRecordSet(file, set(), LiveSeriesLookup{});

  // The window shows a set of its own first, under a title of its own.
  set().newSet(&program_->recordHeader(), TsetTyp::OnlineSet, false);
  openWindow();
  quench().SetTitle("05.03.24   09:00:00");
  auto* grid = window_->findChild<StringGridWidget*>("ReportGrid");
  ASSERT_NE(grid, nullptr);
  // A larger font than the 9 pixels per character of old.
  QFont big = grid->font();
  big.setPixelSize(17);
  grid->setFont(big);

  program_->events().openViewFile(file.string());
  settle();
  ASSERT_EQ(set().Anzahl(), 3);

  auto* list = window_->findChild<QListWidget*>("RecordList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 3) << "the dock's record list";
  EXPECT_EQ(quench().title(), program_->recordHeader().get_AlphaDate() + "   21:46:05");

  program_->controls().screenPage.setIndex(int(ScreenPage::Report));
  settle();
  auto* settings = window_->findChild<QLabel*>("SettingsLabel");
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->text().startsWith("Settings: mi3, ")) << settings->text().toStdString();
  EXPECT_EQ(settings->text().count("Settings:"), 1) << settings->text().toStdString();

  grid->refresh();
  const StringGrid& g = grid->grid();
  ASSERT_EQ(g.rowCount(), 4);
  const QFontMetrics fm(grid->font());
  const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
  for (int c = 0; c < g.colCount(); ++c)
    for (int r = 0; r < g.rowCount(); ++r)
      for (const QString& line : QString::fromStdString(g.cell(c, r)).split('\r'))
        EXPECT_GE(grid->columnWidth(c), fm.horizontalAdvance(line) + margins)
            << "column " << c << " cuts \"" << line.toStdString() << "\"";
}

TEST(SettingsText, TheReportPageWritesItsPrefixOnce) {
  EXPECT_EQ(reportSettingsText(" Settings: mi3, mf2"), "Settings: mi3, mf2");
  EXPECT_EQ(reportSettingsText("ML 4, Gain 2"), "Settings: ML 4, Gain 2");
  EXPECT_EQ(reportSettingsText(""), "Settings: ");
}

// "AL + Y" takes its record at the end of a timed actinic light from an
// instrument: without either it is disabled.
class ControlsWithoutAnInstrument : public test::ProgramFixture {};

TEST_F(ControlsWithoutAnInstrument, ALPlusYIsDisabled) {
  sim::BenchConfig config;
  config.controller.present = false;
  start(config);
  MeasureControls& m = program_->measurement().controls();
  EXPECT_FALSE(program_->controls().measure.checked());
  EXPECT_FALSE(m.alYButton.enabled());
  m.alDauer.setValue(10);
  EXPECT_FALSE(m.alYButton.enabled()) << "a timed light without an instrument";
}

TEST_F(ControlsWithoutAnInstrument, WithOneALPlusYNeedsATimedLight) {
  start();
  MeasureControls& m = program_->measurement().controls();
  ASSERT_TRUE(program_->controls().measure.checked());
  EXPECT_FALSE(m.alYButton.enabled()) << "the light until switched off gives no record";
  m.alDauer.setValue(10);
  EXPECT_TRUE(m.alYButton.enabled());
  m.alDauer.setValue(0);
  EXPECT_FALSE(m.alYButton.enabled());
}

}  // namespace
}  // namespace zovo
