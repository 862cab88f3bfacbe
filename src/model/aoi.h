// Areas of interest: outlines drawn on the 640 x 480 image, turned into
// horizontal scanline runs, with means of frames and bitmaps over the runs and
// an optional threshold mask. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/frames.h"
#include "model/record_blocks.h"
#include "model/working_frame.h"
#include "platform/canvas.h"
#include "platform/dib.h"

namespace zovo {

/// One scanline run. For the runs of a shape X2 is the first pixel right of
/// the filled interior (normally the right outline pixel); for mask runs it
/// is the last pixel of the run. Means, Count, isInside and the mask take
/// X1..X2 inclusive; filling a bitmap takes X1..X2 - 1. X2 never lies past
/// the raster's right edge.
struct ThLine {
  int32_t Y = 0;
  int32_t X1 = 0;
  int32_t X2 = 0;
  bool operator==(const ThLine&) const = default;
};

/// The builds of the AOI pixel sums. Every build gives the same sums; the
/// means use the AVX2 one where the processor runs it.
enum class AoiSumsBuild { Portable, AVX2 };
bool runsAoiSumsBuild(AoiSumsBuild build);

/// The size that new circles receive from the main window, kept in the
/// program state (10 at start). Main thread.
int32_t defaultDiameter();
void setDefaultDiameter(int32_t d);

/// value / full scale as text with 3 decimals (5 significant digits), "."
/// as decimal point (the program's decimal separator, whatever the user's
/// locale): the value labels of the AOIs.
std::string relValueStr(double value);

/// An area of interest. The plain class holds runs only (masks and copies);
/// the shape classes below draw themselves and rasterize their outline.
class TBereich {
 public:
  static constexpr int kMaxPoints = 100;
  /// A run as a stretch of the image, row length 640: pixels start ..
  /// start + length - 1.
  struct PixelSpan {
    uint32_t start;
    uint32_t length;
  };

  TBereich() = default;
  virtual ~TBereich() = default;
  TBereich(const TBereich&) = delete;
  TBereich& operator=(const TBereich&) = delete;

  /// The class name a record file stores ("TBRec", ...); "TBereich" here.
  virtual std::string_view className() const { return "TBereich"; }

  // ---- Points ----
  /// All 100 points := (0, 0), no points stored (the runs stay).
  void clearPoints();
  /// Stores a point (at most 99; a 100th is dropped); rasterizes when the
  /// shape was waiting for its last point.
  virtual void addPoint(int32_t X, int32_t Y);
  /// The moving point behind the last stored one; ERangeError with 100
  /// points stored.
  virtual void replace(int32_t& X, int32_t& Y);
  /// The next point completes the shape.
  virtual bool lastPoint() const { return PointCnt == 1; }
  /// Sets point i (0..99, else ERangeError) without counting it.
  void setPoint(int32_t i, int32_t x, int32_t y);
  /// Point i counted from 1; 0 beyond the stored points.
  int32_t getPointX(int32_t i) const;
  int32_t getPointY(int32_t i) const;
  int32_t PointAnz() const { return PointCnt; }
  /// Extremes of the stored points; with none minX/minY are 32000 and
  /// maxX/maxY 0.
  int32_t minX() const;
  int32_t maxX() const;
  virtual int32_t minY() const;
  virtual int32_t maxY() const;
  /// Adds (dX, dY) to every stored point; the runs do not move.
  void move(int32_t dX, int32_t dY);
  /// Maps every stored point from a zoom window of zoomWidth x zoomHeight to
  /// width x height; the runs are not rebuilt.
  virtual void transform(int32_t zoomWidth, int32_t zoomHeight, int32_t width, int32_t height);

  void setId(int32_t i) { Nr = i; }
  int32_t getid() const { return Nr; }
  void setColor(TColor c) { color = c; }
  TColor getColor() const { return color; }
  /// The threshold mask (runs only), or null.
  const TBereich* getMask() const { return Mask.get(); }

  // ---- Runs ----
  const std::vector<ThLine>& lines() const { return Lines; }
  /// A run with Y = yy and X1 <= xx <= X2.
  bool isInside(int32_t xx, int32_t yy) const;
  /// Pixels covered: the sum of X2 - X1 + 1.
  int32_t Count() const;
  /// Copies the runs into B (created as a plain TBereich when null, else
  /// its runs are replaced).
  void copyLines(std::unique_ptr<TBereich>& B) const;

  // ---- Measurement ----
  /// Means over the AOI (its mask when it has one) of several 640 x 480
  /// 16-bit images in one walk over the runs: images[k] is the first pixel
  /// of an image of at least `words` pixels, or null. means[k] is 0 for a
  /// null image or an AOI without pixels. Sums are exact (64-bit).
  /// ERangeError for a run outside `words` pixels.
  void getMeans(std::span<const uint16_t* const> images, size_t words, double* means) const;
  /// The same with the sums of the given build (std::invalid_argument when
  /// the processor lacks it).
  void getMeansWith(AoiSumsBuild build, std::span<const uint16_t* const> images, size_t words,
                    double* means) const;
  /// Mean over the AOI (its mask when it has one) of a 640 x 480 16-bit
  /// frame; 0 for no frame or no pixels. Sums are 64-bit.
  double getBildfeldMean(const Bildfeld* frame) const;
  double getBildfeldMean(const WorkingFrame* frame) const;
  double getBildfeldMean(std::nullptr_t) const { return 0.0; }
  double getBildfeld16Mean(const Bildfeld16* frame) const { return getBildfeldMean(frame); }
  /// Mean of the bitmap's pixel values, scaled by full scale / 255.
  double getDIBMean(const Dib8& dib) const;
  /// The same over the mask's runs; the whole AOI when it has no mask.
  double getMaskedBildfeldMean(const Bildfeld* frame) const;
  double getMaskedBildfeld16Mean(const Bildfeld16* frame) const { return getMaskedBildfeldMean(frame); }
  double getMaskedDIBMean(const Dib8& dib) const;
  /// Limit 0 removes the mask; otherwise the mask holds the AOI's pixels
  /// whose frame value is at least Limit (no pixel for a null frame).
  void calcMask(const Bildfeld* frame, uint8_t Limit);
  void calcMask(const WorkingFrame* frame, uint8_t Limit);
  /// The same over the 640 x 480 image starting at `frame` (null: none).
  void calcMask(const uint16_t* frame, uint8_t Limit);
  void calcMask(std::nullptr_t, uint8_t Limit) { calcMask(static_cast<const uint16_t*>(nullptr), Limit); }

  // ---- Drawing ----
  /// Sets the canvas up for the AOI (white pen and font, the AOI colour as
  /// brush, solid when filled, font size nearest(8 scal)) and draws the
  /// outline at scale scal; s is not drawn.
  virtual void DrawOn(Canvas& canvas, double scal, const std::string& s, bool filled);
  /// The AOI number (and "-" s) beside the outline's lower right.
  void drawLabel(Canvas& canvas, double scal, const std::string& s);
  /// The outline and, when filled, the runs in the grey level of value
  /// (0..1023, negative or NaN: 0); with a mask only the masked pixels are lit.
  void drawOnDIB(Dib8& dib, double value, bool filled);
  /// The outline in the coordinates of a zoom window starting at
  /// (startX, startY).
  void zoomDrawOn(Canvas& canvas, int32_t startX, int32_t startY);
  /// Every run as a line in the canvas's pen.
  void MeanOn(Canvas& canvas) const;

  // ---- Record files ----
  /// The stored points, as a record file keeps the outline.
  std::vector<AoiPoint> outline() const;
  /// Appends the points of a record file's outline and rasterizes. More
  /// than 100 points in all is refused with ERangeError before anything
  /// changes.
  virtual void loadFromStream(const std::vector<AoiPoint>& points);

  /// Size of the raster the AOI is rasterized on.
  uint32_t Maxwidth = kImageWidth;
  uint32_t MaxHeight = kImageHeight;

 protected:
  /// Draws the AOI filled on a scratch raster and collects the runs of its
  /// colour inside the scan box.
  void rasterize();
  void clearLines() {
    Lines.clear();
    runsChanged();
  }
  /// Rebuilds the pixel stretches of the means from Lines; called whenever
  /// Lines changes.
  void runsChanged();
  void storePoint(int32_t i, int32_t x, int32_t y);
  /// Smallest (32000 with no points) or largest (0 with none) x or y.
  int32_t extreme(bool ofX, bool largest) const;

  int32_t Nr = 0;
  TColor color = clRed;
  std::array<CanvasPoint, kMaxPoints> points{};
  int32_t PointCnt = 0;
  std::vector<ThLine> Lines;
  std::unique_ptr<TBereich> Mask;

 private:
  /// The runs with pixels as stretches, runs that continue one another
  /// joined (a run ending at column 639 and one starting at column 0 of the
  /// next row), with the first and last pixel index and the pixel count:
  /// what the means walk, built once per change of the runs.
  struct RunSpans {
    std::vector<PixelSpan> spans;
    int64_t first = 0;
    int64_t last = -1;
    uint64_t pixels = 0;
  };
  RunSpans spans_;
};

/// Rectangle: points 0 and 1 are opposite corners, at least 3 pixels apart.
class TBRec : public TBereich {
 public:
  std::string_view className() const override { return "TBRec"; }
  void addPoint(int32_t X, int32_t Y) override;
  void replace(int32_t& X, int32_t& Y) override;
  void DrawOn(Canvas& canvas, double scal, const std::string& s, bool filled) override;
  /// Moves (X, Y) to 3 pixels from point 0 where it is closer in x or y.
  void checkEndPoint(int32_t& X, int32_t& Y) const;
};

/// Ellipse: point 0 the left end of the horizontal axis, point 1 (right end
/// x, bottom y); symmetric about the row of point 0.
class TBEli : public TBereich {
 public:
  std::string_view className() const override { return "TBEli"; }
  int32_t minY() const override;
  int32_t maxY() const override;
  void DrawOn(Canvas& canvas, double scal, const std::string& s, bool filled) override;
};

/// Circle of size d: centre (cx, cy) gives the points (cx - 2d, cy) and
/// (cx + 2d, cy + 2d), an ellipse in a square of side 4d.
class TBCir : public TBEli {
 public:
  std::string_view className() const override { return "TBCir"; }
  /// The first point is the centre; every call rasterizes.
  void addPoint(int32_t X, int32_t Y) override;
  /// Moves the circle to the centre (X, Y).
  void replace(int32_t& X, int32_t& Y) override;
  bool lastPoint() const override { return PointCnt == 2; }
  void loadFromStream(const std::vector<AoiPoint>& points) override;
  void setDiameter(int32_t dia) { d = dia; }
  int32_t diameter() const { return d; }
  /// d 2 -> 3, 3 -> 4, else + 3; the result becomes defaultDiameter and the
  /// circle is placed again around its centre.
  void increase();
  /// d above 4 shrinks by 3, 4 -> 3, 3 -> 2, else unchanged; then as increase.
  void decrease();

 private:
  void replaceAroundCentre();
  int32_t d = 10;
};

/// Polygon: the vertices in order; open (drawn as a polyline with the moving
/// point) until finished, then closed and filled by the even-odd rule.
class TBPoly : public TBereich {
 public:
  std::string_view className() const override { return "TBPoly"; }
  bool lastPoint() const override { return finished; }
  void DrawOn(Canvas& canvas, double scal, const std::string& s, bool filled) override;
  void loadFromStream(const std::vector<AoiPoint>& points) override;
  /// finished := more than 2 points stored; the next addPoint closes it.
  void finish() { finished = PointCnt > 2; }
  bool isFinished() const { return finished; }

 private:
  bool finished = false;
};

/// A new AOI of a class a record file names (TBRec, TBEli, TBCir, TBPoly);
/// null for any other name.
std::unique_ptr<TBereich> createAoi(std::string_view className);

}  // namespace zovo
