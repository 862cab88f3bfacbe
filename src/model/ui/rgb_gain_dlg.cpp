// The RGB gain dialog's widgets.
#include "model/ui/rgb_gain_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "model/rgb_gain.h"
#include "widgets/comment_dlg.h"
#include "widgets/modal_result.h"

namespace zovo {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// The static local builds the lines once, on the first call, and each later call returns that same
// vector.
const std::vector<std::string>& TRGB_GainDlg::helpLines() {
  static const std::vector<std::string> lines = {
      "Adjustment of RGB Gain may serve for compensating possible variations ",
      "in RGB intensities. A special fluorescence standard is provided, the ",
      "G/R and G/B signal ratios of which have to be adjusted using R Gain ",
      "and B Gain. Optimal RGB Fitting is obtained when G/R = 1.20 and ",
      "G/B = 1.27 using the fluorescence standard instead of the sample ",
      "under otherwise identical optical conditions.",
  };
  return lines;
}

TRGB_GainDlg::TRGB_GainDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("RGB Gain");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  WertRed = new QLineEdit(this);
  WertBlue = new QLineEdit(this);
  // Green is the reference and is shown as a fixed label, not as an entry field.
  GreenValue = new QLabel("1.000", this);
  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel("Red", this), 0, 0);
  fields->addWidget(WertRed, 0, 1);
  fields->addWidget(new QLabel("Green", this), 1, 0);
  fields->addWidget(GreenValue, 1, 1);
  fields->addWidget(new QLabel("Blue", this), 2, 0);
  fields->addWidget(WertBlue, 2, 1);

  OKBtn = new QPushButton("OK", this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  measureRGBGain = new QPushButton("Measure", this);
  Help = new QPushButton("Help", this);
  Help->hide();
  connect(OKBtn, &QPushButton::clicked, this, &TRGB_GainDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TRGB_GainDlg::reject);
  connect(measureRGBGain, &QPushButton::clicked, this, &TRGB_GainDlg::measureRGBGainClick);
  connect(Help, &QPushButton::clicked, this, &TRGB_GainDlg::HelpClick);

  showWarning = [this](const std::string& text) { QMessageBox::warning(this, windowTitle(), qs(text)); };
  // The help text in the program's text window, owned by this dialog.
  showText = [this](const std::string& caption, const std::vector<std::string>& lines) {
    TCommentDlg text(this);
    text.setText(caption, lines);
    text.exec();
  };

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(measureRGBGain);
  buttons->addWidget(Help);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
}

// The defaults are what the fields show on each showing, and what OK falls back to for an entry
// out of range. The accepted values start equal to the defaults.
void TRGB_GainDlg::init(double Blue, double Red, double Min, double Max) {
  DefaultBlue = DblWertBlue = Blue;
  DefaultRed = DblWertRed = Red;
  MinLimit = Min;
  MaxLimit = Max;
}

// Each showing fills the fields from the defaults, not from `DblWertRed` and `DblWertBlue`.
void TRGB_GainDlg::showEvent(QShowEvent* e) {
  WertRed->setText(qs(gainText(DefaultRed)));
  WertBlue->setText(qs(gainText(DefaultBlue)));
  QDialog::showEvent(e);
}

// Both entries are checked even when the first one is out of range, because `checkGainValue`
// shares one `abort` flag. Either entry being out of range makes the result `mrAbort`.
void TRGB_GainDlg::OKBtnClick() {
  bool abort = false;
  DblWertRed = checkGainValue(WertRed->text().toStdString(), DefaultRed, MinLimit, MaxLimit, abort);
  DblWertBlue = checkGainValue(WertBlue->text().toStdString(), DefaultBlue, MinLimit, MaxLimit, abort);
  done(abort ? mrAbort : mrOk);
}

void TRGB_GainDlg::measureRGBGainClick() {
  // The old values are kept, because `measureRGBgainExt` writes the results straight into the
  // members.
  const double oldRed = DblWertRed, oldBlue = DblWertBlue;
  if (measureRGBgainExt) measureRGBgainExt(measureRGBGain);
  // Gains from a dark red or blue image would be infinite: keep the old ones.
  if (!std::isfinite(DblWertRed) || !std::isfinite(DblWertBlue) || DblWertRed <= 0 || DblWertBlue <= 0) {
    DblWertRed = oldRed;
    DblWertBlue = oldBlue;
    showWarning(kNoGainSignal);
  }
  // The fields then show the measured or the restored values. OK reads them from the fields again.
  WertRed->setText(qs(gainText(DblWertRed)));
  WertBlue->setText(qs(gainText(DblWertBlue)));
}

void TRGB_GainDlg::HelpClick() { showText("RGB Gain", helpLines()); }

void TRGB_GainDlg::reject() { done(mrCancel); }

}  // namespace zovo
