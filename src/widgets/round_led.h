// TRoundLed: a round LED, lit, dark or blinking, in one of eight colour pairs.
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace zovo {

enum class TLedOnColors { lcSilver, lcRed, lcLime, lcYellow, lcBlue, lcFuchsia, lcAqua, lcWhite };
enum class TLedOffColors { lcBlack, lcMaroon, lcGreen, lcOlive, lcNavy, lcPurple, lcTeal, lcGray };
enum class TLedStatus { lsOff, lsOn, lsBlink };

QColor ledColor(TLedOnColors c);
QColor ledColor(TLedOffColors c);

/// The control keeps the size of its LED picture. GUI thread.
class TRoundLed : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 16;

  explicit TRoundLed(QWidget* parent = nullptr);

  bool AutoSelectColor = true;
  TLedOnColors LedOnColor() const { return onColor_; }
  TLedOffColors LedOffColor() const { return offColor_; }
  /// With AutoSelectColor the colour of the same position in the other list
  /// follows.
  void setLedOnColor(TLedOnColors c);
  void setLedOffColor(TLedOffColors c);
  int BlinkRate() const { return blinkRate_; }
  /// Also changes a running blink timer's interval.
  void setBlinkRate(int ms);
  TLedStatus LedStatus() const { return status_; }
  void setLedStatus(TLedStatus s);
  /// The bulb is lit now.
  bool lit() const { return lit_; }

  QSize sizeHint() const override { return QSize(kSize, kSize); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TLedOnColors onColor_ = TLedOnColors::lcRed;
  TLedOffColors offColor_ = TLedOffColors::lcMaroon;
  int blinkRate_ = 1000;
  TLedStatus status_ = TLedStatus::lsOff;
  bool lit_ = false;
  QTimer* blink_ = nullptr;
};

}  // namespace zovo
