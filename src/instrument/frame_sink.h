// Where the live picture goes: a box that keeps, beside the 8-bit bitmap it
// shows, its own 16-bit copy of the pixel values, so that read-outs see the
// values and not the display levels. The acquisition threads write it; the
// GUI thread paints it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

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
/// paints it; tests use it without a widget. The box shows either its 8-bit
/// bitmap through the palette or, at 24 bits, a colour per pixel.
class FrameBox : public FrameSink {
 public:
  /// Everything a refresh writes, handed over with the box locked: the
  /// box's own 16-bit frame (rows as wide as the bitmap), the 8-bit bitmap
  /// and the colours (0xRRGGBB per pixel, rows as wide as the bitmap).
  struct Planes {
    Bildfeld& frame;
    Dib8& bitmap;
    std::vector<uint32_t>& colours;
    int bitCount;
  };

  /// A 640 x 480 box with a grey palette, showing 8 bits.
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
  /// Runs `fn` on all planes with the box locked (a refresh of the whole
  /// picture). `fn` must not call back into the box.
  void withPlanes(const std::function<void(Planes&)>& fn);
  /// 8: the bitmap is shown through its palette; 24: the colours are shown.
  void setBitCount(int bits);
  int bitCount() const;
  /// Called by invalidate (any thread); the widget posts a repaint from it.
  void setRepaintRequest(std::function<void()> request);

 private:
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < bitmap_.width() && y < bitmap_.height(); }

  mutable std::mutex mu_;  // guards frame_, bitmap_, colours_, bitCount_ and repaint_
  FrameBuffer frame_;      // pixel (x, y) at x + width y
  Dib8 bitmap_;
  std::vector<uint32_t> colours_;  // width x height of the bitmap
  int bitCount_ = 8;
  std::function<void()> repaint_;
};

}  // namespace zovo
