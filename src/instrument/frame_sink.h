// Where the live picture goes: a box that keeps, beside the 8-bit bitmap it
// shows, its own 16-bit copy of the pixel values, so that read-outs see the
// values and not the display levels. The acquisition threads write it; the
// GUI thread paints it.
#pragma once

#include <functional>
#include <mutex>

#include "model/frames.h"
#include "platform/dib.h"

namespace zovo {

/// The camera object's screen. Every operation may be called from any
/// thread; a writer never touches a widget: `invalidate` asks the GUI thread
/// to repaint.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  /// The 16-bit value last written at (x, y); 0 outside the box.
  virtual int getPixel(int x, int y) const = 0;
  /// Writes the value and its display level (value >> display shift, at most
  /// 255) at (x, y); nothing outside the box.
  virtual void setPixel(int x, int y, int value) = 0;
  /// setPixel for every pixel of the box's width x height from a frame whose
  /// rows are as wide as the box; a null frame clears the box.
  virtual void drawFrame(const Bildfeld* frame) = 0;
  /// Asks the GUI thread to repaint (returns at once).
  virtual void invalidate() = 0;
};

/// The frame and bitmap of a paint box, guarded by one mutex. The widget
/// paints it; tests use it without a widget.
class FrameBox : public FrameSink {
 public:
  /// A 640 x 480 box with a grey palette.
  FrameBox();

  int getPixel(int x, int y) const override;
  void setPixel(int x, int y, int value) override;
  void drawFrame(const Bildfeld* frame) override;
  void invalidate() override;

  /// Resizes the bitmap (its pixels become 0, the palette stays); the frame
  /// keeps its values. width x height must fit a frame.
  void setSize(int width, int height);
  int width() const;
  int height() const;
  /// Runs `fn` on the bitmap with the box locked (the painter, palette
  /// changes, drawing on the main thread). `fn` must not call back into the box.
  void withBitmap(const std::function<void(Dib8&)>& fn);
  void withBitmap(const std::function<void(const Dib8&)>& fn) const;
  /// Called by invalidate (any thread); the widget posts a repaint from it.
  void setRepaintRequest(std::function<void()> request);

 private:
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < bitmap_.width() && y < bitmap_.height(); }

  mutable std::mutex mu_;  // guards frame_, bitmap_ and repaint_
  FrameBuffer frame_;      // pixel (x, y) at x + width y
  Dib8 bitmap_;
  std::function<void()> repaint_;
};

}  // namespace zovo
