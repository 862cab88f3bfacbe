// The image view with its on-screen canvas.
#include "main/ui/image_canvas_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "model/video_record_set.h"
#include "widgets/painter_canvas.h"

namespace zovo {

// A view that is not editing is a plain ImageBoxView. It sets no hooks and the destructor undoes
// nothing.
ImageCanvasView::ImageCanvasView(ProgramContext& run, AoiEditor& editor, FrameBox& box, bool editing, QWidget* parent)
    : ImageBoxView(box, parent), run_(run), editor_(editor), editing_(editing) {
  if (!editing_) return;
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // The editor's callbacks repaint the overlays and update the mouse cursor. The destructor clears
  // both, so the editor never calls a destroyed view.
  editor_.onOverlay = [this] { update(); };
  editor_.onCursor = [this] { followCursor(); };
  // screenOverlay stays true for as long as an editing view exists. The destructor sets it back to
  // false.
  run_.picture().screenOverlay = true;
  followCursor();
}

ImageCanvasView::~ImageCanvasView() {
  if (!editing_) return;
  editor_.onOverlay = nullptr;
  editor_.onCursor = nullptr;
  run_.picture().screenOverlay = false;
}

// The drawn width divided by the box width, with the box width at least 1. For example, a
// 640-pixel box drawn 320 wide gives 0.5.
double ImageCanvasView::viewScale() const {
  const int bw = std::max(1, box().width());
  return double(imageRect().width()) / bw;
}

// Subtracts the zoom window's start, scales, then shifts to the drawn rectangle. For example, with
// start (100, 50), scale 0.5 and the rectangle at (10, 0), image point (300, 250) maps to (110,
// 100).
QPointF ImageCanvasView::viewPointOf(double x, double y) const {
  const TzoomRec& z = run_.zoom();
  const double s = viewScale();
  return QPointF(imageRect().topLeft()) + QPointF(x - z.FstartX, y - z.FstartY) * s;
}

// The position is taken relative to the drawn rectangle, and imagePointOf turns it into image
// coordinates using the rectangle's size and the zoom.
CanvasPoint ImageCanvasView::imagePointAt(const QPointF& pos) const {
  const QRect r = imageRect();
  const QPointF local = pos - QPointF(r.topLeft());
  return imagePointOf(local.x(), local.y(), r.width(), r.height(), run_.zoom());
}

void ImageCanvasView::followCursor() {
  // Maps each of the editor's cursor kinds to a Qt cursor. Kinds the switch does not list leave
  // the cursor as it was.
  switch (editor_.cursor) {
    case ImageCursor::Default: setCursor(Qt::ArrowCursor); break;
    case ImageCursor::Cross: setCursor(Qt::CrossCursor); break;
    case ImageCursor::HandPoint: setCursor(Qt::PointingHandCursor); break;
    case ImageCursor::DiagonalArrow: setCursor(Qt::SizeFDiagCursor); break;
    case ImageCursor::UpArrow: setCursor(Qt::UpArrowCursor); break;
  }
}

void ImageCanvasView::paintEvent(QPaintEvent* event) {
  // The base class paints the picture with its own painter, which has ended by now. A second
  // painter then draws the overlays on top.
  ImageBoxView::paintEvent(event);
  QPainter p(this);
  paintOverlays(p);
}

void ImageCanvasView::paintOverlays(QPainter& p) {
  if (!editing_) return;
  const QRect r = imageRect();
  // The overlays are clipped to the drawn image, and also to the ellipse when the view shows only
  // the round field.
  p.setClipRect(r);
  if (hasEllipticClip()) p.setClipPath(clipPath(), Qt::IntersectClip);
  const TzoomRec& z = run_.zoom();
  const double s = viewScale();
  // The canvas scales by s and shifts by the same offset viewPointOf uses, so AOIs, the zoom
  // rectangle and layers are given in image coordinates.
  PainterCanvas canvas(p, s, QPointF(r.topLeft()) - QPointF(z.FstartX, z.FstartY) * s);
  // The AOI numbers and values stay readable on a small picture, on every
  // colour under them.
  canvas.setReadableText(kLeastLabelPixels, true);
  const MainControls& c = run_.controls();
  TVideoRptSet& rs = run_.recordSet();
  if (c.showAoi.checked()) {
    const std::vector<std::string>& labels = run_.picture().aoiLabels();
    // AOI i gets label i. AOIs beyond the label list get an empty label.
    for (int i = 0; i < rs.Rangecount(); ++i) {
      TBereich& b = rs.Bereich(i);
      b.DrawOn(canvas, 1.0, std::string(), false);
      b.drawLabel(canvas, 1.0, size_t(i) < labels.size() ? labels[size_t(i)] : std::string());
    }
  }
  // The AOI being drawn is painted only while the editor has not finished it.
  if (TBereich* d = editor_.AOIdone ? nullptr : editor_.CurrentAOI) d->DrawOn(canvas, 1.0, std::string(), false);
  if (editor_.zoomRectShown()) {
    canvas.penColor = clWhite;
    canvas.penWidth = 1;
    run_.zoom().DrawOn(canvas, 1.0, std::string(), false);
  }
  if (editor_.profileShown()) editor_.profileLine().DrawOn(canvas, 1.0, std::string(), false);
  // Added layers are painted last, over every overlay, in the order they were added.
  for (const Layer& l : layers_) l(canvas);
}

QImage ImageCanvasView::grabView() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }

void ImageCanvasView::mousePressEvent(QMouseEvent* event) {
  // Without editing, or for buttons other than the left one, the press goes to the base class. A
  // left press hands the image point to the editor.
  if (!editing_ || event->button() != Qt::LeftButton) return ImageBoxView::mousePressEvent(event);
  const CanvasPoint q = imagePointAt(event->position());
  editor_.mouseDown(q.x, q.y, false);
}

void ImageCanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!editing_ || event->button() != Qt::LeftButton) return ImageBoxView::mouseDoubleClickEvent(event);
  const CanvasPoint q = imagePointAt(event->position());
  editor_.mouseDown(q.x, q.y, true);
  // Beside the AOI editor's own use, the double click is the image's (the
  // 3-D page's preview).
  run_.events().imageDoubleClick();
}

void ImageCanvasView::mouseMoveEvent(QMouseEvent* event) {
  if (!editing_) return ImageBoxView::mouseMoveEvent(event);
  const CanvasPoint q = imagePointAt(event->position());
  editor_.mouseMove(q.x, q.y);
}

void ImageCanvasView::keyPressEvent(QKeyEvent* event) {
  // While editing, "+" and "-" grow and shrink the editor's circle and the key is consumed. Every
  // other key goes to the base class.
  if (editing_ && (event->text() == "+" || event->text() == "-")) {
    editor_.circleSize(event->text() == "+");
    return;
  }
  ImageBoxView::keyPressEvent(event);
}

}  // namespace zovo
