// AOI editing: the mouse state machine on the image in image coordinates,
// AOI arrays, the zoom rectangle, the profile and the area calibration.
#include <gtest/gtest.h>

#include <algorithm>

#include "charts_fixture.h"
#include "instrument/image_display.h"
#include "main/aoi_answers.h"
#include "main/picture_pipeline.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

using test::ChartsFixture;

// Drives the AOI editor's mouse handlers directly, in image coordinates, with no widget between
// the test and the editor.
class AoiEditing : public ChartsFixture {
 protected:
  /// Add with the type, the clicks (the last one a double click for a
  /// polygon), the mouse moving to each click first.
  void draw(int type, std::vector<CanvasPoint> clicks) {
    // The type is set before Add arms the editor for it.
    editor().AOItype = type;
    editor().addButton.click();
    for (size_t k = 0; k < clicks.size(); ++k) {
      // The move comes first so that shapes which follow the mouse, such as the circle's size, see
      // the click position before the click lands.
      editor().mouseMove(clicks[k].x, clicks[k].y);
      const bool last = k + 1 == clicks.size();
      editor().mouseDown(clicks[k].x, clicks[k].y);
      // Only a polygon's last point gets the extra call with the double-click flag, which closes
      // it; rectangle and ellipse end on their second click, the circle on its only one.
      if (last && type == kAoiPolygon) editor().mouseDown(clicks[k].x, clicks[k].y, true);
    }
  }
};

// Each case draws one AOI of its kind, then checks its class name, that its id is its index plus
// one, and one point inside and one outside it.
TEST_F(AoiEditing, EachKindIsDrawnWithTheMouseAndAdded) {
  struct Case {
    int type;
    std::vector<CanvasPoint> clicks;
    std::string cls;
    CanvasPoint inside, outside;
  };
  const Case cases[] = {
      {kAoiRectangle, {{100, 100}, {140, 130}}, "TBRec", {120, 115}, {150, 115}},
      {kAoiCircle, {{300, 200}}, "TBCir", {300, 205}, {300, 250}},
      {kAoiEllipse, {{400, 100}, {460, 120}}, "TBEli", {430, 100}, {430, 130}},
      {kAoiPolygon, {{100, 300}, {200, 300}, {150, 400}}, "TBPoly", {150, 330}, {110, 390}},
  };
  for (const Case& c : cases) {
    // This counts the AOIs added by earlier cases, so the new one is at index before.
    const int before = set().Rangecount();
    draw(c.type, c.clicks);
    ASSERT_EQ(set().Rangecount(), before + 1) << c.cls;
    const TBereich& b = set().Bereich(before);
    EXPECT_EQ(b.className(), c.cls);
    EXPECT_EQ(b.getid(), before + 1);
    EXPECT_TRUE(b.isInside(c.inside.x, c.inside.y)) << c.cls;
    EXPECT_FALSE(b.isInside(c.outside.x, c.outside.y)) << c.cls;
    // After each addition the editor is back at rest: done, not armed, nothing being drawn and the
    // type choosable again.
    EXPECT_TRUE(editor().AOIdone);
    EXPECT_FALSE(editor().AOIarmed);
    EXPECT_EQ(editor().drawnAoi(), nullptr);
    EXPECT_TRUE(editor().typeButton.enabled());
  }
  // The circle follows the mouse before its one click.
  EXPECT_EQ(static_cast<const TBCir&>(set().Bereich(1)).diameter(), 10);
  EXPECT_TRUE(editor().createArray.visible() == false);
}

TEST_F(AoiEditing, ArmingShowsTheShapeBeingDrawnAndDisablesType) {
  editor().AOItype = kAoiRectangle;
  editor().addButton.click();
  EXPECT_TRUE(editor().AOIarmed);
  EXPECT_FALSE(editor().typeButton.enabled());
  EXPECT_EQ(editor().cursor, ImageCursor::Default);
  // The first corner switches the cursor and starts the shape shown while drawing; it holds one
  // point and is not in the set until the shape is finished.
  editor().mouseDown(50, 60);
  EXPECT_EQ(editor().cursor, ImageCursor::DiagonalArrow);
  editor().mouseMove(90, 100);
  const TBereich* d = editor().drawnAoi();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->PointAnz(), 1);
  EXPECT_EQ(set().Rangecount(), 0);
}

TEST_F(AoiEditing, TheHundredthAoiIsTheLast) {
  // 100 circles in a 10 by 10 grid starting at (20, 20), 60 pixels apart across and 45 down; the
  // 101st Add does not arm and shows a message that closes after 10000 ms.
  for (int i = 0; i < 100; ++i) addCircle(20 + (i % 10) * 60, 20 + (i / 10) * 45, 2);
  editor().addButton.click();
  EXPECT_FALSE(editor().AOIarmed);
  ASSERT_NE(dialogs_.find("Maximal number of AOIs exceeded!"), nullptr);
  EXPECT_EQ(dialogs_.find("Maximal number of AOIs exceeded!")->closeMs, 10000);
}

TEST_F(AoiEditing, DeleteModeDeletesEveryAoiUnderTheClick) {
  // Three overlapping AOIs under (120, 120) and one elsewhere.
  addRect(100, 100, 140, 140);
  addRect(110, 110, 150, 150);
  addCircle(300, 300);
  addRect(115, 105, 160, 135);
  editor().deleteButton.click();
  EXPECT_EQ(editor().cursor, ImageCursor::HandPoint);
  // (120, 120) lies in all three rectangles (100 to 140, 110 to 150, and 115 to 160 by 105 to 135)
  // but not in the circle at (300, 300), so one click leaves only the circle.
  editor().mouseDown(120, 120);
  ASSERT_EQ(set().Rangecount(), 1);
  EXPECT_EQ(set().Bereich(0).className(), "TBCir");
  EXPECT_EQ(set().Bereich(0).getid(), 1) << "renumbered";
  EXPECT_FALSE(editor().AOIdeleteMode);
  EXPECT_EQ(editor().cursor, ImageCursor::Cross);
}

TEST_F(AoiEditing, EditGrabsARectangleWithoutMovingItAndMovesACircleUntilTheNextClick) {
  addRect(100, 100, 140, 140);
  addCircle(300, 300);
  editor().editButton.click();
  // Grabbing the rectangle makes it current but marks the edit done at once, so the move that
  // follows leaves it where it was.
  editor().mouseDown(120, 120);
  EXPECT_EQ(editor().CurrentAOI, &set().Bereich(0));
  EXPECT_TRUE(editor().AOIdone);
  editor().mouseMove(200, 200);
  EXPECT_TRUE(set().Bereich(0).isInside(120, 120)) << "not moved";

  editor().mouseDown(300, 300);  // still in edit mode: grabs the circle
  EXPECT_FALSE(editor().AOIdone);
  // Until the next click the grabbed circle follows the mouse, its centre going from (300, 300) to
  // (400, 250).
  editor().mouseMove(400, 250);
  EXPECT_TRUE(set().Bereich(1).isInside(400, 250));
  EXPECT_FALSE(set().Bereich(1).isInside(300, 300));
  editor().mouseDown(400, 250);  // drops it
  EXPECT_TRUE(editor().AOIdone);
  EXPECT_FALSE(editor().AOIeditMode);
  // After the drop, mouse moves no longer move the circle.
  editor().mouseMove(100, 400);
  EXPECT_TRUE(set().Bereich(1).isInside(400, 250));
}

// Measure off ends what the mouse was doing: a shape half drawn is dropped
// (a later click adds nothing and the next "Add" starts afresh), a circle
// being moved stays where it is and no longer follows the mouse.
TEST_F(AoiEditing, MeasureOffDisarmsDrawingAndKeepsNothingHalfDrawn) {
  addRect(100, 100, 140, 140);
  addCircle(300, 300);
  program_->controls().measure.setChecked(true);
  // Holds the two AOIs added above, so the later checks show that no click added one.
  const int aois = set().Rangecount();

  editor().AOItype = kAoiRectangle;
  editor().addButton.click();
  editor().mouseDown(50, 60);  // the first corner
  ASSERT_NE(editor().drawnAoi(), nullptr);
  // Unchecking measure while the first corner is set brings the editor back to rest and drops the
  // half-drawn rectangle.
  program_->controls().measure.setChecked(false);
  EXPECT_FALSE(editor().AOIarmed);
  EXPECT_TRUE(editor().AOIdone);
  EXPECT_EQ(editor().CurrentAOI, nullptr);
  EXPECT_EQ(editor().drawnAoi(), nullptr);
  EXPECT_TRUE(editor().typeButton.enabled());
  EXPECT_EQ(editor().cursor, ImageCursor::Cross);
  editor().mouseDown(90, 100);
  EXPECT_EQ(set().Rangecount(), aois) << "the click after Measure off finished the old shape";
  editor().addButton.click();
  ASSERT_NE(editor().CurrentAOI, nullptr);
  EXPECT_EQ(editor().CurrentAOI->PointAnz(), 0) << "the new shape took over the old corner";
  // Leaves the editor unarmed so that the edit part below starts from rest.
  editor().disarm();

  program_->controls().measure.setChecked(true);
  editor().editButton.click();
  editor().mouseDown(300, 300);  // grabs the circle
  editor().mouseMove(400, 250);
  ASSERT_FALSE(editor().AOIdone);
  // Unchecking measure while the circle follows the mouse drops it at (400, 250), its last
  // position.
  program_->controls().measure.setChecked(false);
  EXPECT_TRUE(editor().AOIdone);
  EXPECT_FALSE(editor().AOIeditMode) << "the edit ended with the drop";
  editor().mouseMove(100, 400);
  editor().mouseDown(100, 400);
  EXPECT_EQ(set().Rangecount(), aois);
  EXPECT_TRUE(set().Bereich(1).isInside(400, 250)) << "dropped where it was";
  EXPECT_FALSE(set().Bereich(1).isInside(100, 400));
}

// The two circles are the first and last corners: the 24 AOIs run from (100, 100) to (350, 250),
// so AOI 24 sits on the second circle's centre.
TEST_F(AoiEditing, AnArrayOfFourRowsAndSixColumnsFromTwoAois) {
  addCircle(100, 100);  // centre (100, 100), min x 80
  addCircle(350, 250);  // min x 330, min y 230
  ASSERT_TRUE(editor().createArray.visible());
  editor().createArray.click();
  ASSERT_EQ(set().Rangecount(), 24);
  // Steps 250 / 5 = 50 across, 150 / 3 = 50 down; numbered row by row.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 6; ++k) {
      const TBereich& b = set().Bereich(r * 6 + k);
      EXPECT_EQ(b.getid(), r * 6 + k + 1);
      // A row's centres start at the first circle's x of 100 and step by 50.
      EXPECT_EQ((b.minX() + b.maxX()) / 2, 100 + 50 * k) << r << "," << k;
      EXPECT_TRUE(b.isInside(100 + 50 * k, 100 + 50 * r));
    }
  EXPECT_TRUE(program_->controls().filledAoi.checked());
  EXPECT_FALSE(editor().createArray.visible());
}

// With 3 columns between x 100 and 300 the step is 200 / 2 = 100; there is one row, so every AOI
// stays at y 100.
TEST_F(AoiEditing, AOneRowArrayHasNoStepDownwards) {
  addCircle(100, 100);
  addCircle(300, 300);
  editor().AOIrows.setValue(1);
  editor().AOIcols.setValue(3);
  editor().createArray.click();
  ASSERT_EQ(set().Rangecount(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(set().Bereich(k).isInside(100 + 100 * k, 100));
}

// The product rows times columns stays under 100: 15 by 6 (90) is taken; with 15 rows, 7 or 10
// columns are refused and the columns stay at 6; 9 by 10 (90) is taken, then 10 rows (100) are
// refused and the rows stay at 9.
TEST_F(AoiEditing, TheArrayFormKeepsTheArrayBelowHundred) {
  SpinValue& rows = editor().AOIrows;
  SpinValue& cols = editor().AOIcols;
  rows.setValue(15);
  EXPECT_EQ(rows.value(), 15);  // 90
  cols.setValue(7);
  EXPECT_EQ(cols.value(), 6) << "105 steps back to 90";
  cols.setValue(10);
  EXPECT_EQ(cols.value(), 6);
  rows.setValue(9);
  cols.setValue(10);
  EXPECT_EQ(cols.value(), 10);  // 90
  rows.setValue(10);
  EXPECT_EQ(rows.value(), 9);
}

// zoomCorner takes the first corner and the mouse x and returns the second corner at 4:3 inside
// the image: from (100, 100) to x 420 is 320 wide, so 240 high and y 340; from (100, 300) x 500
// would need y 600, so the corner is cut at row 479 and x becomes 100 + 180 * 4 / 3 = 340.
TEST(ZoomCorner, KeepsTheImageAspectAndStaysInside) {
  const struct {
    CanvasPoint first;
    int x;
    CanvasPoint corner;
  } cases[] = {
      {{100, 100}, 420, {420, 340}},  // 320 x 240
      {{100, 300}, 500, {340, 479}},  // below the bottom: row 479, x for 4:3
      {{100, 0}, 100, {100, 1}},      // y2 = 0: raised to 1
  };
  for (const auto& c : cases) EXPECT_EQ(zoomCorner(c.first, c.x), c.corner) << c.x;
}

TEST_F(AoiEditing, TheZoomRectangleTakesTwoClicksAndZoomsIn) {
  editor().zoomDefine.click();
  ASSERT_TRUE(editor().ZoomDefining);
  EXPECT_EQ(editor().cursor, ImageCursor::UpArrow);
  editor().mouseDown(100, 300);
  EXPECT_EQ(editor().cursor, ImageCursor::DiagonalArrow);
  EXPECT_TRUE(editor().zoomRectShown());
  // This is zoomCorner's second case: the mouse at x 500 from (100, 300) gives a window of 240 by
  // 180, as checked below.
  editor().mouseMove(500, 300);
  EXPECT_EQ(program_->zoom().getPointX(2), 0) << "the moving corner is not stored yet";
  editor().mouseDown(500, 300);
  EXPECT_FALSE(editor().ZoomDefining);
  const TzoomRec& z = program_->zoom();
  EXPECT_TRUE(z.zoomed);
  EXPECT_EQ(z.FstartX, 100);
  EXPECT_EQ(z.FstartY, 300);
  EXPECT_EQ(z.Fwidth, 240u);
  EXPECT_EQ(z.Fheight, 180u);
  // The zoom choice stands at "Zoom in": no new definition, no new AOI.
  EXPECT_EQ(editor().zoomChoice.index(), 1);
  EXPECT_FALSE(editor().zoomDefine.enabled());
  EXPECT_FALSE(editor().addButton.enabled());
  EXPECT_EQ(program_->screen().width(), 240) << "the box takes the window's size";
  // Index 0 unzooms and allows defining a zoom and adding AOIs again.
  editor().zoomChoice.setIndex(0);
  EXPECT_FALSE(z.zoomed);
  EXPECT_TRUE(editor().zoomDefine.enabled());
  EXPECT_TRUE(editor().addButton.enabled());
  // "Reset": the default window, zoomed in.
  editor().zoomReset.click();
  EXPECT_EQ(editor().zoomChoice.index(), 1);
  EXPECT_TRUE(z.zoomed);
  EXPECT_EQ(z.FstartX, 160);
}

// imagePointOf scales a view point onto the image and, when zoomed, into the zoom window:
// unzoomed, (640, 480) in a 1280 by 960 view is (320, 240); zoomed to 320 by 240 at (100, 50), the
// centre of a 640 by 480 view maps to 100 + 160 = 260 and 50 + 120 = 170.
TEST(ImagePoint, MapsTheViewOntoTheZoomWindow) {
  TzoomRec z;
  EXPECT_EQ(imagePointOf(320, 240, 640, 480, z), (CanvasPoint{320, 240}));
  EXPECT_EQ(imagePointOf(640, 480, 1280, 960, z), (CanvasPoint{320, 240}));
  z.setWindow(100, 50, 320, 240);
  z.zoomed = true;
  EXPECT_EQ(imagePointOf(320, 240, 640, 480, z), (CanvasPoint{260, 170}));
}

// Each line holds the index, a comma, and the value right-aligned in six characters with three
// decimals, ended by CR LF; a count of 3 gives four lines, indices 0 to 3, and 0.0625 comes out as
// 0.062.
TEST(ProfileCsv, OneLinePerPointWithTheValueInSixCharacters) {
  TSchnitt v{};
  v[0] = 0.5, v[1] = 12.25, v[2] = 0.0625, v[3] = 1;
  EXPECT_EQ(profileCsv(v, 3), "0, 0.500\r\n1,12.250\r\n2, 0.062\r\n3, 1.000\r\n");
}

TEST_F(AoiEditing, AProfileSetByTheMouseIsPlottedAndExported) {
  test::TempDir out;
  int shown = 0;
  test::AoiAnswers answers(editor());
  // The endpoint form opens with line width 2; this answer sets 1 and returns 3, the "Graph"
  // choice that leads to onProfile.
  answers.onEndpoints = [](ProfileEndpoints& v) {
    EXPECT_EQ(v.lineWidth, 2);
    v.lineWidth = 1;
    return 3;  // "Graph"
  };
  answers.onProfile = [&](const TStrich& line, const std::filesystem::path&) {
    ++shown;
    EXPECT_EQ(line.length(), 3);
    editor().exportProfile(out.path());
  };
  editor().setProfileClick();
  EXPECT_TRUE(editor().setProfile);
  // Two clicks three pixels apart on row 10 give a line of length 3, so the export has four lines.
  editor().mouseMove(10, 10);
  editor().mouseDown(10, 10);
  editor().mouseMove(13, 10);
  editor().mouseDown(13, 10);
  // The second click ends profile setting and shows the profile once.
  EXPECT_FALSE(editor().setProfile);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(editor().profileLine().getWidth(), 0);
  const std::string csv = fileText(out / "profile.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
  EXPECT_EQ(csv.substr(0, 2), "0,");
  EXPECT_NE(csv.find("\r\n3,"), std::string::npos);
  EXPECT_NE(dialogs_.find("Profile data written to file profile.csv!"), nullptr);
}

TEST_F(AoiEditing, ProfileEndPointsStayInsideTheImage) {
  test::AoiAnswers answers(editor());
  answers.onEndpoints = [](ProfileEndpoints& v) {
    // Points on the edge or outside are not taken.
    v.x1 = 0, v.y1 = 10, v.x2 = 700, v.y2 = 20;
    // Because x 0 and x 700 are not taken, the endpoints keep their starting values; setEndpoint
    // below clamps (900, -5) to (639, 0).
    return kResultOk;
  };
  editor().setProfileClick();
  EXPECT_EQ(editor().endpoint(0), (CanvasPoint{220, 240}));
  EXPECT_EQ(editor().endpoint(1), (CanvasPoint{420, 240}));
  editor().setEndpoint(1, 900, -5);
  EXPECT_EQ(editor().endpoint(1), (CanvasPoint{639, 0}));
}

TEST_F(AoiEditing, AreaCalibrationNeedsPixels) {
  // The shown image: no pixel between the analysis limits, then 200.
  Bildfeld& shown = program_->picture().shownImage();
  shown.fill(0);
  const int shift = displayShift();
  // mid is 128 shifted by the display shift, so it shows as 128, inside the analysis limits, while
  // 0 shows as 0 and is outside them.
  const auto mid = uint16_t(128 << shift);
  ASSERT_EQ(displayValue(mid, shift), 128);
  ASSERT_EQ(displayValue(0, shift), 0);
  test::AoiAnswers answers(editor());
  answers.onArea = [](double& a) {
    a = 50.0;
    return kResultOk;
  };
  editor().Carea = 0.25;
  // With no pixel inside the limits the click only warns and Carea keeps its value.
  editor().areaClick();
  EXPECT_DOUBLE_EQ(editor().Carea, 0.25) << "refused";
  EXPECT_EQ(dialogs_.shown.back().type, MsgType::Warning);
  std::fill_n(shown.begin(), 200, mid);
  editor().areaClick();
  EXPECT_DOUBLE_EQ(editor().Carea, 0.25);
  // The answered area of 50 appears in a nine-character field with three decimals.
  EXPECT_EQ(editor().areaField.text(), "   50.000");
  // A cancelled answer leaves Carea unchanged.
  answers.onArea = [](double&) { return int(kResultCancel); };
  editor().areaClick();
  EXPECT_DOUBLE_EQ(editor().Carea, 0.25);
}

TEST_F(AoiEditing, UndoRemovesTheLastAoiAndMeanOverAoiSwitchesTheEvaluation) {
  addCircle(100, 100);
  addCircle(200, 200);
  editor().undoClick();
  EXPECT_EQ(set().Rangecount(), 1);
  MainControls& c = program_->controls();
  // Mean over AOI makes the AOIs homogeneous and switches the display to scaled Fm.
  c.meanOverAoi.setChecked(true);
  EXPECT_TRUE(set().homogenAOIs());
  EXPECT_EQ(c.display.index(), kDisplayFmScaled);
  // Detecting by Fo unchecks mean over AOI and takes the range mask from Fo; unchecking it goes
  // back to the mask from the yield.
  editor().detectByFo.setChecked(true);
  EXPECT_FALSE(c.meanOverAoi.checked());
  EXPECT_FALSE(set().homogenAOIs());
  EXPECT_EQ(currentRangeMask(), RangeMaskType::fromFo);
  editor().detectByFo.setChecked(false);
  EXPECT_EQ(currentRangeMask(), RangeMaskType::fromYield);
}

}  // namespace
}  // namespace zovo
