// The window's controls on the simulated instrument (offscreen): each is
// enabled exactly while what it does can be done, as the user finds them in
// the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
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
#include "main/leaf_discs.h"
#include "main/program_fixture.h"
#include "main/record_browser.h"
#include "main/record_road.h"
#include "main/ui/image_canvas_view.h"
#include "main/ui/image_page.h"
#include "main/ui/main_window.h"
#include "main/ui/qt_dialogs.h"
#include "widgets/chart_widget.h"
#include "model/video_record_set.h"
#include "platform/numerics.h"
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
// "Add", "Type", "Edit", "Delete", "Create AOI array", Undo and its "Reset"
// (the Image page's and the RGB page's) wait for it, also when the image is
// zoomed in and out again meanwhile.
TEST_F(WindowControls, AnInductionCurveHoldsTheWholeAoiGroupToItsEnd) {
  open();
  TVideoRptSet& rs = program_->recordSet();
  click("addRangeButton");
  clickImage(200, 200);
  ASSERT_EQ(rs.Rangecount(), 2);
  const char* const group[] = {"addRangeButton", "RangeTypeButton", "editAOIButton", "deleteAOIButton",
                               "resetOverlays", "AoiReset"};
  QAction* array = action("Create AOI array");
  ASSERT_NE(array, nullptr);
  for (const char* b : group) EXPECT_TRUE(enabled(b)) << b;
  EXPECT_TRUE(array->isEnabled());
  click("IC_StartButton");
  ASSERT_TRUE(program_->curves().induction().running());
  const auto held = [&](const std::string& when) {
    for (const char* b : group) EXPECT_FALSE(enabled(b)) << b << " while the curve runs" << when;
    EXPECT_FALSE(array->isEnabled()) << "\"Create AOI array\" while the curve runs" << when;
  };
  held("");
  auto* zoom = named<QComboBox>("ZoomBox");
  zoom->setCurrentIndex(1);
  runPosted();
  held(", zoomed in");
  zoom->setCurrentIndex(0);
  runPosted();
  held(", zoomed in and out again");

  // Nothing the group offers changes the AOIs the curve records.
  const auto unchanged = [&](const char* what, const std::function<void()>& act) {
    const int aois = rs.Rangecount();
    act();
    EXPECT_EQ(rs.Rangecount(), aois) << what << " while the curve records the AOIs";
  };
  unchanged("Add", [&] {
    click("addRangeButton");
    clickImage(420, 300);
  });
  unchanged("Undo", [&] { action("Undo")->trigger(); });
  unchanged("Create AOI array", [&] { array->trigger(); });
  unchanged("Reset", [&] { click("AoiReset"); });

  program_->curves().induction().ICancelButtonClick();
  runPosted();
  for (const char* b : group) EXPECT_TRUE(enabled(b)) << b << " after the curve";
  EXPECT_TRUE(array->isEnabled());
}

// Every view of AOI 1's values in the window follows each change of them,
// not only a new record: the record list, the report grid, the kinetics
// chart and the AOI's label over the picture show the record set's values
// after AOI 1 is deleted (the next AOI becomes AOI 1), moved, the F factor
// applied and the AOIs reset (none left: no value). AOI 1 lies first on the
// healthy leaf, then the stressed patch's AOI takes its number: the Fo, Fm
// record's Y(II) in the list is the leaf's Fv/Fm under the AOI numbered 1.
TEST_F(WindowControls, EveryViewOfAoiOneFollowsEveryChangeOfItsValues) {
  open();
  pass(1500ms);  // a live image to see how it lies
  const sim::BenchTruth truth = bench_->truth();
  const test::Orientation o = test::LeafDiscs::orientation(*program_, truth);
  // A point of each population in image coordinates, and the leaf's
  // Fv/Fm around it.
  struct Spot {
    int x = -1, y = -1;
    double fvfm = 0;
  };
  const auto spot = [&](double lo, double hi) {
    const auto [bx, by] = test::LeafDiscs::pureDisc(truth, lo, hi);
    Spot s;
    if (bx < 0) return s;
    const size_t at = o.map(uint32_t(bx), uint32_t(by));
    s.x = int(at % kImageWidth), s.y = int(at / kImageWidth);
    double fo = 0, fm = 0;
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        const size_t p = size_t(bx + dx) + size_t(by + dy) * truth.width;
        fo += truth.fo[p], fm += truth.fm[p];
      }
    s.fvfm = (fm - fo) / fm;
    return s;
  };
  const Spot healthy = spot(0.78, 0.82), stressed = spot(0.5, 0.6);
  ASSERT_GE(healthy.x, 0);
  ASSERT_GE(stressed.x, 0);

  TVideoRptSet& rs = program_->recordSet();
  click("resetOverlays");
  QApplication::processEvents();  // the image takes the room of the charts the reset hid
  for (const Spot& at : {healthy, stressed}) {
    click("addRangeButton");
    clickImage(at.x, at.y);
  }
  ASSERT_EQ(rs.Rangecount(), 2);
  clickForRecord("Fm_Button");
  clickForRecord("SP_Button");
  clickForRecord("SP_Button");
  setMeasure(false);
  program_->controls().imageType.setIndex(kImageYII);
  // The report as the Report page shows it, then the picture again.
  Choice& page = program_->controls().screenPage;
  page.setIndex(int(ScreenPage::Report));
  program_->updatePicture();
  page.setIndex(int(ScreenPage::Image));
  runPosted();

  auto* list = named<QListWidget>("RecordList");
  const StringGrid& grid = program_->charts().reportGrid();
  const WinRChart& kinetics = program_->kineticsChart();
  uint8_t yieldClass = 0;
  for (const ChartParameter& p : chartParameters())
    if (std::string(p.caption) == "Y(II)") yieldClass = p.cls;
  // The number a view shows in its text, NaN for none.
  const auto number = [](const std::string& text) {
    const size_t at = text.find_first_of("0123456789", text.find_first_not_of(" "));
    return at == std::string::npos || text.find_first_not_of(" -") == std::string::npos ? std::nan("")
                                                                                          : std::stod(text.substr(at));
  };
  const auto sameValue = [](double shown, double value) {
    return std::isnan(value) ? std::isnan(shown) : std::fabs(shown - value) <= 0.0005 + 1e-9;
  };
  const auto viewsShowTheSet = [&](const std::string& step) {
    runPosted();
    const bool aoi = rs.Rangecount() > 0;
    const auto yield = [&](int k) { return aoi ? rs.record(k)->data.Yield[0] : std::nan(""); };
    ASSERT_EQ(list->count(), rs.Anzahl()) << step;
    EXPECT_EQ(grid.rowCount(), 1 + rs.Anzahl()) << step << ": the grid's rows";
    int yieldColumn = -1;
    for (int c = 0; c < grid.colCount(); ++c)
      if (grid.cell(c, 0) == "Y(II)1") yieldColumn = c;
    EXPECT_EQ(yieldColumn >= 0, aoi) << step << ": a Y(II) column of AOI 1 exactly while there is one";
    std::vector<double> marks;
    for (const ChartItem& i : kinetics.items())
      if (i.kind == ChartItemKind::Mark && i.cls == yieldClass && i.mark == curveSymbol(0)) marks.push_back(i.y1);
    EXPECT_EQ(marks.size(), aoi ? size_t(rs.Anzahl()) : 0u) << step;
    for (int k = 1; k <= rs.Anzahl(); ++k) {
      const std::string line = list->item(k - 1)->text().toStdString();
      const double inList = number(line.substr(line.find("Y(II)") + 5));
      EXPECT_TRUE(sameValue(inList, yield(k))) << step << ", record " << k << ": \"" << line << "\", set " << yield(k);
      if (yieldColumn >= 0 && k < grid.rowCount()) {
        EXPECT_TRUE(sameValue(number(grid.cell(yieldColumn, k)), yield(k)))
            << step << ", record " << k << ": grid " << grid.cell(yieldColumn, k) << ", set " << yield(k);
      }
      if (size_t(k) <= marks.size()) {
        EXPECT_DOUBLE_EQ(marks[size_t(k - 1)], yield(k)) << step << ", record " << k;
      }
    }
    // The label of AOI 1 over the picture: the shown record's Y(II).
    const std::vector<std::string>& labels = program_->picture().aoiLabels();
    if (aoi) {
      const int shown = std::clamp(program_->recordBrowser().animateBar.value(), 1, rs.Anzahl());
      ASSERT_FALSE(labels.empty()) << step;
      EXPECT_TRUE(sameValue(number(labels[0]), yield(shown))) << step << ": label " << labels[0] << ", set "
                                                              << yield(shown);
    }
  };
  viewsShowTheSet("measured");
  EXPECT_NEAR(rs.record(1)->data.Yield[0], healthy.fvfm, 0.01) << "AOI 1 on the healthy leaf";

  click("deleteAOIButton");
  clickImage(healthy.x, healthy.y);
  ASSERT_EQ(rs.Rangecount(), 1);
  viewsShowTheSet("AOI 1 deleted");
  const std::string first = list->item(0)->text().toStdString();
  EXPECT_NEAR(number(first.substr(first.find("Y(II)") + 5)), stressed.fvfm, 0.01)
      << "the list names the stressed patch's Fv/Fm, now AOI 1's: " << first;

  click("editAOIButton");
  clickImage(stressed.x, stressed.y);  // takes up the circle
  clickImage(healthy.x, healthy.y);    // puts it down on the healthy leaf
  ASSERT_TRUE(rs.Bereich(0).isInside(healthy.x, healthy.y));
  viewsShowTheSet("AOI 1 moved");
  const std::string moved = list->item(0)->text().toStdString();
  EXPECT_NEAR(number(moved.substr(moved.find("Y(II)") + 5)), healthy.fvfm, 0.01) << moved;

  const double before = rs.record(2)->data.Yield[0];
  program_->corrections().setFFactor(0.8);
  program_->corrections().recalcFFactor();
  ASSERT_GT(std::fabs(rs.record(2)->data.Yield[0] - before), 0.01) << "the F factor changes Y(II)";
  viewsShowTheSet("F factor");

  click("resetOverlays");
  ASSERT_EQ(rs.Rangecount(), 0);
  viewsShowTheSet("AOIs reset");
}

// The figures over the picture belong to the picture shown. Measure off
// with the live Ft chosen leaves the picture black: the "Values" box and
// the AOI labels lose the live figures they had. The live video shows the
// NIR picture: none of the fluorescence picture's figures stay over it, and
// they come back with the fluorescence picture.
TEST_F(WindowControls, TheFiguresOverThePictureBelongToThePictureShown) {
  open();
  PicturePipeline& picture = program_->picture();
  const auto live = [&] {
    for (int i = 0; i < 2; ++i) {
      pass(500ms);
      picture.captureTimer().fire();
      runPosted();
      program_->updatePicture();  // the picture thread's refresh
    }
  };
  auto* mean = named<QLabel>("MeanField");
  auto* max = named<QLabel>("MaxField");
  const auto figures = [&] {
    std::string labels;
    for (const std::string& l : picture.aoiLabels()) labels += "[" + l + "]";
    return mean->text().toStdString() + " " + max->text().toStdString() + " " + labels;
  };
  const std::string none = std::string(PicturePipeline::kNoImageValue) + " " + PicturePipeline::kNoImageValue + " ";
  live();
  ASSERT_EQ(program_->controls().imageType.index(), kImageFt);
  ASSERT_NE(mean->text().toStdString(), PicturePipeline::kNoImageValue) << "the live picture's mean";
  ASSERT_FALSE(picture.aoiLabels().empty());
  ASSERT_NE(picture.aoiLabels()[0], "") << "AOI 1's live value";

  setMeasure(false);
  int lit = 0;
  program_->screen().withBitmap([&](const Dib8& dib) {
    for (int y = 0; y < dib.height(); ++y)
      for (int x = 0; x < dib.width(); ++x) lit += dib.scanLine(y)[x] != 0;
  });
  EXPECT_EQ(lit, 0) << "Measure off, Ft: a black picture";
  EXPECT_EQ(figures(), none) << "no figure of the live picture over the black one";

  setMeasure(true);
  live();
  ASSERT_NE(mean->text().toStdString(), PicturePipeline::kNoImageValue);
  std::string inLiveVideo;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), "IR_Form");
    inLiveVideo = figures();
    form->findChild<QPushButton*>("CloseButton")->click();
  });
  program_->controls().videoMode.setIndex(1);
  runPosted();
  EXPECT_EQ(inLiveVideo, none) << "no fluorescence figure over the NIR picture";
  live();
  EXPECT_NE(mean->text().toStdString(), PicturePipeline::kNoImageValue) << "the fluorescence picture's figures again";
  EXPECT_FALSE(picture.aoiLabels().empty());
}

// The PAR table window's "Open PAR-file" shows a table that only "OK"
// applies: "Cancel" leaves the table in use and its name, which the window
// caption and the settings give, where the opened file's name stood in.
TEST_F(WindowControls, AParTableOpenedAndCancelledNamesNoTableInUse) {
  open();
  const std::string inUse = program_->events().parTable->parTableFile();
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

  EXPECT_EQ(program_->events().parTable->parTableFile(), inUse);
  program_->measurement().refreshMeasureCaption();  // as after every script line
  EXPECT_EQ(window_->windowTitle().toStdString().find("noheads.par"), std::string::npos)
      << window_->windowTitle().toStdString();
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
