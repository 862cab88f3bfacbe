// The measurement control.
#include "main/measurement_control.h"

#include <algorithm>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/device_gige3.h"
#include "main/light_calibration.h"
#include "main/main_charts.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/script_command_bindings.h"
#include "model/aoi.h"
#include "model/next_clock.h"
#include "model/video_record_set.h"
#include "platform/controller_protocol.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

// RODUD, RGBhead and Ruvik count as the high-sensitivity heads here. headControls uses this to
// keep their image-correction handler from running, and measureClick uses it to reset frequencyM
// under "Special SP-Routine".
bool isHighSensHead(TDarovHeadTyp h) { return h == RODUD || h == RGBhead || h == Ruvik; }

}  // namespace

// A warning needs two low readings in a row (below 14.1 V). The first only sets BattWasLow; the
// second sets warn, plus end when it is below 13.6 V. Because the else branch clears BattWarned, a
// steady 13.9 V gives: nothing, warn, nothing, warn, and so on.
BatteryWatch::Verdict BatteryWatch::reading(double volts) {
  Verdict v;
  const bool low = volts < 14.1;
  if (BattWasLow && !BattWarned && low) {
    BattWarned = true;
    v.warn = true;
    v.end = volts < 13.6;
  } else {
    BattWarned = false;
  }
  BattWasLow = low;
  return v;
}

// The clock's items follow the ClockAction order. clockStep casts the selected index straight to
// that enum, so the two lists must stay in step.
MeasureControls::MeasureControls() : utimerAktor({"SAT-Pulse", "AL", "AL + Y", "Ft only"}, 0),
      imageCorrGroup({"Off", "Min. Area", "Actual Area", "Max. Area"}, 0) {
  // The pulse widths move in steps of 2 because SP_dauerChange halves them into cycles. Width 8
  // becomes 4 cycles.
  fmSpDauer.setStep(2);
  eSpDauer.setStep(2);
  eSpN.setStep(2);
  psLimit.setStep(50);
  nrPulsLeft.setVisible(false);
  batterySpGauge.setVisible(false);
  ftPulse.setVisible(false);
  showESPs.setVisible(false);
  eSpIntens.setVisible(false);
  eSpDauer.setVisible(false);
  measureKorrFrame.setEnabled(false);
  batteryPanel.setVisible(false);
}

// Puts the measurement's handlers on the shared MainControls and wires its own controls and the
// program events. It ends in offline mode, so the online controls stay disabled until Measure is
// switched on.
MeasurementControl::MeasurementControl(ProgramContext& run, RecordViews& views)
    : run_(run), cameraWatch_(run), corrections_(run, c_) {
  road_ = std::make_unique<RecordRoad>(run, c_, corrections_, views);
  calibration_ = std::make_unique<LightCalibration>(run, c_);
  MainControls& mc = run_.controls();
  mc.pulseWidth.setStep(2);

  // The measurement's handlers in place of the basic ones.
  mc.measure.onClick = [this] { measureClick(); };
  mc.measureGroup.onChange = [this] { MeasureGroupClick(); };
  mc.mlButton.onClick = [this] { ML_ButtonClick(); };
  mc.mlIntens.onChange = [this] { ML_IntensChange(); };
  mc.frequency.onChange = [this] { FrequencyClick(); };
  mc.alButton.onClick = [this] { AL_ButtonClick(); };
  mc.alIntens.onChange = [this] { AL_intensChange(); };
  mc.extBox.onClick = [this] { FR_ButtonClick(); };
  mc.pulseWidth.onChange = [this] { SP_dauerChange(PulseSetting::SP); };
  mc.booster.onClick = [this] { SP_BoosterClick(); };
  mc.eSPBox.onClick = [this] { SP_ButtonMouseDown(true); };
  // A gain handler that is already installed is kept. Every later caller checks onChange before
  // calling it.
  if (!mc.gain.onChange) mc.gain.onChange = [this] { gainChange(); };
  mc.lightCalibration.onClick = [this] { calibration_->begin(); };

  c_.alDauer.onChange = [this] { AL_dauerChange(); };
  c_.alYButton.onClick = [this] { AL_Y_ButtonClick(); };
  updateAlYButton();
  c_.alTimer.onTimer = [this] { ALTimerTimer(); };
  c_.frIntens.onChange = [this] { FR_IntensChange(); };
  c_.frTimer.onTimer = [this] { FRTimerTimer(); };
  c_.spIntens.onChange = [this] { SP_IntensChange(PulseSetting::SP); };
  c_.fmSpIntens.onChange = [this] { SP_IntensChange(PulseSetting::FoFm); };
  c_.eSpIntens.onChange = [this] { SP_IntensChange(PulseSetting::eSP); };
  c_.fmSpDauer.onChange = [this] { SP_dauerChange(PulseSetting::FoFm); };
  c_.doublePuls.onClick = [this] { doublePulsClick(); };
  // The dark mode goes straight into the shared GigE3 state; no device call is made.
  c_.eSpDarkMode.onClick = [this] {
    gige3Shared().eSPDarkMode = c_.eSpDarkMode.checked();
  };
  c_.eSpN.onChange = [this] { eSPNEditChange(); };
  c_.eSpWidth.onChange = [this] { eSPwidthChange(); };
  c_.eSpDarkCycles.onChange = [this] { eSPdarkcyclesChange(); };
  c_.eSpAv.onChange = [this] { eSpAvEditChange(); };
  c_.damping.onChange = [this] { DampingChange(); };
  c_.psLimit.onChange = [this] { PS_LimitChange(); };
  c_.inhRefNr.onChange = [this] { Inh_refNrChange(); };
  c_.nrPulses.onChange = [this] { NrPulsesChange(); };
  c_.deltaPulses.onChange = [this] { deltaPulsesChange(); };
  c_.fastTimerMW.onTimer = [this] { FastTimerMWTimer(); };
  c_.uTimerAktiv.onClick = [this] { UTimer_aktivClick(); };
  c_.userTime.onChange = [this] { UserTimeChange(); };
  c_.userTimer.onTimer = [this] { UserTimerTimer(); };
  c_.batteryTimer.onTimer = [this] { BatteryTimerTimer(); };
  c_.batteryVoltDblClick.onClick = [this] { BatteryVoltDblClick(); };
  // The series timer's interval is the "Interval" value in ms. The start value of 30 s gives
  // 30000, the same as the TimerState's own start value.
  c_.fastTimerMW.setInterval(c_.deltaPulses.value() * 1000);

  ProgramEvents& ev = run_.events();
  ev.headControls.add([this] { headControls(); });
  ev.applyLightSettings.add([this] { applyLightSettings(); });
  // Once the form shows, the controls go offline unless Measure is already checked.
  ev.afterFormShow.add([this] {
    if (!run_.controls().measure.checked()) enterOfflineMode();
  });
  ev.wentOffline.add([this] { enterOfflineMode(); });
  // Every timer of the measurement, the record road and the light calibration is stopped, so none
  // fires while the window closes.
  ev.closing.add([this] {
    for (TimerState* t : {&c_.fastTimerMW, &c_.userTimer, &c_.alTimer, &c_.frTimer, &c_.batteryTimer,
                          &road_->stepTimer(), &calibration_->stepTimer()})
      t->setEnabled(false);
  });
  // The watch calls this when a lost camera is back. The light settings noted during its absence
  // are then sent.
  cameraWatch_.returned = [this] { applyOwedLights(); };
  // What script commands act on: the record buttons go through the road.
  ev.bindScriptCommands.add([this](ScriptCommandBindings& b) {
    MainControls& main = run_.controls();
    b.gain = &main.gain;
    b.Damping = &c_.damping;
    b.AL_dauer = &c_.alDauer;
    b.SP_Intens = &c_.spIntens;
    b.UserTime = &c_.userTime;
    b.FR_Button = &main.extBox;
    b.UTimer_aktiv = &c_.uTimerAktiv;
    b.UtimerAktor = &c_.utimerAktor;
    b.NewRecordButton = &c_.newRecord;
    b.Fm_Button = &c_.fmButton;
    b.SP_Button = &c_.satPulse;
    b.FtfromScript = [this] { road_->request(RecordKind::FtOnly); };
    b.setFmFactorFromScript = [this](double f) {
      corrections_.setFmFactor(f);
      corrections_.recalcFmFactor();
    };
    b.refreshMeasureCaption = [this] { refreshMeasureCaption(); };
    b.measureComesBack = [this] { return cameraWatch_.measureOnReturn(); };
  });
  // Starts offline, with the online controls disabled.
  enterOfflineMode();
}

MeasurementControl::~MeasurementControl() = default;

// ---- Start-up -------------------------------------------------------------------------------

void MeasurementControl::headControls() {
  // Runs on the headControls event. Without a device nothing is adapted to the head.
  TVovozuzi* dev = run_.device();
  if (!dev) return;
  // The image-correction choice of the head.
  std::vector<std::string> items{"Off", "Min. Area", "Actual Area", "Max. Area"};
  // sel keeps the current choice unless the head has its own correction entry. That entry is item
  // 3 (RODUD picks it only with an accumulator). VOROZ_RIZOV keeps just "Off" and "Min. Area".
  int sel = c_.imageCorrGroup.index();
  switch (dev->getHead()) {
    case VOROZ_RIZOV: items.resize(2); break;
    case RODUD:
      items = {"Off", "Type 1", "Type 2", "RODUD"};
      sel = dev->hasAccu() ? 3 : 0;
      run_.controls().highSens.spMl20.setChecked(false);
      break;
    // The comma operator assigns the items first, then sel.
    case VEDA: items = {"Off", "Type 1", "Type 2", "VEDA"}, sel = 3; break;
    case RGBhead: items = {"Off", "Red", "Green", "Blue"}, sel = 3; break;
    case Ruvik: items = {"Off", "Type 1", "Type 2", "VOSK-V317"}, sel = 3; break;
    case FENNred:
    case FENNblue:
    case FENNkuehl:
      items = {"Off", "Type 1", "Type 2", "ZUZE"}, sel = 3;
      break;
    default: break;
  }
  c_.imageCorrGroup.setItems(items);
  // The RGB and Ruvik heads start at frequency index 0 ("8"). That frequency, the ML intensity and
  // the gain are then copied into the High Sens. page's own controls.
  if (dev->getHead() == RGBhead || dev->getHead() == Ruvik) {
    MainControls& mc = run_.controls();
    mc.frequency.setIndex(0);
    mc.booster.setEnabled(false);
    mc.highSens.dampingM.setValue(5);
    mc.highSens.mlIntensM.setValue(mc.mlIntens.value());
    mc.highSens.frequencyM.setIndex(mc.frequency.index());
    mc.highSens.gainLowM.setValue(mc.gain.value());
    mc.redGain.setEnabled(false);
    mc.highSens.spMl20.setChecked(dev->getHead() == Ruvik);
  }
  // The choice is applied (its handler loads the head's correction frame);
  // the high-sensitivity heads keep theirs until the settings apply it.
  if (isHighSensHead(dev->getHead())) {
    // The handler is moved aside while the index is set, so these heads' correction frame is not
    // loaded now. It is put back afterwards for later user changes.
    std::function<void()> handler = std::move(c_.imageCorrGroup.onChange);
    c_.imageCorrGroup.setIndex(sel);
    c_.imageCorrGroup.onChange = std::move(handler);
  } else if (sel != c_.imageCorrGroup.index()) {
    // A changed index runs the choice's handler, which loads the head's correction frame.
    c_.imageCorrGroup.setIndex(sel);
  } else {
    // The index is unchanged here, so the handler is called directly and the head's frame is still
    // loaded.
    corrections_.ImageCorrGroupClick();
  }
  // Controllers with EEPROM: the extended pulse's curve, the serial-number
  // and running-time labels (hidden without EEPROM).
  MainControls& labels = run_.controls();
  // The serial-number and running-time labels are shown only for controllers with EEPROM.
  labels.serialLabel.setVisible(dev->hasEEPROM());
  labels.runtimeLabel.setVisible(dev->hasEEPROM());
  if (dev->hasEEPROM()) {
    labels.serialLabel.setText(dev->getHardwareSerialNumber() + " " + dev->getSVNNumber());
    labels.runtimeLabel.setText(dev->getRuntime());
    // The e-SP curve is reset to N = 5 and width 2. Each handler is then called so the device and
    // the GigE3 head take these values and the dark cycles.
    c_.eSpN.setLimits(3, 15);
    c_.eSpN.setValue(5);
    eSPNEditChange();
    c_.eSpWidth.setValue(2);
    eSPwidthChange();
    eSPdarkcyclesChange();
  }
  // The clock's action always returns to "SAT-Pulse" for a new head.
  c_.utimerAktor.setIndex(int(ClockAction::SatPulse));
}

// Sends each light setting the controls hold through its handler, for example when settings are
// loaded. Unlike applyOwedLights, the pulse intensities go through SP_IntensChange and may give
// the charger warning.
void MeasurementControl::applyLightSettings() {
  // Each setting through its handler: the device and the camera take them.
  AL_intensChange();
  AL_dauerChange();
  SP_IntensChange(PulseSetting::FoFm);
  SP_IntensChange(PulseSetting::SP);
  SP_IntensChange(PulseSetting::eSP);
  SP_dauerChange(PulseSetting::FoFm);
  SP_dauerChange(PulseSetting::SP);
  DampingChange();
  if (run_.controls().gain.onChange) run_.controls().gain.onChange();
  ML_IntensChange();
  ML_ButtonClick();
}

// Records a light change only while a camera exists and is lost. The watch is asked to report its
// return, and applyOwedLights then resends everything.
void MeasurementControl::noteLightChange() {
  const TDCAMCamera* cam = run_.camera();
  if (!cam || !cam->cameraLost()) return;
  lightsOwed_ = true;
  cameraWatch_.awaitReturn();
}

// The flag is cleared before resending, and the camera is not lost at this point. So
// noteLightChange inside the handlers below does not mark the lights owed again. A camera that is
// still lost leaves them owed.
void MeasurementControl::applyOwedLights() {
  const TDCAMCamera* cam = run_.camera();
  if (!lightsOwed_ || !cam || cam->cameraLost()) return;
  lightsOwed_ = false;
  // What the controls hold, through the handlers that send it; the pulse
  // intensities without the charger's warning, which they gave already.
  AL_intensChange();
  FR_IntensChange();
  FrequencyClick();
  for (PulseSetting which : {PulseSetting::FoFm, PulseSetting::SP, PulseSetting::eSP}) sendSPIntens(which);
  SP_dauerChange(PulseSetting::FoFm);
  SP_dauerChange(PulseSetting::SP);
  SP_BoosterClick();
  if (run_.controls().gain.onChange) run_.controls().gain.onChange();
  ML_IntensChange();
  ML_ButtonClick();
}

// ---- Measure ------------------------------------------------------------------------------------

void MeasurementControl::measureClick() {
  // Turning Measure on or off: it switches capture, the picture thread, the online controls and
  // the clock controls, then tells the program.
  MainControls& mc = run_.controls();
  // A camera that went and came back while Measure was off is restored
  // before its acquisition starts. The look may find it given up, and its
  // notice switches Measure off again (that switch has done its work).
  if (mc.measure.checked()) {
    // The look at the camera can uncheck Measure. That unchecking has already run the off path, so
    // nothing more is done here.
    cameraWatch_.measureStarting();
    if (!mc.measure.checked()) return;
  }
  // on is read after measureStarting, so it reflects a switch-off made there.
  const bool on = mc.measure.checked();
  TVideoRptSet& set = run_.recordSet();
  TVovozuzi* dev = run_.device();
  c_.clockGroup.setEnabled(on);
  c_.uTimerAktiv.setEnabled(on);
  c_.userTime.setEnabled(on);
  c_.utimerAktor.setEnabled(on);
  c_.batteryTimer.setEnabled(on);
  // settingGroup_ stops MeasureGroupClick from reacting to this setIndex. Going on keeps "8 Bit"
  // or "10 Bit" and defaults to index 2; going off selects "off".
  settingGroup_ = true;
  mc.measureGroup.setIndex(on ? (mc.measureGroup.index() > 0 ? mc.measureGroup.index() : 2) : 0);
  settingGroup_ = false;
  if (on) {
    setFullScale(1023);
    // "Expanded Color" and "Fm Scaled Color" fall back to "Color" while measuring. Going off
    // selects "Fm Scaled Color" again when "Mean over AOI" is checked.
    if (mc.display.index() == kDisplayExpanded || mc.display.index() == kDisplayFmScaled)
      mc.display.setIndex(kDisplayColor);
    // A loaded file gives way to a new record set, once: records added to
    // it are asked about, or kept without dialogs, first. A set that stays
    // (the question cancelled, the records not kept) is measured into; the
    // switch its question makes does not ask again.
    if (set.Anzahl() > 0 && !set.isOnlineSet() && !givingWay_) {
      // The Given guard clears givingWay_ when this block ends. A switch of Measure made by the
      // question in NewRecordButtonClick therefore does not give way a second time.
      givingWay_ = true;
      struct Given {
        bool& flag;
        ~Given() { flag = false; }
      } given{givingWay_};
      road_->NewRecordButtonClick(NewRecordSender::MeasureOn);
    }
    // A set without AOIs gets one circle at the image centre, so the live values have a range.
    if (set.Rangecount() == 0) {
      std::unique_ptr<TBereich> circle = std::make_unique<TBCir>();
      circle->addPoint(kImageWidth / 2, kImageHeight / 2);
      set.addRange(circle);
    }
    // The caption is refreshed only for an empty set or one with records still to be stored.
    if (set.Anzahl() == 0 || set.needsStoring()) refreshMeasureCaption();
    enterOnlineMode();
    run_.picture().lutClick();
    run_.picture().enableCapture();
    if (TPictureThread* t = run_.pictureThread()) t->resume();
    // The live image settles before a pulse may be taken.
    road_->measureOnAt = run_.clock().monotonicMs();
    updateBattery();
    // High-sensitivity heads with "Special SP-Routine" checked set frequencyM back to index 0
    // ("8") on each start.
    if (dev && isHighSensHead(dev->getHead()) && mc.highSens.spMl20.checked()) mc.highSens.frequencyM.setIndex(0);
  } else {
    // The picture thread is suspended and capture disabled before the watch is told. After that,
    // no frame fetch reports a lost camera.
    if (TPictureThread* t = run_.pictureThread()) t->suspend();
    run_.picture().disableCapture();
    // No frame fetch finds a loss from now on: the watch looks after the camera.
    cameraWatch_.measureStopped();
    enterOfflineMode();
    run_.picture().lutClick();
    // With capture stopped, the AOI values are recalculated from the record set.
    set.recalcRangesData();
    if (mc.meanOverAoi.checked()) mc.display.setIndex(kDisplayFmScaled);
  }
  corrections_.teste_F_Faktorfreigabe();
  run_.events().measureChanged(on);
}

// Picks the bit depth. It is ignored during this class's own setIndex and while Measure is
// disabled.
void MeasurementControl::MeasureGroupClick() {
  MainControls& mc = run_.controls();
  if (settingGroup_ || !mc.measure.enabled()) return;
  const int item = mc.measureGroup.index();
  // "off" simply unchecks Measure.
  if (item <= 0) {
    mc.measure.setChecked(false);
    return;
  }
  // Measure goes off first, which resets the group to "off" under settingGroup_. The data mode is
  // then set, the chosen item restored, and Measure checked again with that depth.
  mc.measure.setChecked(false);
  if (TDCAMCamera* cam = run_.camera()) cam->setDataMode(item == 1 ? TDataMode::Data8 : TDataMode::Data10);
  settingGroup_ = true;
  mc.measureGroup.setIndex(item);
  settingGroup_ = false;
  mc.measure.setChecked(true);
}

void MeasurementControl::enterOnlineMode() {
  MainControls& mc = run_.controls();
  const TVovozuzi* dev = run_.device();
  // The battery panel appears only when the device reports an accumulator.
  c_.batteryPanel.setVisible(dev && dev->hasAccu());
  enableOnlineControls();
  // The image choice switches to Ft while measuring.
  mc.imageType.setIndex(kImageFt);
}

void MeasurementControl::enterOfflineMode() {
  disableOnlineControls();
  c_.batteryPanel.setVisible(false);
  run_.events().offlineControls();
}

void MeasurementControl::enableOnlineControls() {
  MainControls& mc = run_.controls();
  mc.mlButton.setEnabled(true);
  mc.alButton.setEnabled(true);
  mc.extBox.setEnabled(true);
  const TDCAMCamera* cam = run_.camera();
  // "Fo, Fm" stays enabled only while the camera holds no valid Fm.
  c_.fmButton.setEnabled(!(cam && cam->validFm()));
  // "New Record" needs at least one record in the set.
  c_.newRecord.setEnabled(run_.recordSet().Anzahl() > 0);
  c_.satPulse.setEnabled(true);
  c_.onlinePanel.setEnabled(true);
  updateAlYButton();
}

void MeasurementControl::disableOnlineControls() {
  MainControls& mc = run_.controls();
  // Going offline switches the clock off.
  c_.uTimerAktiv.setChecked(false);
  mc.mlButton.setEnabled(false);
  mc.alButton.setEnabled(false);
  mc.extBox.setEnabled(false);
  c_.fmButton.setEnabled(false);
  c_.satPulse.setEnabled(false);
  c_.newRecord.setEnabled(false);
  c_.onlinePanel.setEnabled(false);
  updateAlYButton();
}

// ---- Lights ------------------------------------------------------------------------------------

void MeasurementControl::ML_ButtonClick() {
  // The change is noted even without a device, so it is resent once a lost camera returns.
  noteLightChange();
  TVovozuzi* dev = run_.device();
  if (!dev) return;
  dev->doML(run_.controls().mlButton.checked());
  dev->switchLEDs();
}

void MeasurementControl::ML_IntensChange() {
  noteLightChange();
  MainControls& mc = run_.controls();
  const int v = mc.mlIntens.value();
  // The service form's pulse bar takes the value and sends it.
  setMlPulseBar(v);
}

void MeasurementControl::FrequencyClick() {
  noteLightChange();
  TVovozuzi* dev = run_.device();
  if (!dev) return;
  // Indices 0 to 3 ("8", "4", "2", "1") map to Fhigh to FultraLow. Any other index sends nothing.
  static const TMLfreq kFreq[] = {Fhigh, Fmedium, Flow, FultraLow};
  const int i = run_.controls().frequency.index();
  if (i >= 0 && i < 4) dev->setMLfreq(kFreq[i]);
}

// A nonzero AL width with AL switched on starts the one-second countdown from 0. ALTimerTimer
// switches AL off when it ends.
void MeasurementControl::AL_ButtonClick() {
  AL_intensChange();
  if (c_.alDauer.value() != 0 && run_.controls().alButton.checked()) {
    alCounter_ = 0;
    c_.alTimer.setEnabled(true);
  }
}

void MeasurementControl::AL_intensChange() {
  noteLightChange();
  MainControls& mc = run_.controls();
  TVovozuzi* dev = run_.device();
  const int step = mc.alIntens.value();
  // Steps up to 5 give no AL/ML delay, step 6 gives 14, and steps 7 to 20 give 33. For example,
  // step 8 sends delay 33. The service bar takes the delay even without a device.
  const int delay = step <= 5 ? 0 : step == 6 ? 14 : 33;
  mc.service.alMl.setValue(delay);
  if (!dev) return;
  dev->setAL(step);
  dev->setAL_MLdelay(uint8_t(delay));
  dev->doAL(mc.alButton.checked());
  dev->switchLEDs();
}

void MeasurementControl::AL_dauerChange() {
  SpinValue& w = c_.alDauer;
  // The width runs 0 to 20 in ones, then 30, 40, and so on in tens. Stepping up from 20 gives 21,
  // which jumps to 30 with step 10. Stepping down from 30 gives 20, which restores step 1.
  if (w.value() == 21) {
    w.setStep(10);
    w.setValue(30);
    return;
  }
  if (w.value() == 20) w.setStep(1);
  updateAlYButton();
}

void MeasurementControl::updateAlYButton() {
  // "AL + Y" takes its record at the end of a timed actinic light, from a
  // working instrument: without either it could do nothing.
  c_.alYButton.setEnabled(c_.alDauer.value() > 2 && run_.controls().alButton.enabled());
}

void MeasurementControl::AL_Y_ButtonClick() {
  // Without a timed AL (width 0) there is no end of light at which to take the record.
  if (c_.alDauer.value() == 0) return;
  MainControls& mc = run_.controls();
  // AL already on gets its countdown restarted through AL_ButtonClick; otherwise AL is switched
  // on.
  if (mc.alButton.checked())
    AL_ButtonClick();
  else
    mc.alButton.setChecked(true);
  // The flag is set after the light starts. ALTimerTimer takes the pulse when the count reaches
  // the width.
  AL_Yaktiv = true;
}

void MeasurementControl::alOff() { run_.controls().alButton.setChecked(false); }

// With width 10, ticks 1 to 9 only count. At tick 10 the timer stops and the count resets. With
// "AL + Y" a pulse is requested and AL goes off once that record is made; otherwise AL goes off at
// once.
void MeasurementControl::ALTimerTimer() {
  ++alCounter_;
  const int width = c_.alDauer.value();
  bool pulse = false;
  if (AL_Yaktiv && alCounter_ == width) {
    AL_Yaktiv = false;
    pulse = true;
  }
  if (alCounter_ >= width) {
    c_.alTimer.setEnabled(false);
    alCounter_ = 0;
    // The pulse is taken while the actinic light is still on: the light
    // goes off when the record is made.
    if (pulse)
      road_->request(RecordKind::Pulse, [this](const RecordOutcome&) { alOff(); });
    else
      alOff();
  } else if (pulse) {
    road_->request(RecordKind::Pulse);
  }
}

// Keys 'a'/'A' toggle AL and 'e'/'E' toggle Ext. clockStep's "AL" action sends 'A'.
void MeasurementControl::AL_ButtonKeyPress(char key) {
  MainControls& mc = run_.controls();
  if (key == 'a' || key == 'A') mc.alButton.setChecked(!mc.alButton.checked());
  if (key == 'e' || key == 'E') mc.extBox.setChecked(!mc.extBox.checked());
}

void MeasurementControl::FR_ButtonClick() {
  FR_IntensChange();
  // A nonzero far-red width with Ext on starts the one-second countdown that FRTimerTimer ends.
  if (c_.frDauer.value() != 0 && run_.controls().extBox.checked()) {
    frCounter_ = 0;
    c_.frTimer.setEnabled(true);
  }
}

void MeasurementControl::FR_IntensChange() {
  noteLightChange();
  MainControls& mc = run_.controls();
  // The 1..20 intensity is scaled to the service bar's range in integers. With the bar's maximum
  // of 255, intensity 3 gives 3 * 255 / 20 = 38.
  const int bar = c_.frIntens.value() * mc.service.fr.maximum() / 20;
  mc.service.fr.setValue(bar);
  TVovozuzi* dev = run_.device();
  if (!dev) return;
  dev->setFR(bar);
  dev->doFR(mc.extBox.checked());
  dev->switchLEDs();
}

void MeasurementControl::FRTimerTimer() {
  ++frCounter_;
  // After frDauer ticks, Ext is unchecked and the timer stops.
  if (frCounter_ >= c_.frDauer.value()) {
    c_.frTimer.setEnabled(false);
    frCounter_ = 0;
    run_.controls().extBox.setChecked(false);
  }
}

void MeasurementControl::SP_IntensChange(PulseSetting which) {
  noteLightChange();
  TVovozuzi* dev = run_.device();
  if (!dev) return;
  const int value = which == PulseSetting::FoFm ? c_.fmSpIntens.value()
                    : which == PulseSetting::SP ? c_.spIntens.value()
                                                : c_.eSpIntens.value();
  const TDarovHeadTyp head = dev->getHead();
  // Intensity 10 with a supply below 16.2 V gives a 5 s charger warning, except on TRILB and RODUD
  // heads. The value is sent either way.
  if (head != TRILB && head != RODUD && value == 10 && dev->getVoltage() < 16.2)
    run_.timeMessage(kChargerWarning, MsgType::Warning, mbOK, 5000, kResultOk);
  sendSPIntens(which);
}

void MeasurementControl::sendSPIntens(PulseSetting which) {
  TVovozuzi* dev = run_.device();
  if (!dev) return;
  const int value = which == PulseSetting::FoFm ? c_.fmSpIntens.value()
                    : which == PulseSetting::SP ? c_.spIntens.value()
                                                : c_.eSpIntens.value();
  // m is a tenth of the AL bar's maximum; with 1020 that is 102. All three pulse kinds are stored
  // with it.
  const int m = run_.controls().service.al.maximum() / 10;
  switch (which) {
    case PulseSetting::FoFm: dev->store_FmSPInt(value, m); break;
    case PulseSetting::SP: dev->store_SPInt(value, m); break;
    case PulseSetting::eSP: dev->store_eSPInt(value, m); break;
  }
}

void MeasurementControl::SP_dauerChange(PulseSetting which) {
  noteLightChange();
  TVovozuzi* dev = run_.device();
  if (!dev) return;
  // The device takes cycles, half the width: an Fo/Fm width of 8 sends 4. Every other setting uses
  // the shared pulse width.
  if (which == PulseSetting::FoFm)
    dev->setFmSPcycles(c_.fmSpDauer.value() / 2);
  else
    dev->setSPcycles(run_.controls().pulseWidth.value() / 2);
}

void MeasurementControl::SP_BoosterClick() {
  noteLightChange();
  TVovozuzi* dev = run_.device();
  if (!dev) return;
  // The booster is sent only for these device types, and only when the device is a TVovozuzi_AL10.
  switch (dev->Typ()) {
    case Darov_ext_Trilb:
    case Darov_Rodud:
    case Darov_Orbix:
    case Darov_Orbix_rgb:
    case Darov_Orbix_GigE:
    case Darov_Orbix_GigE2:
    case Darov_Zuze:
      if (auto* al10 = dynamic_cast<TVovozuzi_AL10*>(dev)) al10->setBooster(run_.controls().booster.checked());
      break;
    default: break;
  }
}

void MeasurementControl::doublePulsClick() { gige3Shared().eSPDoublePulse = c_.doublePuls.checked(); }

void MeasurementControl::darkLabelDblClick() { c_.eSpDarkMode.setChecked(!c_.eSpDarkMode.checked()); }

void MeasurementControl::SP_ButtonMouseDown(bool fromBox) {
  // settingESPBox_ blocks the re-entry that the box's own setChecked below could cause.
  if (settingESPBox_) return;
  TVovozuzi* dev = run_.device();
  if (!dev || !dev->hasEEPROM() || !dev->MTSatcurveList) return;
  MainControls& mc = run_.controls();
  TSatCurveList& list = *dev->MTSatcurveList;
  // A click on the box takes the box's state; any other call toggles the curve list.
  list.active = fromBox ? mc.eSPBox.checked() : !list.active;
  dev->SeteSP(list.active);
  settingESPBox_ = true;
  mc.eSPBox.setChecked(list.active);
  settingESPBox_ = false;
  mc.eSPBox.setVisible(list.active);
  // The caption drives eSPMode(), and through it the pulse button's face and the width labels'
  // colours.
  c_.satPulseCaption.setText(list.active ? "e-SP" : "SAT-Pulse");
  c_.eSpIntens.setVisible(list.active);
  c_.showESPs.setVisible(list.active);
  c_.eSpDauer.setVisible(list.active);
  mc.pulseWidth.setVisible(true);
}

void MeasurementControl::eSPNEditChange() {
  TVovozuzi* dev = run_.device();
  if (!dev || !dev->hasEEPROM()) return;
  const int n = c_.eSpN.value();
  // The curve gets n points. Its first item uses sequence 2 for N of 3, 5 or 7, and 0 from 9 on.
  dev->SetSatCurveList(n, 6);
  if (dev->MTSatcurveList && dev->MTSatcurveList->Count() > 0)
    dev->MTSatcurveList->Items(0)->SetSequence(n < 8 ? 2 : 0);
}

void MeasurementControl::eSPwidthChange() {
  // Only a GigE3 device takes the e-SP width and dark cycles; other devices ignore the change.
  if (auto* g3 = dynamic_cast<TVovozuzi_Orbix_GigE3*>(run_.device())) g3->setESPpulsewidth(c_.eSpWidth.value());
}

void MeasurementControl::eSPdarkcyclesChange() {
  if (auto* g3 = dynamic_cast<TVovozuzi_Orbix_GigE3*>(run_.device()))
    g3->setESPdarkcycles(c_.eSpDarkCycles.value());
}

void MeasurementControl::eSpAvEditChange() {
  if (TVovozuzi* dev = run_.device()) dev->setESPAvNr(c_.eSpAv.value());
}

void MeasurementControl::DampingChange() {
  // The capture timer is paused while the camera's damping changes, then put back to its earlier
  // state.
  TimerState& capture = run_.picture().captureTimer();
  const bool running = capture.enabled();
  capture.setEnabled(false);
  if (TDCAMCamera* cam = run_.camera()) cam->setDamping(c_.damping.value());
  capture.setEnabled(running);
}

void MeasurementControl::PS_LimitChange() {
  MainControls& mc = run_.controls();
  std::vector<std::string> items = mc.imageType.items();
  // The PS item reads as "PS/" with the limit, e.g. "PS/150".
  if (items.size() > size_t(kImagePS)) items[size_t(kImagePS)] = "PS/" + std::to_string(c_.psLimit.value());
  mc.imageType.setItems(items);
  setPSLimit(c_.psLimit.value());
  // Measuring redraws the live picture; otherwise the record on show is redrawn.
  if (mc.measure.checked())
    run_.updatePicture();
  else
    road_->views().redrawShownRecord();
}

void MeasurementControl::Inh_refNrChange() {
  TVideoRptSet& set = run_.recordSet();
  // A new reference AOI for the inhibition recalculates all AOI values. Offline, the shown record
  // is redrawn.
  set.setRefNr(c_.inhRefNr.value());
  set.recalcRangesData();
  if (!run_.controls().measure.checked()) road_->views().redrawShownRecord();
}

// ---- Pulse series and clock -------------------------------------------------------------------------

void MeasurementControl::intervalStep(SpinValue& spin) {
  // For intervals in seconds: ones up to 20, tens from 30 to 120, sixties from 180. Stepping onto
  // 21 or 130 jumps to 30 or 180 with the larger step. Reaching 20 or 120 from above restores the
  // smaller step.
  switch (spin.value()) {
    case 21:
      spin.setStep(10);
      spin.setValue(30);
      break;
    case 130:
      spin.setStep(60);
      spin.setValue(180);
      break;
    case 20: spin.setStep(1); break;
    case 120: spin.setStep(10); break;
    default: break;
  }
}

void MeasurementControl::NrPulsesChange() {
  // The label shows the pulses left only when the series has more than one pulse.
  nrPulsLeft_ = c_.nrPulses.value();
  c_.nrPulsLeft.setText(std::to_string(nrPulsLeft_));
  c_.nrPulsLeft.setVisible(nrPulsLeft_ > 1);
}

void MeasurementControl::deltaPulsesChange() {
  intervalStep(c_.deltaPulses);
  c_.fastTimerMW.setInterval(c_.deltaPulses.value() * 1000);
}

void MeasurementControl::FastTimerMWTimer() {
  // The road's "SAT-Pulse" set the count left after the first pulse.
  if (const auto left = parseInteger(c_.nrPulsLeft.text())) nrPulsLeft_ = int(*left);
  if (nrPulsLeft_ > 0) road_->request(RecordKind::Pulse);
  --nrPulsLeft_;
  if (nrPulsLeft_ <= 0) {
    c_.fastTimerMW.setEnabled(false);
    nrPulsLeft_ = c_.nrPulses.value();
    c_.satPulse.setEnabled(true);
  }
  c_.nrPulsLeft.setText(std::to_string(nrPulsLeft_));
}

// Switching the clock on runs its first action at once. Switching it off stops the countdown
// display.
void MeasurementControl::UTimer_aktivClick() {
  clockCounter_ = 0;
  const bool on = c_.uTimerAktiv.checked();
  c_.userTimer.setEnabled(on);
  if (on)
    clockStep();
  else if (TnextClock* clock = run_.nextClock())
    clock->stop();
}

void MeasurementControl::UserTimeChange() { intervalStep(c_.userTime); }

void MeasurementControl::UserTimerTimer() {
  // The clock timer ticks each second, so an interval of 20 runs clockStep at every twentieth
  // tick.
  ++clockCounter_;
  if (TnextClock* clock = run_.nextClock()) clock->aktualisieren();
  if (clockCounter_ >= c_.userTime.value()) clockStep();
}

void MeasurementControl::clockStep() {
  // The countdown restarts before the action, which the clock's list index chooses.
  if (TnextClock* clock = run_.nextClock()) clock->start(c_.userTime.value());
  clockCounter_ = 0;
  switch (ClockAction(c_.utimerAktor.index())) {
    case ClockAction::SatPulse: road_->beforeSP_ButtonClick(); break;
    case ClockAction::AL: AL_ButtonKeyPress('A'); break;
    case ClockAction::ALY: AL_Y_ButtonClick(); break;
    case ClockAction::FtOnly: road_->request(RecordKind::FtOnly); break;
  }
}

// ---- Battery and caption ---------------------------------------------------------------------

void MeasurementControl::BatteryTimerTimer() {
  // The battery is read only while measuring and outside a kinetic recording.
  if (run_.controls().measure.checked() && !road_->views().kineticRecording()) updateBattery();
}

void MeasurementControl::batteryLabelDblClick() {
  run_.events().showExtendedSettings();
}

void MeasurementControl::updateBattery() {
  TDCAMCamera* cam = run_.camera();
  TVovozuzi* dev = run_.device();
  if (!cam || !dev || !cam->isrunning()) return;
  // The controller that answers through the camera is away with it: no
  // reading, and no "not found" for a camera that is being reconnected.
  if (cam->cameraLost() && cam->hasSio()) return;
  refreshMeasureCaption();
  double u = dev->getVoltage();
  // A zero voltage with error -16 on a Sio camera is handled as a lost camera. Otherwise the
  // device is enabled again; if it now answers, frequency, ML and AL are resent, and if not a 10 s
  // warning is shown.
  if (u == 0) {
    if (cam->hasSio() && cam->Error() == -16) {
      cameraWatch_.handleLostCamera();
      return;
    }
    dev->enable();
    u = dev->getVoltage();
    if (u > 0 && dev->connected) {
      FrequencyClick();
      ML_ButtonClick();
      AL_ButtonClick();
    } else {
      run_.timeMessage(cam->hasSio() ? "No Vovozuzi found. Check power supply!"
                                         : "No Vovozuzi found. Check serial connection and power supply!",
                           MsgType::Warning, mbOK, 10000, kResultOk);
    }
  }
  c_.batteryGauge.setValue(dev->getBattProzent());
  c_.batterySpGauge.setValue(dev->getBattSpProzent());
  // The label shows the pulse-load voltage when that gauge is visible. For example, 13.96 shows as
  // "14.0V".
  c_.batteryVolt.setText(formatC("%4.1f", c_.batterySpShown.checked() ? dev->Usp() : u) + "V");
  const BatteryWatch::Verdict v = battery_.reading(u);
  if (v.warn) run_.timeMessage(kLowBattery, MsgType::Warning, mbOK, 10000, kResultOk);
  // An empty battery resets the device and unchecks and disables Measure. measureHeld carries the
  // reason why it stays off.
  if (v.end) {
    dev->reset();
    MainControls& mc = run_.controls();
    mc.measure.setChecked(false);
    mc.measure.setEnabled(false);
    run_.state().measureHeld = "The battery is empty: connect the battery charger";
  }
}

namespace {

/// The camera's mark of a frame that came without a status byte: every bit
/// set, the measuring light's as the frame's own line says it. No
/// controller sends the pulse phase 3 that it holds.
bool noStatusByte(uint8_t status) { return (status | ctrl::status::kMeasuringLight) == ctrl::status::kNone; }

}  // namespace

void MeasurementControl::pollPushButton() {
  const TDCAMCamera* cam = run_.camera();
  if (!cam) return;
  // The acquisition also finds the records stopped where no frame comes at
  // all (the camera library hands out none until they pair with the frames).
  const bool recordsStopped = cam->statusRecordsMissing;
  // A frame with a status byte and records that keep coming ends any silence. The road then looks
  // for the pulse button.
  if (!noStatusByte(cam->lastStatusByte) && !recordsStopped) {
    silentSince_ = -1;
    silentSaid_ = false;
    road_->checkSPButton();
    return;
  }
  // No status byte came with the last frame: its mark has the button's bit
  // set too, and is no press. Where the camera's frames go on coming
  // without one, the controller does not answer.
  const TVovozuzi* dev = run_.device();
  // Without a running, present controller and camera, silence is not counted.
  if (!dev || dev->Typ() == noDarov || !cam->isrunning() || cam->cameraLost()) {
    silentSince_ = -1;
    return;
  }
  const int64_t now = run_.clock().monotonicMs();
  const uint64_t frames = run_.acquisition().state().framesTaken();
  // The first silent poll notes the time and the frame count.
  if (silentSince_ < 0) {
    silentSince_ = now;
    silentFrom_ = frames;
  }
  if (silentSaid_) return;
  // The warning comes once per silence, at once when records stopped. Otherwise it waits
  // kControllerSilentMs and at least two more frames.
  if (!recordsStopped && (now - silentSince_ < kControllerSilentMs || frames - silentFrom_ < 2)) return;
  silentSaid_ = true;
  // Said from the event loop, not inside the poll of an idle turn.
  const auto say = [this] { run_.timeMessage(kControllerSilent, MsgType::Warning, mbOK, 10000, kResultOk); };
  // When posted, the alive token keeps the message from showing once the program is gone.
  if (run_.env().post)
    run_.env().post([say, alive = run_.aliveToken()] {
      if (alive.lock()) say();
    });
  else
    say();
}

// A double click swaps the charge gauge and the pulse-load gauge, then reads the battery again so
// the volt label follows.
void MeasurementControl::BatteryVoltDblClick() {
  c_.batterySpShown.setChecked(!c_.batterySpShown.checked());
  c_.batteryGauge.setVisible(!c_.batterySpShown.checked());
  c_.batterySpGauge.setVisible(c_.batterySpShown.checked());
  updateBattery();
}

void MeasurementControl::refreshMeasureCaption() {
  // The camera's caption is used when there is one, else the base caption. The AL list file
  // follows, plus " rc" under an automation client.
  std::string base = run_.cameraCaption().empty() ? run_.captionBase() : run_.cameraCaption();
  const ParTableChoice* table = run_.events().parTable;
  const std::string par = table ? table->parTableFile() : std::string();
  std::string caption = base + "    AL-List: " + par;
  if (run_.AutomationClient) caption += " rc";
  run_.controls().caption.setText(caption);
}

void MeasurementControl::setMlPulseBar(int width) {
  // The bar's handler runs whether the position moved or not: the width
  // reaches the controller and the camera's exposure window follows it.
  noteLightChange();
  MainControls& mc = run_.controls();
  mc.service.pulse.setValue(width);
  // The value read back from the bar is what goes to the controller. The camera's exposure window
  // is calculated from it and shown on the width bar.
  const int v = mc.service.pulse.value();
  if (TVovozuzi* dev = run_.device()) dev->setMLPulsewidth(v);
  if (TDCAMCamera* cam = run_.camera()) {
    const int window = cam->calcWindowWidth(v);
    mc.service.width.setValue(window);
    cam->setPulseWidth(window);
  }
}

void MeasurementControl::gainChange() {
  noteLightChange();
  TDCAMCamera* cam = run_.camera();
  if (!cam) return;
  // The 1..20 step is converted by Gain20 before the camera takes it.
  cam->setGain(cam->Gain20(run_.controls().gain.value()));
}

}  // namespace zovo
