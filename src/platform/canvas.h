// The 2-D drawing surface with pen, brush and font that shapes draw on: the
// 8-bit bitmap has one (dib_canvas.h), the widgets give one over a QPainter.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zovo {

/// A platform colour value: red in the low byte, then green, then blue.
using TColor = uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;

inline constexpr uint8_t redOf(TColor c) { return uint8_t(c); }
inline constexpr uint8_t greenOf(TColor c) { return uint8_t(c >> 8); }
inline constexpr uint8_t blueOf(TColor c) { return uint8_t(c >> 16); }

struct CanvasPoint {
  int x = 0;
  int y = 0;
  bool operator==(const CanvasPoint&) const = default;
};

enum class BrushStyle : uint8_t { Solid, Clear };

/// Figures take a bounding box by two corners in any order whose right and
/// bottom edges are exclusive (x1..x2 - 1, y1..y2 - 1); the one-pixel outline
/// in the pen colour lies on the figure's outermost pixels and a solid brush
/// fills the rest. One thread at a time.
class Canvas {
 public:
  virtual ~Canvas() = default;

  TColor penColor = clBlack;
  int penWidth = 1;
  TColor brushColor = clWhite;
  BrushStyle brushStyle = BrushStyle::Solid;
  TColor fontColor = clBlack;
  int fontSize = 8;

  virtual void rectangle(int x1, int y1, int x2, int y2) = 0;
  virtual void ellipse(int x1, int y1, int x2, int y2) = 0;
  /// Closed back to the first vertex, filled by the even-odd rule.
  virtual void polygon(std::span<const CanvasPoint> points) = 0;
  /// Open segments through the points.
  virtual void polyline(std::span<const CanvasPoint> points) = 0;
  /// A pen line from (x1, y1) up to but not including (x2, y2).
  virtual void line(int x1, int y1, int x2, int y2) = 0;
  /// Width in pixels of a text in the current font.
  virtual int textWidth(std::string_view text) = 0;
  /// Writes text with its top-left corner at (x, y), on the brush colour
  /// when the brush is solid.
  virtual void textOut(int x, int y, std::string_view text) = 0;
};

}  // namespace zovo
