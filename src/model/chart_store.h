// WinRChart: the program's chart as a Qt-free store of items (lines, marks
// and texts with a class and a layer), an x and a y scale, a grid, colours,
// a caption and legend labels. A widget draws it (widgets/chart_widget.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zovo {

/// Colour values as the program stores them: red in the low byte, then
/// green, then blue; a high byte of 0xFF marks a system colour number.
namespace colours {
inline constexpr uint32_t clBlack = 0x000000;
inline constexpr uint32_t clMaroon = 0x000080;
inline constexpr uint32_t clGreen = 0x008000;
inline constexpr uint32_t clOlive = 0x008080;
inline constexpr uint32_t clNavy = 0x800000;
inline constexpr uint32_t clPurple = 0x800080;
inline constexpr uint32_t clTeal = 0x808000;
inline constexpr uint32_t clGray = 0x808080;
inline constexpr uint32_t clSilver = 0xC0C0C0;
inline constexpr uint32_t clRed = 0x0000FF;
inline constexpr uint32_t clLime = 0x00FF00;
inline constexpr uint32_t clYellow = 0x00FFFF;
inline constexpr uint32_t clBlue = 0xFF0000;
inline constexpr uint32_t clFuchsia = 0xFF00FF;
inline constexpr uint32_t clAqua = 0xFFFF00;
inline constexpr uint32_t clWhite = 0xFFFFFF;
inline constexpr uint32_t clOrange = 0x0080FF;
inline constexpr uint32_t kSystemColour = 0xFF000000;
/// The system colour with that number (clMenuHighlight is systemColour(29)).
constexpr uint32_t systemColour(uint32_t n) { return kSystemColour | n; }
/// The RGB value (0xRRGGBB) of a colour value; system colours map to the
/// usual desktop colours (window white, text black, highlight blue, face grey).
uint32_t toRgb(uint32_t colour);
}  // namespace colours

/// Mark symbols. Kinds 3, 6, 9, ... 39 are the 13 outline shapes in the
/// order of MarkShape; the kind after each is the same shape filled and the
/// one after that a small filled one; kinds 0 to 2 are dots. Kinds repeat
/// every 42.
enum class MarkShape : uint8_t {
  Square, Circle, TriangleUp, TriangleDown, Diamond, Cross, Plus, Star,
  TriangleLeft, TriangleRight, Hexagon, HorizontalBar, VerticalBar, Dot,
};
struct MarkSymbol {
  MarkShape shape = MarkShape::Dot;
  bool filled = false;
  bool small = false;
};
MarkSymbol markSymbol(int kind);

enum class ChartItemKind : uint8_t { None, Line, Mark, Text };

/// One item. A line runs from (x1, y1) to (x2, y2); a mark and a text sit at
/// (x1, y1). Coordinates are data values of the chart's scales.
struct ChartItem {
  ChartItemKind kind = ChartItemKind::None;
  uint8_t cls = 0;     ///< class; 255 is skipped by the extreme-x searches
  uint8_t mark = 0;    ///< mark symbol kind
  int32_t layer = 0;
  uint32_t colour = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string text;
};

/// A text label of the chart, used for legend lines.
struct ChartLabel {
  std::string text;
  uint32_t colour = colours::clBlack;
  double y = 0;  ///< height as a data value
  bool visible = false;
};

/// The plot area in pixels of a view of the given size.
struct PlotArea {
  int left = 0, top = 0, width = 1, height = 1;
};

/// Told when the chart asks to be painted. Any painter (a widget) keeps in
/// step by repainting everything (full) or only the items from firstItem on.
class ChartPainter {
 public:
  virtual ~ChartPainter() = default;
  virtual void chartShow(bool full, size_t firstItem) = 0;
};

/// The chart. Items keep the order they were made in; new items take the
/// current data colour, class default and layer. Main thread.
class WinRChart {
 public:
  WinRChart();

  // ---- scales -------------------------------------------------------------------
  double RangeLoX() const { return loX_; }
  double RangeHiX() const { return hiX_; }
  double RangeLoY() const { return loY_; }
  double RangeHiY() const { return hiY_; }
  void SetRangeLoX(double v) { loX_ = v, layoutChanged_ = true; }
  void SetRangeHiX(double v) { hiX_ = v, layoutChanged_ = true; }
  void SetRangeLoY(double v) { loY_ = v, layoutChanged_ = true; }
  void SetRangeHiY(double v) { hiY_ = v, layoutChanged_ = true; }
  /// 1 = RangeLoX, 2 = RangeLoY, 3 = RangeHiX, 4 = RangeHiY; else 0.0.
  double GetRange(int rangeIdx) const;

  // ---- grid, colours, caption, labels -----------------------------------------
  /// No grid lines.
  void ResetGrid();
  /// Grid lines in grey, spaced dx and dy.
  void SetGrid(double dx, double dy);
  void SetGridDx(double dx) { gridDx_ = dx, layoutChanged_ = true; }
  void SetGridDy(double dy) { gridDy_ = dy, layoutChanged_ = true; }
  bool gridOn() const { return gridOn_; }
  double gridDx() const { return gridDx_; }
  double gridDy() const { return gridDy_; }
  uint32_t gridColour() const { return gridColour_; }

  /// The data colour new items take.
  void setColor(uint32_t c) { dataColour_ = c; }
  /// 1 = frame colour, 2 = chart colour, 3 = font colour, 4 = data colour; else 0.
  uint32_t getCol(int col) const;
  void setFrameColour(uint32_t c) { frameColour_ = c, layoutChanged_ = true; }
  void setChartColour(uint32_t c) { chartColour_ = c, layoutChanged_ = true; }
  void setFontColour(uint32_t c) { fontColour_ = c, layoutChanged_ = true; }

  void SetTitle(std::string_view title) { title_ = title, layoutChanged_ = true; }
  const std::string& title() const { return title_; }

  /// Legend line nr: text label nr + 1 in font colour col, at the height of
  /// data value 10.65 - 1.5 nr near the right edge, shown.
  void Legend(int nr, std::string_view legendName, uint32_t col);
  void showLegend(int nr, bool show);
  const std::vector<ChartLabel>& labels() const { return labels_; }

  // ---- items --------------------------------------------------------------------
  /// Class and layer of the items made from now on.
  void setClassDefault(uint8_t cls) { classDefault_ = cls; }
  void setLayer(int32_t layer) { layer_ = layer; }
  uint8_t classDefault() const { return classDefault_; }
  int32_t layer() const { return layer_; }

  /// Moves the pen (no item).
  void MoveTo(double x, double y) { penX_ = x, penY_ = y; }
  /// A line from the pen to (x, y); the pen follows.
  void DrawTo(double x, double y);
  /// A line in the data colour; the pen ends at (x2, y2).
  void Line(double x1, double y1, double x2, double y2);
  void Draw(double xx1, double yy1, double xx2, double yy2) { Line(xx1, yy1, xx2, yy2); }
  /// The sides left, top, right, bottom of the rectangle in colour; the data
  /// colour stays as it was.
  void Frame(double x1, double y1, double x2, double y2, uint32_t color);
  /// 20 dashes from xx1 towards xx2 (each 1/40 of the way, with gaps as
  /// long), class 255; DrawshortDotted draws each a quarter as long.
  void DrawDotted(double xx1, double yy1, double xx2, double yy2);
  void DrawshortDotted(double xx1, double yy1, double xx2, double yy2);
  void MarkAt(double x, double y, int mk);
  /// A mark whose item gets class cl.
  void MarkAtClass(double x, double y, int mk, uint8_t cl);
  void Text(double x, double y, std::string_view text);

  /// Removes all items.
  void clearIt();
  /// Removes every item of the layer (and class).
  void RemoveItemsByLayer(int32_t layer);
  void RemoveItemsByLayerClass(int32_t layer, uint8_t cls);

  size_t itemCount() const { return items_.size(); }
  const std::vector<ChartItem>& items() const { return items_; }
  /// The most recent item; nullptr when there is none.
  ChartItem* LastItem() { return items_.empty() ? nullptr : &items_.back(); }
  /// The item reaching furthest right (left) among those whose class is not
  /// 255, above 1e-30 (below 1e30); an item of kind None when there is none.
  ChartItem FindmaxXItemReal() const;
  ChartItem FindminXItemReal() const;
  /// The item of that kind (None: any) nearest to the data point (x, y),
  /// measured in pixels of the current view; -1 when there is none.
  int FindNearestItem(double x, double y, ChartItemKind kind, double& pixelDistance) const;

  // ---- view and painting ---------------------------------------------------------
  /// The pixel size of the view that shows the chart (the widget sets it).
  void setViewSize(int width, int height);
  int viewWidth() const { return viewW_; }
  int viewHeight() const { return viewH_; }
  /// Where the data area lies in the view.
  PlotArea plotArea() const;
  /// Data value to pixel and back, in the current view.
  double xToPixel(double x) const;
  double yToPixel(double y) const;
  double pixelToX(double px) const;
  double pixelToY(double py) const;

  /// Paints the whole chart.
  void Show();
  /// Paints only the items made since the last painting (everything when
  /// scales, grid, caption or colours changed or items were removed).
  void ShowNew();
  void setPainter(ChartPainter* painter) { painter_ = painter; }
  /// Number of Show and ShowNew calls that painted everything / only new items.
  int fullPaints() const { return fullPaints_; }
  int partialPaints() const { return partialPaints_; }

 private:
  ChartItem& add(ChartItemKind kind);
  void dashes(double xx1, double yy1, double xx2, double yy2, double f);
  void itemsRemoved();

  std::vector<ChartItem> items_;
  double loX_ = 0, hiX_ = 100, loY_ = 0, hiY_ = 100;
  bool gridOn_ = false;
  double gridDx_ = 10, gridDy_ = 10;
  uint32_t gridColour_ = colours::clGray;
  uint32_t dataColour_ = colours::clBlack;
  uint32_t frameColour_ = colours::clBlack;
  uint32_t chartColour_ = colours::clWhite;
  uint32_t fontColour_ = colours::clBlack;
  std::string title_;
  std::vector<ChartLabel> labels_;
  uint8_t classDefault_ = 0;
  int32_t layer_ = 0;
  double penX_ = 0, penY_ = 0;
  int viewW_ = 640, viewH_ = 400;
  ChartPainter* painter_ = nullptr;
  size_t painted_ = 0;          // items the painter has drawn
  bool layoutChanged_ = true;   // the next painting must be whole
  int fullPaints_ = 0, partialPaints_ = 0;
};

}  // namespace zovo
