// The "RGB Gain" dialog: the red and blue factors beside the fixed green
// reference, with a Measure button whose action the main window supplies.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zovo {

/// Used as "RGB Gain" for the gains and, with another caption and the
/// Measure button hidden, as "Fit Correction" for the correction factors.
/// exec answers mrOk (1), mrAbort (3, an entry out of range: that entry
/// keeps its default) or mrCancel (2). GUI thread.
class TRGB_GainDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TRGB_GainDlg(QWidget* parent = nullptr);

  /// DefaultBlue := DblWertBlue := Blue; DefaultRed := DblWertRed := Red;
  /// the limits of the entries.
  void init(double Blue, double Red, double Min, double Max);

  double DefaultRed = 0, DefaultBlue = 0, MinLimit = 0, MaxLimit = 0;
  /// The measuring action (the main window's); it writes DblWertRed and
  /// DblWertBlue before it returns.
  std::function<void(QObject* sender)> measureRGBgainExt;
  /// The accepted values.
  double DblWertBlue = 0, DblWertRed = 0;

  /// Shows a warning (a message box by default; tests replace it).
  std::function<void(const std::string&)> showWarning;
  /// Shows the help text: caption and lines (a message box by default).
  std::function<void(const std::string&, const std::vector<std::string>&)> showText;

  QLineEdit* WertRed = nullptr;
  QLineEdit* WertBlue = nullptr;
  QLabel* GreenValue = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* measureRGBGain = nullptr;
  QPushButton* Help = nullptr;  ///< hidden

  /// The six lines of the help text.
  static const std::vector<std::string>& helpLines();

 public slots:
  /// Cancel, Escape and closing the window answer mrCancel (2).
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void OKBtnClick();
  void measureRGBGainClick();
  void HelpClick();
};

}  // namespace zovo
