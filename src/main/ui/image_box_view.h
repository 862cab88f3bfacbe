// The view of an image box: paints a FrameBox (its 8-bit bitmap through the
// palette, or its colours at 24 bits) scaled to the widget with the image's
// aspect ratio, without copying the pixels. Writers on any thread ask for a
// repaint through the box; the view posts it to the GUI thread.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include "instrument/frame_sink.h"

namespace zovo {

/// GUI thread. The box must outlive the view.
class ImageBoxView : public QWidget {
  Q_OBJECT

 public:
  ImageBoxView(FrameBox& box, QWidget* parent = nullptr);
  ~ImageBoxView() override;

  FrameBox& box() const { return box_; }
  /// Keep the image's aspect ratio (the main image) or fill the widget (the
  /// colour bar).
  void setKeepAspect(bool on) { keepAspect_ = on; }
  /// Shows only the circular field of view of the RGB and Ruvik heads: the
  /// panel cut to an ellipse that scales with the image.
  void setEllipticClip(bool on);
  bool hasEllipticClip() const { return ellipse_; }
  /// The ellipse within the image, in view coordinates.
  QPainterPath clipPath() const;
  /// The rectangle the image is drawn into.
  QRect imageRect() const;
  /// What the next paint shows, as an RGB image (tests, screenshots).
  QImage image() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return keepAspect_; }
  int heightForWidth(int w) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FrameBox& box_;
  bool keepAspect_ = true;
  bool ellipse_ = false;
  QList<QRgb> colours_;
};

}  // namespace zovo
