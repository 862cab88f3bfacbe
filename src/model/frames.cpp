// Frame buffers, full scale and the whole-frame helpers.
#include "model/frames.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/numerics.h"
#include "platform/program_state.h"

namespace zovo {

namespace {

// The program's full scale and frame format (a part of the program state).
// The main thread writes, any thread reads.
struct FrameState {
  std::atomic<int32_t> fullScale{1023};
  std::atomic<int> displayShift{2};
  // Width and height of the current format; the pixel count is their product.
  std::atomic<int> width{kImageWidth};
  std::atomic<int> height{kImageHeight};
};

FrameState& frameState() { return programPart<FrameState>(); }

}  // namespace

namespace {

size_t pageSize() {
  static const size_t size = [] {
    const long s = ::sysconf(_SC_PAGESIZE);
    return s > 0 ? size_t(s) : size_t{4096};
  }();
  return size;
}

// A zeroed T on a cache line, freed by FrameMemoryDelete. calloc leaves
// memory fresh from the system as it is (it reads as zeroes and takes
// memory page by page as it is written) and clears only memory used before.
// The block it answers is moved up to the next cache line; the word before
// the frame keeps where the block starts.
template <class T>
T* newZeroed() {
  static_assert(std::is_trivially_destructible_v<T> && kFrameAlignment >= 2 * sizeof(void*));
  void* block = std::calloc(1, sizeof(T) + kFrameAlignment);
  if (!block) throw std::bad_alloc();
  const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + kFrameAlignment) & ~uintptr_t(kFrameAlignment - 1);
  reinterpret_cast<void**>(at)[-1] = block;
  return reinterpret_cast<T*>(at);  // an array of integers: its zeroes are its value
}

template <class T>
void freeZeroed(T* p) {
  if (p) std::free(reinterpret_cast<void**>(p)[-1]);
}

// Backs the pages of [begin, begin + bytes) with memory; what they hold
// stays as it is.
void preparePages(const void* begin, size_t bytes) {
  if (!begin || bytes == 0) return;
  const size_t page = pageSize();
  const auto first = reinterpret_cast<uintptr_t>(begin) / page * page;
  const auto end = reinterpret_cast<uintptr_t>(begin) + bytes;
#ifdef MADV_POPULATE_WRITE
  if (::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0) return;
#endif
  // A system without that request: a write of nothing to every page, atomic
  // so that it cannot undo a write of another thread to the same word.
  for (uintptr_t a = first; a < end; a += page) {
    const uintptr_t at = std::max(a, reinterpret_cast<uintptr_t>(begin));
    __atomic_fetch_or(reinterpret_cast<unsigned char*>(at), static_cast<unsigned char>(0), __ATOMIC_RELAXED);
  }
}

}  // namespace

void FrameMemoryDelete::operator()(Bildfeld* p) const { freeZeroed(p); }
void FrameMemoryDelete::operator()(IntBildfeld* p) const { freeZeroed(p); }

FrameBuffer newFrame() { return FrameBuffer(newZeroed<Bildfeld>()); }
AccumulatorBuffer newAccumulator() { return AccumulatorBuffer(newZeroed<IntBildfeld>()); }

void prepareFrame(const Bildfeld* frame, size_t elements) {
  if (frame) preparePages(frame->data(), std::min(elements, kFrameElements) * sizeof(uint16_t));
}

void prepareAccumulator(const IntBildfeld* accumulator, size_t elements) {
  if (accumulator) preparePages(accumulator->data(), std::min(elements, kFrameElements) * sizeof(int32_t));
}

void setFullScale(int32_t value) {
  rangeChecked<int32_t>(value, 1, 65535);
  int shift = 0;
  while (((value + 1) >> shift) > 256) ++shift;
  FrameState& state = frameState();
  state.fullScale.store(value);
  state.displayShift.store(shift);
}

int32_t fullScale() { return frameState().fullScale.load(std::memory_order_relaxed); }
int displayShift() { return frameState().displayShift.load(std::memory_order_relaxed); }
int32_t fullScaleThreshold(int k) { return k * (fullScale() + 1) / 256; }

void setFrameFormat(int width, int height) {
  if (width < 1 || height < 1 || int64_t(width) * height > int64_t(kMaxPixelCount))
    throw ERangeError("Frame format out of range");
  FrameState& state = frameState();
  state.width.store(width);
  state.height.store(height);
}

int frameWidth() { return frameState().width.load(std::memory_order_relaxed); }
int frameHeight() { return frameState().height.load(std::memory_order_relaxed); }
size_t pixelCount() { return size_t(frameWidth()) * size_t(frameHeight()); }

void addFrameSaturating(const Bildfeld* src, Bildfeld* dst, int32_t limit) {
  if (!src || !dst) return;
  const uint32_t lim = uint32_t(std::clamp<int32_t>(limit, 0, 65535));
  const size_t n = pixelCount();
  const uint16_t* s = src->data();
  uint16_t* d = dst->data();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t sum = uint32_t(s[i]) + d[i];
    d[i] = uint16_t(std::min(sum, lim));
  }
}

void copyFrame(const Bildfeld* src, Bildfeld* dst) {
  if (!dst) return;
  const size_t n = pixelCount();
  if (!src)
    std::memset(dst->data(), 0, n * sizeof(uint16_t));
  else if (src != dst)
    std::memcpy(dst->data(), src->data(), n * sizeof(uint16_t));
}

void halveFrame(Bildfeld* frame) {
  if (!frame) return;
  const size_t n = pixelCount();
  uint16_t* p = frame->data();
  for (size_t i = 0; i < n; ++i) p[i] >>= 1;
}

void copyWords(const Bildfeld* src, Bildfeld* dst, size_t n) {
  if (!src || !dst || src == dst) return;
  std::memcpy(dst->data(), src->data(), std::min(n, kFrameElements) * sizeof(uint16_t));
}

namespace {
constexpr size_t kQuickStep = 75;
constexpr size_t kQuickSamples = 4093;
}  // namespace

uint32_t quickFrameSum(const Bildfeld* frame) {
  if (!frame) return 0;
  uint32_t sum = 0;
  for (size_t i = 0; i < kQuickSamples; ++i) sum += (*frame)[i * kQuickStep];
  return sum;
}

int64_t quickAccumulatorSum(const IntBildfeld* accumulator) {
  return accumulator ? quickAccumulatorSum(accumulator->data(), accumulator->size()) : 0;
}

int64_t quickAccumulatorSum(const int32_t* values, size_t n) {
  if (!values) return 0;
  int64_t sum = 0;
  for (size_t i = 0; i < kQuickSamples && i * kQuickStep < n; ++i) sum += values[i * kQuickStep];
  return sum;
}

void clearSpFrameBuffers(const TFrameFeld& frames) {
  for (Bildfeld* f : frames)
    if (f) std::fill_n(f->begin(), kImagePixels, uint16_t{0});
}

void rotateFrame180(Bildfeld* frame) {
  if (!frame) return;
  std::reverse(frame->begin(), frame->begin() + ptrdiff_t(pixelCount()));
}

void mirrorFrameRows(Bildfeld* frame) {
  if (!frame) return;
  const int w = frameWidth(), h = frameHeight();
  for (int y = 0; y < h; ++y) {
    auto row = frame->begin() + ptrdiff_t(y) * w;
    std::reverse(row, row + w);
  }
}

void flipFrameRows(Bildfeld* frame) {
  if (!frame) return;
  const int w = frameWidth(), h = frameHeight();
  for (int r = 0; r < h / 2; ++r)
    std::swap_ranges(frame->begin() + ptrdiff_t(r) * w, frame->begin() + ptrdiff_t(r + 1) * w,
                     frame->begin() + ptrdiff_t(h - 1 - r) * w);
}

uint32_t frameCheckValue(const Bildfeld* frame) {
  if (!frame) return 0;
  uint32_t sum = 0;
  for (size_t i = 0; i < 30721; ++i) sum += (*frame)[i];
  return sum >> 8;
}

bool isEmptyFrame(const Bildfeld* frame) {
  if (!frame) return true;
  return std::all_of(frame->begin(), frame->begin() + kImagePixels,
                     [](uint16_t v) { return v == 0; });
}

uint16_t maxPixel(const Bildfeld* frame) {
  if (!frame) return 0;
  return *std::max_element(frame->begin(), frame->begin() + kImagePixels);
}

void normalizeFrameToFullScale(Bildfeld* frame) {
  const uint16_t m = maxPixel(frame);
  if (m == 0) return;
  const double fs = fullScale();
  for (size_t i = 0; i < kImagePixels; ++i) {
    // p <= m, so the result never exceeds full scale.
    (*frame)[i] = uint16_t(roundPixel(double((*frame)[i]) * fs / m));
  }
}

void scaleFrame(Bildfeld* frame, double factor) {
  if (!std::isfinite(factor)) throw ERangeError("Invalid scale factor");
  if (!frame) return;
  const double fs = fullScale();
  for (size_t i = 0; i < kImagePixels; ++i) {
    const double v = roundPixel(double((*frame)[i]) * factor);
    (*frame)[i] = uint16_t(std::clamp(v, 0.0, fs));
  }
}

bool isAllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void max1000::findMax(const Bildfeld* bild) {
  reset();
  if (!bild) return;
  constexpr int kWanted = kSize - 1;
  // One pass counts every value; the counts say how many places each value
  // from the top down takes, so a second pass in index order fills the list
  // in the order of a walk over the values from m downwards.
  std::vector<uint32_t> counts(65536, 0);
  const uint16_t* p = bild->data();
  uint16_t m = 0;
  for (size_t i = 0; i < kImagePixels; ++i) {
    ++counts[p[i]];
    m = std::max(m, p[i]);
  }
  // start[v]: first list position of value v; values below `lowest` are not
  // listed, of `lowest` itself only the first `lowestRoom` pixels.
  std::vector<int32_t> next(65536, 0);
  int placed = 0;
  int lowest = m + 1;
  for (int v = m; v >= 1 && placed < kWanted; --v) {
    next[v] = placed;
    placed += int(std::min<uint32_t>(counts[v], uint32_t(kWanted - placed)));
    lowest = v;
  }
  if (lowest > m) return;
  const int lowestEnd = placed;
  for (size_t i = 0; i < kImagePixels; ++i) {
    const uint16_t v = p[i];
    if (v < lowest) continue;
    int& pos = next[v];
    if (v == lowest && pos >= lowestEnd) continue;
    MP[size_t(pos++)] = int32_t(i);
  }
}

int64_t max1000::Summe(const Bildfeld* bild) const {
  if (!bild) return 0;
  int64_t sum = 0;
  for (int32_t idx : MP) {
    if (idx == 0) break;
    if (idx < 0 || size_t(idx) >= kFrameElements) throw ERangeError();
    sum += (*bild)[size_t(idx)];
  }
  return sum;
}

}  // namespace zovo
