// The window's controls on the simulated instrument (offscreen): each is
// enabled exactly while what it does can be done, as the user finds them in
// the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "instrument/device.h"
#include "main/aoi_editor.h"
#include "main/corrections.h"
#include "main/curves.h"
#include "main/induction_curve.h"
#include "main/main_charts.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program_events.h"
#include "main/program_fixture.h"
#include "main/record_road.h"
#include "main/ui/image_canvas_view.h"
#include "main/ui/image_page.h"
#include "main/ui/main_window.h"
#include "main/ui/qt_dialogs.h"
#include "widgets/chart_widget.h"
#include "model/video_record_set.h"
#include "support/qt_app.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

class WindowControls : public test::ProgramFixture {
 protected:
  void TearDown() override {
    window_.reset();
    dialogsQt_.reset();
    ProgramFixture::TearDown();
  }
  // The program measuring on the default simulated instrument, its window
  // shown. The window's own timers do not run: the test drives the road.
  void open() {
    start();
    ASSERT_TRUE(program_->controls().measure.checked());
    ASSERT_TRUE(runUntil([&] { return program_->camera()->isrunning(); }));
    // A pulse right after another meets a leaf whose F does not clip.
    program_->controls().mlIntens.setValue(1);
    dialogsQt_ = std::make_unique<QtDialogs>();
    window_ = std::make_unique<MainWindow>(*program_, *dialogsQt_);
    window_->show();
  }
  template <typename W>
  W* named(const char* name) {
    W* w = window_->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QAction* action(const QString& text) {
    for (QAction* a : window_->findChildren<QAction*>())
      if (a->text() == text) return a;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
  }
  // A click on a button of the window, and the record it asked for made.
  void clickForRecord(const char* button) {
    RecordRoad& road = program_->recordRoad();
    road.measureOnAt = 0;
    const int before = program_->recordSet().Anzahl();
    QTest::mouseClick(named<QAbstractButton>(button), Qt::LeftButton);
    ASSERT_TRUE(driveTimer(road.stepTimer())) << button << ": the road did not end";
    runPosted();
    ASSERT_EQ(program_->recordSet().Anzahl(), before + 1)
        << button << ": no record (" << testing::PrintToString(dialogs_.texts()) << ")";
  }
  void click(const char* button) {
    QTest::mouseClick(named<QAbstractButton>(button), Qt::LeftButton);
    runPosted();
  }
  bool enabled(const char* button) { return named<QWidget>(button)->isEnabled(); }
  // The mouse moved onto the image's pixel (x, y) and clicked there.
  void clickImage(int x, int y) {
    auto* view = dynamic_cast<ImageCanvasView*>(window_->imagePage()->imageView());
    ASSERT_NE(view, nullptr);
    const QPoint at = view->viewPointOf(x, y).toPoint();
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    runPosted();
  }
  void setMeasure(bool on) {
    QCheckBox* box = named<QCheckBox>("measure");
    if (box->isChecked() != on) box->click();
    ASSERT_EQ(program_->controls().measure.checked(), on);
    runPosted();
  }

  QApplication& app_ = test::qtApp();
  std::unique_ptr<QtDialogs> dialogsQt_;
  std::unique_ptr<MainWindow> window_;
};

// "Save as vuv-file" is enabled exactly while the set holds records: not at
// the start, where it would write a file without a record, and at once when
// records are made while measuring, not only once Measure goes off.
TEST_F(WindowControls, SaveIsEnabledExactlyWhileTheSetHoldsRecords) {
  open();
  QAction* save = action("Save as vuv-file");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->isEnabled()) << "the start: no record";
  setMeasure(false);
  setMeasure(true);
  EXPECT_FALSE(save->isEnabled());

  clickForRecord("Fm_Button");
  EXPECT_TRUE(save->isEnabled()) << "one record, measuring";
  clickForRecord("SP_Button");
  clickForRecord("SP_Button");
  EXPECT_TRUE(save->isEnabled()) << "three records, measuring";

  // A new set starts empty: nothing to save until its first record.
  dialogs_.answer = [](const test::AnsweredDialogs::Shown&) { return kResultNo; };
  QTest::mouseClick(named<QAbstractButton>("NewRecordButton"), Qt::LeftButton);
  runPosted();
  ASSERT_EQ(program_->recordSet().Anzahl(), 0);
  EXPECT_FALSE(save->isEnabled()) << "a new, empty set";
  EXPECT_TRUE(program_->controls().measure.checked());
  clickForRecord("Fm_Button");
  EXPECT_TRUE(save->isEnabled());
}

// A record with the extended pulse's corrected Fm' holds the AOIs it was
// measured with: "Add" and "Edit" are locked while it is in the set, also
// with Measure off, and free again for a new set.
TEST_F(WindowControls, AnESPRecordLocksAddAndEditUntilANewSet) {
  open();
  ASSERT_TRUE(program_->device()->hasEEPROM());
  clickForRecord("Fm_Button");
  EXPECT_TRUE(enabled("addRangeButton"));
  EXPECT_TRUE(enabled("editAOIButton"));
  QTest::mouseClick(named<QAbstractButton>("SP_Button"), Qt::RightButton);
  ASSERT_TRUE(program_->device()->eSP()) << "the right button on \"SAT-Pulse\" switches the e-SP on";
  clickForRecord("SP_Button");
  ASSERT_NE(program_->recordSet().record(2)->data.FmStr_corr[0], -1.0) << "an e-SP record";

  EXPECT_FALSE(enabled("addRangeButton"));
  EXPECT_FALSE(enabled("editAOIButton"));
  click("editAOIButton");
  EXPECT_FALSE(program_->aoiEditor().AOIeditMode) << "no AOI is moved";
  setMeasure(false);
  EXPECT_FALSE(enabled("addRangeButton")) << "Measure off";
  EXPECT_FALSE(enabled("editAOIButton")) << "Measure off";
  EXPECT_TRUE(enabled("deleteAOIButton"));

  setMeasure(true);
  dialogs_.answer = [](const test::AnsweredDialogs::Shown&) { return kResultNo; };
  click("NewRecordButton");
  ASSERT_EQ(program_->recordSet().Anzahl(), 0);
  EXPECT_TRUE(enabled("addRangeButton")) << "a new set";
  EXPECT_TRUE(enabled("editAOIButton")) << "a new set";
}

// "Delete" stays free after an e-SP record: the records' Fm' corrections
// move down with the AOIs they were measured with, so the AOI after the one
// deleted keeps its own corrected Fm'.
TEST_F(WindowControls, AnAoiDeletedAfterAnESPRecordLeavesTheOthersTheirCorrections) {
  open();
  click("addRangeButton");
  clickImage(400, 200);
  TVideoRptSet& rs = program_->recordSet();
  ASSERT_EQ(rs.Rangecount(), 2);
  clickForRecord("Fm_Button");
  QTest::mouseClick(named<QAbstractButton>("SP_Button"), Qt::RightButton);
  ASSERT_TRUE(program_->device()->eSP());
  clickForRecord("SP_Button");
  VideoDataRec& d = rs.record(2)->data;
  ASSERT_NE(d.FmStr_corr[1], -1.0) << "an e-SP record";
  // The leaf of the simulated instrument saturates at every step of the
  // extended pulse, which then corrects nothing: the corrections here are
  // those of a leaf it does not saturate, each AOI its own.
  d.FmStr_corr[0] = 0.05;
  d.FmStr_corr[1] = 0.2;
  rs.recalcRangesData();
  const double fm1 = d.FmStr[1];

  ASSERT_TRUE(enabled("deleteAOIButton"));
  click("deleteAOIButton");
  clickImage(320, 240);  // the first AOI, which Measure put there
  ASSERT_EQ(rs.Rangecount(), 1);
  EXPECT_EQ(d.FmStr_corr[0], 0.2) << "the second AOI's correction";
  EXPECT_DOUBLE_EQ(d.FmStr[0], fm1) << "the second AOI's Fm' as before";
  EXPECT_EQ(d.FmStr_corr[1], -1.0);
}

// The AOI group's "Reset" waits while an AOI is drawn; it hides the chart
// panels of the Kinetics and Light Curve pages, which come back with the
// next AOI.
TEST_F(WindowControls, ResetWaitsForTheAoiDrawnAndHidesTheChartsUntilTheNextAoi) {
  open();
  // A chart as its page shows it (the page itself may lie behind another).
  const auto shown = [this](const char* chart, const char* page) {
    const QWidget* c = named<QWidget>(chart);
    return c && c->isVisibleTo(named<QWidget>(page));
  };
  ASSERT_EQ(program_->recordSet().Rangecount(), 1) << "Measure put an AOI in place";
  click("addRangeButton");
  EXPECT_FALSE(enabled("resetOverlays")) << "an AOI is being drawn";
  EXPECT_FALSE(enabled("RangeTypeButton"));
  clickImage(200, 200);  // a circle takes one click
  ASSERT_EQ(program_->recordSet().Rangecount(), 2);
  EXPECT_TRUE(enabled("resetOverlays"));

  click("resetOverlays");
  ASSERT_EQ(program_->recordSet().Rangecount(), 0);
  EXPECT_FALSE(shown("QuenchChart", "KineticsPage")) << "no AOI, no kinetics chart";
  EXPECT_FALSE(shown("LightChartYield", "LightCurvePage")) << "no AOI, no light-curve charts";
  click("addRangeButton");
  clickImage(320, 240);
  ASSERT_EQ(program_->recordSet().Rangecount(), 1);
  EXPECT_TRUE(shown("QuenchChart", "KineticsPage"));
  EXPECT_TRUE(shown("LightChartYield", "LightCurvePage"));

  // Drawing given up with Measure off frees "Reset" too.
  click("addRangeButton");
  EXPECT_FALSE(enabled("resetOverlays"));
  setMeasure(false);
  EXPECT_TRUE(enabled("resetOverlays"));
}

// An induction curve holds the AOI group from its start to its end: its
// "Add", "Type", "Edit", "Delete" and its "Reset" (the Image page's and the
// RGB page's) wait for it.
TEST_F(WindowControls, AnInductionCurveHoldsTheWholeAoiGroupToItsEnd) {
  open();
  const char* const group[] = {"addRangeButton", "RangeTypeButton", "editAOIButton", "deleteAOIButton",
                               "resetOverlays", "AoiReset"};
  for (const char* b : group) EXPECT_TRUE(enabled(b)) << b;
  click("IC_StartButton");
  ASSERT_TRUE(program_->curves().induction().running());
  for (const char* b : group) EXPECT_FALSE(enabled(b)) << b << " while the curve runs";
  const int aois = program_->recordSet().Rangecount();
  click("AoiReset");
  EXPECT_EQ(program_->recordSet().Rangecount(), aois) << "no reset while the curve records the AOIs";

  program_->curves().induction().ICancelButtonClick();
  runPosted();
  for (const char* b : group) EXPECT_TRUE(enabled(b)) << b << " after the curve";
}

// The PAR table window's "Open PAR-file" shows a table that only "OK"
// applies: "Cancel" leaves the table in use and its name, which the window
// caption and the settings give, where the opened file's name stood in.
TEST_F(WindowControls, AParTableOpenedAndCancelledNamesNoTableInUse) {
  open();
  const std::string inUse = program_->events().parTableFile();
  const std::filesystem::path opened = program_->dataPath() / "noheads.par";
  {
    // A whole table: the PAR of every step (one without them is refused).
    std::ofstream table(opened, std::ios::binary);
    table << "3,22\r\n1,2,7\r\n";
    for (int step = 1; step <= 20; ++step) table << "2," << step + 1 << "," << 15 * step << "\r\n";
  }
  QString shownInForm;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->objectName(), "PARtableForm");
    QTimer::singleShot(0, [&] {
      auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(files, nullptr) << "the open dialog";
      files->selectFile(QString::fromStdString(opened.string()));
      static_cast<QDialog*>(files)->accept();  // as "Open"
    });
    form->findChild<QPushButton*>("OpenButton")->click();
    shownInForm = form->windowTitle();
    form->findChild<QPushButton*>("CancelButton")->click();
  });
  action("LED currents / PAR values")->trigger();
  EXPECT_EQ(shownInForm.toStdString(), "noheads.par") << "the form shows the file it opened";

  EXPECT_EQ(program_->events().parTableFile(), inUse);
  program_->measurement().refreshMeasureCaption();  // as after every script line
  EXPECT_EQ(window_->windowTitle().toStdString().find("noheads.par"), std::string::npos)
      << window_->windowTitle().toStdString();
}

// The program and its window as they are wired bind every hook the
// program calls behind its guard (each struct leaves out only the hooks it
// declares optional): a hook nobody binds would do nothing in silence.
TEST_F(WindowControls, TheWiredProgramLeavesNoHookUnbound) {
  open();
  AoiEditor& aoi = program_->aoiEditor();
  const std::pair<const char*, std::vector<std::string>> structs[] = {
      {"RecordRoadHooks", program_->recordRoad().hooks().unbound()},
      {"CorrectionHooks", program_->corrections().hooks().unbound()},
      {"AoiQuestions", aoi.questions.unbound()},
      {"AoiHooks", aoi.hooks.unbound()},
      {"PictureHooks", program_->picture().hooks().unbound()},
      {"ChartQuestions", program_->charts().questions.unbound()},
      {"ProgramEvents", program_->events().unbound()},
  };
  for (const auto& [name, unbound] : structs) {
    std::string names;
    for (const std::string& n : unbound) names += " " + n;
    EXPECT_TRUE(unbound.empty()) << name << ":" << names;
  }
}

// "Plot Profile" of the image's AOI menu: the profile window's axis numbers
// stand whole beside the chart, and its "Export" names the file it writes.
TEST_F(WindowControls, TheProfileShowsWholeAxisNumbersAndItsExportNamesItsFile) {
  open();
  // The live picture across the leaf.
  for (int i = 0; i < 4; ++i) {
    pass(500ms);
    program_->picture().captureTimer().fire();
    runPosted();
  }
  QAction* plot = action("Plot Profile");
  ASSERT_NE(plot, nullptr);
  QImage chart;
  QRect plotArea;
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    auto* view = d->findChild<ChartWidget*>("ProfileChart");
    ASSERT_NE(view, nullptr);
    chart = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const PlotArea a = view->chart().plotArea();
    plotArea = QRect(a.left, a.top, a.width, a.height);
    QTest::mouseClick(d->findChild<QPushButton*>("Export"), Qt::LeftButton);
    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
  });
  plot->trigger();
  ASSERT_FALSE(chart.isNull()) << "the profile window showed";
  // Left of the plot only the numbers: none reaches the chart's left edge,
  // where a longer one is cut.
  const QRgb face = chart.pixel(0, 0);
  int cut = 0;
  for (int y = plotArea.top() - 8; y <= plotArea.bottom() + 8; ++y)
    for (int x = 0; x < 2; ++x) cut += chart.pixel(x, y) != face;
  EXPECT_EQ(cut, 0) << "a y axis number runs off the window's edge";
  EXPECT_TRUE(std::filesystem::exists(program_->dataPath() / "profile.csv"));
  EXPECT_NE(dialogs_.find("Profile data written to file profile.csv!"), nullptr)
      << testing::PrintToString(dialogs_.texts());
}

}  // namespace
}  // namespace zovo
