// The Settings page.
#include "main/ui/settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "main/program.h"
#include "main/ui/absorptivity_group.h"
#include "main/ui/control_binding.h"
#include "main/ui/curve_widgets.h"

namespace zovo {

SettingsPage::SettingsPage(Program& program, QWidget* parent) : ProgramPage(program, ScreenPage::Settings, parent) {
  setObjectName("SettingsPage");
  MainControls& c = program.controls();
  auto* outer = new QVBoxLayout(this);
  auto* panel = new QWidget(this);
  panel->setObjectName("SettingsPanel");
  bindState(panel, c.settingsPanel);
  outer->addWidget(panel);
  outer->addStretch(1);
  auto* grid = new QHBoxLayout(panel);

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
  auto* fh = new QHBoxLayout(freq);
  fh->setContentsMargins(0, 0, 0, 0);
  std::vector<QAbstractButton*> freqButtons;
  for (const std::string& s : c.frequency.items()) {
    auto* b = new QRadioButton(QString::fromStdString(s), freq);
    fh->addWidget(b);
    freqButtons.push_back(b);
  }
  bindChoice(freqButtons, c.frequency);
  mlForm->addRow("Frequency", freq);
  grid->addWidget(ml);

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
  grid->addWidget(al);

  auto* sp = new QGroupBox("Saturation pulse", panel);
  auto* spForm = new QFormLayout(sp);
  auto* width = new QSpinBox(sp);
  width->setObjectName("PulseWidth");
  bindSpin(width, c.pulseWidth);
  spForm->addRow("Width", width);
  auto* booster = new QCheckBox("Booster", sp);
  booster->setObjectName("SP_Booster");
  bindState(booster, c.booster);
  spForm->addRow(booster);
  auto* esp = new QGroupBox("e-SP", sp);
  esp->setObjectName("eSPGroup");
  bindState(esp, c.eSPGroup);
  auto* espLayout = new QVBoxLayout(esp);
  auto* espBox = new QCheckBox("e-SP", esp);
  bindState(espBox, c.eSPBox);
  espLayout->addWidget(espBox);
  spForm->addRow(esp);
  grid->addWidget(sp);

  auto* camera = new QGroupBox("Camera", panel);
  auto* camForm = new QFormLayout(camera);
  auto* camFreq = new QComboBox(camera);
  camFreq->setObjectName("CameraFrequency");
  bindChoice(camFreq, c.cameraFrequency);
  camForm->addRow("Frequency", camFreq);
  grid->addWidget(camera);
  grid->addWidget(slowInductionGroup(program, panel));
  grid->addWidget(absorptivityGroup(program, panel));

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
  outer->insertLayout(1, unit);
}

}  // namespace zovo
