// TColorButton: a push button painted in a colour of its own.
#pragma once

#include <QColor>
#include <QPushButton>

#include <functional>

namespace zovo {

/// The owner-draw state handed to OnDrawButton.
struct DrawButtonState {
  bool pushed = false;
  bool disabled = false;
  bool focused = false;
};

/// GUI thread.
class TColorButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TColorButton(const QString& text = {}, QWidget* parent = nullptr);

  /// The face colour (the window-button face colour at first).
  QColor Color() const { return color_; }
  void setColor(const QColor& c);
  /// Called after the face is drawn, with the face rectangle and the state.
  std::function<void(TColorButton&, QPainter&, const QRect&, const DrawButtonState&)> OnDrawButton;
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
