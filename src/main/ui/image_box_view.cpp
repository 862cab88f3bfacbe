// The view of an image box.
#include "main/ui/image_box_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "main/image_views.h"
#include "widgets/gui_post.h"

namespace zovo {

namespace {

// Paints whichever plane the box shows, wrapped as an image without a copy.
template <typename F>
void withBoxImage(FrameBox& box, QList<QRgb>& colours, F use) {
  box.withPlanes([&](FrameBox::Planes& p) {
    const int w = p.bitmap.width(), h = p.bitmap.height();
    if (w <= 0 || h <= 0) {
      use(QImage());
      return;
    }
    if (p.bitCount == 24 && p.colours.size() >= size_t(w) * size_t(h)) {
      // 0xRRGGBB words are the layout of Format_RGB32.
      use(QImage(reinterpret_cast<const uchar*>(p.colours.data()), w, h, w * 4, QImage::Format_RGB32));
      return;
    }
    colours.resize(256);
    const auto& pal = p.bitmap.palette();
    for (int i = 0; i < 256; ++i) colours[i] = qRgb(pal[size_t(i)].red, pal[size_t(i)].green, pal[size_t(i)].blue);
    QImage img(p.bitmap.bits(), w, h, w, QImage::Format_Indexed8);
    img.setColorTable(colours);
    use(img);
  });
}

}  // namespace

ImageBoxView::ImageBoxView(FrameBox& box, QWidget* parent) : QWidget(parent), box_(box) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  QPointer<ImageBoxView> self(this);
  makeAppGuiPost();
  box_.setRepaintRequest([self] {
    // Writers may run on acquisition threads: only the GUI thread touches
    // the widget, and not at all once it is gone.
    postToGuiThread([self] {
      if (self) self->update();
    });
  });
}

ImageBoxView::~ImageBoxView() { box_.setRepaintRequest({}); }

void ImageBoxView::setEllipticClip(bool on) {
  ellipse_ = on;
  update();
}

QSize ImageBoxView::sizeHint() const {
  const int w = std::max(1, box_.width()), h = std::max(1, box_.height());
  return keepAspect_ ? QSize(w, h) : QSize(w, 16);
}

int ImageBoxView::heightForWidth(int w) const {
  const int bw = std::max(1, box_.width()), bh = std::max(1, box_.height());
  return w * bh / bw;
}

QRect ImageBoxView::imageRect() const {
  if (!keepAspect_) return rect();
  const int bw = std::max(1, box_.width()), bh = std::max(1, box_.height());
  QSize s(bw, bh);
  s.scale(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

QImage ImageBoxView::image() const {
  QImage out;
  QList<QRgb> colours;
  withBoxImage(box_, colours, [&](const QImage& img) { out = img.convertToFormat(QImage::Format_RGB32); });
  return out;
}

QPainterPath ImageBoxView::clipPath() const {
  // (-13, -93)-(653, 573) in the coordinates of the panel, which is the
  // image: scaled with the image as the view draws it, and cut by its edges.
  const QRect target = imageRect();
  const ClipRect c = ellipticClip(target.width(), int(kImageWidth));
  QPainterPath ellipse, panel;
  ellipse.addEllipse(QRectF(target.left() + c.left, target.top() + c.top, c.right - c.left, c.bottom - c.top));
  panel.addRect(QRectF(target));
  return ellipse.intersected(panel);
}

void ImageBoxView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (ellipse_) {
    // Only the round field of view is the image's: outside it the page
    // shows, as if the panel were cut to the ellipse.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setClipPath(clipPath());
  }
  p.fillRect(rect(), QColor(24, 24, 28));
  const QRect target = imageRect();
  // Pixels stay square blocks: a measurement image is not smoothed.
  withBoxImage(box_, colours_, [&](const QImage& img) {
    if (img.isNull())
      p.fillRect(target, Qt::black);
    else
      p.drawImage(target, img);
  });
}

}  // namespace zovo
