// AOI editing on the main window's image.
#include "main/aoi_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/image_display.h"
#include "main/live_series.h"
#include "main/main_charts.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "platform/atomic_file.h"
#include "platform/numerics.h"

namespace zovo {

// Maps a point in a W by H view onto the image through the zoom rectangle: it scales by Fwidth/W
// and Fheight/H, then adds the zoom start. A view size of zero or less counts as 1. Example: W = 2
// * Fwidth and X = 100 give FstartX + 50.
CanvasPoint imagePointOf(double X, double Y, double W, double H, const TzoomRec& zoom) {
  const double w = W > 0 ? W : 1, h = H > 0 ? H : 1;
  return CanvasPoint{nearest(X * double(zoom.Fwidth) / w + zoom.FstartX),
                     nearest(Y * double(zoom.Fheight) / h + zoom.FstartY)};
}

// Gives the second zoom corner for the pointer's x so that the rectangle keeps the image's
// height-to-width ratio. A corner above row 1 is pinned to row 1. A corner below the last row is
// moved back along x to where the ratio reaches row kImageHeight - 1. The product is taken before
// the integer division, so it is truncated once.
CanvasPoint zoomCorner(CanvasPoint first, int32_t x) {
  const int32_t y2 = first.y + (x - first.x) * kImageHeight / kImageWidth;
  if (y2 < 1) return {x, 1};
  if (y2 <= kImageHeight - 1) return {x, y2};
  return {first.x + (kImageHeight - first.y) * kImageWidth / kImageHeight, kImageHeight - 1};
}

// Writes one CSV line per profile value, from index 0 through len inclusive, as "index,value" with
// the value in %6.3f and a CR LF ending. len is clamped to the last index. Example: len 2 gives
// the lines for 0, 1 and 2.
std::string profileCsv(const TSchnitt& values, int32_t len) {
  std::string out;
  const int32_t n = std::clamp<int32_t>(len, 0, int32_t(values.size()) - 1);
  char buf[64];
  for (int32_t i = 0; i <= n; ++i) {
    std::snprintf(buf, sizeof buf, "%d,%6.3f\r\n", i, values[size_t(i)]);
    out += buf;
  }
  return out;
}

namespace {

// Nobody to ask (no window): every question is answered Cancel.
class UnaskedAoiQuestions final : public AoiQuestions {
 public:
  int aoiType(int) override { return -1; }
  void arrayGeometry() override {}
  int endpoints(ProfileEndpoints&) override { return kResultCancel; }
  void showProfile(const TStrich&, const std::filesystem::path&) override {}
  int area(double&) override { return kResultCancel; }
};

// A single instance serves as the fallback for every editor that has no questions object.
UnaskedAoiQuestions unasked;

}  // namespace

AoiEditor::AoiEditor(ProgramContext& run, MainCharts& charts, AoiViews& views)
    : run_(run), charts_(charts), views_(views), questions_(&unasked), profile_(std::make_unique<TStrich>()) {
  addButton.onClick = [this] { addRangeClick(); };
  typeButton.onClick = [this] { rangeTypeClick(); };
  deleteButton.onClick = [this] { deleteAOIClick(); };
  editButton.onClick = [this] { editAOIClick(); };
  createArray.onClick = [this] { createArrayClick(); };
  // The button stays hidden until refreshControls finds exactly the two AOIs that createArrayClick
  // spans.
  createArray.setVisible(false);
  AOIrows.onChange = [this] { arraySpinChanged(AOIrows); };
  AOIcols.onChange = [this] { arraySpinChanged(AOIcols); };
  run_.controls().meanOverAoi.onClick = [this] { homogenAOIsClick(); };
  detectByFo.onClick = [this] { detectByFoClick(); };
  plantDetection.onClick = [this] { plantDetectionClick(); };
  plantDetection.setVisible(false);
  // The AOI controls follow the AOI list and the set's records (a loaded set
  // frees "Add" and "Edit" that e-SP records held, a new one through the
  // record road); Measure off ends any drawing.
  run_.events().aoiListChanged.add([this] { refreshControls(); });
  run_.events().recordValuesChanged.add([this] { valuesChanged(); });
  run_.events().measureChanged.add([this](bool on) {
    if (!on) disarm();
  });
  // The profile line starts across the middle of the image.
  setEndpoint(0, 220, 240);
  setEndpoint(1, 420, 240);

  // The digital zoom. Its choice has no camera entry here, so a click never
  // ends a definition on the camera's side; a defined rectangle zooms in.
  zoomChoice.onChange = [this] { zoomChoiceChange(); };
  zoomDefine.onClick = [this] { zoomDefineClick(); };
  zoomReset.onClick = [this] { zoomResetClick(); };
  // Sets the enabled states of the buttons for the start.
  refreshControls();
}

AoiEditor::~AoiEditor() = default;

// A null argument brings back the fallback that answers Cancel, so questions_ is never null when a
// click asks a question.
void AoiEditor::setQuestions(AoiQuestions* questions) { questions_ = questions ? questions : &unasked; }

// When the choice already reads 1, zoomChoiceChange is called directly. Otherwise the index is
// switched to 1, and the constructor has set zoomChoiceChange as that choice's change handler.
void AoiEditor::zoomDefined() {
  if (zoomChoice.index() == 1)
    zoomChoiceChange();
  else
    zoomChoice.setIndex(1);
}

// The area calibration counts the shown image's pixels between the analysis
// limits.
int AoiEditor::analysisPixels() const {
  PicturePipeline& p = run_.picture();
  return int(countPixelsInBand(&p.shownImage(), p.LowLUTLimit, p.HighLUTLimit));
}

bool AoiEditor::measuring() const { return run_.controls().measure.checked(); }

int AoiEditor::zoomPointCount() const { return run_.zoom().PointAnz(); }

// Gives the shape being drawn or moved. It is null once AOIdone is set, even while CurrentAOI
// still points at a picked AOI.
const TBereich* AoiEditor::drawnAoi() const { return AOIdone ? nullptr : CurrentAOI; }

void AoiEditor::setCursor(ImageCursor c) {
  // Listeners hear only of real cursor changes.
  if (cursor == c) return;
  cursor = c;
  if (onCursor) onCursor();
}

void AoiEditor::overlayChanged() {
  if (onOverlay) onOverlay();
}

void AoiEditor::redrawPicture() {
  run_.updatePicture();
  run_.events().aoiPictureRedrawn();
  overlayChanged();
}

void AoiEditor::refreshAfterChange() {
  // While measuring, the live refresh redraws the picture, so only the overlay is renewed here.
  if (!measuring()) redrawPicture();
  overlayChanged();
  // The charts and the grid follow the set's values (valuesChanged).
  if (!measuring()) charts_.autoscaleLight();
  refreshControls();
  setCursor(ImageCursor::Cross);
}

void AoiEditor::valuesChanged() {
  refreshControls();
  // The AOI values on the picture; while measuring the live refresh draws
  // them. Posted: the change may be one step of several.
  if (redrawPosted_) return;
  // redrawPosted_ keeps at most one redraw queued. It is cleared when the redraw runs, so a later
  // change can post again.
  const auto redraw = [this] {
    redrawPosted_ = false;
    if (!measuring()) redrawPicture();
  };
  // Without a poster the redraw runs at once.
  if (!run_.env().post) return redraw();
  redrawPosted_ = true;
  // The weak pointer drops the queued redraw if the editor is gone by the time it runs.
  run_.env().post([redraw, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) redraw();
  });
}

// ---- Commands -----------------------------------------------------------------------

bool AoiEditor::aoisHeldByRecords() const {
  TVideoRptSet& rs = run_.recordSet();
  // The AOIs are fixed while the set has records and carries e-SP data.
  return rs.Anzahl() > 0 && rs.has_eSP();
}

void AoiEditor::holdGroup(bool held) {
  held_ = held;
  refreshControls();
}

// Adding also needs the unzoomed view (choice 0); editing does not.
bool AoiEditor::addFree() const { return !held_ && !aoisHeldByRecords() && zoomChoice.index() == 0; }
bool AoiEditor::editFree() const { return !held_ && !aoisHeldByRecords(); }
bool AoiEditor::typeFree() const { return !held_ && !AOIarmed; }
bool AoiEditor::deleteFree() const { return !held_; }
bool AoiEditor::resetFree() const { return !held_ && !AOIarmed && zoomChoice.index() == 0; }

void AoiEditor::refreshControls() {
  addButton.setEnabled(addFree());
  editButton.setEnabled(editFree());
  typeButton.setEnabled(typeFree());
  deleteButton.setEnabled(deleteFree());
  createArray.setEnabled(arrayFree());
  // The array button is shown only with exactly two AOIs.
  createArray.setVisible(run_.recordSet().Rangecount() == 2);
  views_.drawingControls(resetFree());
}

void AoiEditor::addRangeClick() {
  TVideoRptSet& rs = run_.recordSet();
  if (!addFree()) return;
  if (rs.Rangecount() >= TVideoRptSet::kMaxRanges) {
    run_.timeMessage("Maximal number of AOIs exceeded!", MsgType::Warning, mbOK, 10000, kResultOk);
    return;
  }
  // An unfinished shape from an earlier Add is reused. Otherwise a new shape of AOItype is made,
  // and any type not listed gives a circle of the default diameter.
  if (AOIdone || !pending_) {
    switch (AOItype) {
      case kAoiRectangle: pending_ = std::make_unique<TBRec>(); break;
      case kAoiEllipse: pending_ = std::make_unique<TBEli>(); break;
      case kAoiPolygon: pending_ = std::make_unique<TBPoly>(); break;
      default: {
        auto c = std::make_unique<TBCir>();
        c->setDiameter(defaultDiameter());
        pending_ = std::move(c);
      }
    }
    AOIdone = false;
  }
  CurrentAOI = pending_.get();
  setCursor(ImageCursor::Default);
  run_.controls().showAoi.setChecked(true);
  AOIarmed = true;
  refreshControls();
  overlayChanged();
}

void AoiEditor::rangeTypeClick() {
  // Only the four known types are taken; the fallback's -1 leaves AOItype as it was.
  const int t = questions_->aoiType(AOItype);
  if (t == kAoiRectangle || t == kAoiEllipse || t == kAoiCircle || t == kAoiPolygon) AOItype = t;
}

void AoiEditor::deleteAOIClick() {
  // Arms deletion for the next click, in which mouseDown removes every AOI under the point.
  if (run_.recordSet().Rangecount() == 0 || !deleteFree()) return;
  setCursor(ImageCursor::HandPoint);
  AOIdeleteMode = true;
}

void AoiEditor::editAOIClick() {
  // Arms editing for the next click, in which mouseDown picks the AOI under the point.
  if (run_.recordSet().Rangecount() == 0 || !editFree()) return;
  setCursor(ImageCursor::HandPoint);
  AOIeditMode = true;
}

void AoiEditor::defineArrayClick() {
  lastRows_ = AOIrows.value(), lastCols_ = AOIcols.value();
  questions_->arrayGeometry();
}

void AoiEditor::arraySpinChanged(SpinValue& changed) {
  if (stepping_) return;
  // Nested calls, such as one caused by the loop's own setValue, return at once. Example: 10 rows
  // by 10 columns after a column change step the columns down to 9, which gives 90. At the spin's
  // minimum the loop stops, even if the product is still 100 or more.
  stepping_ = true;
  // The array stays below 100 AOIs: the spin edit that changed steps back.
  while (AOIrows.value() * AOIcols.value() >= 100 && changed.value() > changed.minimum())
    changed.setValue(changed.value() - 1);
  stepping_ = false;
}

void AoiEditor::createArrayClick() {
  TVideoRptSet& rs = run_.recordSet();
  // The first AOI's centre places the first circle. The gap between the two AOIs' left and top
  // edges is the span to the last column and the last row.
  if (rs.Rangecount() != 2 || !arrayFree()) return;
  const TBereich& a0 = rs.Bereich(0);
  const TBereich& a1 = rs.Bereich(1);
  const int32_t cx = (a0.minX() + a0.maxX()) / 2, cy = (a0.minY() + a0.maxY()) / 2;
  const int rows = AOIrows.value(), cols = AOIcols.value();
  // A single row or column has no step in that direction.
  const double dx = cols > 1 ? double(a1.minX() - a0.minX()) / (cols - 1) : 0.0;
  const double dy = rows > 1 ? double(a1.minY() - a0.minY()) / (rows - 1) : 0.0;
  // Both defining AOIs are replaced by the grid, which is built row by row. Example: minX values
  // of 100 and 300 with 5 columns give dx = 50, so the columns sit at cx, cx + 50, ... up to cx +
  // 200.
  rs.clearRanges();
  std::vector<std::unique_ptr<TBereich>> list;
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < cols; ++k) {
      auto c = std::make_unique<TBCir>();
      c->setDiameter(defaultDiameter());
      c->addPoint(nearest(cx + dx * k), nearest(cy + dy * r));
      list.push_back(std::move(c));
    }
  rs.addRanges(list);
  run_.controls().filledAoi.setChecked(true);
  if (!measuring()) redrawPicture();
  refreshAfterChange();
}

void AoiEditor::evaluationChanged() {
  // The grid and the charts follow the recalculated values.
  run_.recordSet().sethomogenAOIs(run_.controls().meanOverAoi.checked());
  views_.animationPosition();
}

void AoiEditor::homogenAOIsClick() {
  // Mean over AOI, detection by Fo and plant detection exclude one another. While the other two
  // are unchecked here, stepping_ makes their handlers return at once, so only this handler
  // recalculates.
  if (stepping_) return;
  stepping_ = true;
  MainControls& c = run_.controls();
  const bool on = c.meanOverAoi.checked();
  if (on) {
    detectByFo.setChecked(false);
    plantDetection.setChecked(false);
  }
  // Checked gives the Fm-scaled display; unchecked gives the colour display.
  c.display.setIndex(on ? kDisplayFmScaled : kDisplayColor);
  stepping_ = false;
  evaluationChanged();
}

void AoiEditor::detectByFoClick() {
  if (stepping_) return;
  MainControls& c = run_.controls();
  stepping_ = true;
  c.meanOverAoi.setChecked(false);
  plantDetection.setChecked(false);
  stepping_ = false;
  // Unchecking falls back to the fromYield mask.
  setCurrentRangeMask(detectByFo.checked() ? RangeMaskType::fromFo : RangeMaskType::fromYield);
  evaluationChanged();
}

void AoiEditor::plantDetectionClick() {
  if (stepping_) return;
  MainControls& c = run_.controls();
  stepping_ = true;
  c.meanOverAoi.setChecked(false);
  detectByFo.setChecked(false);
  stepping_ = false;
  setCurrentRangeMask(plantDetection.checked() ? RangeMaskType::fromPlantdetection : RangeMaskType::fromYield);
  evaluationChanged();
}

void AoiEditor::undoClick() {
  TVideoRptSet& rs = run_.recordSet();
  const int n = rs.Rangecount();
  if (n == 0 || !deleteFree()) return;
  // n is also the number of the last AOI. Its live Ft curve is emptied when the number is at most
  // kAoiNumbers.
  if (n <= LiveSeries::kAoiNumbers) run_.liveSeries().Ft(n).clearData();
  rs.deleteLastRange();
  if (!measuring()) redrawPicture();
  overlayChanged();
}

void AoiEditor::setProfileClick() {
  ProfileEndpoints v;
  // The dialog counts the line width from 1 and the profile counts it from 0, so 1..5 becomes
  // 0..4.
  v.lineWidth = profile_->getWidth() + 1;
  v.x1 = endpoints_[0].x, v.y1 = endpoints_[0].y, v.x2 = endpoints_[1].x, v.y2 = endpoints_[1].y;
  const int r = questions_->endpoints(v);
  // Any answer other than OK or 3 leaves the profile as it was.
  if (r != kResultOk && r != 3) return;
  profile_->setWidth(std::clamp(v.lineWidth, 1, 5) - 1);
  if (r == kResultOk) {
    // Only end points strictly inside the image are taken. An end on an edge or outside keeps its
    // old position while the other end may still move.
    const auto inside = [](int32_t x, int32_t y) { return x > 0 && x < kImageWidth && y > 0 && y < kImageHeight; };
    if (inside(v.x1, v.y1)) setEndpoint(0, v.x1, v.y1);
    if (inside(v.x2, v.y2)) setEndpoint(1, v.x2, v.y2);
    plotProfile();
    return;
  }
  // "Graph": the end points follow the mouse, one click each.
  redrawPicture();
  sndProfilePoint = false;
  setProfile = true;
  profileDrawn_ = true;
  overlayChanged();
}

void AoiEditor::plotProfile() {
  MainControls& c = run_.controls();
  const bool shown = c.showAoi.checked();
  // The AOI outlines are hidden while the profile is sampled, and their display is restored at the
  // end.
  c.showAoi.setChecked(false);
  redrawPicture();
  // The profile is read from screen() while measuring or on the BW or colour display, unless the
  // view is zoomed; in all other cases it is read from vscreen().
  const bool screen = (measuring() || c.display.index() == kDisplayBW || c.display.index() == kDisplayColor) &&
                      !run_.zoom().zoomed;
  FrameBox& box = screen ? run_.screen() : run_.vscreen();
  box.withBitmap([this](const Dib8& dib) { profile_->calcSchnitt(dib); });
  profileDrawn_ = true;
  overlayChanged();
  // An empty data path gives the current folder.
  const std::filesystem::path folder = run_.dataPath().empty() ? std::filesystem::path(".") : run_.dataPath();
  questions_->showProfile(*profile_, folder);
  c.showAoi.setChecked(shown);
  redrawPicture();
}

void AoiEditor::exportProfile(const std::filesystem::path& folder) {
  try {
    // A write error shows its message and skips the success note.
    writeFileAtomic(folder / "profile.csv", profileCsv(profile_->getSchnitt(), profile_->length()));
  } catch (const EFileWriteError& e) {
    run_.messageDlg(e.what(), MsgType::Error, mbOK);
    return;
  }
  run_.messageDlg("Profile data written to file profile.csv!", MsgType::Information, mbOK);
}

void AoiEditor::areaClick() {
  const int pixels = analysisPixels();
  // The dialog is offered the current calibrated area, which is pixels times Carea.
  double area = pixels * Carea;
  const int r = questions_->area(area);
  // A result of 3 sets Carea to the device's default area spread over all image pixels. Without a
  // device Carea stays as it was, and the fields are still refreshed.
  if (r == 3) {
    if (TVovozuzi* d = run_.device()) Carea = d->getDefault(DArea) / double(kImagePixels);
  } else if (r == kResultOk) {
    // Without pixels there is nothing to calibrate against.
    if (pixels <= 0) {
      run_.messageDlg("No pixels between the analysis limits: the area cannot be calibrated.",
                          MsgType::Warning, mbOK);
      return;
    }
    // Example: 50 entered for 1000 pixels gives 0.05 per pixel.
    Carea = area / pixels;
  } else {
    return;
  }
  // The analysis page shows the calibrated area of the pixels counted.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%9.3f", pixels * Carea);
  areaField.setText(buf);
  areaPixelField.setText(std::to_string(pixels));
}

void AoiEditor::zoomChoiceChange() {
  TzoomRec& z = run_.zoom();
  MainControls& c = run_.controls();
  const bool in = zoomChoice.index() == 1;
  if (in) {
    z.zoomin();
  } else {
    // Zoomed out, Measure Abs. is enabled only while measuring and never for the VEDA head.
    z.zoomAll();
    const TVovozuzi* dev = run_.device();
    c.measureAbs.setEnabled(measuring() && !(dev && dev->getHead() == VEDA));
  }
  for (ControlState* s : {static_cast<ControlState*>(&zoomDefine), static_cast<ControlState*>(&zoomReset),
                          static_cast<ControlState*>(&c.videoMode)})
    s->setEnabled(!in);
  refreshControls();
  // Zoomed in, Measure Abs. is disabled, and this is done after refreshControls.
  if (in) c.measureAbs.setEnabled(false);
  // The box takes the window's size and depth; a stored record is shown again.
  run_.picture().lutClick();
  overlayChanged();
}

void AoiEditor::zoomDefineClick() {
  // The live picture goes on under the rectangle: the view paints it over
  // the picture.
  ZoomDefining = true;
  // The next two clicks in mouseDown set the two corners.
  setCursor(ImageCursor::UpArrow);
  overlayChanged();
}

void AoiEditor::zoomResetClick() {
  // After the reset the rectangle is applied again, in the same way as zoomDefined does it.
  run_.zoom().reset();
  if (zoomChoice.index() == 1)
    zoomChoiceChange();
  else
    zoomChoice.setIndex(1);
}

void AoiEditor::circleSize(bool larger) {
  auto* c = dynamic_cast<TBCir*>(CurrentAOI);
  // Only a circle that is still being drawn or moved changes size.
  if (!c || AOIdone) return;
  if (larger)
    c->increase();
  else
    c->decrease();
  overlayChanged();
}

void AoiEditor::disarm() {
  if (moving()) AOIeditMode = false;  // the held circle is dropped where it is
  AOIarmed = false;
  AOIdone = true;
  CurrentAOI = nullptr;
  // The unfinished shape is discarded, so the next Add starts a new one.
  pending_.reset();
  refreshControls();
  setCursor(ImageCursor::Cross);
  overlayChanged();
}

// ---- The mouse ------------------------------------------------------------------------

void AoiEditor::aoiFinished() {
  TVideoRptSet& rs = run_.recordSet();
  charts_.chartPanels.setVisible(true);
  // The record set takes ownership of the shape. pending_ is empty afterwards, so the next Add
  // makes a new shape.
  std::unique_ptr<TBereich> b = std::move(pending_);
  CurrentAOI = nullptr;
  AOIarmed = false;
  setCursor(ImageCursor::Cross);
  // A shape that covers no pixel is dropped.
  if (!b || b->Count() == 0) {
    refreshControls();
    overlayChanged();
    return;
  }
  rs.addRange(b);
  // A set that is masked already was recalculated with its masks by
  // addRange. The grid and the charts follow the values (valuesChanged).
  if (!run_.controls().meanOverAoi.checked() && rs.homogenAOIs()) rs.sethomogenAOIs(false);
  redrawPicture();
  if (!measuring()) charts_.autoscaleLight();
  refreshControls();
}

void AoiEditor::mouseDown(int32_t x, int32_t y, bool doubleClick) {
  TVideoRptSet& rs = run_.recordSet();
  // The modes below are tested in turn, so one click can serve more than one of them.
  if (AOIdeleteMode) {
    AOIdeleteMode = false;
    // Every AOI under the click goes; after a deletion the same index is
    // tested again, since the next AOI moved down into it.
    for (int i = 0; i < rs.Rangecount();) {
      if (rs.Bereich(i).isInside(x, y))
        rs.deleteRange(i);
      else
        ++i;
    }
    refreshAfterChange();
  }
  if (AOIeditMode) {
    if (AOIdone) {
      // Every AOI under the click is tried, so the last one wins. Only a circle becomes movable
      // (AOIdone false). Other shapes stay done, and edit mode stays on for them.
      for (int i = 0; i < rs.Rangecount(); ++i) {
        TBereich& b = rs.Bereich(i);
        if (!b.isInside(x, y)) continue;
        CurrentAOI = &b;
        if (dynamic_cast<TBCir*>(&b)) AOIdone = false;
      }
    } else {
      // The second click drops the moved circle, recalculates the AOI values and ends edit mode.
      AOIdone = true;
      CurrentAOI = nullptr;
      rs.recalcRangesData();
      AOIeditMode = false;
    }
    refreshAfterChange();
  }
  if (setProfile) {
    // The first click fixes the first end, which mouseMove has been moving. The second end then
    // follows the pointer until the next click plots the profile.
    if (!sndProfilePoint) {
      sndProfilePoint = true;
    } else {
      setProfile = false;
      plotProfile();
    }
  }
  TzoomRec& z = run_.zoom();
  if (ZoomDefining) {
    // Any point count other than one starts a new rectangle at this click. The following click
    // sets the ratio-keeping corner and applies the zoom.
    if (z.PointAnz() != 1) {
      z.clearPoints();
      z.addPoint(x, y);
      setCursor(ImageCursor::DiagonalArrow);
    } else {
      const CanvasPoint first{z.getPointX(1), z.getPointY(1)};
      const CanvasPoint corner = zoomCorner(first, x);
      z.addPoint(corner.x, corner.y);
      ZoomDefining = false;
      zoomDefined();
      setCursor(ImageCursor::Cross);
    }
    overlayChanged();
  } else if (AOIarmed && CurrentAOI) {
    TBereich& cur = *CurrentAOI;
    // A double click finishes a polygon, so the step below completes it.
    if (auto* poly = dynamic_cast<TBPoly*>(&cur); poly && doubleClick) poly->finish();
    if (cur.lastPoint()) {
      int32_t px = x, py = y;
      // A circle's click moves its centre to the point; other shapes gain the point as their last
      // one.
      if (dynamic_cast<TBCir*>(&cur))
        cur.replace(px, py);
      else
        cur.addPoint(px, py);
      AOIdone = true;
      aoiFinished();
    } else {
      cur.addPoint(x, y);
      // On the first point the cursor becomes a diagonal arrow for rectangles and an up arrow for
      // other shapes, and the start is remembered.
      if (cur.PointAnz() == 1) {
        setCursor(dynamic_cast<TBRec*>(&cur) ? ImageCursor::DiagonalArrow : ImageCursor::UpArrow);
        firstPoint = CanvasPoint{x, y};
      }
      overlayChanged();
    }
  }
}

void AoiEditor::mouseMove(int32_t x, int32_t y) {
  if (cursor == ImageCursor::Default) setCursor(ImageCursor::Cross);
  MainControls& c = run_.controls();
  TzoomRec& z = run_.zoom();
  const bool screen = measuring() || c.display.index() == kDisplayBW || c.display.index() == kDisplayColor;
  FrameBox& box = screen ? run_.screen() : run_.vscreen();
  // On the screen box the point is shifted by the zoom start; the virtual screen takes the point
  // as it is.
  const int bx = screen ? x - z.FstartX : x, by = screen ? y - z.FstartY : y;
  if (bx >= 0 && by >= 0 && bx < box.width() && by < box.height()) cursorField.setText(relValueStr(box.getPixel(bx, by)));
  const bool zoomRect = ZoomDefining && z.PointAnz() == 1;
  // Nothing else follows the pointer unless a profile end, a zoom corner or a shape is in
  // progress.
  if (!setProfile && !zoomRect && AOIdone) return;
  if (CurrentAOI) {
    double m = 0;
    // While a shape is active, its mean over the box replaces the single pixel value.
    box.withBitmap([&](const Dib8& dib) { m = CurrentAOI->getDIBMean(dib); });
    cursorField.setText(relValueStr(m));
  }
  if (setProfile) {
    setEndpoint(sndProfilePoint ? 1 : 0, x, y);
    profileDrawn_ = true;
    if (!measuring()) redrawPicture();
  } else if (zoomRect) {
    const CanvasPoint first{z.getPointX(1), z.getPointY(1)};
    const int32_t y2 = first.y + (x - first.x) * kImageHeight / kImageWidth;
    // A corner that would lie above row 1 is skipped, and the previous corner is kept.
    if (y2 >= 1) {
      const CanvasPoint corner = zoomCorner(first, x);
      z.setPoint(1, corner.x, corner.y);
    }
  } else if (CurrentAOI && (CurrentAOI->PointAnz() > 0 || dynamic_cast<TBCir*>(CurrentAOI))) {
    // A shape without a point has nothing to stretch yet (a rectangle would
    // otherwise push its first corner 3 pixels away from the click). A
    // circle follows the mouse from the start.
    int32_t px = x, py = y;
    CurrentAOI->replace(px, py);
  }
  overlayChanged();
}

void AoiEditor::setEndpoint(int i, int32_t x, int32_t y) {
  // The profile and endpoints_ both hold the end clamped to the image, so the dialog shows the
  // points the profile uses.
  profile_->setPoint(i, std::clamp(x, 0, kImageWidth - 1), std::clamp(y, 0, kImageHeight - 1));
  endpoints_[size_t(i)] = CanvasPoint{std::clamp(x, 0, kImageWidth - 1), std::clamp(y, 0, kImageHeight - 1)};
}

}  // namespace zovo
