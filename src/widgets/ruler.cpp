// TRuler.
#include "widgets/ruler.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "widgets/ruler_scale.h"

namespace zovo {

TRuler::TRuler(QWidget* parent) : QFrame(parent) { setObjectName("Ruler"); }

void TRuler::setScale(int leftVal, int rightVal, int leftDist, int rightDist) {
  LeftVal = leftVal;
  RightVal = rightVal;
  LeftDist = leftDist;
  RightDist = rightDist;
  update();
}

void TRuler::paintEvent(QPaintEvent* event) {
  // The frame is drawn first, so the ticks and labels lie on top of its border.
  QFrame::paintEvent(event);
  QPainter p(this);
  p.setFont(font());
  const QFontMetrics fm(font());
  // Orientation follows the current shape, so a resize can switch it.
  const bool horizontal = Horizontal();
  const int length = horizontal ? width() : height();
  // Labels come no closer together than the width of "9999" in this font.
  const auto ticks = rulerTicks(length, LeftVal, RightVal, LeftDist, RightDist, fm.horizontalAdvance("9999"));
  p.setPen(Qt::gray);
  for (const RulerTick& t : ticks) {
    const int len = t.major ? 5 : 3;
    // Ticks hang from the bottom edge or the right edge: 5 pixels long for labelled ticks, 3 for
    // the others.
    if (horizontal)
      p.drawLine(t.position, height() - len, t.position, height() - 1);
    else
      p.drawLine(width() - len, t.position, width() - 1, t.position);
  }
  p.setPen(palette().color(QPalette::WindowText));
  for (const RulerTick& t : ticks) {
    if (!t.major) continue;
    const QString text = QString::number(t.value);
    const int tw = fm.horizontalAdvance(text);
    // Centred on its tick, but whole: a label at an end moves inside.
    if (horizontal)
      p.drawText(std::clamp(t.position - tw / 2, 0, std::max(0, width() - tw)), height() - 7, text);
    else
      p.drawText(width() - 7 - tw, std::clamp(t.position + fm.ascent() / 2, fm.ascent(), std::max(fm.ascent(), height())),
                 text);
  }
}

}  // namespace zovo
