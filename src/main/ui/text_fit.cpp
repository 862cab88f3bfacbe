// Widths from the text.
#include "main/ui/text_fit.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace zovo {

int textWidth(const QWidget* w, const QString& sample) { return QFontMetrics(w->font()).horizontalAdvance(sample); }

void fitButtonToText(QAbstractButton* b) {
  const QFontMetrics fm(b->font());
  QStyleOptionButton opt;
  opt.initFrom(b);
  const QStyle* st = b->style();
  // The margin is the style's button margin and frame width on both sides, plus one average
  // character of slack.
  const int margins = 2 * st->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) +
                      2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b) + fm.averageCharWidth();
  b->setMinimumWidth(fm.horizontalAdvance(b->text()) + margins);
}

void fitFieldToText(QWidget* w, const QString& sample) {
  const QFontMetrics fm(w->font());
  int frame = 0;
  // A label counts its frame and margin on both sides, and any other frame counts its frame. A
  // line edit is not a QFrame, so it is matched separately and takes the style's frame plus 4.
  if (const auto* l = qobject_cast<const QLabel*>(w)) frame = 2 * l->frameWidth() + 2 * l->margin();
  else if (const auto* f = qobject_cast<const QFrame*>(w)) frame = 2 * f->frameWidth();
  if (qobject_cast<const QLineEdit*>(w)) frame = 2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
  const QMargins m = w->contentsMargins();
  // The contents margins on both sides and half an average character are added to the sample's
  // width.
  w->setMinimumWidth(fm.horizontalAdvance(sample) + frame + m.left() + m.right() + fm.averageCharWidth() / 2);
}

}  // namespace zovo
