// The RGB-Fit and High Sens. pages: the fit colours, the colour exposures of
// the simulator's RGB head with the gains and F factors, the fit correction
// through the borrowed gain dialog, and the Fm normalization.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/corrections.h"
#include "main/file_dialogs_fixture.h"
#include "main/leaf_discs.h"
#include "main/measurement_control.h"
#include "main/program_fixture.h"
#include "main/record_files.h"
#include "main/record_road.h"
#include "main/rgb_fit_form.h"
#include "main/ui/high_sens_page.h"
#include "main/ui/image_box_view.h"
#include "main/ui/main_window.h"
#include "main/ui/qt_dialogs.h"
#include "main/ui/rgb_fit_page.h"
#include "model/aoi.h"
#include "model/rgb_gain.h"
#include "model/string_grid.h"
#include "model/ui/reference_dlg.h"
#include "model/video_record_set.h"
#include "widgets/string_grid_widget.h"
#include "model/zoom_rec.h"
#include "support/qt_app.h"

namespace zovo::test {
namespace {

using namespace std::chrono_literals;

TEST(RgbFitColours, WeightsAndLimits) {
  EXPECT_DOUBLE_EQ(RgbFitForm::brightnessWeight(100, false), 3.25);
  EXPECT_DOUBLE_EQ(RgbFitForm::brightnessWeight(100, true), 6.25);
  EXPECT_DOUBLE_EQ(RgbFitForm::brightnessWeight(200, false), 0.25);
  const double w = 3.25, wb = 6.25;
  struct Case {
    int red, brown, chloro, cyano;
    uint32_t colour;
  };
  const Case cases[] = {
      {100, 0, 0, 0, 0xFF0000},   // 325 limited to 255: pure red
      {0, 0, 40, 0, 0x008200},    // 130 green
      {0, 20, 0, 0, 0x414100},    // brown: red and green alike (65)
      {0, 0, 0, 30, 0x0000BC},    // 187.5 rounds to even: 188
      {0, 0, 0, 0, 0x000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RgbFitForm::fitColour(w, w, w, wb, c.red, c.brown, c.chloro, c.cyano), c.colour)
        << c.red << " " << c.brown << " " << c.chloro << " " << c.cyano;
}

TEST(RgbGains, FromMeans) {
  const auto equal = rgbGainsFromMeans(80, 80, 80);
  ASSERT_TRUE(equal);
  EXPECT_DOUBLE_EQ(equal->first, 1.156);
  EXPECT_DOUBLE_EQ(equal->second, 0.584);
  EXPECT_FALSE(rgbGainsFromMeans(0, 80, 80));
  EXPECT_FALSE(rgbGainsFromMeans(80, 80, 0));
}

/// The gain dialog as a test answers it.
class FakeGainDialog final : public RgbGainDialog {
 public:
  double red() const override { return red_; }
  double blue() const override { return blue_; }
  void setValues(double r, double b) override { red_ = r, blue_ = b; }
  int show(const std::string& caption, bool measureButton, double r, double b, double lo, double hi) override {
    shows.push_back({caption, measureButton, r, b, lo, hi});
    red_ = r, blue_ = b;
    if (answer) return answer(*this);
    return kResultCancel;
  }
  struct Shown {
    std::string caption;
    bool measureButton;
    double red, blue, lo, hi;
  };
  std::vector<Shown> shows;
  std::function<int(FakeGainDialog&)> answer;
  double red_ = 1.0, blue_ = 1.0;
};

class RgbPagesTest : public ProgramFixture {
 protected:
  void TearDown() override {
    window_.reset();
    dialogsQt_.reset();
    form_.reset();
    highSens_.reset();
    ProgramFixture::TearDown();
  }
  /// The program on the simulator with the RGB head and live capture.
  void startRgbHead() {
    sim::BenchConfig config;
    config.frameRate = 100;
    config.controller.rgbHead = true;
    config.leaf.patchRadius = 0;  // one healthy leaf
    chooseHead_ = [](TVovozuzi& d) { d.setHead(RGBhead); };
    start(config);
    ASSERT_TRUE(program_->controls().measure.checked());
    ASSERT_TRUE(runUntil([&] { return program_->camera()->isrunning(); }));
    program_->controls().highSens.foAverNr.setValue(1);
    pass(800ms);  // the live image settles
  }
  void addCentreAoi() {
    std::unique_ptr<TBereich> c = std::make_unique<TBCir>();
    static_cast<TBCir&>(*c).setDiameter(60);
    c->addPoint(320, 240);
    ASSERT_TRUE(program_->recordSet().addRange(c));
  }
  void makeForm() {
    form_ = std::make_unique<RgbFitForm>(program_->run(), program_->measurement().controls(),
                                         program_->corrections(), program_->aoiEditor(), program_->imageViews());
    form_->setDialogs(&gain_, nullptr);
  }
  double meanOfColour(int colour) {
    FrameBuffer f = newFrame();
    program_->rgbData().getRGB(colour, f.get());
    double sum = 0;
    int n = 0;
    for (int y = 225; y < 255; ++y)
      for (int x = 305; x < 335; ++x, ++n) sum += (*f)[size_t(x) + size_t(y) * kImageWidth];
    return sum / n;
  }

  /// The program on the simulated Ruvik head as a user starts it, with its
  /// window: the head's files in the program folder, the settings' defaults
  /// of the head, the live image settled.
  void startRuvikWindow() {
    sim::BenchConfig config;
    config.controller.head = "Ruvik";
    chooseHead_ = [](TVovozuzi& d) { d.setHead(Ruvik); };
    test::writeActinicTables(home_.path());
    makeProgram(config);
    dialogsQt_ = std::make_unique<QtDialogs>();
    window_ = std::make_unique<MainWindow>(*program_, *dialogsQt_);
    program_->programInit();
    program_->formShow();
    ASSERT_TRUE(runUntil([&] { return program_->camera()->isrunning(); }));
    pass(1500ms);
  }
  /// A click on a record button of the window, and its record made.
  void clickForRecord(const char* button) {
    RecordRoad& road = program_->recordRoad();
    road.measureOnAt = 0;
    const int before = program_->recordSet().Anzahl();
    auto* b = window_->findChild<QAbstractButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(driveTimer(road.stepTimer())) << button << ": the road did not end";
    runPosted();
    ASSERT_EQ(program_->recordSet().Anzahl(), before + 1)
        << button << ": no record (" << testing::PrintToString(dialogs_.texts()) << ")";
  }
  /// The High Sens. page's "Measure" of the normalization factor, and its
  /// record's road run.
  void measureFactor() {
    auto* b = window_->findChild<QPushButton*>("MeasureAdjFactor");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled());
    b->click();
    EXPECT_TRUE(driveTimer(program_->recordRoad().stepTimer())) << "the road did not end";
    runPosted();
  }
  /// The truth's Fo and Fm over AOI 1.
  std::pair<double, double> truthOverAoi(const sim::BenchTruth& t, const test::Orientation& o) {
    double fo = 0, fm = 0, n = 0;
    for (const ThLine& l : program_->recordSet().Bereich(0).lines())
      for (int x = l.X1; x <= l.X2; ++x, ++n) {
        const size_t i = o.map(uint32_t(x), uint32_t(l.Y));
        fo += t.fo[i], fm += t.fm[i];
      }
    return {fo / n, fm / n};
  }

  FakeGainDialog gain_;
  std::unique_ptr<RgbFitForm> form_;
  std::unique_ptr<HighSensForm> highSens_;
  QApplication& app_ = test::qtApp();
  std::unique_ptr<QtDialogs> dialogsQt_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(RgbPagesTest, GainsAndColourExposuresOnTheSimulatedRgbHead) {
  startRgbHead();
  ASSERT_TRUE(program_->controls().pageTab(ScreenPage::RgbFit).visible());
  ASSERT_NE(RGBFit(), nullptr);
  addCentreAoi();
  makeForm();
  TDCAMCamera& cam = *program_->camera();
  cam.setF_Faktor(1.25);

  form_->measureRGBgainLoc();
  const sim::LeafConfig leaf;
  const double g = leaf.rgbExcitation[1];
  MainControls::Rgb& gains = program_->controls().rgb;
  EXPECT_NEAR(gains.redGain, 1.156 * g / leaf.rgbExcitation[0], 0.04);
  EXPECT_NEAR(gains.blueGain, 0.584 * g / leaf.rgbExcitation[2], 0.03);
  // An open gain dialog shows them.
  EXPECT_DOUBLE_EQ(gain_.red(), gains.redGain);
  EXPECT_DOUBLE_EQ(cam.getF_Faktor(), 1.25);
  EXPECT_TRUE(program_->picture().captureTimer().enabled());
  EXPECT_EQ(bench_->controllerState().rgbColour, ctrl::rgb::kOff);  // blue last

  // The measurement scales red and blue by the gains: the three images then
  // stand as 1.156 : 1 : 0.584 on the leaf.
  form_->measureButton.click();
  const double r = meanOfColour(RGBred), gr = meanOfColour(RGBgreen), b = meanOfColour(RGBblue);
  ASSERT_GT(gr, 20);
  EXPECT_LT(r, 250) << "the colour images fit the 8-bit picture";
  EXPECT_NEAR(r / gr, 1.156, 0.06);
  EXPECT_NEAR(b / gr, 0.584, 0.04);
  EXPECT_DOUBLE_EQ(cam.getF_Faktor(), 1.25);
  EXPECT_EQ(form_->fitColor.index(), RgbFitForm::kFit);
  EXPECT_TRUE(form_->measureButton.enabled());
  // The healthy leaf is chlorophyll: green in the fit picture.
  uint32_t centre = 0;
  form_->fitScreen.withPlanes([&](FrameBox::Planes& p) { centre = p.colours[320 + 240 * size_t(p.bitmap.width())]; });
  EXPECT_GT((centre >> 8) & 0xFF, 0u);
  EXPECT_EQ(centre >> 16, 0u);

  // Images without signal (the F factor 0 scales them to nothing) give no
  // gains: the old ones stay, with a warning.
  cam.setF_Faktor(0);
  gains.redGain = 0.7;
  gains.blueGain = 0.4;
  form_->measureRGBgainLoc();
  EXPECT_DOUBLE_EQ(gains.redGain, 0.7);
  EXPECT_DOUBLE_EQ(gains.blueGain, 0.4);
  EXPECT_NE(dialogs_.find(kNoGainSignal), nullptr);
}

TEST_F(RgbPagesTest, ColourChoiceSetsTheHeadAndTheImageCorrection) {
  startRgbHead();
  makeForm();
  auto& corr = program_->measurement().controls().imageCorrGroup;
  const std::pair<int, int> cases[] = {
      {0, ctrl::rgb::kRed}, {1, ctrl::rgb::kGreen}, {2, ctrl::rgb::kOff}, {3, ctrl::rgb::kWhite}};
  int expectedCorr[] = {1, 2, 3, 3};
  for (const auto& [item, code] : cases) {
    form_->rgbColor.setIndex(item);
    pass(50ms);
    EXPECT_EQ(bench_->controllerState().rgbColour, code) << item;
    EXPECT_EQ(corr.index(), expectedCorr[item]) << item;
  }
}

TEST_F(RgbPagesTest, WithoutMeasureOrAoiNothingIsMeasured) {
  makeProgram();
  makeForm();
  form_->measureRGBgainLoc();
  form_->measureButton.click();
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_DOUBLE_EQ(program_->controls().rgb.redGain, 1.0);
}

TEST_F(RgbPagesTest, FitCorrectionBorrowsTheGainDialogAndGivesItBack) {
  makeProgram();
  makeForm();
  program_->controls().rgb.redGain = 0.8;
  program_->controls().rgb.blueGain = 0.6;
  gain_.answer = [](FakeGainDialog& d) {
    d.setValues(1.5, 0.7);
    return int(kResultOk);
  };
  form_->fitCorr.click();
  ASSERT_EQ(gain_.shows.size(), 1u);
  EXPECT_EQ(gain_.shows[0].caption, "Fit Correction");
  EXPECT_FALSE(gain_.shows[0].measureButton);
  EXPECT_DOUBLE_EQ(gain_.shows[0].lo, 0.5);
  EXPECT_DOUBLE_EQ(gain_.shows[0].hi, 2.0);
  double red = 0, blue = 0;
  program_->rgbData().getFitCorr(red, blue);
  EXPECT_DOUBLE_EQ(red, 1.5);
  EXPECT_DOUBLE_EQ(blue, 0.7);
  EXPECT_DOUBLE_EQ(gain_.red(), 0.8);
  EXPECT_DOUBLE_EQ(gain_.blue(), 0.6);

  // An error inside gives the gains back too, and the factors stay.
  gain_.answer = [](FakeGainDialog& d) -> int {
    d.setValues(1.9, 1.9);
    throw std::runtime_error("dialog failed");
  };
  EXPECT_THROW(form_->fitCorr.click(), std::runtime_error);
  EXPECT_DOUBLE_EQ(gain_.red(), 0.8);
  program_->rgbData().getFitCorr(red, blue);
  EXPECT_DOUBLE_EQ(red, 1.5);

  // "RGB Gain" shows the gains with their limits and the Measure button;
  // what it holds when it closes are the gains.
  gain_.answer = [](FakeGainDialog& d) {
    d.setValues(1.1, 0.9);
    return int(kResultOk);
  };
  form_->rgbGain.click();
  EXPECT_EQ(gain_.shows.back().caption, "RGB Gain");
  EXPECT_TRUE(gain_.shows.back().measureButton);
  EXPECT_DOUBLE_EQ(gain_.shows.back().red, 0.8);
  EXPECT_DOUBLE_EQ(gain_.shows.back().lo, 0.3);
  EXPECT_DOUBLE_EQ(program_->controls().rgb.redGain, 1.1);
  EXPECT_DOUBLE_EQ(program_->controls().rgb.blueGain, 0.9);
}

TEST_F(RgbPagesTest, ColourPicturesShowTheZoomWindow) {
  makeProgram();
  makeForm();
  // A red image whose value is its column (below 250), one pixel above 255.
  FrameBuffer red = newFrame();
  for (size_t i = 0; i < kImagePixels; ++i) (*red)[i] = uint16_t((i % kImageWidth) % 250);
  (*red)[5 + 5 * kImageWidth] = 1000;
  program_->rgbData().setRGB(RGBred, red.get());
  form_->fitColor.setIndex(RgbFitForm::kRed);
  EXPECT_EQ(form_->fitScreen.width(), int(kImageWidth));
  EXPECT_EQ(form_->fitScreen.getPixel(100, 10), 100);
  EXPECT_EQ(form_->fitScreen.getPixel(5, 5), 255);

  // Zoomed: the view is the window's size and starts at its first pixel.
  TzoomRec& z = program_->zoom();
  z.setWindow(160, 120, 319, 239);
  z.zoomin();
  form_->updateRGBPicture();
  EXPECT_EQ(form_->fitScreen.width(), int(z.Fwidth));
  EXPECT_EQ(form_->fitScreen.height(), int(z.Fheight));
  EXPECT_EQ(form_->fitScreen.getPixel(0, 0), 160);
  EXPECT_EQ(form_->fitScreen.getPixel(10, 3), 170);
  z.zoomAll();
  form_->updateRGBPicture();
  EXPECT_EQ(form_->fitScreen.width(), int(kImageWidth));
  EXPECT_EQ(form_->fitScreen.getPixel(0, 0), 0);
}

// The AOIs' outlines in white over the fit colours, as the colour pictures
// show them.
TEST_F(RgbPagesTest, TheFitPictureShowsTheAoiOutlines) {
  makeProgram();
  makeForm();
  std::unique_ptr<TBereich> r = std::make_unique<TBRec>();
  r->addPoint(100, 100);
  r->addPoint(140, 130);
  ASSERT_TRUE(program_->recordSet().addRange(r));
  ASSERT_TRUE(program_->controls().showAoi.checked());
  form_->fitColor.setIndex(RgbFitForm::kRed);
  form_->fitColor.setIndex(RgbFitForm::kFit);
  uint32_t edge = 0, inside = 0, outside = 0;
  form_->fitScreen.withPlanes([&](FrameBox::Planes& p) {
    const size_t w = size_t(p.bitmap.width());
    edge = p.colours[100 + 115 * w];
    inside = p.colours[120 + 115 * w];
    outside = p.colours[300 + 300 * w];
  });
  EXPECT_EQ(edge, 0xFFFFFFu) << "the outline";
  EXPECT_EQ(inside, outside) << "not filled";
  EXPECT_NE(inside, 0xFFFFFFu);
}

TEST_F(RgbPagesTest, SavedReferenceTableIsTakenAtStart) {
  const std::filesystem::path data = home_.path() / "Data_RGB";
  std::filesystem::create_directories(data);
  StringGrid grid(4, 4);
  const double refs[3][3] = {{0.5, 0.6, 0.7}, {0.2, 0.3, 1.0}, {1.0, 0.1, 0.05}};
  for (int n = 1; n <= 3; ++n)
    for (int i = 1; i <= 3; ++i) grid.setCell(i, n, std::to_string(refs[n - 1][i - 1]));
  grid.saveToFile(data / RgbFitForm::kRefTable);
  sim::BenchConfig config;
  config.controller.rgbHead = true;
  chooseHead_ = [](TVovozuzi& d) { d.setHead(RGBhead); };
  makeProgram(config);
  program_->programInit();
  makeForm();
  program_->formShow();
  ASSERT_NE(RGBFit(), nullptr);
  for (int n = 1; n <= 3; ++n)
    for (int i = 1; i <= 3; ++i)
      EXPECT_DOUBLE_EQ(RGBFit()->getBasis(n)[size_t(i - 1)], refs[n - 1][i - 1]) << n << " " << i;
  // The head starts on blue.
  EXPECT_EQ(form_->rgbColor.index(), 2);
  EXPECT_TRUE(form_->rgbColor.visible());
}

TEST_F(RgbPagesTest, FmLimitAndAdjustmentFactorDialogs) {
  makeProgram();
  highSens_ = std::make_unique<HighSensForm>(program_->run(), program_->measurement().controls(),
                                             program_->recordRoad());
  int refreshes = 0;
  highSens_->yieldFilterRefresh = [&] { ++refreshes; };
  highSens_->inputReal = [](const std::string& caption, double, double lo, double hi) -> std::optional<double> {
    if (caption == "Fm Limit" && lo == 0.0 && hi == 1.0) return 0.35;
    if (caption == "Adjustment Factor" && lo == 0.5 && hi == 1.5) return 1.2;
    return std::nullopt;
  };
  auto& hs = program_->controls().highSens;
  highSens_->fmLimitClick.click();
  EXPECT_DOUBLE_EQ(hs.fmLimit, 0.35);
  highSens_->fmLimitReset.click();
  EXPECT_EQ(hs.fmLimit, 0.1);
  EXPECT_EQ(refreshes, 2);
  highSens_->adjFactorClick.click();
  EXPECT_DOUBLE_EQ(hs.adjFactor, 1.2);
  EXPECT_EQ(highSens_->adjFactorLabel.text(), "1.200");
  hs.spMl20.setChecked(true);
  EXPECT_TRUE(highSens_->specialGroup.visible());
  hs.spMl20.setChecked(false);
  EXPECT_FALSE(highSens_->specialGroup.visible());
}

// The Fm normalization of the Ruvik head as the program wires it: the High
// Sens. page's "Measure" of the window, the special pulse routine on, the
// head's settings as it starts. On the fluorescence standard it gives F /
// Fm' of one fluorescence, the factor the simulated head has, with which
// the records are the leaf's again. Unsaved records are dropped only where
// the user agreed: "No" keeps them, and a peer holding the program (no
// question can be asked) keeps them with the measurement refused. A leaf
// under the head gives no factor: the one before stays, said, and the
// records after it are the leaf's (its F / Fm' taken as the factor had
// every pulse after it refused).
TEST_F(RgbPagesTest, FmNormalizationOfTheRuvikHeadKeepsRecordsAndFactorsThatAreNotMeasured) {
  startRuvikWindow();
  Program& p = *program_;
  MainControls::HighSens& hs = p.controls().highSens;
  ASSERT_TRUE(hs.spMl20.checked()) << "Ruvik starts with the special pulse routine";
  const double preset = hs.adjFactor;
  const sim::BenchTruth dark = bench_->truth();
  ASSERT_TRUE(test::LeafDiscs::oneAoiOnTheHealthyLeaf(p, dark));
  const test::Orientation o = test::LeafDiscs::orientation(p, dark);
  const auto [darkFo, darkFm] = truthOverAoi(dark, o);
  TVideoRptSet& set = p.recordSet();
  // The routine's F is the leaf's as it is just before its pulse, from the
  // recent frame pairs; Fm' is the pulse's, scaled by the factor.
  const auto expectTheLeafsFm = [&](double fm, const char* when) {
    EXPECT_NEAR(fm, darkFm, 0.015 * darkFm) << when;
  };
  clickForRecord("Fm_Button");
  const TVideoHeader& h = p.recordHeader();
  const double fo = signalToMean(h.Fo[0]), fm = signalToMean(h.Fm[0]);
  EXPECT_NEAR((fm - fo) / fm, (darkFm - darkFo) / darkFm, 0.01) << "Fo " << fo << ", Fm " << fm;
  expectTheLeafsFm(fm, "the preset factor");
  pass(3s);
  clickForRecord("SP_Button");
  ASSERT_EQ(set.Anzahl(), 2);
  ASSERT_TRUE(set.needsStoring());

  // "No": the records stay, nothing is measured.
  const char* question = "The Fm normalization empties the record set. Discard the unsaved records?";
  dialogs_.answer = [](const test::AnsweredDialogs::Shown&) { return int(kResultNo); };
  measureFactor();
  EXPECT_NE(dialogs_.find(question), nullptr);
  EXPECT_EQ(set.Anzahl(), 2);
  EXPECT_EQ(hs.adjFactor, preset);
  dialogs_.answer = nullptr;

  // A peer holds the program: nothing is asked, nothing dropped.
  p.NoDialog = true;
  dialogs_.shown.clear();
  testing::internal::CaptureStderr();
  measureFactor();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(dialogs_.find(question), nullptr);
  EXPECT_EQ(set.Anzahl(), 2);
  EXPECT_TRUE(set.needsStoring());
  EXPECT_EQ(hs.adjFactor, preset);
  EXPECT_NE(log.find("The Fm normalization empties the record set: it was not measured, the unsaved records stay"),
            std::string::npos)
      << log;
  p.NoDialog = false;

  // The standard under the head: "Yes" drops the records, and the factor is
  // the head's, less the controller's own factor of the pulse's step, which
  // the pulse's Fm' carries on top of it.
  bench_->placeStandard(true);
  pass(2s);
  measureFactor();
  EXPECT_NE(dialogs_.find(question), nullptr);
  EXPECT_EQ(set.Anzahl(), 0);
  EXPECT_TRUE(p.controls().measure.checked());
  EXPECT_FALSE(p.NoDialog);
  const double carried = (p.measurement().controls().fsKorrektur.checked() ? p.corrections().fmFactor() : 1.0) *
                         p.hardware().FsALoff->getFactor(p.device()->SPstep());
  EXPECT_NEAR(hs.adjFactor * carried, 0.880, 0.005) << "measured " << hs.adjFactor << ", carried " << carried;
  const double measured = hs.adjFactor;

  // The leaf back, dark again: its records.
  bench_->placeStandard(false);
  pass(3s);
  clickForRecord("Fm_Button");
  expectTheLeafsFm(signalToMean(h.Fm[0]), "the measured factor");

  // The leaf under the head: no factor; the records after it are the leaf's.
  pass(3s);
  dialogs_.shown.clear();
  measureFactor();
  EXPECT_EQ(hs.adjFactor, measured);
  const auto told = std::find_if(dialogs_.shown.begin(), dialogs_.shown.end(), [](const auto& d) {
    return d.kind == "timed" && d.text.rfind("The Fm normalization factor stays ", 0) == 0;
  });
  ASSERT_NE(told, dialogs_.shown.end()) << testing::PrintToString(dialogs_.texts());
  EXPECT_NE(told->text.find("F / Fm' of AOI 1 is 0.1"), std::string::npos) << told->text;
  pass(3s);
  clickForRecord("Fm_Button");
  expectTheLeafsFm(signalToMean(h.Fm[0]), "after a measurement on the leaf");
  pass(3s);
  clickForRecord("SP_Button");
  expectTheLeafsFm(signalToMean(set.record(set.Anzahl())->data.FmStr[0]), "a pulse after it");
}

TEST_F(RgbPagesTest, MeasureSwitchesTheRgbControlsAndTheTransfers) {
  startRgbHead();
  makeForm();
  AnsweredFileDialogs fileDialogs;
  RecordFiles files(program_->run(), fileDialogs);
  Toggle& measure = program_->controls().measure;
  // The head's measurement, gains and colour need live capture; a file's
  // Fo, Fm or AOIs are taken over only while nothing is measured. The colour
  // choice stays shown either way.
  for (const bool on : {false, true, false}) {
    measure.setChecked(on);
    runPosted();
    EXPECT_EQ(form_->measureButton.enabled(), on) << on;
    EXPECT_EQ(form_->rgbGain.enabled(), on) << on;
    EXPECT_EQ(form_->rgbColor.enabled(), on) << on;
    EXPECT_TRUE(form_->rgbColor.visible()) << on;
    EXPECT_EQ(files.transferFoFm.enabled(), !on) << on;
    EXPECT_EQ(files.transferAOIs.enabled(), !on) << on;
  }
}

TEST_F(RgbPagesTest, HelpButtonsOpenTheirTopics) {
  qtApp();
  makeProgram();
  RgbFitPage rgb(program_->run(), program_->aoiEditor(), std::make_unique<RgbFitForm>(program_->run(), program_->measurement().controls(), program_->corrections(),
                                                                    program_->aoiEditor(), program_->imageViews()));
  HighSensPage highSens(program_->run(), std::make_unique<HighSensForm>(program_->run(), program_->measurement().controls(),
                                                                             program_->recordRoad()));
  // Without the help pages in the program folder, one message names the
  // page looked for.
  const std::pair<QWidget*, const char*> buttons[] = {
      {&rgb, "RgbFitHelp"}, {&highSens, "SpecialHelp"}, {&highSens, "FmLimitHelp"}, {&highSens, "FoAveragingHelp"}};
  const int topics[] = {1003, 1001, 1006, 1005};
  for (size_t i = 0; i < std::size(buttons); ++i) {
    auto* b = buttons[i].first->findChild<QPushButton*>(buttons[i].second);
    ASSERT_NE(b, nullptr) << buttons[i].second;
    dialogs_.shown.clear();
    b->click();
    ASSERT_EQ(dialogs_.shown.size(), 1u) << buttons[i].second;
    EXPECT_EQ(dialogs_.shown[0].text, "Help page not found\n" + (program_->progPath() / "help" /
                                                                 (std::to_string(topics[i]) + ".html")).string());
  }
  // A page that is there opens in the help window, and nothing else shows.
  std::filesystem::create_directories(program_->progPath() / "help");
  std::ofstream(program_->progPath() / "help" / "1003.html") << "<h1>RGB fit</h1>";
  dialogs_.shown.clear();
  QString page;
  QTimer::singleShot(0, [&page] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      page = w->objectName() + ": " + w->windowTitle();
      static_cast<QDialog*>(w)->accept();
    }
  });
  rgb.findChild<QPushButton*>("RgbFitHelp")->click();
  EXPECT_EQ(page.toStdString(), "HelpPage: Zovozarad Help");
  EXPECT_TRUE(dialogs_.shown.empty());
}

// "Table of Refs." on the page shows the reference table with every
// heading and number whole ("Green Exc." too, not cut short).
TEST_F(RgbPagesTest, TheTableOfRefsShowsEveryCellWhole) {
  qtApp();
  makeProgram();
  RgbFitPage rgb(program_->run(), program_->aoiEditor(),
                 std::make_unique<RgbFitForm>(program_->run(), program_->measurement().controls(),
                                              program_->corrections(), program_->aoiEditor(),
                                              program_->imageViews()));
  std::vector<std::string> cut;
  std::string shownTitle;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<TReferenceDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    shownTitle = dlg->windowTitle().toStdString();
    StringGridWidget& grid = *dlg->RefGrid;
    const QFontMetrics fm(grid.font());
    const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
    for (int r = 0; r < grid.rowCount(); ++r)
      for (int c = 0; c < grid.columnCount(); ++c) {
        const QTableWidgetItem* item = grid.item(r, c);
        if (!item || item->text().isEmpty()) continue;
        // The cell's room for its text: its rectangle less the grid line and the margins.
        if (grid.visualItemRect(item).width() - 1 - margins < fm.horizontalAdvance(item->text()))
          cut.push_back(item->text().toStdString());
      }
    dlg->reject();
  });
  rgb.findChild<QPushButton*>("TableOfRefs")->click();
  EXPECT_EQ(shownTitle, "Reference-Lists for RGB-Fit");
  EXPECT_TRUE(cut.empty()) << testing::PrintToString(cut);
}

TEST(RgbFieldOfView, ClipScalesWithThePanelAndLeavesTheCornersToThePage) {
  qtApp();
  // A white image, so that what the clip leaves out shows.
  FrameBox box;
  box.setSize(int(kImageWidth), int(kImageHeight));
  box.withBitmap([](Dib8& d) {
    d.setGreyPalette();
    std::fill(d.bits(), d.bits() + size_t(d.width()) * size_t(d.height()), uint8_t(255));
  });
  ImageBoxView view(box);
  view.setEllipticClip(true);
  const QColor page = view.palette().color(QPalette::Window);
  // The circle of 666 pixels around the image centre at the image's own
  // size: (60, 40) lies inside it, (40, 20) outside; the top middle and the
  // left middle are inside, the corners outside.
  for (const int scale : {1, 2}) {
    view.resize(int(kImageWidth) * scale, int(kImageHeight) * scale);
    const QImage shot = view.grab().toImage();
    ASSERT_EQ(view.imageRect(), QRect(0, 0, view.width(), view.height()));
    struct Point {
      int x, y;
      bool inside;
    };
    const Point points[] = {{60, 40, true}, {40, 20, false}, {320, 1, true}, {1, 240, true}, {320, 240, true},
                            {2, 2, false},  {637, 477, false}, {580, 420, true}};
    for (const Point& q : points) {
      const QColor c = shot.pixelColor(q.x * scale, q.y * scale);
      EXPECT_EQ(c, q.inside ? QColor(Qt::white) : page) << scale << ": " << q.x << "," << q.y;
    }
  }
  view.setEllipticClip(false);
  EXPECT_EQ(view.grab().toImage().pixelColor(2, 2), QColor(Qt::white));
}

}  // namespace
}  // namespace zovo::test
