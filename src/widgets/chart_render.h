// Drawing a chart store with QPainter.
#pragma once

#include <cstddef>

class QPainter;

namespace zovo {

class WinRChart;

/// Draws the whole chart (background, grid, scales, frame, caption, items,
/// legend labels) into a view of chart.viewWidth() x chart.viewHeight()
/// pixels at the painter's origin. GUI thread (or any thread for an image).
void renderChart(const WinRChart& chart, QPainter& painter);

/// Draws items [from, to) clipped to the plot area. Consecutive lines of one
/// colour that join end to start are drawn as one polyline.
void renderItems(const WinRChart& chart, QPainter& painter, size_t from, size_t to);

}  // namespace zovo
