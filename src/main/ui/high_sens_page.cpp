// The High Sens. page: the settings of the high-sensitivity heads.
#include "main/ui/high_sens_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "main/program_context.h"
#include "main/rgb_fit_form.h"
#include "main/ui/control_binding.h"
#include "main/ui/image_page.h"

namespace zovo {

// Takes ownership of the form. It first fills the form's callbacks (number input, picture refresh,
// help), then builds the widgets, each bound either to a control in run.controls().highSens or to
// a state, label or action of the form.
HighSensPage::HighSensPage(ProgramContext& run, std::unique_ptr<HighSensForm> form, QWidget* parent)
    : ProgramPage(run, ScreenPage::HighSens, parent), form_(std::move(form)) {
  setObjectName("HighSensPage");
  HighSensForm& f = *form_;
  auto& hs = run.controls().highSens;
  // Asks for a number in a modal dialog with three decimals, limited to lo..hi, using the caption
  // as both title and label. A cancelled dialog gives nullopt, so the form can leave its value
  // alone.
  f.inputReal = [this](const std::string& caption, double value, double lo, double hi) -> std::optional<double> {
    bool ok = false;
    const double v = QInputDialog::getDouble(this, QString::fromStdString(caption), QString::fromStdString(caption),
                                             value, lo, hi, 3, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
  };
  // The form has the picture redrawn through the run whenever the yield filter needs a refresh.
  f.yieldFilterRefresh = [&run] { run.updatePicture(); };
  // Help requests from the form open the help page of the given context through openHelpContext.
  f.openHelp = [&run](int topic) { openHelpContext(run, topic); };

  auto* v = new QVBoxLayout(this);
  auto* special = new QCheckBox("Special SP-Routine", this);
  special->setObjectName("SP_ML20");
  bindToggle(special, hs.spMl20);
  v->addWidget(special);

  auto* group = new QGroupBox("Special SP-Routine settings", this);
  group->setObjectName("Special_SP_GroupBox");
  // The whole group, with all its inner boxes and buttons, follows the form's specialGroup state.
  bindState(group, f.specialGroup);
  auto* gl = new QHBoxLayout(group);
  auto* foF = new QGroupBox("Fo and F determination", group);
  auto* fl = new QFormLayout(foF);
  auto* freq = new QComboBox(foF);
  freq->setObjectName("FrequencyM");
  // The combo box takes its entries and selection from the frequencyM control.
  bindChoice(freq, hs.frequencyM);
  fl->addRow("ML Frequency", freq);
  fl->addRow("ML Intensity", boundSpin(foF, "ML_IntensM", hs.mlIntensM));
  fl->addRow("Damping", boundSpin(foF, "DampingM", hs.dampingM));
  fl->addRow("Gain", boundSpin(foF, "Gain_lowM", hs.gainLowM));
  gl->addWidget(foF);
  auto* fm = new QGroupBox("Fm and Fm' determination", group);
  auto* ml = new QFormLayout(fm);
  ml->addRow("ML Intensity", boundSpin(fm, "ML_IntensM2", hs.mlIntensM2));
  ml->addRow("Gain", boundSpin(fm, "Gain_highM", hs.gainHighM));
  gl->addWidget(fm);
  auto* norm = new QGroupBox("Fm Normalization Factor", group);
  auto* nl = new QVBoxLayout(norm);
  auto* adj = new QPushButton(norm);
  adj->setObjectName("AdjFactor");
  adj->setFlat(true);
  // The flat button shows the text of the form's adjFactorLabel now, and the listener re-labels it
  // on every change. A click runs adjFactorClick.
  adj->setText(QString::fromStdString(f.adjFactorLabel.text()));
  f.adjFactorLabel.addListener([adj, &f] { adj->setText(QString::fromStdString(f.adjFactorLabel.text())); });
  bindAction(adj, f.adjFactorClick);
  nl->addWidget(adj);
  // boundButton gives a push button with this caption and object name, bound to the form's action.
  nl->addWidget(boundButton(norm, "Measure", "MeasureAdjFactor", f.measureAdjFactor));
  gl->addWidget(norm);
  auto* gbuttons = new QVBoxLayout;
  gbuttons->addWidget(boundButton(group, "Help", "SpecialHelp", f.specialHelp));
  gbuttons->addWidget(boundButton(group, "Default Parameters", "DefaultParameters", f.defaultParameters));
  // The stretch keeps Help and Default Parameters at the top of their column.
  gbuttons->addStretch(1);
  gl->addLayout(gbuttons);
  v->addWidget(group);

  auto* contrast = new QGroupBox("Fv/Fm Contrast Enhancement by Background Suppression", this);
  auto* cl = new QHBoxLayout(contrast);
  cl->addWidget(new QLabel("Fm Limit", contrast));
  auto* limit = new QPushButton(contrast);
  limit->setObjectName("RGB_FmLimit");
  limit->setFlat(true);
  limit->setText(QString::fromStdString(f.fmLimitLabel.text()));
  // Like the factor button: the Fm limit reads the form's fmLimitLabel, follows its changes, and
  // runs fmLimitClick when clicked.
  f.fmLimitLabel.addListener([limit, &f] { limit->setText(QString::fromStdString(f.fmLimitLabel.text())); });
  bindAction(limit, f.fmLimitClick);
  cl->addWidget(limit);
  cl->addWidget(boundButton(contrast, "Reset", "FmLimitReset", f.fmLimitReset));
  cl->addWidget(boundButton(contrast, "Help", "FmLimitHelp", f.fmLimitHelp));
  cl->addStretch(1);
  v->addWidget(contrast);

  auto* avg = new QGroupBox("Fo Averaging", this);
  auto* al = new QHBoxLayout(avg);
  auto* foAv = new QCheckBox("Fo Averaging", avg);
  foAv->setObjectName("Fo_averaging");
  bindToggle(foAv, hs.foAveraging);
  al->addWidget(foAv);
  al->addWidget(new QLabel("Nr of Fo Avg.", avg));
  al->addWidget(boundSpin(avg, "FoAverNr", hs.foAverNr));
  al->addWidget(boundButton(avg, "Help", "FoAveragingHelp", f.foAveragingHelp));
  al->addStretch(1);
  v->addWidget(avg);
  v->addStretch(1);
}

HighSensPage::~HighSensPage() {
  // The widgets follow the form's controls: they go before the form.
  const QObjectList kids = children();
  // The child list is copied first, because deleting a child changes children() while the loop
  // walks it.
  for (QObject* k : kids) delete k;
}

// Each time the page becomes current, the form's shown() is called.
void HighSensPage::activated() { form_->shown(); }

}  // namespace zovo
