// The pulse frame window "Frames" and the e-SP chart window "eSP Chart":
// thin views over the program's pulse frame content (main/pulse_frames.h).
#pragma once

#include <QDialog>

namespace zovo {

class ImageBoxView;
class ImageViews;

/// Sizes a window to its size hint, but no larger than the available area
/// of its screen, and moves it into that area.
void fitToScreen(QWidget& window);

/// "Frames": 20 frame screens in pairs with the difference of each pair
/// under them, their labels, the AOI chart, the curve chart, the up/down
/// control and "OK". GUI thread; the image views must outlive the window.
class PulseFrameWindow : public QDialog {
  Q_OBJECT

 public:
  explicit PulseFrameWindow(ImageViews& views, QWidget* parent = nullptr);
  ~PulseFrameWindow() override;

  ImageBoxView* frameScreen(int i) const { return frames_[i - 1]; }
  ImageBoxView* diffScreen(int p) const { return diffs_[p - 1]; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ImageBoxView* frames_[20] = {};
  ImageBoxView* diffs_[10] = {};
};

/// "eSP Chart": the AOI selector, "Autoscale", the curve chart and "OK".
class ESPChartWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ESPChartWindow(ImageViews& views, QWidget* parent = nullptr);
};

}  // namespace zovo
