// The image view with its on-screen canvas: the picture of an image box, the
// AOIs with their labels, the AOI being drawn, the zoom rectangle and the
// profile line painted over it at screen resolution, and the mouse handed to
// the AOI editor in image coordinates.
#pragma once

#include <QPointF>

#include <functional>
#include <vector>

#include "main/aoi_editor.h"
#include "main/ui/image_box_view.h"

class QPainter;

namespace zovo {

class PainterCanvas;
class ProgramContext;

/// The least height in view pixels of the AOI labels on the picture.
inline constexpr int kLeastLabelPixels = 11;

/// GUI thread. The run and the AOI editor must outlive the view.
class ImageCanvasView : public ImageBoxView {
  Q_OBJECT

 public:
  /// A view of the box; the AOI overlays and the mouse work only when
  /// `editing` (the image of the Image page).
  ImageCanvasView(ProgramContext& run, AoiEditor& editor, FrameBox& box, bool editing, QWidget* parent = nullptr);
  ~ImageCanvasView() override;

  /// Image pixels per view pixel and back: where image point (x, y) lies in
  /// the view and which image pixel a view position shows (the zoom window
  /// taken into account).
  QPointF viewPointOf(double x, double y) const;
  CanvasPoint imagePointAt(const QPointF& pos) const;
  /// View pixels per image pixel.
  double viewScale() const;

  /// Further layers painted over the overlays (other parts of the window:
  /// markers, the record browser's cross hair), in image coordinates.
  using Layer = std::function<void(PainterCanvas& canvas)>;
  void addLayer(Layer layer) { layers_.push_back(std::move(layer)); }

  /// The picture with everything painted over it (tests, screenshots).
  QImage grabView();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void paintOverlays(QPainter& painter);
  void followCursor();

  ProgramContext& run_;
  AoiEditor& editor_;
  bool editing_;
  std::vector<Layer> layers_;
};

}  // namespace zovo
