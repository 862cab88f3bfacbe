// The chart widget.
#include "widgets/chart_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "widgets/chart_render.h"

namespace zovo {

// Tells the chart its view size before the first paint, so pixel-to-data conversions work at once,
// and registers this widget as the chart's painter so the chart's repaint requests reach
// chartShow.
ChartWidget::ChartWidget(WinRChart& chart, QWidget* parent) : QWidget(parent), chart_(chart) {
  setMouseTracking(true);
  // paintEvent always covers the whole widget with the cached image, so Qt need not clear the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  chart_.setViewSize(width(), height());
  chart_.setPainter(this);
}

// Clears the chart's painter so the chart holds no pointer to this widget once it is destroyed.
ChartWidget::~ChartWidget() { chart_.setPainter(nullptr); }

// A full request, or one made while there is no valid cache, only marks the cache stale so
// paintEvent re-renders everything; otherwise items firstItem .. itemCount() are drawn onto the
// existing image.
void ChartWidget::chartShow(bool full, size_t firstItem) {
  if (full || !cacheValid_) {
    cacheValid_ = false;
  } else {
    QPainter p(&cache_);
    renderItems(chart_, p, firstItem, chart_.itemCount());
  }
  update();
}

void ChartWidget::paintEvent(QPaintEvent*) {
  // The cache is rebuilt when it is stale or its size no longer matches the widget, as after a
  // resize that happened before the paint.
  if (!cacheValid_ || cache_.size() != size()) {
    chart_.setViewSize(width(), height());
    cache_ = QImage(size(), QImage::Format_RGB32);
    QPainter p(&cache_);
    renderChart(chart_, p);
    cacheValid_ = true;
  }
  QPainter p(this);
  p.drawImage(0, 0, cache_);
  // The drag rectangle goes onto the widget, not into the cache, so it vanishes on the next paint
  // without re-rendering the chart.
  if (dragFrom_) {
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(*dragFrom_, dragTo_).normalized());
  }
}

void ChartWidget::setZoomWindow(bool on) {
  zoomWindow_ = on;
  // Switching off mid-drag drops the drag and repaints to erase its rectangle.
  if (!on && dragFrom_) {
    dragFrom_.reset();
    update();
  }
}

void ChartWidget::resizeEvent(QResizeEvent* event) {
  chart_.setViewSize(width(), height());
  cacheValid_ = false;
  QWidget::resizeEvent(event);
}

bool ChartWidget::insidePlot(const QPointF& pos) const {
  const PlotArea a = chart_.plotArea();
  // Half-open test: a point on the right or bottom edge counts as outside.
  return pos.x() >= a.left && pos.x() < a.left + a.width && pos.y() >= a.top && pos.y() < a.top + a.height;
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (dragFrom_) {
    dragTo_ = pos;
    update();
  }
  emit mouseMoveInChart(chart_.pixelToX(pos.x()), chart_.pixelToY(pos.y()), insidePlot(pos));
}

void ChartWidget::mousePressEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  // dragTo_ starts equal to dragFrom_, so the first paint draws an empty rectangle.
  if (zoomWindow_ && event->button() == Qt::LeftButton && insidePlot(pos)) dragFrom_ = dragTo_ = pos;
  emit mousePressInChart(chart_.pixelToX(pos.x()), chart_.pixelToY(pos.y()), event->button());
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (dragFrom_ && event->button() == Qt::LeftButton) {
    const QPointF from = *dragFrom_;
    dragFrom_.reset();
    update();
    // A few pixels are a click, not a drag.
    constexpr double kMinDrag = 4;
    // The horizontal move must reach 4 pixels, and a rightward drag also needs 4 vertical pixels.
    // From (100,50) to (110,51) gives no signal; to (90,51) does, because it goes left.
    if (std::abs(pos.x() - from.x()) >= kMinDrag && (pos.x() < from.x() || std::abs(pos.y() - from.y()) >= kMinDrag))
      emit zoomWindowDragged(chart_.pixelToX(from.x()), chart_.pixelToY(from.y()), chart_.pixelToX(pos.x()),
                             chart_.pixelToY(pos.y()));
  }
  // The release signal follows any zoom signal and is sent for every button.
  emit mouseReleaseInChart(chart_.pixelToX(pos.x()), chart_.pixelToY(pos.y()), event->button());
}

void ChartWidget::leaveEvent(QEvent* event) {
  emit mouseLeftChart();
  QWidget::leaveEvent(event);
}

}  // namespace zovo
