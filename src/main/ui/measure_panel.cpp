// The measurement panel.
#include "main/ui/measure_panel.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "main/light_calibration.h"
#include "main/measurement_control.h"
#include "main/program_context.h"
#include "main/ui/control_binding.h"
#include "model/video_record_set.h"
#include "platform/text_format.h"
#include "widgets/color_button.h"

namespace zovo {

namespace {

// Runs `apply` now and at every change of the state while the widget lives.
template <typename F>
void follow(QWidget* w, ControlState& s, F apply) {
  // The widget first shows the state's current values, before any change arrives.
  apply();
  // The listener can outlive the widget. The QPointer turns null once the widget is destroyed, so
  // `apply` never runs on a deleted widget.
  QPointer<QWidget> guard(w);
  const int id = s.addListener([guard, apply] {
    if (guard) apply();
  });
  // The listener is removed when the widget goes, and the state is captured by reference. So the
  // state must still exist when the widget is destroyed.
  QObject::connect(w, &QObject::destroyed, [&s, id] { s.removeListener(id); });
}

// A gauge that shows a spin value (the battery charge).
void bindGauge(QProgressBar* bar, SpinValue& v) {
  follow(bar, v, [bar, &v] {
    // The range is set before the value because QProgressBar ignores a value outside its current
    // range. With the old range 0..100 and a new range 0..200, a value of 150 would be lost if it
    // came first.
    bar->setRange(v.minimum(), v.maximum());
    bar->setValue(v.value());
    bar->setVisible(v.visible());
  });
}

// Runs `fn` on a double click on the widget.
class DoubleClick final : public QObject {
 public:
  // The filter is a child of the widget, so it is deleted with it and needs no owner.
  DoubleClick(QWidget* w, std::function<void()> fn) : QObject(w), fn_(std::move(fn)) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonDblClick) fn_();
    // Returning false lets the double click still reach the widget itself.
    return false;
  }

 private:
  std::function<void()> fn_;
};

/// A double click on the title of a group box (above its contents).
class TitleDoubleClick final : public QObject {
 public:
  TitleDoubleClick(QGroupBox* g, std::function<void()> fn) : QObject(g), box_(g), fn_(std::move(fn)) {
    g->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Only clicks above the top of the contents rectangle count, which is the title strip. With
    // contents starting at y = 20, a double click at y = 8 runs `fn_`, and one at y = 30 does
    // nothing.
    if (watched == box_ && e->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(e)->position().y() < box_->contentsRect().top())
      fn_();
    // The event is never consumed, so the box handles its own mouse events as before.
    return false;
  }

 private:
  QGroupBox* box_;
  std::function<void()> fn_;
};

QSpinBox* spin(QWidget* parent, SpinValue& v, const char* name) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  // The spin box takes its range, value and state from `v` through the binding.
  bindSpin(s, v);
  return s;
}

QCheckBox* check(QWidget* parent, const char* caption, Toggle& t, const char* name) {
  auto* b = new QCheckBox(caption, parent);
  b->setObjectName(name);
  bindToggle(b, t);
  return b;
}

// `w` in a holder shown only while `s` is visible; `w` keeps its own binding.
QWidget* shownWith(QWidget* w, ControlState& s) {
  // The holder takes `w`'s place in the same parent. Adding `w` to the holder's layout reparents
  // it, so hiding the holder hides `w`, while `w`'s own binding goes on setting its value.
  auto* holder = new QWidget(w->parentWidget());
  auto* row = new QHBoxLayout(holder);
  // Zero margins keep the held widget aligned with the unwrapped ones in the same grid.
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(w);
  follow(holder, s, [holder, &s] { holder->setVisible(s.visible()); });
  return holder;
}

QPushButton* button(QWidget* parent, const char* caption, Action& a, const char* name) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  bindAction(b, a);
  return b;
}

// The factor and zero-offset dialogs.
class QtCorrectionDialogs final : public CorrectionDialogs {
 public:
  explicit QtCorrectionDialogs(QWidget* parent) : parent_(parent) {}
  std::optional<double> inputReal(const std::string& caption, double value, double minimum, double maximum,
                                  const std::string& okCaption, const std::string& actionCaption,
                                  double actionValue) override {
    // The dialog lives on the stack, and `exec()` blocks until one of the three buttons or the
    // close box ends it.
    QDialog d(parent_);
    d.setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(&d);
    auto* edit = new QDoubleSpinBox(&d);
    edit->setDecimals(3);
    edit->setSingleStep(0.01);
    // The spin box clamps typed values to this range, so an accepted result always lies within
    // minimum..maximum.
    edit->setRange(minimum, maximum);  // values outside are refused by the edit
    edit->setValue(value);
    layout->addWidget(edit);
    auto* box = new QDialogButtonBox(&d);
    QPushButton* ok = box->addButton(QString::fromStdString(okCaption), QDialogButtonBox::AcceptRole);
    QPushButton* action = box->addButton(QString::fromStdString(actionCaption), QDialogButtonBox::ActionRole);
    box->addButton("Exit", QDialogButtonBox::RejectRole);
    layout->addWidget(box);
    // `result` stays empty on "Exit" or the close box, so an empty optional tells the caller that
    // nothing was chosen.
    std::optional<double> result;
    // These lambdas capture locals by reference. They can only run during `exec()`, while those
    // locals still exist.
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
      result = edit->value();
      d.accept();
    });
    QObject::connect(action, &QPushButton::clicked, &d, [&] {
      // The action button returns the caller's fixed `actionValue`, whatever the edit shows. The
      // edit's value is then dropped.
      result = actionValue;
      d.accept();
    });
    // "Exit" has the reject role, so it goes through `rejected` to `reject()` and leaves `result`
    // empty.
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    d.exec();
    return result;
  }
  std::optional<int> inputInteger(const std::string& caption, int value, int minimum, int maximum) override {
    bool ok = false;
    // `ok` is false when the user cancels, which gives nullopt. Otherwise `v` lies within
    // minimum..maximum with a step of 1.
    const int v = QInputDialog::getInt(parent_, "Set Value", QString::fromStdString(caption), value, minimum, maximum,
                                       1, &ok);
    return ok ? std::optional<int>(v) : std::nullopt;
  }

 private:
  QWidget* parent_;
};

// The light calibration's dialog, shown without blocking.
class CalibrationDialog final : public CalibrationView {
 public:
  // The dialog is parented to the panel and held by a QPointer, because the panel may delete it
  // before this view is destroyed.
  CalibrationDialog(QWidget* parent, LightCalibration& cal) : dialog_(new QDialog(parent)) {
    dialog_->setObjectName("PARCalDlg");
    dialog_->setWindowTitle("Light Calibration");
    auto* layout = new QVBoxLayout(dialog_);
    layout->addWidget(new QLabel("Calibration progress", dialog_));
    gauge_ = new QProgressBar(dialog_);
    // `setGauge` positions run on this fixed 0..22 scale.
    gauge_->setRange(0, 22);
    layout->addWidget(gauge_);
    auto* buttons = new QHBoxLayout;
    auto* start = new QPushButton("Start", dialog_);
    auto* cancel = new QPushButton("Cancel", dialog_);
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Start is disabled on its first press so the calibration cannot be started twice from this
    // dialog. Nothing shown here enables it again.
    QObject::connect(start, &QPushButton::clicked, dialog_, [&cal, start] {
      start->setEnabled(false);
      cal.start();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog_, [&cal] { cal.cancel(); });
    // Closing the dialog by Escape or the close box stops a calibration that is still running. A
    // finished one is left alone.
    QObject::connect(dialog_, &QDialog::rejected, dialog_, [&cal] {
      if (cal.running()) cal.cancel();
    });
  }
  ~CalibrationDialog() override {
    // `deleteLater` defers the deletion to the event loop. The null test covers a dialog that its
    // parent already deleted.
    if (dialog_) dialog_->deleteLater();
  }
  void show() override { dialog_->show(); }
  void setGauge(int position) override {
    // The gauge may already be gone with its dialog, and the test turns such an update into a
    // no-op.
    if (gauge_) gauge_->setValue(position);
  }
  void close() override {
    // `close` only hides the dialog; the destructor deletes it.
    if (dialog_) dialog_->hide();
  }

 private:
  QPointer<QDialog> dialog_;
  QPointer<QProgressBar> gauge_;
};

}  // namespace

MeasurePanel::MeasurePanel(ProgramContext& run, MeasurementControl& measurement, QWidget* parent)
    : QWidget(parent), run_(run), measurement_(measurement) {
  setObjectName("MeasurePanel");
  MeasurementControl& mc = measurement;
  MeasureControls& c = mc.controls();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);

  // The groups stack top to bottom in this order, and the record list below takes all the spare
  // height (stretch 1).
  outer->addWidget(makeMeasureGroup());
  outer->addWidget(makeLightGroup());
  outer->addWidget(makeSeriesGroup());
  outer->addWidget(makeClockGroup());
  outer->addWidget(makeBatteryGroup());

  // ---- The records of the set ----
  records_ = new QListWidget(this);
  records_->setObjectName("RecordList");
  outer->addWidget(new QLabel("Records (No, time, PAR, Y(II) of AOI 1)", this));
  outer->addWidget(records_, 1);
  // The list follows every record made and every change of the records'
  // values (AOIs that came, went or moved, the evaluation, the factors, a
  // new or a loaded set), not only a change of their count.
  follow(records_, c.recordCount, [this] { refreshRecords(); });
  // The guard stops the handler once the panel is destroyed, since this event list has no removal
  // here.
  run_.events().recordValuesChanged.add([this, guard = QPointer<QWidget>(this)] {
    if (guard) refreshRecords();
  });
  run_.events().recordSetLoaded.add([this, guard = QPointer<QWidget>(this)] {
    // A loaded set updates the record count, and the count's listener above then rebuilds the
    // list.
    if (guard) measurement_.controls().recordCount.setValue(run_.recordSet().Anzahl());
  });

  // ---- The measurement's timers ----
  for (TimerState* t : {&mc.road().stepTimer(), &mc.calibration().stepTimer(), &c.fastTimerMW, &c.userTimer,
                        &c.alTimer, &c.frTimer, &c.batteryTimer})
    bindTimer(new QTimer(this), *t);

  // ---- Dialogs ----
  correctionDialogs_ = std::make_unique<QtCorrectionDialogs>(this);
  // The corrections use these Qt dialogs until the destructor hands them null again.
  mc.corrections().setDialogs(correctionDialogs_.get());
  // The calibration builds its view only through this factory. Each view is a new dialog parented
  // to this panel.
  mc.calibration().makeView = [this, &mc]() -> std::unique_ptr<CalibrationView> {
    return std::make_unique<CalibrationDialog>(this, mc.calibration());
  };
}

// "Measure", its modes and the record buttons.
QWidget* MeasurePanel::makeMeasureGroup() {
  MainControls& m = run_.controls();
  MeasurementControl& mc = measurement_;
  MeasureControls& c = mc.controls();
  auto* measure = new QGroupBox("Measure", this);
  auto* ml = new QGridLayout(measure);
  ml->addWidget(check(measure, "Measure", m.measure, "measure"), 0, 0);
  // "off", "8 Bit", "10 Bit": hidden in the runs without a camera.
  auto* modeGroup = new QWidget(measure);
  modeGroup->setObjectName("MeasureModes");
  auto* modeRow = new QHBoxLayout(modeGroup);
  modeRow->setContentsMargins(0, 0, 0, 0);
  std::vector<QAbstractButton*> modes;
  // There is one radio button per item of the measure group, in the items' order.
  for (const std::string& s : m.measureGroup.items()) {
    auto* b = new QRadioButton(QString::fromStdString(s), modeGroup);
    modeRow->addWidget(b);
    modes.push_back(b);
  }
  bindChoice(modes, m.measureGroup);
  // They act through the Measure box: not while it is disabled.
  bindState(modeGroup, m.measureGroup, m.measure);
  ml->addWidget(modeGroup, 0, 1, 1, 2);
  ml->addWidget(button(measure, "Fo, Fm", c.fmButton, "Fm_Button"), 1, 0);
  // "SAT-Pulse": the right button switches the e-SP mode, which colours it.
  auto* sat = new TColorButton("SAT-Pulse", measure);
  sat->setObjectName("SP_Button");
  bindAction(sat, c.satPulse);
  // The right mouse button goes straight to the measurement control, next to the left click bound
  // through `satPulse`.
  connect(sat, &TColorButton::rightPressed, this, [&mc] { mc.SP_ButtonMouseDown(false); });
  // The caption and the face colour are read again on every change of the caption state. The face
  // is taken as an RGB value.
  follow(sat, c.satPulseCaption, [sat, &c] {
    sat->setText(QString::fromStdString(c.satPulseCaption.text()));
    sat->setColor(QColor::fromRgb(c.satPulseFace()));
  });
  ml->addWidget(sat, 1, 1);
  ml->addWidget(button(measure, "New Record", c.newRecord, "NewRecordButton"), 1, 2);
  ml->addWidget(button(measure, "Show Pulse", c.showPulse, "DebugSPButton"), 2, 0);
  ml->addWidget(button(measure, "show e-SPs", c.showESPs, "eSPgraphButton"), 2, 1);
  return measure;
}

// The lights: measuring, actinic and external light, the pulses.
QWidget* MeasurePanel::makeLightGroup() {
  MainControls& m = run_.controls();
  MeasureControls& c = measurement_.controls();
  auto* lights = new QGroupBox("Light", this);
  auto* ll = new QGridLayout(lights);
  ll->addWidget(check(lights, "ML", m.mlButton, "ML_Button"), 0, 0);
  ll->addWidget(spin(lights, m.mlIntens, "ML_Intens"), 0, 1);
  ll->addWidget(check(lights, "AL", m.alButton, "AL_Button"), 1, 0);
  ll->addWidget(spin(lights, m.alIntens, "AL_intens"), 1, 1);
  ll->addWidget(new QLabel("Width (s)", lights), 1, 2);
  ll->addWidget(spin(lights, c.alDauer, "AL_dauer"), 1, 3);
  ll->addWidget(button(lights, "AL + Y", c.alYButton, "AL_Y_Button"), 2, 0);
  // The external light's row, only where the controller has that light (the
  // "Ext" box shows): its intensity and width mean nothing without it.
  ll->addWidget(check(lights, "Ext", m.extBox, "FR_Button_Panel"), 3, 0);
  // The intensity, its label and the width each get their own holder, so all three hide together
  // with the "Ext" box.
  ll->addWidget(shownWith(spin(lights, c.frIntens, "FR_Intens"), m.extBox), 3, 1);
  ll->addWidget(shownWith(new QLabel("Width (s)", lights), m.extBox), 3, 2);
  ll->addWidget(shownWith(spin(lights, c.frDauer, "FR_dauer"), m.extBox), 3, 3);
  ll->addWidget(new QLabel("SP", lights), 4, 0);
  ll->addWidget(spin(lights, c.spIntens, "SP_Intens"), 4, 1);
  ll->addWidget(new QLabel("Fo, Fm SP", lights), 4, 2);
  ll->addWidget(spin(lights, c.fmSpIntens, "FmSP_Intens"), 4, 3);
  // The pulse through the booster LEDs (controllers that have them).
  ll->addWidget(check(lights, "Booster", m.booster, "SP_Booster"), 5, 0, 1, 2);
  return lights;
}

// The pulse series.
QWidget* MeasurePanel::makeSeriesGroup() {
  MeasureControls& c = measurement_.controls();
  auto* series = new QGroupBox("Pulse series", this);
  auto* sl = new QHBoxLayout(series);
  sl->addWidget(new QLabel("No", series));
  sl->addWidget(spin(series, c.nrPulses, "NrPulses"));
  sl->addWidget(new QLabel("Interval", series));
  sl->addWidget(spin(series, c.deltaPulses, "deltaPulses"));
  auto* left = new QLabel(series);
  left->setObjectName("NrPulsLeft");
  bindText(left, c.nrPulsLeft);
  sl->addWidget(left);
  return series;
}

// The clock.
QWidget* MeasurePanel::makeClockGroup() {
  MainControls& m = run_.controls();
  MeasureControls& c = measurement_.controls();
  auto* clock = new QGroupBox("Clock", this);
  // The whole Clock box is enabled and shown as `clockGroup` says, its children included.
  bindState(clock, c.clockGroup);
  auto* cl = new QHBoxLayout(clock);
  cl->addWidget(check(clock, "On", c.uTimerAktiv, "UTimer_aktiv"));
  cl->addWidget(spin(clock, c.userTime, "UserTime"));
  auto* action = new QComboBox(clock);
  action->setObjectName("UtimerAktor");
  bindChoice(action, c.utimerAktor);
  cl->addWidget(action);
  auto* next = new QLabel(clock);
  next->setObjectName("NextClock");
  // The first of the next-time labels shows when the clock fires next.
  bindText(next, m.nextLabels[0]);
  cl->addWidget(next);
  return clock;
}

// The battery display.
QWidget* MeasurePanel::makeBatteryGroup() {
  MeasureControls& c = measurement_.controls();
  auto* battery = new QGroupBox("Battery", this);
  bindState(battery, c.batteryPanel);
  auto* bl = new QHBoxLayout(battery);
  auto* gauge = new QProgressBar(battery);
  bindGauge(gauge, c.batteryGauge);
  auto* spGauge = new QProgressBar(battery);
  bindGauge(spGauge, c.batterySpGauge);
  auto* volts = new QLabel(battery);
  volts->setObjectName("BatteryVolt");
  bindText(volts, c.batteryVolt);
  // The filter is parented to the label, so it dies with it.
  new DoubleClick(volts, [&c] { c.batteryVoltDblClick.click(); });
  // A double click on the caption "Battery" opens "Extended Settings".
  new TitleDoubleClick(battery, [&mc = measurement_] { mc.batteryLabelDblClick(); });
  bl->addWidget(gauge);
  bl->addWidget(spGauge);
  bl->addWidget(volts);
  return battery;
}

MeasurePanel::~MeasurePanel() {
  MeasurementControl& mc = measurement_;
  // The measurement control is left with no dialogs and no view factory, so it cannot reach this
  // panel's widgets after the panel is destroyed. `correctionDialogs_` itself is freed after this
  // body.
  mc.corrections().setDialogs(nullptr);
  mc.calibration().makeView = nullptr;
}

// The list is rebuilt from scratch each time, so a changed, added or removed record is shown
// alike.
void MeasurePanel::refreshRecords() {
  const TVideoRptSet& set = run_.recordSet();
  records_->clear();
  // Without an AOI the records keep values of AOIs that went: none is shown.
  const bool aoi1 = set.Rangecount() > 0;
  // Records are numbered from 1 through `Anzahl()` inclusive. Numbers with no record are skipped
  // and leave no row.
  for (int32_t n = 1; n <= set.Anzahl(); ++n) {
    const TVideoFldat* r = set.record(n);
    if (!r) continue;
    // NaN marks a missing yield, either from the absence of an AOI or stored in the record itself.
    const double y = aoi1 ? r->data.Yield[0] : std::nan("");  // NaN: AOI 1 has no Y(II)
    // A yield of 0.7234 prints as "0.723". A missing one prints as "    -", five characters wide
    // like "%5.3f", so the columns line up.
    const std::string line = std::to_string(r->data.No) + "  " + r->Time + "  PAR " + std::to_string(r->data.PAR) +
                             "  Y(II) " + (std::isnan(y) ? std::string("    -") : formatC("%5.3f", y));
    records_->addItem(QString::fromStdString(line));
  }
  // The view scrolls to the newest record after each rebuild.
  records_->scrollToBottom();
}

}  // namespace zovo
