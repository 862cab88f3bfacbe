// TColorButton.
#include "widgets/color_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace zovo {

TColorButton::TColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  color_ = palette().color(QPalette::Button);
}

void TColorButton::setColor(const QColor& c) {
  color_ = c;
  update();
}

void TColorButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool pushed = isDown(), disabled = !isEnabled(), focused = IsFocused();
  QRect r = rect().adjusted(0, 0, -1, -1);
  const QRect focusRect = r.adjusted(4, 4, -4, -4);
  // 1. The default or focused button: a frame in the window-frame colour.
  if (focused) {
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    r.adjust(1, 1, -1, -1);
  }
  // 2. Pushed: a shadow-coloured frame on the face colour; else the
  // style's push-button frame.
  if (pushed) {
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(palette().color(QPalette::Button));
    p.drawRect(r);
  } else {
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = r;
    opt.state |= QStyle::State_Raised;
    if (disabled) opt.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
    r.adjust(2, 2, -2, -2);
  }
  // 3. Pushed: the face moves one pixel right and down.
  if (pushed) r.translate(1, 1);
  // 4. The face in Color, the text centred on one line.
  p.fillRect(r.adjusted(1, 1, 0, 0), color_);
  p.setFont(font());
  if (disabled) {
    p.setPen(palette().color(QPalette::Light));
    p.drawText(r.translated(1, 1), Qt::AlignCenter, text());
    p.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
  } else {
    p.setPen(palette().color(QPalette::ButtonText));
  }
  p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
  // 5. The focus rectangle, 4 pixels inside the button.
  if (focused) {
    QStyleOptionFocusRect f;
    f.initFrom(this);
    f.rect = focusRect;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &f, &p, this);
  }
}

void TColorButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    emit rightPressed();
    return;
  }
  QPushButton::mousePressEvent(event);
}

void TColorButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click is a second press.
  mousePressEvent(event);
}

}  // namespace zovo
