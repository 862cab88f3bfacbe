// The frame and bitmap of a paint box.
#include "instrument/frame_sink.h"

#include <algorithm>

#include "platform/numerics.h"

namespace zovo {

namespace {

// The display level is the value shifted right and capped at 255: 4000 with shift 4 gives 250, and
// 5000 gives 312, which is capped to 255.
uint8_t displayLevel(int value, int shift) { return static_cast<uint8_t>(std::min(value >> shift, 255)); }

}  // namespace

FrameBox::FrameBox() : frame_(newFrame()), bitmap_(kImageWidth, kImageHeight), colours_(kImagePixels, 0) {
  bitmap_.setGreyPalette();
}

int FrameBox::getPixel(int x, int y) const {
  std::lock_guard lock(mu_);
  return inside(x, y) ? (*frame_)[size_t(x) + size_t(bitmap_.width()) * size_t(y)] : 0;
}

void FrameBox::setPixel(int x, int y, int value) {
  const uint16_t v = saturate16(value);
  const int shift = displayShift();
  std::lock_guard lock(mu_);
  if (!inside(x, y)) return;
  (*frame_)[size_t(x) + size_t(bitmap_.width()) * size_t(y)] = v;
  bitmap_.setPixel(x, y, displayLevel(v, shift));
}

void FrameBox::drawFrame(const Bildfeld* frame) {
  const int shift = displayShift();
  std::lock_guard lock(mu_);
  const size_t n = size_t(bitmap_.width()) * size_t(bitmap_.height());
  uint8_t* bits = bitmap_.bits();
  // The loop runs over width x height of the bitmap, which setSize keeps at or below
  // kMaxPixelCount; a null frame writes 0 to both the 16-bit copy and the bitmap.
  for (size_t i = 0; i < n; ++i) {
    const uint16_t v = frame ? (*frame)[i] : 0;
    (*frame_)[i] = v;
    bits[i] = displayLevel(v, shift);
  }
}

void FrameBox::invalidate() {
  // The request is copied under the lock and called after releasing it, so a request that calls
  // back into the box does not block on the non-recursive mutex.
  std::function<void()> request;
  {
    std::lock_guard lock(mu_);
    request = repaint_;
  }
  if (request) request();
}

void FrameBox::setSize(int width, int height) {
  // The product is formed in 64 bits so that large sizes such as 70000 x 70000 cannot overflow int
  // before the comparison.
  if (width < 0 || height < 0 || int64_t(width) * height > int64_t(kMaxPixelCount)) throw ERangeError();
  std::lock_guard lock(mu_);
  bitmap_.setSize(width, height);
  colours_.assign(size_t(width) * size_t(height), 0);
}

int FrameBox::width() const {
  std::lock_guard lock(mu_);
  return bitmap_.width();
}

int FrameBox::height() const {
  std::lock_guard lock(mu_);
  return bitmap_.height();
}

void FrameBox::withBitmap(const std::function<void(Dib8&)>& fn) {
  std::lock_guard lock(mu_);
  fn(bitmap_);
}

void FrameBox::withBitmap(const std::function<void(const Dib8&)>& fn) const {
  std::lock_guard lock(mu_);
  fn(bitmap_);
}

void FrameBox::withPlanes(const std::function<void(Planes&)>& fn) {
  std::lock_guard lock(mu_);
  // Planes holds references that are valid only while fn runs with the box locked.
  Planes planes{*frame_, bitmap_, colours_, bitCount_};
  fn(planes);
}

void FrameBox::setBitCount(int bits) {
  std::lock_guard lock(mu_);
  // Any value other than 24 falls back to 8.
  bitCount_ = bits == 24 ? 24 : 8;
}

int FrameBox::bitCount() const {
  std::lock_guard lock(mu_);
  return bitCount_;
}

void FrameBox::setRepaintRequest(std::function<void()> request) {
  std::lock_guard lock(mu_);
  repaint_ = std::move(request);
}

}  // namespace zovo
