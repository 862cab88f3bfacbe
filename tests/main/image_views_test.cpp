// The image views on a program without hardware: the record browser over the
// stored parameter images, the "Go" animation on virtual time, the analysis
// band, the zoom keys, the size rule, the help contexts; the pulse frame
// window's content and the e-SP curve chart.
#include "main/image_views.h"

#include <gtest/gtest.h>

#include <set>

#include "instrument/acquisition.h"
#include "instrument/darov_sat_curve.h"
#include "instrument/image_display.h"
#include "main/aoi_editor.h"
#include "main/pulse_frames.h"
#include "main/record_browser.h"
#include "main/window_keys.h"
#include "charts_fixture.h"

namespace zovo {
namespace {

class ImageViewsTest : public test::ChartsFixture {
 protected:
  ImageViews& views() { return program_->imageViews(); }
  RecordBrowser& browser() { return program_->recordBrowser(); }
  WindowKeys& keys() { return program_->windowKeys(); }
  MainControls& c() { return program_->controls(); }
  const Bildfeld& shown() { return program_->picture().shownImage(); }
  void withHeaderFoFm(int fo, int fm) {
    program_->recordHeader().FoFrame = test::uniformFrame(fo);
    program_->recordHeader().FmFrame = test::uniformFrame(fm);
  }
  /// The record bar follows the set as the record road leaves it.
  void browse(int k) {
    browser().animateBar.setLimits(1, std::max(1, set().Anzahl()));
    browser().animateBar.setValue(k);
    browser().AnimateBarChange();
  }
};

// Each image kind of a stored record is the image the record's frames give:
// F 200 and Fm' 600 against Fo 300 and Fm 900.
TEST_F(ImageViewsTest, TheRecordBrowserShowsEachImageKindOfTheRecord) {
  withHeaderFoFm(300, 900);
  addRecord(10, 0.5, 400);
  const int fs = fullScale();
  const auto nearest = [](double v) { return int(std::nearbyint(v)); };
  struct Case {
    int kind;
    int expected;
  };
  const Case cases[] = {
      {kImageFt, 0},
      {kImageFo, 300},
      {kImageFm, 900},
      {kImageF, 200},
      {kImageFmStrich, 600},
      {kImageFvFm, nearest((900.0 - 300) / 900 * fs)},
      {kImageYII, nearest((600.0 - 200) / 600 * fs)},
      {kImageNPQ, nearest((900.0 - 600) / 600 * fs / 4)},
  };
  for (const Case& k : cases) {
    c().imageType.setIndex(k.kind);
    browse(1);
    EXPECT_EQ(test::at(shown(), 320, 240), k.expected) << imageTypeItems()[size_t(k.kind)];
  }
  EXPECT_EQ(browser().recordNoField.text(), "1");
  EXPECT_EQ(browser().dateField.text(), " 1 - 05.03.24 10:00:10");
  EXPECT_EQ(c().parField.text(), "400");
}

// Past the last record the browser keeps what it showed, except for the
// images of the header.
TEST_F(ImageViewsTest, PastTheLastRecordOnlyTheHeaderImagesChange) {
  withHeaderFoFm(300, 900);
  addRecord(10);
  c().imageType.setIndex(kImageF);
  browse(1);
  ASSERT_EQ(test::at(shown(), 5, 5), 200);
  browser().animateBar.setLimits(1, 5);
  browser().animateBar.setValue(3);
  EXPECT_EQ(test::at(shown(), 5, 5), 200) << "record 3 does not exist";
  program_->recordHeader().IRFrame = test::uniformFrame(700);
  c().imageType.setIndex(kImageNIR);
  browser().AnimateBarChange();
  EXPECT_EQ(test::at(shown(), 5, 5), 700);
}

// "Go" shows the records in order, over and over, one a tick of its timer,
// waiting (max - speed + 100) ms after each; unchecking ends it; Measure on
// unchecks and disables it.
TEST_F(ImageViewsTest, TheAnimationStepsThroughTheRecordsOnItsTimer) {
  for (int s : {10, 20, 30}) addRecord(s);
  RecordBrowser& v = browser();
  v.animateBar.setLimits(1, 3);
  v.go.setEnabled(true);
  struct Speed {
    int position, delay;
  };
  for (const Speed& s : {Speed{2000, 100}, Speed{100, 2000}, Speed{1100, 1000}}) {
    v.animateSpeed.setValue(s.position);
    EXPECT_EQ(v.animationDelay(), s.delay);
  }
  v.animateSpeed.setValue(2000);
  // The date field names each record as it is shown (Measure on clears it).
  std::vector<int> shownRecords;
  v.dateField.addListener([&] {
    if (!v.dateField.text().empty()) shownRecords.push_back(std::stoi(v.dateField.text().substr(0, 2)));
  });
  v.go.setChecked(true);
  EXPECT_TRUE(v.animationTimer().enabled());
  EXPECT_EQ(v.animationTimer().interval(), 100);
  for (int i = 0; i < 4; ++i) v.animationTimer().fire();
  EXPECT_EQ(shownRecords, (std::vector<int>{1, 2, 3, 1, 2}));
  v.go.setChecked(false);
  EXPECT_FALSE(v.animationTimer().enabled());
  v.animationTimer().fire();
  EXPECT_EQ(shownRecords.size(), 5u) << "a tick after the stop shows nothing";

  v.go.setChecked(true);
  program_->events().measureChanged(true);
  EXPECT_FALSE(v.go.checked());
  EXPECT_FALSE(v.go.enabled());
  v.animationTimer().fire();
  EXPECT_FALSE(v.animationTimer().enabled());
}

// The band between the limits: Low 200 and High 60 paint palette entries
// 55..195 red and count the pixels whose displayed value (shifted by the
// display shift and clamped at 255) lies in 55..195, not their low byte.
TEST_F(ImageViewsTest, TheRangeBandCountsDisplayedValues) {
  ASSERT_EQ(displayShift(), 2);
  Bildfeld& img = program_->picture().shownImage();
  img.fill(0);
  // Displayed 75 (low byte 44): counted. Displayed 255 above full scale
  // (low byte 176): not counted. Displayed 55 and 195: the band's edges.
  for (int x = 0; x < 10; ++x) test::at(img, x, 0) = 300;
  for (int x = 0; x < 7; ++x) test::at(img, x, 1) = 1200;
  test::at(img, 0, 2) = 55 << 2;
  test::at(img, 1, 2) = (195 << 2) + 3;
  test::at(img, 2, 2) = 196 << 2;
  test::at(img, 3, 2) = (55 << 2) - 1;
  RecordBrowser& v = browser();
  program_->aoiEditor().Carea = 0.5;
  v.lowBar.setValue(200);
  v.highBar.setValue(60);
  v.RangeBarChange();
  EXPECT_EQ(v.areaPixels(), 12);
  EXPECT_EQ(program_->aoiEditor().areaField.text(), "    6.000");
  EXPECT_EQ(v.lowLabel.text(), "0.216");
  EXPECT_EQ(v.highLabel.text(), "0.765");
  program_->screen().withBitmap([](const Dib8& dib) {
    const auto& pal = dib.palette();
    for (int i : {54, 55, 195, 196}) {
      const bool red = pal[size_t(i)].red == 255 && pal[size_t(i)].green == 0;
      EXPECT_EQ(red, i >= 55 && i <= 195) << i;
    }
  });
  EXPECT_EQ(program_->picture().LowLUTLimit, 55);
  EXPECT_EQ(program_->picture().HighLUTLimit, 195);

  // Crossed bars paint no band.
  v.lowBar.setValue(50);
  v.highBar.setValue(100);
  program_->screen().withBitmap([](const Dib8& dib) {
    for (int i = 0; i < 256; ++i) EXPECT_EQ(dib.palette()[size_t(i)].green, i) << i;
  });
}

// The letters move a zoomed window by 4 pixels, never out of the image.
TEST_F(ImageViewsTest, ZoomKeysKeepTheWindowInsideTheImage) {
  TzoomRec& z = program_->zoom();
  ImageViews& v = views();
  WindowKeys& k = keys();
  EXPECT_FALSE(k.FormKeyDown('L', {})) << "not zoomed: L is nobody's";
  z.setWindow(2, 100, 319, 239);
  AoiEditor& e = program_->aoiEditor();
  e.zoomChoice.setIndex(1);
  ASSERT_TRUE(z.zoomed);
  const int w = int(z.Fwidth), h = int(z.Fheight);
  ASSERT_EQ(z.FstartX, 2);
  EXPECT_TRUE(k.FormKeyDown('L', {}));
  EXPECT_EQ(z.FstartX, 0);
  EXPECT_TRUE(k.FormKeyDown('L', {true, true, false})) << "whatever modifiers are held";
  EXPECT_EQ(z.FstartX, 0);
  EXPECT_TRUE(k.FormKeyDown('D', {}));
  EXPECT_EQ(z.FstartY, 104);
  for (int i = 0; i < 200; ++i) k.FormKeyDown('R', {}), k.FormKeyDown('D', {});
  EXPECT_EQ(z.FstartX + w, kImageWidth);
  EXPECT_EQ(z.FstartY + h, kImageHeight);
  EXPECT_EQ(int(z.Fwidth), w);
  for (int i = 0; i < 200; ++i) k.FormKeyDown('U', {});
  EXPECT_EQ(z.FstartY, 0);
  // "Center" puts the window in the middle; the AOIs' "Reset" waits while
  // zoomed in.
  v.centerZoom.click();
  EXPECT_EQ(z.FstartX, (kImageWidth - w) / 2);
  EXPECT_EQ(z.FstartY, (kImageHeight - h) / 2);
  EXPECT_FALSE(v.resetOverlays.enabled());
  e.zoomChoice.setIndex(0);
  EXPECT_FALSE(z.zoomed);
  EXPECT_TRUE(v.resetOverlays.enabled());
  EXPECT_FALSE(k.FormKeyDown('D', {})) << "not zoomed: D is nobody's";
}

// A page change rebuilds the report and shows the header's settings there,
// tells the other parts the new page (the Weed page's GPS display follows
// it), and brings the comment edits in line with the header's comment.
TEST_F(ImageViewsTest, APageChangeServesTheReportTheWeedPageAndTheComment) {
  addRecord(10, 0.5, 400);
  addRecord(20, 0.4, 400);
  program_->recordHeader().set_SettingString(" Settings: mi3, mf8");
  program_->recordHeader().set_Comment("leaf 7");
  WindowKeys& v = keys();
  std::vector<int> told;
  program_->run().events().pageChanged.add([&](int page) { told.push_back(page); });

  c().screenPage.setIndex(int(ScreenPage::Report));
  EXPECT_EQ(told, std::vector<int>{int(ScreenPage::Report)});
  EXPECT_EQ(v.reportSettingsLabel.text(), "Settings: mi3, mf8") << "the prefix once";
  EXPECT_EQ(charts().reportGrid().rowCount(), 1 + set().Anzahl()) << "a title row and a row a record";
  EXPECT_EQ(charts().rptComment.text(), "leaf 7");

  // The edits change the header's comment; a loaded set's comment reaches
  // the edits at the next page change.
  charts().rptComment.setText("typed");
  EXPECT_EQ(program_->recordHeader().get_Comment(), "typed");
  program_->recordHeader().set_Comment("from the file");
  c().screenPage.setIndex(int(ScreenPage::Weed));
  EXPECT_EQ(charts().rptComment.text(), "from the file");
  c().screenPage.setIndex(int(ScreenPage::Kinetics));
  EXPECT_EQ(told, (std::vector<int>{int(ScreenPage::Report), int(ScreenPage::Weed), int(ScreenPage::Kinetics)}));
}

// The hidden colour offset: 180 less the bar's position, from the start on.
TEST_F(ImageViewsTest, TheHiddenColourOffset) {
  RecordBrowser& v = browser();
  EXPECT_EQ(v.farbOffset.text(), "180");
  EXPECT_FALSE(v.farbBar.visible());
  v.farbBar.setValue(30);
  EXPECT_EQ(v.farbOffset.text(), "150");
  v.farbBar.setValue(100);
  EXPECT_EQ(v.farbOffset.text(), "80");
}

// The hidden buttons show the raw view of the last pulse from frame 1, 19
// and 37 on, each frame marked by a band as high as its status.
TEST_F(ImageViewsTest, TheHiddenButtonsShowThePulseRawFromTheirFrame) {
  ImageViews& v = views();
  SpFrameSets& sets = program_->hardware().spFrames;
  for (int j = 0; j < kSpFrameCount; ++j) {
    if (!sets.set1[size_t(j)]) sets.set1[size_t(j)] = newFrame();
    sets.set1[size_t(j)]->fill(uint16_t(4 * j + 3));
  }
  program_->acquisition().state().setSpFrameStatus(19, kSpFrameHigh);
  int shown = 0;
  v.showPulseWindow = [&] { ++shown; };
  struct Case {
    Action* button;
    int first;
  };
  for (const Case& k : {Case{&v.button10, 1}, Case{&v.button11, 19}, Case{&v.button18, 37}}) {
    EXPECT_FALSE(k.button->visible());
    k.button->click();
    PulseFrameView& f = v.pulseFrames();
    EXPECT_EQ(f.findFrameScreen(1).getPixel(3, 100), 4 * k.first + 3) << k.first;
    EXPECT_EQ(f.findFrameScreen(20).getPixel(3, 100), 4 * (k.first + 19) + 3) << k.first;
    EXPECT_EQ(f.findFrameScreen(1).getPixel(3, 180 + 29), k.first == 19 ? 255 : 4 * k.first + 3) << k.first;
  }
  EXPECT_EQ(shown, 3);
  v.showPulseWindow = nullptr;
}

// The help key follows the hints; a modal window forgets it unless the main
// window opens the help dialog itself.
TEST_F(ImageViewsTest, TheHelpKeyFollowsHintsAndModalWindows) {
  WindowKeys& v = keys();
  v.ApplicationEvents1ShowHint("Saturation pulse", "SP_Button", "", "OnlinePanel");
  EXPECT_EQ(v.helpKey(), "SP_Button");
  EXPECT_EQ(v.lastHint(), "Saturation pulse");
  v.helpDialogTag = 1;
  v.ApplicationEvents1ModalBegin();
  EXPECT_EQ(v.helpKey(), "SP_Button") << "the help dialog opened by the window";
  EXPECT_EQ(v.helpDialogTag, 0);
  v.ApplicationEvents1ModalBegin();
  EXPECT_EQ(v.helpKey(), "") << "any other modal window";
  v.ApplicationEvents1ShowHint("axis", "", "", "LC_X_scal");
  EXPECT_EQ(v.helpKey(), "LC_X_scal");
  v.ApplicationEvents1ShowHint("", "SP_Button", "", "");
  EXPECT_EQ(v.helpKey(), "");
}

TEST(ImageViewRules, FormResizeKeepsTheMinimumAndTheCameraAspect) {
  struct Case {
    int w, h, ew, eh;
  };
  for (const Case& k : {Case{700, 600, 801, 707}, Case{800, 706, 801, 707}, Case{1400, 707, 801, 707},
                        Case{801, 1200, 801, 707}, Case{1161, 977, 1161, 977}}) {
    const WindowSize s = formResize(k.w, k.h, 640, 480);
    EXPECT_EQ(s.width, k.ew) << k.w << " x " << k.h;
    EXPECT_EQ(s.height, k.eh) << k.w << " x " << k.h;
  }
  // A layout with more beside and around the image: its image area keeps
  // the aspect, the window its minimum.
  const WindowSize wide = formResize(1600, 800, 640, 480, 600, 200);
  EXPECT_EQ(wide.width, 600 + (800 - 200) * 4 / 3);
  EXPECT_EQ(wide.height, 800);
  const WindowSize tall = formResize(1400, 1000, 640, 480, 600, 200);
  EXPECT_EQ(tall.width, 1400);
  EXPECT_EQ(tall.height, 200 + 800 * 3 / 4);
  EXPECT_EQ(formResize(1000, 1000, 640, 480, 600, 200).height, 707) << "never below the minimum";
  // Controls that need more than 801 x 707 raise the minimum: the window
  // never gets smaller than they need, neither through the aspect.
  const WindowSize least = formResize(700, 600, 640, 480, 600, 200, {900, 720});
  EXPECT_EQ(least.width, 900);
  EXPECT_EQ(least.height, 720);
  EXPECT_EQ(formResize(1200, 720, 640, 480, 1000, 600, {1180, 720}).width, 1180);
  EXPECT_EQ(formResize(900, 1400, 640, 480, 600, 200, {900, 720}).height, 720);
  EXPECT_EQ(formResize(700, 600, 640, 480, 600, 200, {500, 500}).width, 801) << "never below 801 x 707";
  const WindowSize big = formResize(1600, 1000, 1280, 960);
  EXPECT_EQ(big.width, 161 + (1000 - 227) * 4 / 3);
  const ClipRect r = ellipticClip(320, 640);
  EXPECT_EQ(r.left, -6);  // -6.5 rounds to even
  EXPECT_EQ(r.top, -46);
  EXPECT_EQ(r.right, 326);
  EXPECT_EQ(r.bottom, 286);
}

TEST(ImageViewRules, HelpContextsAndHelpKeys) {
  EXPECT_EQ(helpContext("Help1", true), 1009);
  EXPECT_EQ(helpContext("Help11", true), 1019);
  EXPECT_EQ(helpContext("AnalysisHelp", true), 1017);
  EXPECT_EQ(helpContext("Help10", true), 1013);
  EXPECT_EQ(helpContext("AbsHelp", false), 1018);
  EXPECT_EQ(helpContext("Help12", true), 0);
  EXPECT_EQ(helpKeyOf("", "SP_Button", "x", ""), "");
  EXPECT_EQ(helpKeyOf("Pulse", "SP_Button", "Key", ""), "SP_ButtonKey");
  EXPECT_EQ(helpKeyOf("n", "Edit3", "EasyVarAnz", ""), "EasyVarAnz");
  EXPECT_EQ(helpKeyOf("axis", "", "", "LC_X_scal"), "LC_X_scal");
  EXPECT_EQ(helpKeyOf("axis", "", "", "SomePanel"), "");
}

// ---------------------------------------------------------------- pulse frames

TEST(PulseFrameText, StatusTextsAndLabels) {
  struct Case {
    uint8_t status;
    const char* text;
  };
  for (const Case& k : {Case{0xC1, "_TML_Red"}, Case{0x30, "_SP_3"}, Case{0x10, "_SP_1"}, Case{0x06, "_AL_IR"},
                        Case{0x00, ""}, Case{0x46, "ML_AL_IR"}}) {
    EXPECT_EQ(statusFlagsText(k.status), k.text) << int(k.status);
  }
  EXPECT_EQ(pulseFrameLabel(812, 4711, 0xC1), "812_4711__TML_Red_TML_Red $C1");
  EXPECT_EQ(pulseFrameLabel(3, 0, 0x00), "3_0_ $00");
}

class PulseFrameViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int j = 0; j < kSpFrameCount; ++j) {
      // Frame j: 10 j + 8 everywhere but the even frames 4 brighter.
      frames_[size_t(j)] = test::uniformFrame(10 * j + 8 + (j % 2 == 0 ? 4 : 0));
      set_.frames[size_t(j)] = frames_[size_t(j)].get();
      set_.ids[size_t(j)] = uint32_t(100 + j);
      set_.quickSums[size_t(j)] = uint32_t(j);
      set_.status[size_t(j)] = uint8_t(j % 2 ? 0x40 : 0x00);
    }
  }
  std::array<FrameBuffer, kSpFrameCount> frames_;
  PulseFrameSet set_;
  PulseFrameView view_;
};

TEST_F(PulseFrameViewTest, TheWindowShowsTwentyFramesFromTheOffsetAndTheirDifferences) {
  view_.showPulseFrames(set_, 40, nullptr);
  EXPECT_EQ(view_.findFrameLabel(1).text(), "140_40_ $00");
  EXPECT_EQ(view_.findFrameLabel(20).text(), "159_59_MLML $40");
  EXPECT_EQ(view_.findFrameScreen(1).getPixel(3, 3), 10 * 40 + 12);
  EXPECT_EQ(view_.findFrameScreen(20).getPixel(3, 3), 10 * 59 + 8);
  // |(10 j + 12) - (10 (j + 1) + 8)| = 6, shown without AOIs as the integer
  // mean of the centre's display values scaled to full scale.
  EXPECT_EQ(view_.findDiffScreen(10).getPixel(320, 240), 6);
  EXPECT_EQ(view_.finddiffFrameLabel(1).text(), std::to_string((6 >> displayShift()) * fullScale() / 255));

  // The offset moves by 2 and stays in 0..40; each step asks for a refresh.
  int refreshes = 0;
  view_.offsetChanged = [&] { ++refreshes; };
  view_.UpDown1Click(false);
  EXPECT_EQ(view_.offset(), 40);
  view_.UpDown1Click(true);
  EXPECT_EQ(view_.offset(), 38);
  view_.setOffset(0);
  view_.UpDown1Click(true);
  EXPECT_EQ(view_.offset(), 0);
  EXPECT_EQ(refreshes, 3);
  view_.showPulseFrames(set_, 45, nullptr);
  EXPECT_EQ(view_.offset(), 40) << "cut to 40";
}

TEST_F(PulseFrameViewTest, WithAnAoiTheChartHoldsTheWholeSetAndTheLabelsAreRelative) {
  TBCir aoi;
  aoi.setDiameter(20);
  aoi.addPoint(320, 240);
  view_.showPulseFrames(set_, 10, &aoi);
  const WinRChart& c = view_.eSP_Chart;
  std::multiset<int> marks;
  for (const ChartItem& it : c.items())
    if (it.kind == ChartItemKind::Mark) marks.insert(it.mark);
  EXPECT_EQ(marks.count(20), 30u);
  EXPECT_EQ(marks.count(22), 30u);
  EXPECT_EQ(marks.count(17), 30u);
  EXPECT_EQ(marks.count(2), 10u);
  EXPECT_EQ(view_.finddiffFrameLabel(1).text(), relValueStr(6.0));
  // The first pair of the whole set, independent of the offset.
  for (const ChartItem& it : c.items()) {
    if (it.kind == ChartItemKind::Mark && it.mark == 20 && it.x1 == 1) {
      EXPECT_NEAR(it.y1, 12.0 / fullScale(), 1e-9);
    }
  }
}

// A pulse that filled 15 of the 60 frames (its pulse frames; the frames
// after it were not kept): the screens past them are hidden with their
// labels, the offset stays at 0 and the chart holds the filled pairs only.
// With 25 frames the offset goes as far as the last of them.
TEST_F(PulseFrameViewTest, OnlyTheFramesThePulseFilledAreOffered) {
  set_.filled = 15;
  TBCir aoi;
  aoi.setDiameter(20);
  aoi.addPoint(320, 240);
  view_.showPulseFrames(set_, 10, &aoi);
  EXPECT_EQ(view_.offset(), 0) << "no further than the filled frames";
  EXPECT_EQ(view_.maxOffset(), 0);
  for (int i = 1; i <= PulseFrameView::kScreens; ++i) {
    EXPECT_EQ(view_.frameScreenState(i).visible(), i <= 15) << "F" << i;
    EXPECT_EQ(view_.findFrameLabel(i).visible(), i <= 15) << "N" << i;
    EXPECT_EQ(view_.findFrameLabel(i).text().empty(), i > 15) << "N" << i;
  }
  for (int p = 1; p <= PulseFrameView::kDiffScreens; ++p) {
    EXPECT_EQ(view_.diffScreenState(p).visible(), 2 * p <= 15) << "D" << p;
    EXPECT_EQ(view_.finddiffFrameLabel(p).text().empty(), 2 * p > 15) << "D" << p;
  }
  std::multiset<int> marks;
  for (const ChartItem& it : view_.eSP_Chart.items())
    if (it.kind == ChartItemKind::Mark) marks.insert(it.mark);
  EXPECT_EQ(marks.count(20), 7u) << "the seven whole pairs of the 15 frames";
  EXPECT_EQ(marks.count(2), 7u);
  view_.UpDown1Click(false);
  EXPECT_EQ(view_.offset(), 0);

  set_.filled = 25;
  view_.showPulseFrames(set_, 0, nullptr);
  EXPECT_EQ(view_.maxOffset(), 6);
  for (int k = 0; k < 5; ++k) view_.UpDown1Click(false);
  EXPECT_EQ(view_.offset(), 6);
  view_.showPulseFrames(set_, view_.offset(), nullptr);
  EXPECT_EQ(view_.findFrameLabel(19).text(), "124_24_ $00") << "the last filled frame is in view";
  EXPECT_FALSE(view_.frameScreenState(20).visible());
  EXPECT_TRUE(view_.diffScreenState(9).visible());
  EXPECT_FALSE(view_.diffScreenState(10).visible());
}

TEST_F(PulseFrameViewTest, TheRawViewMarksEachFrameWithABandOfItsStatus) {
  TFrameI status{};
  status[5] = kSpFrameLow;
  status[6] = kSpFramePulse;
  view_.showFrameFeld(set_.frames, status, 5);
  FrameBox& first = view_.findFrameScreen(1);
  // Rows 180 .. 194 and one pixel more are 255 in frame 5 (status 15).
  EXPECT_EQ(first.getPixel(100, 194), 255);
  EXPECT_EQ(first.getPixel(0, 195), 255);
  EXPECT_EQ(first.getPixel(1, 195), 10 * 5 + 8);
  EXPECT_EQ(first.getPixel(100, 179), 10 * 5 + 8);
  EXPECT_EQ(view_.findFrameScreen(2).getPixel(100, 190), 10 * 6 + 12);
  EXPECT_EQ(view_.findFrameScreen(2).getPixel(100, 189), 255);
  Palette32 fromZero{};
  makeFalseColourPalette(0, fromZero);
  first.withBitmap([&](const Dib8& dib) {
    for (int i : {0, 63, 254}) {
      const RgbQuad q = dib.palette()[size_t(i)];
      EXPECT_EQ((uint32_t(q.red) << 16) | (uint32_t(q.green) << 8) | q.blue, fromZero[size_t(i)]) << i;
    }
  });
}

// The e-SP chart: the points of the current curve, its fit as 51 points and
// the extra pulse's PAR.
TEST(ESPGraph, DrawsTheCurrentCurveWithItsFit) {
  WinRChart chart;
  calc_eSPgraf(chart, nullptr, 500);
  EXPECT_TRUE(chart.items().empty());
  EXPECT_DOUBLE_EQ(chart.RangeHiY(), 0.4);

  TSatCurveList list;
  auto curve = TSatCurve::make(5, 1, 0, false);
  TSatCurve& cv = *curve;
  list.AddSC(std::move(curve));
  // Ft at 100 PAR, MT points at 400 .. 2400 PAR on a saturating response.
  cv.Items(0)->PAR_AL = 100;
  for (int k = 0; k < cv.AnzMTPoints(); ++k) {
    TSatCurvePoint* p = cv.GetMTPoint(k);
    p->PAR_MT = 400 + 500 * k;
    p->Fm = 0.3 * p->PAR() / (p->PAR() + 300.0);
  }
  cv.Items(0)->Fm = 0.3 * 100 / 400.0;
  ASSERT_TRUE(cv.HyperbolicFit(3000) || cv.HypSatFitObj());
  calc_eSPgraf(chart, &list, 1800);
  EXPECT_DOUBLE_EQ(chart.RangeHiX(), 3000.0) << "2400 rounded down to thousands plus 1000";
  ASSERT_EQ(cv.Sequence, 2);
  int points = 0, downSweep = 0, lines = 0, fitted = 0;
  for (const ChartItem& it : chart.items()) {
    if (it.kind == ChartItemKind::Mark) ++(it.mark == 3 ? points : downSweep);
    if (it.kind == ChartItemKind::Line && it.x1 == 1800 && it.x2 == 1800) ++lines;
    if (it.kind == ChartItemKind::Line && it.x2 > it.x1) ++fitted;
  }
  EXPECT_EQ(points, 6) << "the Ft point and five MT points";
  EXPECT_EQ(downSweep, 5) << "the up-and-down sequence's way back";
  EXPECT_EQ(lines, 1) << "the extra pulse's PAR";
  EXPECT_GE(fitted, 50) << "the fit as 51 points";
}

}  // namespace
}  // namespace zovo
