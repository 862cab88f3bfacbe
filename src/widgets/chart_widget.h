// ChartWidget: shows a chart store and keeps in step with its paint requests.
#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>

#include "model/chart_store.h"

namespace zovo {

/// Draws a WinRChart. The chart's Show repaints everything, ShowNew only the
/// items added since (onto the widget's cached image). The widget sets the
/// chart's view size to its own and reports the mouse in data values.
/// GUI thread; the chart must outlive the widget.
class ChartWidget : public QWidget, public ChartPainter {
  Q_OBJECT

 public:
  explicit ChartWidget(WinRChart& chart, QWidget* parent = nullptr);
  ~ChartWidget() override;

  WinRChart& chart() const { return chart_; }
  void chartShow(bool full, size_t firstItem) override;
  /// The zoom window: while on, a drag with the left button inside the plot
  /// area shows its rectangle and ends in zoomWindow (off at start).
  void setZoomWindow(bool on);
  bool zoomWindow() const { return zoomWindow_; }

 signals:
  /// The mouse moved; inside tells whether it is over the plot area.
  void mouseMoveInChart(double x, double y, bool inside);
  void mousePressInChart(double x, double y, Qt::MouseButton button);
  void mouseReleaseInChart(double x, double y, Qt::MouseButton button);
  /// The mouse left the widget.
  void mouseLeftChart();
  /// A zoom-window drag ended: from (x0, y0) to (x1, y1) in data values.
  void zoomWindowDragged(double x0, double y0, double x1, double y1);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool insidePlot(const QPointF& pos) const;

  WinRChart& chart_;
  QImage cache_;
  bool cacheValid_ = false;
  bool zoomWindow_ = false;
  /// The drag of the zoom window: where it began and where the mouse is.
  std::optional<QPointF> dragFrom_;
  QPointF dragTo_;
};

}  // namespace zovo
