// TMyDXPaintBox: the image box that keeps its own 16-bit frame beside the
// 8-bit bitmap it paints.
#pragma once

#include <QImage>
#include <QWidget>

#include "instrument/frame_sink.h"

namespace zovo {

/// Shows the box's bitmap with its palette, stretched over the widget.
/// Writers on any thread go through `sink()`; the repaint they ask for is
/// posted to the GUI thread. The widget itself: GUI thread.
class TMyDXPaintBox : public QWidget {
  Q_OBJECT

 public:
  explicit TMyDXPaintBox(QWidget* parent = nullptr);
  ~TMyDXPaintBox() override;

  /// The 16-bit value at x + width y (any thread).
  int getPixel(int x, int y) const { return box_.getPixel(x, y); }
  /// Value and display level at (x, y) (any thread).
  void setPixel(int x, int y, int value) { box_.setPixel(x, y, value); }
  FrameBox& sink() { return box_; }
  const FrameBox& sink() const { return box_; }

  /// The bitmap as an image (palette applied): what the next paint shows.
  QImage image() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FrameBox box_;
};

}  // namespace zovo
