// Drawing a chart store with QPainter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

class QPainter;

namespace zovo {

class WinRChart;

/// Lines and marks whose colour stands out from the plot's background less
/// than this contrast ratio (1 .. 21, as for text) are drawn with a contour.
inline constexpr double kMinItemContrast = 1.6;

/// The contour of items of `colour` on `background` (store colours, red in
/// the low byte): a darker shade of the colour on a light background, a
/// lighter one on a dark background; none when the colour stands out alone.
std::optional<uint32_t> contourColour(uint32_t colour, uint32_t background);

/// Draws the whole chart (background, grid, scales, frame, caption, items,
/// legend labels) into a view of chart.viewWidth() x chart.viewHeight()
/// pixels at the painter's origin. GUI thread (or any thread for an image).
void renderChart(const WinRChart& chart, QPainter& painter);

/// Draws items [from, to) clipped to the plot area. Consecutive lines of one
/// colour that join end to start are drawn as one polyline.
void renderItems(const WinRChart& chart, QPainter& painter, size_t from, size_t to);

}  // namespace zovo
