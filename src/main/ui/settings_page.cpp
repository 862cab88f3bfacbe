// The Settings page.
#include "main/ui/settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "main/measurement_control.h"
#include "main/program_context.h"
#include "main/ui/absorptivity_group.h"
#include "main/ui/control_binding.h"
#include "main/ui/curve_widgets.h"

namespace zovo {

namespace {

// A caption that follows the control beside it (shown and enabled with it).
QLabel* captionOf(const QString& text, QWidget* parent, ControlState& control) {
  // bindState makes the label follow the control's state, so the caption changes together with the
  // control it names.
  auto* l = new QLabel(text, parent);
  bindState(l, control);
  return l;
}

// The pulse width labels take the colour the e-SP switch gives them.
void followWidthColour(QLabel* label, MeasureControls& m) {
  // The guard turns apply into a no-op once the label is gone. The listener itself is removed when
  // the label is destroyed.
  QPointer<QLabel> guard(label);
  auto apply = [guard, &m] {
    if (!guard) return;
    QPalette pal = guard->palette();
    // The colour comes from widthLabelColour and is read again each time satPulseCaption notifies.
    pal.setColor(QPalette::WindowText, QColor::fromRgb(m.widthLabelColour()));
    guard->setPalette(pal);
  };
  apply();
  const int id = m.satPulseCaption.addListener(apply);
  QObject::connect(label, &QObject::destroyed, [&m, id] { m.satPulseCaption.removeListener(id); });
}

// The e-SP group's "Dark": a double click switches the dark mode, shown red.
class DarkLabel final : public QLabel {
 public:
  // The text is red while eSpDarkMode is checked and black otherwise. A double click goes to
  // darkLabelDblClick, and the toggle's listener then recolours the label.
  DarkLabel(MeasurementControl& mc, QWidget* parent) : QLabel("Dark", parent), mc_(mc) {
    setObjectName("eSPDarkLabel");
    QPointer<QLabel> guard(this);
    Toggle& dark = mc.controls().eSpDarkMode;
    auto apply = [guard, &dark] {
      if (!guard) return;
      QPalette pal = guard->palette();
      pal.setColor(QPalette::WindowText, dark.checked() ? Qt::red : Qt::black);
      guard->setPalette(pal);
    };
    apply();
    const int id = dark.addListener(apply);
    connect(this, &QObject::destroyed, [&dark, id] { dark.removeListener(id); });
  }

 protected:
  // The event is not passed on to QLabel; every double click goes to the measurement control.
  void mouseDoubleClickEvent(QMouseEvent*) override { mc_.darkLabelDblClick(); }

 private:
  MeasurementControl& mc_;
};

QGroupBox* pulseGroup(MainControls& c, MeasurementControl& mc, QWidget* parent) {
  MeasureControls& m = mc.controls();
  auto* sp = new QGroupBox("Saturation pulse", parent);
  auto* form = new QFormLayout(sp);
  // Each width row's caption follows its spin box's state and takes the e-SP width colour. Its
  // object name is the spin's name plus "Label", for example "PulseWidthLabel".
  const auto widthRow = [&](const QString& caption, SpinValue& v, const char* name) {
    QLabel* label = captionOf(caption, sp, v);
    label->setObjectName(QString(name) + "Label");
    followWidthColour(label, m);
    form->addRow(label, boundSpin(sp, name, v));
  };
  widthRow("Width", c.pulseWidth, "PulseWidth");
  widthRow("Fo, Fm Width", m.fmSpDauer, "FmSP_dauer");
  widthRow("e-SP Width", m.eSpDauer, "eSP_dauer");
  form->addRow(captionOf("e-SP Intensity", sp, m.eSpIntens), boundSpin(sp, "eSP_Intens", m.eSpIntens));
  auto* booster = new QCheckBox("Booster", sp);
  booster->setObjectName("SP_Booster");
  bindState(booster, c.booster);
  form->addRow(booster);

  auto* esp = new QGroupBox("e-SP", sp);
  esp->setObjectName("eSPGroup");
  bindState(esp, c.eSPGroup);
  auto* ef = new QFormLayout(esp);
  auto* espBox = new QCheckBox("e-SP", esp);
  espBox->setObjectName("eSPCheckbox");
  bindToggle(espBox, c.eSPBox);
  ef->addRow(espBox);
  ef->addRow("N", boundSpin(esp, "eSPNEdit", m.eSpN));
  // The width and the dark cycles (not with every controller).
  auto* widthAndDark = new QWidget(esp);
  // One container holds the width, "ms", Dark and dark cycles, so bindState shows or hides them
  // together.
  bindState(widthAndDark, c.eSPWidthAndDark);
  auto* wd = new QHBoxLayout(widthAndDark);
  wd->setContentsMargins(0, 0, 0, 0);
  wd->addWidget(new QLabel("Width", widthAndDark));
  wd->addWidget(boundSpin(widthAndDark, "eSPwidth", m.eSpWidth));
  wd->addWidget(new QLabel("ms", widthAndDark));
  wd->addWidget(new DarkLabel(mc, widthAndDark));
  wd->addWidget(boundSpin(widthAndDark, "eSPdarkcycles", m.eSpDarkCycles));
  ef->addRow(widthAndDark);
  ef->addRow("Av", boundSpin(esp, "eSpAvEdit", m.eSpAv));
  auto* twice = new QCheckBox("doublePuls", esp);
  twice->setObjectName("doublePuls");
  bindToggle(twice, m.doublePuls);
  ef->addRow(twice);
  form->addRow(esp);
  return sp;
}

}  // namespace

SettingsPage::SettingsPage(ProgramContext& run, MeasurementControl& measurement, Curves& curves, AbsMeasurement& abs,
                           QWidget* parent)
    : ProgramPage(run, ScreenPage::Settings, parent) {
  setObjectName("SettingsPage");
  MainControls& c = run.controls();
  auto* outer = new QVBoxLayout(this);
  auto* panel = new QWidget(this);
  panel->setObjectName("SettingsPanel");
  bindState(panel, c.settingsPanel);
  outer->addWidget(panel);
  // The stretch below the panel keeps the panel at the top of the page.
  outer->addStretch(1);
  // Two columns: the lights and the camera; the pulse, the slow induction
  // and the absorptivity.
  auto* grid = new QGridLayout(panel);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  grid->addLayout(left, 0, 0, Qt::AlignTop);
  grid->addLayout(right, 0, 1, Qt::AlignTop);
  // Column 2 is empty and takes all extra width, so the two used columns keep their natural widths
  // on the left.
  grid->setColumnStretch(2, 1);

  auto* ml = new QGroupBox("Measuring light", panel);
  auto* mlForm = new QFormLayout(ml);
  auto* mlBox = new QCheckBox("ML", ml);
  bindToggle(mlBox, c.mlButton);
  mlForm->addRow(mlBox);
  auto* mlIntens = new QSpinBox(ml);
  mlIntens->setObjectName("ML_Intens");
  bindSpin(mlIntens, c.mlIntens);
  mlForm->addRow("Intensity", mlIntens);
  auto* freq = new QWidget(ml);
  freq->setObjectName("Frequency");
  auto* fh = new QHBoxLayout(freq);
  fh->setContentsMargins(0, 0, 0, 0);
  std::vector<QAbstractButton*> freqButtons;
  // There is one radio button per frequency item, in the order of c.frequency.
  for (const std::string& s : c.frequency.items()) {
    auto* b = new QRadioButton(QString::fromStdString(s), freq);
    fh->addWidget(b);
    freqButtons.push_back(b);
  }
  bindChoice(freqButtons, c.frequency);
  mlForm->addRow("Frequency", freq);
  left->addWidget(ml);

  auto* al = new QGroupBox("Actinic light", panel);
  auto* alForm = new QFormLayout(al);
  auto* alBox = new QCheckBox("AL", al);
  bindToggle(alBox, c.alButton);
  alForm->addRow(alBox);
  auto* alIntens = new QSpinBox(al);
  alIntens->setObjectName("AL_intens");
  bindSpin(alIntens, c.alIntens);
  alForm->addRow("Intensity", alIntens);
  auto* ext = new QCheckBox("Ext", al);
  ext->setObjectName("FR_Button");
  bindState(ext, c.extBox);
  alForm->addRow(ext);
  auto* farRed = new QWidget(al);
  bindState(farRed, c.farRedGroup);
  alForm->addRow(farRed);
  left->addWidget(al);

  auto* camera = new QGroupBox("Camera", panel);
  auto* camForm = new QFormLayout(camera);
  auto* camFreq = new QComboBox(camera);
  camFreq->setObjectName("CameraFrequency");
  bindChoice(camFreq, c.cameraFrequency);
  camForm->addRow("Frequency", camFreq);
  left->addWidget(camera);

  right->addWidget(pulseGroup(c, measurement, panel));
  right->addWidget(slowInductionGroup(curves, panel));
  left->addWidget(absorptivityGroup(run, abs, panel));
  // The controller's serial number and running time (controllers with EEPROM).
  auto* unit = new QHBoxLayout;
  auto* serial = new QLabel(this);
  serial->setObjectName("SerialLabel");
  bindText(serial, c.serialLabel);
  auto* runtime = new QLabel(this);
  runtime->setObjectName("RuntimeLabel");
  bindText(runtime, c.runtimeLabel);
  unit->addWidget(serial);
  unit->addWidget(runtime);
  unit->addStretch(1);
  // The outer layout holds the panel at index 0 and the stretch at index 1. Inserting at 1 places
  // the serial and runtime row between them, so the stretch stays last.
  outer->insertLayout(1, unit);
}

}  // namespace zovo
