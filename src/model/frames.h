// Frame buffers, the full-scale value and the whole-frame helpers that the
// instrument layer, the record set and the main window share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

namespace zovo {

/// The working image: 640 x 480, row-major, pixel (x, y) at x + 640 y.
inline constexpr int kImageWidth = 640;
inline constexpr int kImageHeight = 480;
inline constexpr size_t kImagePixels = 307200;
/// Every frame is allocated at its full size, room for 1280 x 960 plus one.
inline constexpr size_t kFrameElements = 1228801;
inline constexpr size_t kMaxPixelCount = 1228800;
/// Size of a frame buffer and of an accumulator in bytes.
inline constexpr size_t kFrameBytes = kFrameElements * sizeof(uint16_t);
inline constexpr size_t kAccumulatorBytes = kFrameElements * sizeof(int32_t);

/// A frame of unsigned 16-bit pixels: every stored image, parameter image,
/// correction frame and camera frame. Frames are passed by pointer; a null
/// pointer means "no image" and every helper below accepts it.
using Bildfeld = std::array<uint16_t, kFrameElements>;
/// 16-bit camera data (the same layout).
using Bildfeld16 = Bildfeld;
/// An accumulator frame: pixel values times 256 (8 fractional bits).
using IntBildfeld = std::array<int32_t, kFrameElements>;

/// Frames start on a cache line, so that the whole-frame passes' wide loads
/// and stores never straddle two lines (the allocator alone puts large
/// blocks 16 bytes past one).
inline constexpr size_t kFrameAlignment = 64;

/// Frees what `newFrame` and `newAccumulator` allocate.
struct FrameMemoryDelete {
  void operator()(Bildfeld* p) const;
  void operator()(IntBildfeld* p) const;
};

/// Owned frames. `newFrame` and `newAccumulator` answer zeroed buffers. A
/// frame on memory the process had not used before gets its zeroes from the
/// system's fresh pages, which take memory only where the frame is first
/// written: most frames hold a 640 x 480 image in room for 1280 x 960, and
/// many are never written at all, so that filling each with zeroes up front
/// would cost a program start more than all else it does. Memory given back
/// and taken again is cleared.
using FrameBuffer = std::unique_ptr<Bildfeld, FrameMemoryDelete>;
using AccumulatorBuffer = std::unique_ptr<IntBildfeld, FrameMemoryDelete>;
FrameBuffer newFrame();
AccumulatorBuffer newAccumulator();

/// Has the system back the first `elements` of a frame with memory now,
/// without changing what the frame holds (nothing for null; at most the
/// whole frame). For the buffers a real-time thread writes: a first write to
/// a page waits on the system to supply it, which a thread that must keep
/// pace with the camera should not do in the middle of a pulse.
void prepareFrame(const Bildfeld* frame, size_t elements);
void prepareAccumulator(const IntBildfeld* accumulator, size_t elements);

/// The saturation-pulse frame sets and their per-frame bookkeeping.
inline constexpr int kSpFrameCount = 60;
using TFrameFeld = std::array<Bildfeld*, kSpFrameCount>;
using TFrameFeld16 = std::array<Bildfeld16*, kSpFrameCount>;
using TFrameStatusFeld = std::array<uint8_t, kSpFrameCount>;
using TFrameI = std::array<int32_t, kSpFrameCount>;
using TFrameIDFeld = std::array<uint32_t, kSpFrameCount>;
using TFrameQSFeld = std::array<uint32_t, kSpFrameCount>;

/// Status of a saturation-pulse frame.
inline constexpr int kSpFrameEmpty = 0;
inline constexpr int kSpFramePulse = 10;  ///< taken during the pulse
inline constexpr int kSpFrameLow = 15;    ///< measuring light off
inline constexpr int kSpFrameHigh = 30;   ///< measuring light on

/// Rounds to the nearest integer, ties to even, for |v| < 2^51: the pixel
/// loops' cheap form of nearbyint (the FPU runs in its default rounding mode).
inline double roundPixel(double v) {
  constexpr double kMagic = 6755399441055744.0;  // 1.5 x 2^52
  return (v + kMagic) - kMagic;
}

// ---- Full scale and display shift ------------------------------------------
// One value in the program state (platform/program_state.h), 1023 at start.
// Any thread may read it; the main thread changes it.

/// Sets full scale (1..65535, else ERangeError) and recomputes the display
/// shift: the smallest s >= 0 with (full scale + 1) >> s <= 256.
void setFullScale(int32_t value);
int32_t fullScale();
int displayShift();
/// The image threshold of k 256ths: k (full scale + 1) div 256.
int32_t fullScaleThreshold(int k);

/// Full scale and the thresholds the image and AOI computations use, taken
/// from the current full scale when made.
struct ImageThresholds {
  int32_t fs = fullScale();
  int32_t t1 = fullScaleThreshold(1);
  int32_t t2 = fullScaleThreshold(2);
  int32_t t5 = fullScaleThreshold(5);
  int32_t t12 = fullScaleThreshold(12);
  int32_t t25 = fullScaleThreshold(25);
  int32_t t254 = fullScaleThreshold(254);
};

// ---- Frame format ------------------------------------------------------------
// The current camera format, in the program state: 640 x 480 (307,200
// pixels) at start, 1280 x 960 at the high resolution. The camera object
// sets it; the pixel-count helpers work over it, the image computations
// always over the 640 x 480 image.

/// Sets the current width and height; their product must lie in
/// 1..1,228,800 (else ERangeError, nothing changed).
void setFrameFormat(int width, int height);
int frameWidth();
int frameHeight();
size_t pixelCount();

// ---- Whole-frame helpers -------------------------------------------------------

/// Over the pixel count: dst := min(src + dst, limit), added in 32 bits;
/// a limit outside 0..65535 is taken as its nearest bound. Nothing when src
/// or dst is null.
void addFrameSaturating(const Bildfeld* src, Bildfeld* dst, int32_t limit);
/// dst null: nothing; src null: dst cleared; else dst := src, over the pixel count.
void copyFrame(const Bildfeld* src, Bildfeld* dst);
/// Every pixel over the pixel count shifted right by one; nothing for null.
void halveFrame(Bildfeld* frame);
/// Copies n words (at most a whole frame) from src to dst; nothing for null.
void copyWords(const Bildfeld* src, Bildfeld* dst, size_t n);
/// Sum of the pixels at 75 i, i = 0 .. 4,092 (the last sample is 306,900);
/// 0 for null.
uint32_t quickFrameSum(const Bildfeld* frame);
/// The same sampling over an accumulator.
int64_t quickAccumulatorSum(const IntBildfeld* accumulator);
/// The same over the first n values of an accumulator's copy (samples past
/// n left out); 0 for null.
int64_t quickAccumulatorSum(const int32_t* values, size_t n);
/// Zeroes the first 307,200 pixels of every frame of the set.
void clearSpFrameBuffers(const TFrameFeld& frames);
/// Pixel i swaps with pixel (pixel count - 1 - i).
void rotateFrame180(Bildfeld* frame);
/// Left-right mirror of every row of the current format.
void mirrorFrameRows(Bildfeld* frame);
/// Top-bottom mirror: row r swaps with row height - 1 - r.
void flipFrameRows(Bildfeld* frame);
/// Sum of the first 30,721 pixels shifted right by 8; 0 for null.
uint32_t frameCheckValue(const Bildfeld* frame);
/// True for null or when all 307,200 pixels are 0.
bool isEmptyFrame(const Bildfeld* frame);
/// Largest of the 307,200 pixels; 0 for null.
uint16_t maxPixel(const Bildfeld* frame);
/// With m = maxPixel != 0: every pixel := round(pixel x full scale / m).
void normalizeFrameToFullScale(Bildfeld* frame);
/// In place, every one of the 307,200 pixels := round(pixel x factor),
/// limited to 0 .. full scale. A factor that is NaN or infinite is refused
/// with ERangeError before any pixel changes.
void scaleFrame(Bildfeld* frame, double factor);
/// True when every character is a digit 0..9 (also for the empty text).
bool isAllDigits(std::string_view text);

/// The brightest pixels of a frame, for the fluorescence acquisition thread.
class max1000 {
 public:
  static constexpr int kSize = 400;
  /// Pixel indices; 0 = unused. At most kSize - 1 entries are used.
  std::array<int32_t, kSize> MP{};

  void reset() { MP.fill(0); }
  /// Lists the indices of the brightest working pixels: all pixels of the
  /// largest value m in index order, then those of m - 1, ... down to 1,
  /// until 399 indices are listed.
  void findMax(const Bildfeld* bild);
  /// Sum of the listed pixels' values, up to the first unused entry.
  int64_t Summe(const Bildfeld* bild) const;
};

}  // namespace zovo
