// AOI editing with the mouse on the image view (offscreen, QTest events):
// each AOI kind, the delete mode, an AOI array, a profile, the overlay, and
// the AOI chooser's list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include "charts_fixture.h"
#include "main/aoi_answers.h"
#include "main/ui/curve_select_form.h"
#include "main/ui/image_canvas_view.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

// Drives the AOI editor through real mouse events on an offscreen ImageCanvasView, with image
// pixels mapped to view pixels by at().
class AoiView : public test::ChartsFixture {
 protected:
  void SetUp() override {
    ChartsFixture::SetUp();
    // A view twice the image's size: view pixel (2x, 2y) shows image pixel (x, y).
    view_ = std::make_unique<ImageCanvasView>(program_->run(), program_->aoiEditor(), program_->screen(), true);
    view_->resize(1280, 960);
    view_->show();
    // Offscreen, the window is exposed once its show event has been handled.
    QCoreApplication::processEvents();
    // The mouse events below need an exposed window, and an image rect covering the whole view for
    // the doubling in at() to hold.
    ASSERT_TRUE(view_->windowHandle() && view_->windowHandle()->isExposed());
    ASSERT_EQ(view_->imageRect(), QRect(0, 0, 1280, 960));
  }
  void TearDown() override {
    // The view goes before the fixture's teardown, as it was built on parts of the program.
    view_.reset();
    ChartsFixture::TearDown();
  }
  static QPoint at(int x, int y) { return QPoint(2 * x, 2 * y); }
  void move(int x, int y) { QTest::mouseMove(view_.get(), at(x, y)); }
  // Moving first lets shapes that follow the mouse see the click point before the press.
  void click(int x, int y) {
    move(x, y);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, at(x, y));
  }

  // Initialised along with the fixture, before SetUp, so a QApplication exists for the widgets.
  QApplication& app_ = test::qtApp();
  std::unique_ptr<ImageCanvasView> view_;
};

TEST_F(AoiView, EachKindIsDrawnWithTheMouse) {
  struct Case {
    int type;
    std::vector<CanvasPoint> clicks;
    std::string cls;
    CanvasPoint inside;
  };
  const Case cases[] = {
      {kAoiRectangle, {{100, 100}, {140, 130}}, "TBRec", {120, 115}},
      {kAoiCircle, {{300, 200}}, "TBCir", {300, 205}},
      {kAoiEllipse, {{400, 100}, {460, 120}}, "TBEli", {430, 100}},
      {kAoiPolygon, {{100, 300}, {200, 300}, {150, 400}}, "TBPoly", {150, 330}},
  };
  for (const Case& c : cases) {
    const int before = set().Rangecount();
    editor().AOItype = c.type;
    editor().addButton.click();
    for (size_t k = 0; k < c.clicks.size(); ++k) {
      const CanvasPoint q = c.clicks[k];
      // Only a polygon's last point is a double click, which closes the polygon.
      if (c.type == kAoiPolygon && k + 1 == c.clicks.size()) {
        // A double click: a click, then the double-click event.
        click(q.x, q.y);
        // The event carries the same view point as the click, plus its global position.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at(q.x, q.y)), view_->mapToGlobal(QPointF(at(q.x, q.y))),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &dbl);
      } else {
        click(q.x, q.y);
      }

    }
    ASSERT_EQ(set().Rangecount(), before + 1) << c.cls;
    EXPECT_EQ(set().Bereich(before).className(), c.cls);
    EXPECT_TRUE(set().Bereich(before).isInside(c.inside.x, c.inside.y)) << c.cls;
  }
  // Once drawing is finished the view shows the cross cursor again.
  EXPECT_EQ(view_->cursor().shape(), Qt::CrossCursor);
}

TEST_F(AoiView, TheOverlayPaintsTheAoiBeingDrawnAndTheAoisAtScreenResolution) {
  program_->screen().withBitmap([](Dib8& d) { d.fill(0); });
  editor().AOItype = kAoiRectangle;
  editor().addButton.click();
  click(100, 100);
  move(200, 150);
  // After the first corner at (100, 100) and a move to (200, 150), view points (300, 200) and
  // (300, 201) both lie on the top edge at image row 100.
  QImage img = view_->grabView();
  // The rubber band: a white outline on the black picture, one image pixel
  // (two view pixels) wide.
  EXPECT_EQ(img.pixel(2 * 150, 2 * 100), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(2 * 150, 2 * 100 + 1), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(2 * 150, 2 * 125), qRgb(0, 0, 0)) << "not filled";
  click(200, 150);
  ASSERT_EQ(set().Rangecount(), 1);
  img = view_->grabView();
  // The added rectangle's bottom edge is drawn on image row 149, view rows 298 and 299.
  EXPECT_EQ(img.pixel(2 * 150, 2 * 149 + 1), qRgb(255, 255, 255)) << "the bottom edge";
  // The label sits below the lower right corner, in white.
  int white = 0;
  // Counts white pixels in view columns 401 to 459 and rows 301 to 323, just right of and below
  // the corner (200, 150).
  for (int y = 2 * 150 + 1; y < 2 * 150 + 24; ++y)
    for (int x = 2 * 200 + 1; x < 2 * 200 + 60; ++x) white += img.pixel(x, y) == qRgb(255, 255, 255);
  EXPECT_GT(white, 10);
}

TEST_F(AoiView, DeleteModeTakesEveryAoiUnderTheClick) {
  addRect(100, 100, 140, 140);
  addRect(110, 110, 150, 150);
  addCircle(300, 300);
  addRect(115, 105, 160, 135);
  editor().deleteButton.click();
  // Delete mode shows the pointing hand; the click then removes the three rectangles under (120,
  // 120).
  EXPECT_EQ(view_->cursor().shape(), Qt::PointingHandCursor);
  click(120, 120);
  ASSERT_EQ(set().Rangecount(), 1);
  EXPECT_EQ(set().Bereich(0).className(), "TBCir");
}

TEST_F(AoiView, AFourBySixArrayFromTwoCircles) {
  editor().AOItype = kAoiCircle;
  for (CanvasPoint q : {CanvasPoint{100, 100}, CanvasPoint{350, 250}}) {
    editor().addButton.click();
    click(q.x, q.y);
  }
  ASSERT_EQ(set().Rangecount(), 2);
  editor().createArray.click();
  ASSERT_EQ(set().Rangecount(), 24);
  EXPECT_TRUE(set().Bereich(23).isInside(350, 250));
  // Index 6 is the first AOI of the second row, one step of 50 below the first circle.
  EXPECT_TRUE(set().Bereich(6).isInside(100, 150)) << "the second row starts at AOI 7";
}

TEST_F(AoiView, AProfileOfLengthThreeExportsFourLines) {
  test::TempDir out;
  test::AoiAnswers answers(editor());
  answers.onEndpoints = [](ProfileEndpoints&) { return 3; };
  answers.onProfile = [&](const TStrich&, const std::filesystem::path&) { editor().exportProfile(out.path()); };
  editor().setProfileClick();
  // Two clicks three image pixels apart give a line of length 3.
  click(50, 60);
  click(53, 60);
  const std::string csv = fileText(out / "profile.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
  EXPECT_NE(csv.find("\r\n3,"), std::string::npos);
  // The line stays on the picture: black, 2 w + 1 = 3 image pixels wide.
  editor().setEndpoint(0, 100, 200);
  editor().setEndpoint(1, 200, 200);
  program_->screen().withBitmap([](Dib8& d) { d.fill(255); });
  const QImage img = view_->grabView();
  // On the white picture the line on row 200 covers image rows 199 to 201, view rows 398 to 403,
  // so rows 399 and 403 are black while row 396 (image row 198) stays white; view x 300 is image x
  // 150, between the endpoints.
  EXPECT_EQ(img.pixel(300, 2 * 200 - 1), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(300, 2 * 200 + 3), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(300, 2 * 200 - 4), qRgb(255, 255, 255));
}

TEST_F(AoiView, TheAoiChooserSelectsTheCurves) {
  addCircle(100, 100);
  addCircle(200, 200);
  addRecord(0);
  // Runs the posted work after the record is added, so the charts hold curves before the chooser
  // opens.
  runPosted();
  CurveSelectForm* form = CurveSelectForm::showFor(program_->run(), program_->charts(), view_.get());
  ASSERT_NE(form, nullptr);
  QListWidget* list = form->curveListBox();
  // One entry per AOI, the first one selected.
  ASSERT_EQ(list->count(), 2);
  EXPECT_TRUE(list->item(0)->isSelected());
  list->item(1)->setSelected(false);
  // Deselecting an entry updates the curve list at once; the charts follow only after the posted
  // events run.
  EXPECT_FALSE(program_->aoiCurveList().selected(1));
  runPosted();
  EXPECT_EQ(itemsOf(quench(), ChartItemKind::Mark).size(), 1u) << "the kinetics chart follows";
  EXPECT_EQ(itemsOf(charts().legendChart(), ChartItemKind::Text).size(), 1u);
  delete form;
}

}  // namespace
}  // namespace zovo
