// TColorButton: a push button painted in a colour of its own.
#pragma once

#include <QColor>
#include <QPushButton>

namespace zovo {

/// GUI thread.
class TColorButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TColorButton(const QString& text = {}, QWidget* parent = nullptr);

  /// The face colour (the window-button face colour at first).
  QColor Color() const { return color_; }
  void setColor(const QColor& c);
  /// The focus flag: set while the button is the default button or has the focus.
  bool IsFocused() const { return hasFocus() || isDefault(); }

 signals:
  /// A right mouse press on the button.
  void rightPressed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QColor color_;
};

}  // namespace zovo
