// The light calibration.
#include "main/light_calibration.h"

#include "main/measure_controls.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "model/par_sensor.h"

namespace zovo {

// The step timer's every tick goes to onTimer, which runs the calibration as a state machine;
// makeView and saveParTable are set from outside before begin.
LightCalibration::LightCalibration(ProgramContext& run, MeasureControls& measure) : run_(run), measure_(measure) {
  timer_.onTimer = [this] { onTimer(); };
}

// Integer division truncates: ten readings summing to 1009 give 100.
int LightCalibration::averageOf(const std::array<int, kReadings>& readings) {
  long sum = 0;
  for (int r : readings) sum += r;
  return int(sum / kReadings);
}

// The state takes effect only when the timer fires, because onTimer copies next_ into state_.
void LightCalibration::schedule(State s, int ms) {
  next_ = s;
  timer_.setInterval(ms);
  timer_.setEnabled(true);
}

void LightCalibration::setAl(int step, bool on) {
  MainControls& mc = run_.controls();
  mc.alIntens.setValue(step);
  mc.alButton.setChecked(on);
  // The change handler is called by hand after the value and the button are both set, so it sees
  // the new step and its on/off state together.
  if (mc.alIntens.onChange) mc.alIntens.onChange();
  // The actinic width must not end a step's light.
  measure_.alTimer.setEnabled(false);
}

void LightCalibration::begin() {
  // A second begin while the dialog or a run is open does nothing.
  if (state_ != State::Idle) return;
  // Remembered so that resumeLive switches the capture timer back on only if it was on before.
  liveWasOn_ = run_.picture().captureTimer().enabled();
  if (TPictureThread* t = run_.pictureThread()) t->suspend();
  run_.picture().captureTimer().setEnabled(false);
  cancelled_ = false;
  confirmed_ = false;
  view_ = makeView ? makeView() : nullptr;
  if (view_) {
    view_->setGauge(0);
    view_->show();
  }
  state_ = State::WaitStart;
}

void LightCalibration::cancel() {
  // Before Start only the dialog closes; once started, cancel just sets a flag that StepStart
  // checks, so the measuring-light reading and the current step finish first.
  if (state_ == State::WaitStart) {
    // Nothing measured, nothing changed.
    if (view_) view_->close();
    view_.reset();
    state_ = State::Idle;
    resumeLive();
    return;
  }
  cancelled_ = true;
}

void LightCalibration::start() {
  if (state_ != State::WaitStart) return;
  TPAR_Sensor* sensor = PARSensor();
  // A missing sensor ends the run as a cancel in WaitStart: the dialog closes and live display
  // resumes.
  if (!sensor) return cancel();
  sourceAtStart_ = sensor->aktiv();
  if (!sourceAtStart_) {
    // Without a source the readings are no measurement of the light.
    if (run_.messageDlg(kNoSourceQuestion, MsgType::Warning, mbYes | mbNo) != kResultYes) return cancel();
    confirmed_ = true;
  }
  // The old table and measuring-light value are kept so that finishRun can restore them when
  // nothing is saved.
  for (int i = 0; i < 21; ++i) oldTable_[size_t(i)] = sensor->getALIntens(1, i);
  oldMl_ = sensor->getMLIntens(0);

  MainControls& mc = run_.controls();
  mlIntensBefore_ = mc.mlIntens.value();
  mc.mlButton.setChecked(true);
  mc.mlIntens.setValue(3);
  if (view_) view_->setGauge(1);
  setAl(0, true);
  readings_ = 0;
  sum_ = 0;
  state_ = State::MlRead;
  schedule(State::MlRead, kSettleMs);
}

void LightCalibration::readOne() {
  TPAR_Sensor* sensor = PARSensor();
  // A sensor that is missing now adds 0, which lowers that average.
  sum_ += sensor ? sensor->messen() : 0;
  ++readings_;
}

void LightCalibration::onTimer() {
  timer_.setEnabled(false);
  state_ = next_;
  TPAR_Sensor* sensor = PARSensor();
  MainControls& mc = run_.controls();
  switch (state_) {
    case State::Idle:
    case State::WaitStart:
    case State::MlSettle:
    case State::StepSettle: break;
    case State::MlRead:
      readOne();
      // The first reading comes after 3500 ms and nine more follow 100 ms apart, so a step takes
      // about 4.4 s.
      if (readings_ < kReadings) return schedule(State::MlRead, kReadingMs);
      if (sensor) sensor->setMLIntens(0, double(sum_ / kReadings));
      // The actinic steps, with the measuring light off.
      mc.mlButton.setChecked(false);
      setAl(0, true);
      step_ = 0;
      return schedule(State::StepStart, 0);
    case State::StepStart:
      // After step 20, or when cancelled, the run ends as measured; steps not reached keep their
      // earlier table values.
      if (cancelled_ || step_ > 20) return finishRun(true);
      setAl(step_, true);
      readings_ = 0;
      sum_ = 0;
      return schedule(State::StepRead, kSettleMs);
    case State::StepRead: {
      readOne();
      if (readings_ < kReadings) return schedule(State::StepRead, kReadingMs);
      const int par = int(sum_ / kReadings);
      mc.parField.setText(std::to_string(par));
      if (sensor) sensor->setALIntens(1, step_, par);
      // The gauge shows the measuring light as 1 and step 0 as 2, so step 20 reaches 22.
      if (view_) view_->setGauge(step_ + 2);
      ++step_;
      return schedule(State::StepStart, 0);
    }
  }
}

void LightCalibration::finishRun(bool measured) {
  MainControls& mc = run_.controls();
  setAl(3, false);
  mc.mlButton.setChecked(true);
  // The measuring light as the user had set it: the calibration's own
  // intensity would overexpose the next pulse.
  mc.mlIntens.setValue(mlIntensBefore_);
  if (view_) view_->close();
  view_.reset();
  state_ = State::Idle;
  TPAR_Sensor* sensor = PARSensor();
  bool save = measured;
  // The question comes only when a source was there at the start and is gone now; without a source
  // at the start the user already agreed.
  if (save && sourceAtStart_ && sensor && !sensor->aktiv())
    save = run_.messageDlg(kSourceLostQuestion, MsgType::Warning, mbYes | mbNo) == kResultYes;
  if (!save && sensor) {
    // The table stays as it was before the run.
    for (int i = 0; i < 21; ++i) sensor->setALIntens(1, i, oldTable_[size_t(i)]);
    sensor->setMLIntens(0, oldMl_);
  }
  if (save && saveParTable) saveParTable();
  // The table is shown whether it was saved or restored.
  run_.events().openParTable();
  resumeLive();
}

void LightCalibration::resumeLive() {
  // With Measure off, neither the capture timer nor the picture thread is resumed.
  if (!run_.controls().measure.checked()) return;
  if (liveWasOn_) run_.picture().captureTimer().setEnabled(true);
  if (TPictureThread* t = run_.pictureThread()) t->resume();
}

}  // namespace zovo
