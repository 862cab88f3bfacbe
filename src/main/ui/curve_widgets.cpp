// The curves' widgets.
#include "main/ui/curve_widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "main/curves.h"
#include "main/light_curve.h"
#include "main/program_context.h"
#include "main/ui/control_binding.h"
#include "model/measuring_light.h"
#include "model/ui/light_dlg.h"

namespace zovo {

namespace {

// The timer is parented to `owner`, so it is deleted with that widget, and bindTimer then drops
// its listener.
void runTimer(QWidget* owner, TimerState& t) {
  auto* timer = new QTimer(owner);
  bindTimer(timer, t);
}

}  // namespace

QWidget* lightCurveRunBox(ProgramContext& run, Curves& curves, QWidget* parent) {
  CurveControls& c = curves.controls();
  auto* box = new QGroupBox("Light Curve", parent);
  box->setObjectName("LightCurveGroup");
  auto* v = new QVBoxLayout(box);
  auto* row = new QHBoxLayout;
  row->addWidget(boundButton(box, "Start", "LC_StartButton", c.lcStart));
  row->addWidget(boundButton(box, "Stop", "LCcancelButton", c.lcStop));
  v->addLayout(row);
  row = new QHBoxLayout;
  row->addWidget(boundButton(box, "Edit", "LcTableButton", c.lcTable, "Light Curve Edit"));
  row->addWidget(boundButton(box, "Fit", "FitButton", c.lcFit));
  v->addLayout(row);
  auto* step = new QWidget(box);
  // The whole step row follows stepDisplay.
  bindState(step, c.stepDisplay);
  auto* sh = new QHBoxLayout(step);
  sh->setContentsMargins(0, 0, 0, 0);
  sh->addWidget(new QLabel("Step", step));
  auto* number = boundSpin(step, "LC_PAR", c.LC_PAR);
  // The step is shown only; it has no arrows and cannot be typed into.
  number->setReadOnly(true);
  number->setButtonSymbols(QAbstractSpinBox::NoButtons);
  number->setToolTip("Momentary step in Light Curve");
  sh->addWidget(number);
  v->addWidget(step);
  // This box runs both light-curve timers, so they run only while the box exists.
  runTimer(box, c.LcurveTimer);
  runTimer(box, c.lcWait);
  // The table editor, modal, on the program's light table.
  QPointer<QWidget> owner(box);
  curves.light().editTable = [&run, owner] {
    static const StandardMeasuringLightTexts texts;
    TLightDlg dlg(texts, run.lightTable(), owner ? owner->window() : nullptr);
    dlg.setDataPath(run.dataPath());
    dlg.exec();
  };
  // Clears the editor callback with the box, since the callback refers to `run` and the box.
  QObject::connect(box, &QObject::destroyed, [&curves] { curves.light().editTable = nullptr; });
  return box;
}

QWidget* inductionCurveBox(Curves& curves, QWidget* parent) {
  CurveControls& c = curves.controls();
  auto* box = new QGroupBox("Induction Curve", parent);
  box->setObjectName("InductionCurveGroup");
  auto* v = new QVBoxLayout(box);
  auto* mode = new QComboBox(box);
  mode->setObjectName("IC_autoLight");
  // The mode list shows and sets IC_autoLight.
  bindChoice(mode, c.IC_autoLight);
  v->addWidget(mode);
  auto* row = new QHBoxLayout;
  row->addWidget(boundButton(box, "Start", "IC_StartButton", c.icStart));
  row->addWidget(boundButton(box, "Stop", "ICancelButton", c.icStop, "Stop Induction Curve recording"));
  v->addLayout(row);
  runTimer(box, c.IcurveTimer);
  runTimer(box, c.icWait);
  return box;
}

QWidget* slowInductionGroup(Curves& curves, QWidget* parent) {
  CurveControls& c = curves.controls();
  auto* box = new QGroupBox("Slow Induction", parent);
  box->setObjectName("SlowInductionGroup");
  auto* f = new QFormLayout(box);
  f->addRow("Delay [s]", boundSpin(box, "IC_delay", c.IC_delay));
  f->addRow("Clock [s]", boundSpin(box, "IC_width", c.IC_width));
  f->addRow("Duration [s]", boundSpin(box, "IC_duration", c.IC_duration));
  return box;
}

// The colour changes only on clockGreen changes, because no initial call is made. Until the first
// change the label keeps its own style.
void bindInductionClockColour(QLabel* label, Curves& curves) {
  Toggle& green = curves.controls().clockGreen;
  QPointer<QLabel> guard(label);
  const int id = green.addListener([guard, &green] {
    if (guard) guard->setStyleSheet(green.checked() ? "color: green;" : "color: black;");
  });
  QObject::connect(label, &QObject::destroyed, [&green, id] { green.removeListener(id); });
}

}  // namespace zovo
