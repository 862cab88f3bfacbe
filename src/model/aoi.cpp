// Areas of interest.
#include "model/aoi.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "model/pixel_loops.h"
#include "platform/dib_canvas.h"
#include "platform/numerics.h"
#include "platform/program_state.h"
#include "platform/text_format.h"

#if ZOVO_PIXEL_VERSIONS
#include <immintrin.h>
#endif

namespace zovo {

namespace {

// The size new circles receive (a part of the program state). Main thread.
struct CircleDefaults {
  // Each program state holds one such value; replaceAroundCentre stores a circle's current size
  // here.
  int32_t diameter = 10;
};

}  // namespace

int32_t defaultDiameter() { return programPart<CircleDefaults>().diameter; }
void setDefaultDiameter(int32_t d) { programPart<CircleDefaults>().diameter = d; }

// The value is first divided by fullScale, then rounded to five significant digits through "%.4e"
// and printed with three decimals. For example, 0.123456 becomes "1.2346e-01", then 0.12346, then
// "0.123". A value of 123456.7 rounds to 123460 and is printed as "1.2346E+05".
std::string relValueStr(double value) {
  const double v = value / fullScale();
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  // Five significant digits, then three decimals. The text is read back
  // with "." whatever the user's locale: the program's decimal separator.
  const std::string digits = formatC("%.4e", v);
  double rounded = v;
  // If the text does not parse, `rounded` keeps the unrounded value.
  std::from_chars(digits.data(), digits.data() + digits.size(), rounded);
  if (std::fabs(rounded) >= 1e5) return formatC("%.4E", rounded);
  return formatC("%.3f", rounded);
}

namespace {

// Starting value for minima. With no points, minX and minY answer 32000 and maxX and maxY answer
// 0.
constexpr int32_t kNoMin = 32000;

// The pixel sums of `count` images (1 to 8) over the stretches, which lie
// inside them, added to sums[0 .. count - 1].
using SpanSums = void (*)(const TBereich::PixelSpan* spans, size_t n, const uint16_t* const* images, size_t count,
                          uint64_t* sums);

// Portable: each stretch summed in 32 bits (at most 65,536 pixels of at most
// 65,535 at a time), which the compiler turns into vector code.
ZOVO_PIXEL_LOOP void spanSumsPortable(const TBereich::PixelSpan* spans, size_t n, const uint16_t* const* images,
                                      size_t count, uint64_t* sums) {
  // Results are added to sums[k] rather than stored, so the caller zeroes the sums first.
  for (size_t r = 0; r < n; ++r) {
    const size_t first = spans[r].start, length = spans[r].length;
    for (size_t k = 0; k < count; ++k) {
      const uint16_t* __restrict p = images[k] + first;
      for (size_t at = 0; at < length; at += 65536) {
        const size_t m = std::min<size_t>(length - at, 65536);
        uint32_t s = 0;
        for (size_t i = 0; i < m; ++i) s += p[at + i];
        sums[k] += s;
      }
    }
  }
}

#if ZOVO_PIXEL_VERSIONS
// The AVX2 build walks the images of a batch together, stretch by stretch
// (their loads overlap), 16 pixels a step, and sums bytes with psadbw into
// 64-bit lanes, which never overflow: a pixel lo + 256 hi adds lo + hi to the sum of all its
// bytes and hi to the sum of its high bytes, so the pixel sum is bytes + 255
// highs. The lanes are added up once at the end. Each image's registers are
// named by a constant (ZOVO_EACH_IMAGE), so that they stay in registers
// across the stretches. (An AVX-512 form, 32 pixels a step with masked
// loads, took a third longer on the AVX-512 processor it was measured on.)
#define ZOVO_EACH_IMAGE(step) \
  step(0) step(1) step(2) step(3) step(4) step(5) step(6) step(7)

// A stretch's last pixels short of a whole vector: 16 - rem cleared lanes,
// then rem kept ones, read from kTailLanes + rem.
constexpr uint16_t kTailLanes[32] = {0,      0,      0,      0,      0,      0,      0,      0,
                                     0,      0,      0,      0,      0,      0,      0,      0,
                                     0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                     0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// K fixes the number of images at compile time, so the count parameter is unused. Every image of
// the batch is read for each stretch before the next stretch starts.
template <size_t K>
__attribute__((target("avx2"))) void spanSumsAvx2(const TBereich::PixelSpan* spans, size_t n,
                                                  const uint16_t* const* images, size_t, uint64_t* sums) {
  // The 0xFF00 mask keeps only the high byte of each pixel, which feeds the second byte sum.
  const __m256i zero = _mm256_setzero_si256(), high = _mm256_set1_epi16(int16_t(0xFF00));
  const uint16_t* image[K];
  __m256i bytes[K], highs[K];
#define ZOVO_START(k)                    \
  if constexpr (k < K) {                 \
    image[k] = images[k];                \
    bytes[k] = highs[k] = zero;          \
  }
  ZOVO_EACH_IMAGE(ZOVO_START)
#undef ZOVO_START
  for (size_t r = 0; r < n; ++r) {
    const size_t end = size_t(spans[r].start) + spans[r].length;
    size_t i = spans[r].start;
#define ZOVO_ADD(k, at, mask)                                                                  \
  if constexpr (k < K) {                                                                       \
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(image[k] + (at)));   \
    const __m256i v = _mm256_and_si256(p, (mask));                                             \
    bytes[k] = _mm256_add_epi64(bytes[k], _mm256_sad_epu8(v, zero));                           \
    highs[k] = _mm256_add_epi64(highs[k], _mm256_sad_epu8(_mm256_and_si256(v, high), zero));   \
  }
    const __m256i all = _mm256_set1_epi16(-1);
    for (; i + 16 <= end; i += 16) {
#define ZOVO_WHOLE(k) ZOVO_ADD(k, i, all)
      ZOVO_EACH_IMAGE(ZOVO_WHOLE)
#undef ZOVO_WHOLE
    }
    // rem is 1 to 15 leftover pixels. For a stretch starting at 100 with length 37, end is 137 and
    // the full steps at 100 and 116 leave i = 132 and rem = 5. The tail load covers pixels
    // 121..136, and the mask read from kTailLanes + 5 clears lanes 0..10 and keeps lanes 11..15,
    // which are pixels 132..136.
    const size_t rem = end - i;
    if (rem == 0) continue;
    // With end >= 16 the load at end - 16 cannot start before the image. Shorter stretches are
    // summed one pixel at a time.
    if (end >= 16) {
      // The 16 pixels that end the stretch, those before i cleared: every
      // pixel read lies inside the image.
      const __m256i keep = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTailLanes + rem));
#define ZOVO_TAIL(k) ZOVO_ADD(k, end - 16, keep)
      ZOVO_EACH_IMAGE(ZOVO_TAIL)
#undef ZOVO_TAIL
    } else {
      // A stretch within the image's first 16 pixels.
      for (size_t k = 0; k < K; ++k)
        for (size_t j = i; j < end; ++j) sums[k] += images[k][j];
    }
#undef ZOVO_ADD
  }
// Each image's four 64-bit lanes are folded once here, after all stretches.
#define ZOVO_TOTAL(k)                                                               \
  if constexpr (k < K) {                                                            \
    alignas(32) uint64_t b[4], h[4];                                                \
    _mm256_store_si256(reinterpret_cast<__m256i*>(b), bytes[k]);                    \
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), highs[k]);                    \
    sums[k] += b[0] + b[1] + b[2] + b[3] + 255 * (h[0] + h[1] + h[2] + h[3]);        \
  }
  ZOVO_EACH_IMAGE(ZOVO_TOTAL)
#undef ZOVO_TOTAL
}

#undef ZOVO_EACH_IMAGE

// The vector build's routine for `count` images (1 to 8).
template <size_t... K>
SpanSums pickAvx2(size_t count, std::index_sequence<K...>) {
  // One routine for each batch size from 1 to 8; count must lie in that range to index the table.
  constexpr SpanSums table[] = {spanSumsAvx2<K + 1>...};
  return table[count - 1];
}
#endif

// getMeansWith takes images in groups of this size, which matches the largest AVX2 routine.
constexpr size_t kBatch = 8;

SpanSums spanSums(AoiSumsBuild build, size_t count) {
#if ZOVO_PIXEL_VERSIONS
  if (build == AoiSumsBuild::AVX2) return pickAvx2(count, std::make_index_sequence<kBatch>());
#endif
  (void)build;
  (void)count;
  return spanSumsPortable;
}

AoiSumsBuild bestSumsBuild() {
  // The choice is made once, at the first call, and kept for the rest of the run.
  static const AoiSumsBuild best =
      runsAoiSumsBuild(AoiSumsBuild::AVX2) ? AoiSumsBuild::AVX2 : AoiSumsBuild::Portable;
  return best;
}

// n counts every pixel of every run, including those off the bitmap, so pixels off the bitmap pull
// the mean down as zeros. The mean of the 0..255 values is then rescaled to fullScale; four pixels
// of 255 give fullScale. No runs give 0.
double dibMean(const std::vector<ThLine>& runs, const Dib8& dib) {
  int64_t sum = 0, n = 0;
  for (const ThLine& r : runs) {
    n += std::max(0, r.X2 - r.X1 + 1);
    // Pixels off the bitmap count as 0; the rest are summed straight from
    // the row.
    if (r.Y < 0 || r.Y >= dib.height()) continue;
    const int32_t x0 = std::max(r.X1, 0), x1 = std::min(r.X2, dib.width() - 1);
    const uint8_t* row = dib.scanLine(r.Y);
    uint32_t rowSum = 0;
    for (int32_t x = x0; x <= x1; ++x) rowSum += row[x];
    sum += rowSum;
  }
  return n ? double(sum) / double(n) * fullScale() / 255.0 : 0.0;
}

int32_t scaled(double scal, int32_t v) { return nearest(scal * v); }

}  // namespace

void TBereich::clearPoints() {
  // Only the outline points are reset; Lines and any mask stay as they are.
  points.fill(CanvasPoint{});
  PointCnt = 0;
}

void TBereich::storePoint(int32_t i, int32_t x, int32_t y) {
  rangeChecked<int32_t>(i, 0, kMaxPoints - 1);
  points[size_t(i)] = CanvasPoint{x, y};
}

void TBereich::addPoint(int32_t X, int32_t Y) {
  // lastPoint() is asked before the store, so the point that completes the shape triggers
  // rasterize. Points arrive only while fewer than kMaxPoints - 1 are stored; later points are
  // dropped, although a completing point still rasterizes.
  const bool completes = lastPoint();
  if (PointCnt < kMaxPoints - 1) {
    storePoint(PointCnt, X, Y);
    ++PointCnt;
  }
  if (completes) rasterize();
}

// The point is written to slot PointCnt, just past the stored points, without counting it: this is
// the moving point that the outline follows.
void TBereich::replace(int32_t& X, int32_t& Y) { storePoint(PointCnt, X, Y); }

void TBereich::setPoint(int32_t i, int32_t x, int32_t y) { storePoint(i, x, y); }

// Indices are 1-based; an index past PointCnt answers 0 and one below 1 throws.
int32_t TBereich::getPointX(int32_t i) const {
  if (i < 1) throw ERangeError();
  return i > PointCnt ? 0 : points[size_t(i - 1)].x;
}

int32_t TBereich::getPointY(int32_t i) const {
  if (i < 1) throw ERangeError();
  return i > PointCnt ? 0 : points[size_t(i - 1)].y;
}

int32_t TBereich::extreme(bool ofX, bool largest) const {
  int32_t m = largest ? 0 : kNoMin;
  for (int32_t i = 0; i < PointCnt; ++i) {
    const int32_t v = ofX ? points[size_t(i)].x : points[size_t(i)].y;
    m = largest ? std::max(m, v) : std::min(m, v);
  }
  return m;
}

int32_t TBereich::minX() const { return extreme(true, false); }
int32_t TBereich::maxX() const { return extreme(true, true); }
int32_t TBereich::minY() const { return extreme(false, false); }
int32_t TBereich::maxY() const { return extreme(false, true); }

// Only the outline points move; Lines and the mask keep their old positions until the shape is
// rasterized again.
void TBereich::move(int32_t dX, int32_t dY) {
  for (int32_t i = 0; i < PointCnt; ++i) {
    points[size_t(i)].x += dX;
    points[size_t(i)].y += dY;
  }
}

void TBereich::transform(int32_t zoomWidth, int32_t zoomHeight, int32_t width, int32_t height) {
  for (int32_t i = 0; i < PointCnt; ++i) {
    CanvasPoint& p = points[size_t(i)];
    // Each coordinate is scaled by zoom size over image size: with x = 50, zoomWidth 200 and width
    // 100, x becomes 100.
    p.x = nearest(double(p.x) * zoomWidth / width);
    p.y = nearest(double(p.y) * zoomHeight / height);
  }
}

bool TBereich::isInside(int32_t xx, int32_t yy) const {
  // The test uses the rasterized runs, not the outline points.
  return std::any_of(Lines.begin(), Lines.end(),
                     [&](const ThLine& r) { return r.Y == yy && r.X1 <= xx && xx <= r.X2; });
}

int32_t TBereich::Count() const {
  int32_t n = 0;
  for (const ThLine& r : Lines) n = checkedAdd(n, r.X2 - r.X1 + 1);
  return n;
}

void TBereich::copyLines(std::unique_ptr<TBereich>& B) const {
  // Only the runs are copied, not the points or the mask, and the copy's stretches are rebuilt
  // from them.
  if (!B) B = std::make_unique<TBereich>();
  B->Lines = Lines;
  B->runsChanged();
}

// Each run becomes a flat index range x + kImageWidth * y. A run that ends at the row's last
// column and one that starts the next row at column 0 are contiguous, so they join into a single
// stretch. first, last and pixels include every run, even one left without a stretch, so
// getMeansWith can refuse it.
void TBereich::runsChanged() {
  RunSpans r;
  for (const ThLine& line : Lines) {
    if (line.X2 < line.X1) continue;
    const int64_t first = int64_t(line.X1) + int64_t(kImageWidth) * line.Y;
    const int64_t last = int64_t(line.X2) + int64_t(kImageWidth) * line.Y;
    const uint64_t length = uint64_t(last - first + 1);
    r.first = r.pixels == 0 ? first : std::min(r.first, first);
    r.last = std::max(r.last, last);
    r.pixels += length;
    // Stretches only for runs inside 32-bit indices; the means refuse any
    // other AOI before they walk it.
    if (first < 0 || last > int64_t(UINT32_MAX)) continue;
    if (!r.spans.empty() && uint64_t(r.spans.back().start) + r.spans.back().length == uint64_t(first))
      r.spans.back().length += uint32_t(length);
    else
      r.spans.push_back(PixelSpan{uint32_t(first), uint32_t(length)});
  }
  spans_ = std::move(r);
}

bool runsAoiSumsBuild(AoiSumsBuild build) {
  // The portable build runs everywhere. AVX2 is only available in a build with pixel versions and
  // on a processor that reports AVX2, which is checked once.
  if (build == AoiSumsBuild::Portable) return true;
#if ZOVO_PIXEL_VERSIONS
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (build == AoiSumsBuild::AVX2) return avx2;
#endif
  return false;
}

void TBereich::getMeans(std::span<const uint16_t* const> images, size_t words, double* means) const {
  getMeansWith(bestSumsBuild(), images, words, means);
}

void TBereich::getMeansWith(AoiSumsBuild build, std::span<const uint16_t* const> images, size_t words,
                            double* means) const {
  if (!runsAoiSumsBuild(build)) throw std::invalid_argument("AOI means: this processor lacks that build");
  // When a mask exists, its stretches replace the AOI's own, so every mean covers only the masked
  // pixels.
  const RunSpans& runs = Mask ? Mask->spans_ : spans_;
  for (size_t from = 0; from < images.size(); from += kBatch) {
    const uint16_t* present[kBatch];
    size_t slot[kBatch];
    size_t count = 0;
    // A null image gets mean 0 and is left out of the batch; slot maps each summed image back to
    // its position in `means`.
    for (size_t k = from; k < std::min(images.size(), from + kBatch); ++k) {
      means[k] = 0.0;
      if (images[k]) present[count] = images[k], slot[count++] = k;
    }
    // A batch without images, or an AOI without pixels, keeps its zero means and skips the bounds
    // check.
    if (count == 0 || runs.pixels == 0) continue;
    // Every index the stretches reach must lie below `words` and within 32 bits; the check throws
    // before anything is summed.
    if (runs.first < 0 || uint64_t(runs.last) >= std::min<uint64_t>(words, uint64_t(UINT32_MAX) + 1))
      throw ERangeError("AOI pixel outside the frame");
    uint64_t sums[kBatch] = {};
    spanSums(build, count)(runs.spans.data(), runs.spans.size(), present, count, sums);
    for (size_t j = 0; j < count; ++j) means[slot[j]] = double(sums[j]) / double(runs.pixels);
  }
}

// A null frame gives a null image pointer, so the mean is 0.
double TBereich::getBildfeldMean(const Bildfeld* frame) const {
  double m = 0.0;
  const uint16_t* image = frame ? frame->data() : nullptr;
  getMeans({&image, 1}, kFrameElements, &m);
  return m;
}

double TBereich::getBildfeldMean(const WorkingFrame* frame) const {
  double m = 0.0;
  const uint16_t* image = frame ? frame->data() : nullptr;
  getMeans({&image, 1}, kWorkingFrameWords, &m);
  return m;
}

// getMeans already uses the mask when there is one, so the masked form answers the same.
double TBereich::getMaskedBildfeldMean(const Bildfeld* frame) const { return getBildfeldMean(frame); }

double TBereich::getDIBMean(const Dib8& dib) const { return dibMean(Mask ? Mask->Lines : Lines, dib); }

double TBereich::getMaskedDIBMean(const Dib8& dib) const { return getDIBMean(dib); }

void TBereich::calcMask(const Bildfeld* frame, uint8_t Limit) { calcMask(frame ? frame->data() : nullptr, Limit); }

void TBereich::calcMask(const WorkingFrame* frame, uint8_t Limit) { calcMask(frame ? frame->data() : nullptr, Limit); }

// Limit 0 removes the mask. Any other limit recreates or clears it and keeps the AOI pixels whose
// frame value is at least Limit, regrouped into runs row by row.
void TBereich::calcMask(const uint16_t* frame, uint8_t Limit) {
  if (Limit == 0) {
    Mask.reset();
    return;
  }
  if (!Mask)
    Mask = std::make_unique<TBereich>();
  else
    Mask->clearLines();
  // A null frame leaves the mask present but without runs.
  if (!frame) return;
  constexpr int W = kImageWidth, H = kImageHeight;
  std::vector<uint8_t> set(kImagePixels, 0);
  for (const ThLine& r : Lines) {
    if (r.Y < 0 || r.Y >= H) continue;
    for (int32_t x = std::max(r.X1, 0); x <= std::min(r.X2, W - 1); ++x) {
      const size_t i = size_t(x) + size_t(r.Y) * W;
      set[i] = frame[i] >= Limit;
    }
  }
  for (int y = 0; y < H; ++y) {
    const uint8_t* row = set.data() + size_t(y) * W;
    for (int x = 0; x < W; ++x) {
      // A run starts at a kept pixel whose left neighbour is not kept, and it extends while pixels
      // are kept. In a row with pixels 3, 4, 5 and 8 kept, the runs are 3..5 and 8..8.
      if (!row[x] || (x > 0 && row[x - 1])) continue;
      int end = x;
      while (end + 1 < W && row[end + 1]) ++end;
      Mask->Lines.push_back(ThLine{y, x, end});
    }
  }
  Mask->runsChanged();
}

void TBereich::rasterize() {
  // A mask is cut from the runs it was made for; new runs (a shape drawn
  // again, moved) have none until one is cut from them.
  Mask.reset();
  // The scratch raster is capped at 16384 pixels on each side.
  const int w = int(std::min<uint32_t>(Maxwidth, 1u << 14)), h = int(std::min<uint32_t>(MaxHeight, 1u << 14));
  Dib8 scratch(w, h);
  // Black ground, white outline, the AOI colour inside.
  scratch.palette().fill(RgbQuad{});
  scratch.palette()[1] = RgbQuad{255, 255, 255, 0};
  scratch.palette()[2] = RgbQuad{blueOf(color), greenOf(color), redOf(color), 0};
  Dib8Canvas canvas(scratch);
  DrawOn(canvas, 1.0, std::string(), true);
  // Pixels are recognised by the palette index the canvas assigns to the AOI colour.
  const uint8_t inside = canvas.indexOf(color);
  // The scan box, limited to the raster and one column past its right edge
  // (pixels outside never hold the AOI colour).
  const int32_t x0 = std::max(minX(), 0), x1 = std::min(maxX(), int32_t(w));
  const int32_t y0 = std::max(minY(), 0), y1 = std::min(maxY(), int32_t(h) - 1);
  // A run still open at the shape's right extreme closes there with that column included: with
  // maxX 40 and pixel 40 inside, X2 is 40.
  const int32_t xEnd = maxX();
  for (int32_t y = y0; y <= y1; ++y) {
    bool inRun = false;
    ThLine run;
    for (int32_t x = x0; x <= x1; ++x) {
      const bool isInside = scratch.inside(x, y) && scratch.pixel(x, y) == inside;
      if (!inRun && isInside) {
        inRun = true;
        run = ThLine{y, x, x};
      }
      if (!inRun) continue;
      if (!isInside || x == xEnd) {
        // A run that reaches past the raster ends at its last column.
        run.X2 = std::min(x, int32_t(w) - 1);
        Lines.push_back(run);
        inRun = false;
      }
    }
  }
  runsChanged();
}

// The base form only sets the canvas style: white pen and font, and a brush in the AOI colour that
// is solid when filled and clear otherwise. The shapes draw their own outlines.
void TBereich::DrawOn(Canvas& canvas, double scal, const std::string&, bool filled) {
  canvas.brushColor = color;
  canvas.fontColor = clWhite;
  canvas.fontSize = nearest(8 * scal);
  canvas.brushStyle = filled ? BrushStyle::Solid : BrushStyle::Clear;
  canvas.penColor = clWhite;
}

void TBereich::drawLabel(Canvas& canvas, double scal, const std::string& s) {
  const TColor pen = canvas.penColor;
  canvas.penColor = clWhite;
  canvas.brushColor = color;
  canvas.fontColor = clWhite;
  canvas.fontSize = nearest(8 * scal);
  // No label is drawn for Nr <= 0. A suffix gives text such as "3-a", placed at the bottom-right
  // corner (maxX, maxY) and shifted left by its width when the unscaled right edge plus the text
  // width would reach the image width.
  if (Nr > 0) {
    std::string text = std::to_string(Nr);
    if (!s.empty()) text += "-" + s;
    const int tw = canvas.textWidth(text);
    const int32_t right = maxX();
    const int x = tw + right >= kImageWidth ? scaled(scal, right) - tw : scaled(scal, right);
    canvas.textOut(x, scaled(scal, maxY()), text);
  }
  canvas.penColor = pen;
}

void TBereich::drawOnDIB(Dib8& dib, double value, bool filled) {
  Dib8Canvas canvas(dib);
  DrawOn(canvas, 1.0, std::string(), filled);
  // Grey level on the 0..1023 scale of the 8-bit picture.
  const uint8_t c = !(value >= 0) ? 0 : uint8_t(std::clamp(nearest(value * 255 / 1023), 0, 255));  // NaN: 0
  if (!filled || Lines.empty()) return;
  const auto fill = [&dib](int32_t y, int32_t from, int32_t to, uint8_t v) {
    for (int32_t x = from; x <= to; ++x) dib.setPixel(x, y, v);
  };
  if (!Mask) {
    // Each run is filled from X1 to X2 - 1, so its last column is left as it was.
    for (const ThLine& r : Lines) fill(r.Y, r.X1, r.X2 - 1, c);
    return;
  }
  // The AOI's runs black, then the masked part in c.
  std::vector<int32_t> rowEnd(MaxHeight, 0);
  for (const ThLine& r : Lines) {
    // rowEnd keeps the X2 of the last AOI run listed in each row. A mask run that reaches it also
    // drops that column, so the masked fill ends where the unmasked fill would.
    if (r.Y >= 0 && uint32_t(r.Y) < MaxHeight) rowEnd[size_t(r.Y)] = r.X2;
    fill(r.Y, r.X1, r.X2 - 1, 0);
  }
  for (const ThLine& r : Mask->Lines) {
    int32_t e = r.X2;
    if (r.Y >= 0 && uint32_t(r.Y) < MaxHeight && e >= rowEnd[size_t(r.Y)]) --e;
    fill(r.Y, r.X1, e, c);
  }
}

void TBereich::zoomDrawOn(Canvas& canvas, int32_t startX, int32_t startY) {
  // The points are shifted to the zoom origin only for the draw and then shifted back; the runs
  // are not touched.
  move(-startX, -startY);
  DrawOn(canvas, 1.0, std::string(), false);
  move(startX, startY);
}

void TBereich::MeanOn(Canvas& canvas) const {
  // Each run is drawn as one horizontal line.
  for (const ThLine& r : Lines) canvas.line(r.X1, r.Y, r.X2, r.Y);
}

std::vector<AoiPoint> TBereich::outline() const {
  // Only the stored points are included, without the moving point.
  std::vector<AoiPoint> out;
  for (int32_t i = 0; i < PointCnt; ++i) out.push_back(AoiPoint{points[size_t(i)].x, points[size_t(i)].y});
  return out;
}

void TBereich::loadFromStream(const std::vector<AoiPoint>& pts) {
  // The count is checked before anything is appended, so an oversized list leaves the points
  // unchanged. Loaded points are appended to any already stored.
  if (int64_t(PointCnt) + int64_t(pts.size()) > kMaxPoints)
    throw ERangeError("AOI with more than 100 points");
  for (const AoiPoint& p : pts) {
    points[size_t(PointCnt)] = CanvasPoint{p.x, p.y};
    ++PointCnt;
  }
  rasterize();
}

// ---- Rectangle ----

void TBRec::checkEndPoint(int32_t& X, int32_t& Y) const {
  const int32_t x0 = points[0].x, y0 = points[0].y;
  // Each axis keeps the second corner at least 3 pixels from the first. For example, with x0 = 10,
  // X = 11 becomes 13, X = 8 becomes 7, and X = 10 becomes 13.
  if (std::abs(x0 - X) < 3) X = x0 > X ? x0 - 3 : x0 + 3;
  if (std::abs(y0 - Y) < 3) Y = y0 > Y ? y0 - 3 : y0 + 3;
}

void TBRec::addPoint(int32_t X, int32_t Y) {
  checkEndPoint(X, Y);
  TBereich::addPoint(X, Y);
}

void TBRec::replace(int32_t& X, int32_t& Y) {
  // The minimum distance applies only once the first corner exists.
  if (PointCnt >= 1) checkEndPoint(X, Y);
  TBereich::replace(X, Y);
}

void TBRec::DrawOn(Canvas& canvas, double scal, const std::string& s, bool filled) {
  if (PointCnt == 0) return;
  TBereich::DrawOn(canvas, scal, s, filled);
  // While drawing, PointCnt is 1 and replace has put the moving corner in points[1], so the
  // rectangle follows the pointer.
  const CanvasPoint a = points[0], b = points[1];
  if (scal == 1.0)
    canvas.rectangle(a.x, a.y, b.x, b.y);
  else
    canvas.rectangle(scaled(scal, a.x), scaled(scal, a.y), scaled(scal, b.x), scaled(scal, b.y));
}

// ---- Ellipse ----

int32_t TBEli::minY() const {
  // points[0] lies on the centre line, and the vertical distance to points[1] is the radius. When
  // the smallest y is the centre's, the top is mirrored: for a.y = 50 and b.y = 70, minY gives 30
  // and maxY gives 70.
  const int32_t m = TBereich::minY();
  return m == points[0].y ? 2 * points[0].y - points[1].y : m;
}

int32_t TBEli::maxY() const {
  const int32_t m = TBereich::maxY();
  return m == points[0].y ? 2 * points[0].y - points[1].y : m;
}

void TBEli::DrawOn(Canvas& canvas, double scal, const std::string& s, bool filled) {
  TBereich::DrawOn(canvas, scal, s, filled);
  const CanvasPoint a = points[0], b = points[1];
  // r is negative when points[1] lies above the centre; the box from a.y - r to a.y + r still
  // covers both halves.
  const int32_t r = b.y - a.y;
  if (scal == 1.0) {
    canvas.ellipse(a.x, a.y - r, b.x, a.y + r);
  } else {
    const int32_t cy = scaled(scal, a.y), sr = scaled(scal, r);
    canvas.ellipse(scaled(scal, a.x), cy - sr, scaled(scal, b.x), cy + sr);
  }
}

// ---- Circle ----

void TBCir::addPoint(int32_t X, int32_t Y) {
  if (PointCnt == 0) {
    // The first point sets the box from d: a click at (100, 50) with d = 10 gives (80, 50) and
    // (120, 70). Later calls only rasterize again.
    points[0] = CanvasPoint{X - 2 * d, Y};
    points[1] = CanvasPoint{X + 2 * d, Y + 2 * d};
    PointCnt = 2;
  }
  rasterize();
}

void TBCir::replace(int32_t& X, int32_t& Y) {
  PointCnt = 0;
  clearLines();
  addPoint(X, Y);
}

void TBCir::loadFromStream(const std::vector<AoiPoint>& pts) {
  TBereich::loadFromStream(pts);
  // d comes back from the stored box as half the vertical distance: 70 - 50 gives 10.
  d = (points[1].y - points[0].y) / 2;
}

void TBCir::replaceAroundCentre() {
  // The current size becomes the default for new circles, and the circle is rebuilt around the
  // same centre.
  setDefaultDiameter(d);
  int32_t cx = (points[0].x + points[1].x) / 2, cy = points[0].y;
  replace(cx, cy);
}

void TBCir::increase() {
  // Sizes step 2, 3, 4, 7, 10 and so on; decrease walks the same steps back, and a size of 2 or
  // less stays unchanged.
  d = d == 2 ? 3 : (d == 3 ? 4 : d + 3);
  replaceAroundCentre();
}

void TBCir::decrease() {
  if (d > 4)
    d -= 3;
  else if (d == 4)
    d = 3;
  else if (d == 3)
    d = 2;
  replaceAroundCentre();
}

// ---- Polygon ----

void TBPoly::DrawOn(Canvas& canvas, double scal, const std::string& s, bool filled) {
  TBereich::DrawOn(canvas, scal, s, filled);
  if (finished) {
    canvas.polygon(std::span<const CanvasPoint>(points.data(), size_t(PointCnt)));
  } else {
    // The open outline up to the moving point behind the last vertex.
    const size_t n = size_t(std::min(PointCnt + 1, kMaxPoints));
    canvas.polyline(std::span<const CanvasPoint>(points.data(), n));
  }
}

void TBPoly::loadFromStream(const std::vector<AoiPoint>& pts) {
  TBereich::loadFromStream(pts);
  finished = true;
  // The base load has already rasterized; this second pass runs with finished set, so it draws the
  // closed polygon.
  rasterize();
}

// Keyed by the stored class name; an unknown name gives nullptr.
std::unique_ptr<TBereich> createAoi(std::string_view className) {
  if (className == "TBRec") return std::make_unique<TBRec>();
  if (className == "TBEli") return std::make_unique<TBEli>();
  if (className == "TBCir") return std::make_unique<TBCir>();
  if (className == "TBPoly") return std::make_unique<TBPoly>();
  return nullptr;
}

}  // namespace zovo
