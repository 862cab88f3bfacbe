// ChartWidget: shows a chart store and keeps in step with its paint requests.
#pragma once

#include <QImage>
#include <QWidget>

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

 signals:
  /// The mouse moved; inside tells whether it is over the plot area.
  void mouseMoveInChart(double x, double y, bool inside);
  void mousePressInChart(double x, double y, Qt::MouseButton button);
  void mouseReleaseInChart(double x, double y, Qt::MouseButton button);
  /// The mouse left the widget.
  void mouseLeftChart();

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
};

}  // namespace zovo
