// TRuler: a scale drawn on a panel, numbers along its long side.
#pragma once

#include <QFrame>

namespace zovo {

/// Horizontal when it is wider than high. GUI thread.
class TRuler : public QFrame {
  Q_OBJECT

 public:
  explicit TRuler(QWidget* parent = nullptr);

  int LeftVal = 0, RightVal = 1000;
  int LeftDist = 0, RightDist = 0;
  bool Horizontal() const { return height() < width(); }
  /// Sets the four values and redraws.
  void setScale(int leftVal, int rightVal, int leftDist = 0, int rightDist = 0);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zovo
