// TRoundLed.
#include "widgets/round_led.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

namespace zovo {

// The on and off lists hold their colours in matching positions, so position n of one list pairs
// with position n of the other.
QColor ledColor(TLedOnColors c) {
  switch (c) {
    case TLedOnColors::lcSilver: return QColor(192, 192, 192);
    case TLedOnColors::lcRed: return QColor(255, 0, 0);
    case TLedOnColors::lcLime: return QColor(0, 255, 0);
    case TLedOnColors::lcYellow: return QColor(255, 255, 0);
    case TLedOnColors::lcBlue: return QColor(0, 0, 255);
    case TLedOnColors::lcFuchsia: return QColor(255, 0, 255);
    case TLedOnColors::lcAqua: return QColor(0, 255, 255);
    case TLedOnColors::lcWhite: return QColor(255, 255, 255);
  }
  // Reached only for a value outside the enumerators, such as one made by a cast.
  return Qt::red;
}

QColor ledColor(TLedOffColors c) {
  switch (c) {
    case TLedOffColors::lcBlack: return QColor(0, 0, 0);
    case TLedOffColors::lcMaroon: return QColor(128, 0, 0);
    case TLedOffColors::lcGreen: return QColor(0, 128, 0);
    case TLedOffColors::lcOlive: return QColor(128, 128, 0);
    case TLedOffColors::lcNavy: return QColor(0, 0, 128);
    case TLedOffColors::lcPurple: return QColor(128, 0, 128);
    case TLedOffColors::lcTeal: return QColor(0, 128, 128);
    case TLedOffColors::lcGray: return QColor(128, 128, 128);
  }
  return Qt::darkRed;
}

TRoundLed::TRoundLed(QWidget* parent) : QWidget(parent) {
  setFixedSize(kSize, kSize);
  // The corners outside the round bezel stay transparent, so the parent shows through.
  setAttribute(Qt::WA_TranslucentBackground);
}

void TRoundLed::setLedOnColor(TLedOnColors c) {
  onColor_ = c;
  // The cast keeps the position: lcYellow, the fourth on colour, picks lcOlive, the fourth off
  // colour.
  if (AutoSelectColor) offColor_ = TLedOffColors(int(c));
  update();
}

void TRoundLed::setLedOffColor(TLedOffColors c) {
  offColor_ = c;
  if (AutoSelectColor) onColor_ = TLedOnColors(int(c));
  update();
}

void TRoundLed::setBlinkRate(int ms) {
  blinkRate_ = ms;
  if (blink_) blink_->setInterval(ms);
}

void TRoundLed::setLedStatus(TLedStatus s) {
  if (s != status_) {
    // A change of status drops any blink timer. Setting lsBlink again keeps the running timer, so
    // its rhythm is not restarted.
    delete blink_;
    blink_ = nullptr;
  }
  status_ = s;
  switch (s) {
    // Off and on set the bulb directly; blinking starts from the current state and toggles it once
    // per interval.
    case TLedStatus::lsOff: lit_ = false; break;
    case TLedStatus::lsOn: lit_ = true; break;
    case TLedStatus::lsBlink:
      if (!blink_) {
        // Parented to the LED, so the timer is deleted with the widget.
        blink_ = new QTimer(this);
        blink_->setInterval(blinkRate_);
        connect(blink_, &QTimer::timeout, this, [this] {
          lit_ = !lit_;
          update();
        });
        blink_->start();
      }
      break;
  }
  update();
}

void TRoundLed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by 1.5 so the 1-pixel bezel pen stays inside the 16-pixel square.
  const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  // The bezel, then the bulb in the on or off colour with a highlight.
  p.setPen(QPen(QColor(90, 90, 90), 1.0));
  p.setBrush(QColor(200, 200, 200));
  p.drawEllipse(r);
  const QColor bulb = lit_ ? ledColor(onColor_) : ledColor(offColor_);
  // The highlight's centre lies a sixth of the size up and left of the middle, as if lit from the
  // top left.
  QRadialGradient g(r.center() - QPointF(r.width() / 6, r.height() / 6), r.width() / 2);
  // A lit bulb is brightened to 160% at the highlight, a dark one only to 120%.
  g.setColorAt(0, bulb.lighter(lit_ ? 160 : 120));
  g.setColorAt(1, bulb);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  // The bulb is inset another 1.5 pixels, so a ring of the bezel shows around it.
  p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
}

}  // namespace zovo
