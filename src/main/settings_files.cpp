// The settings files of the program.
#include "main/settings_files.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/device_gige3.h"
#include "instrument/hardware_bootstrap.h"
#include "main/abs_measurement.h"
#include "main/aoi_editor.h"
#include "main/corrections.h"
#include "main/measure_controls.h"
#include "main/measurement_control.h"
#include "main/par_table_file.h"
#include "main/program_context.h"
#include "model/aoi.h"
#include "model/light_table.h"
#include "model/video_record_set.h"
#include "platform/ini_file.h"
#include "platform/message_log.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

// Wraps a number as a Value with empty text; the getters of numeric and boolean keys and their
// defaults all return through it.
SettingsFiles::Value num(double v) { return {v, {}}; }

/// The log line of a key whose value is not taken.
void logDefaultTaken(std::string_view section, std::string_view key, const std::string& text, const std::string& why,
                     double def) {
  // Builds one log line such as "Settings: [Settings] Gain=abc is no integer: the default 1 is
  // taken", with the raw text from the file and the default formatted with %g.
  logNotice(LogCategory::Settings, "Settings: [" + std::string(section) + "] " + std::string(key) + "=" + text +
                                       " is " + why + ": the default " + formatC("%g", def) + " is taken");
}

// Section and key names are matched without regard to case, so "settings"/"gain" in a file or a
// caller finds the key defined as "Settings"/"Gain".
bool sameKey(std::string_view a, std::string_view b) { return equalsIgnoreCase(a, b); }

/// The keys of [Settings] in the order the reading applies them (after the
/// sections before it); Gain, Area and the high-sensitivity keys follow the
/// correction factors.
constexpr const char* kAppliedSettings[] = {
    "Damping",    "ML_Intens",     "AL_Intens",     "AL_Width",     "SP_Intens",  "SP_Width",
    "FmSP_Intens", "FmSP_Width",   "SP_Intens_eSP", "SP_Width_eSP", "Red_Intens", "NIR_Intens",
    "NIR_Intens_Abs", "Red_Gain",  "PS_Limit",      "Rotation",     "Mirror",     "YieldFilter",
    "Fm_Factor",  "Fm_Correction", "F_Factor",      "F_Correction"};

}  // namespace

// Returns the key's value only when it is present, parses as the wanted kind and, with a range,
// lies in min..max inclusive; in every other case it logs why and returns def. A missing key or an
// empty text returns def without a log line. Example: integer key with range 0..255 and text "300"
// gives "outside 0..255" and def; text "abc" gives "no integer".
double readSettingsNumber(const IniFile& ini, std::string_view section, std::string_view key, bool integer,
                          std::optional<SettingsRange> range, double def) {
  const std::string text = ini.readString(section, key, "");
  if (text.empty()) return def;
  // Starts as NaN, so an integer text whose two reads disagree stays NaN and fails the finiteness
  // test below.
  double v = std::numeric_limits<double>::quiet_NaN();
  if (integer) {
    // Two defaults tell a number from a text that is none.
    const int32_t a = ini.readInteger(section, key, 0);
    if (a == ini.readInteger(section, key, 1)) v = a;
  } else {
    // NaN is passed as the default, so a default that comes back fails the finiteness test just as
    // an infinite value does.
    v = ini.readFloat(section, key, v);
  }
  // An absent range accepts any finite value; the bounds are inclusive.
  if (std::isfinite(v) && (!range || (v >= range->min && v <= range->max))) return v;
  std::string why = integer ? "no integer" : "no finite number";
  // Only a finite value with a range can reach here by lying outside it, so the reason is switched
  // to "outside min..max" just in that case.
  if (std::isfinite(v) && range) why = "outside " + formatC("%g", range->min) + ".." + formatC("%g", range->max);
  logDefaultTaken(section, key, text, why, def);
  return def;
}

// Reads an integer within the key's min..max, then, when the key lists choices, also requires the
// value to be one of them. Example: choices {1, 2, 4}, range 0..10, text "3" passes the range
// test, is not a choice, logs "not one of 1, 2, 4" and returns key.def. The default itself is not
// checked against the choices.
int32_t readConfigNumber(const IniFile& cfg, const ConfigNumber& key) {
  const double v =
      readSettingsNumber(cfg, key.section, key.key, true, SettingsRange{double(key.min), double(key.max)}, key.def);
  if (key.choices.empty() || std::find(key.choices.begin(), key.choices.end(), int32_t(v)) != key.choices.end())
    return int32_t(v);
  std::string list;
  // Joins the choices with ", " for the log line, with no separator before the first.
  for (const int32_t c : key.choices) list += (list.empty() ? "" : ", ") + std::to_string(c);
  logDefaultTaken(key.section, key.key, cfg.readString(key.section, key.key, ""), "not one of " + list, key.def);
  return key.def;
}

// Keys must exist before controls are bound, because bind looks each key up and throws
// std::out_of_range for one that defineKeys did not add.
SettingsFiles::SettingsFiles(ProgramContext& run, MeasureControls& measure, Corrections& corrections,
                             AoiEditor& aoiEditor, AbsMeasurement& absMeasurement, FileDialogs& dialogs)
    : run_(run),
      measure_(measure),
      corrections_(corrections),
      aoiEditor_(aoiEditor),
      absMeasurement_(absMeasurement),
      dialogs_(dialogs) {
  defineKeys();
  bindControls();
  openUserSettings.onClick = [this] { OpenUserSettingsButtonClick(); };
  saveUserSettings.onClick = [this] { SaveUserSettingsButtonClick(); };
  // "Default Settings" and the High Sens. page's "Default Parameters" are
  // the program's default-settings button, which a start without camera
  // disables.
  Action& defaults = run_.controls().defaultSettings;
  defaults.onClick = [this] { ResetSettingsButtonClick(); };
  // The page's "Reset" button only clicks the program's default-settings action, so both run
  // ResetSettingsButtonClick, and the button copies that action's enabled state now and on every
  // change through the listener.
  resetSettings.onClick = [&defaults] { defaults.click(); };
  resetSettings.setEnabled(defaults.enabled());
  defaultsListener_ = defaults.addListener([this, &defaults] { resetSettings.setEnabled(defaults.enabled()); });
  ProgramEvents& ev = run_.events();
  // Loading reads the settings file first and then Head.cfg from the data folder.
  ev.loadSettings.add([this] {
    loadSettingsIni(run_.iniName());
    readHeadFile();
  });
  ev.writeSettings.add([this] { saveSettingsIni(run_.iniName()); });
}

// Both the listener and the action's onClick capture this; removing them here keeps the program's
// button from calling into a destroyed object.
SettingsFiles::~SettingsFiles() {
  Action& defaults = run_.controls().defaultSettings;
  defaults.removeListener(defaultsListener_);
  defaults.onClick = nullptr;
}

// Gives each bound key a getter that reads the live control and a setter that moves it; keys bound
// here report the control's current state through value() rather than a stored copy.
void SettingsFiles::bindControls() {
  MainControls& c = run_.controls();
  MeasureControls& m = measure_;
  Corrections& corr = corrections_;
  AoiEditor& aoi = aoiEditor_;
  bindSpin("Settings", "Gain", c.gain);
  bindSpin("Settings", "ML_Intens", c.mlIntens);
  bindSpin("Settings", "AL_Intens", c.alIntens);
  bindSpin("Settings", "Damping", m.damping);
  bindSpin("Settings", "AL_Width", m.alDauer);
  bindSpin("Settings", "SP_Intens", m.spIntens);
  bindSpin("Settings", "SP_Width", c.pulseWidth);
  bindSpin("Settings", "FmSP_Intens", m.fmSpIntens);
  bindSpin("Settings", "FmSP_Width", m.fmSpDauer);
  bindSpin("Settings", "SP_Intens_eSP", m.eSpIntens);
  bindSpin("Settings", "SP_Width_eSP", m.eSpDauer);
  bindSpin("Settings", "Red_Gain", c.redGain);
  // The absorptivity measurement's intensities, and the NIR intensity of the
  // "Live Video" form (its bar's handler runs).
  AbsMeasurement& abs = absMeasurement_;
  bindSpin("Settings", "NIR_Intens_Abs", abs.absIrIntens);
  bindSpin("Settings", "Red_Intens", abs.redIntens);
  LiveVideoForm& live = abs.liveVideo();
  // The range comes from the live form's bar, so a file value outside that bar's limits is
  // replaced by the key's default before NIRScroll sees it.
  bind(
      "Settings", "NIR_Intens", [&live] { return num(live.nirBar.value()); },
      [&live](const Value& v) { live.NIRScroll(int(v.number)); },
      [&live] { return Range{double(live.nirBar.minimum()), double(live.nirBar.maximum())}; });
  bindSpin("Settings", "PS_Limit", m.psLimit);
  bindToggle("Settings", "Fm_Correction", m.fsKorrektur);
  bindToggle("Settings", "F_Correction", m.fKorrektur);
  // The correction factors carry no range from defineKeys; the limits given here from Corrections
  // are the ones the reading checks.
  bind(
      "Settings", "Fm_Factor", [&corr] { return num(corr.fmFactor()); },
      [&corr](const Value& v) { corr.setFmFactor(v.number); },
      [] { return Range{Corrections::kFmFactorMin, Corrections::kFmFactorMax}; });
  bind(
      "Settings", "F_Factor", [&corr] { return num(corr.fFactor()); },
      [&corr](const Value& v) { corr.setFFactor(v.number); },
      [] { return Range{Corrections::kFFactorMin, Corrections::kFFactorMax}; });
  // The high-sensitivity routine's settings.
  MainControls::HighSens& hs = c.highSens;
  bindSpin("Settings", "G(high)", hs.gainHighM);
  bindSpin("Settings", "G(low)", hs.gainLowM);
  bindSpin("Settings", "ML_Intens_SP", hs.mlIntensM2);
  bindSpin("Settings", "FoAverNr", hs.foAverNr);
  // No range is passed, so the 0.01 to 10 range from defineKeys is kept for AdjFactor.
  bind(
      "Settings", "AdjFactor", [&hs] { return num(hs.adjFactor); }, [&hs](const Value& v) { hs.adjFactor = v.number; });
  // The RGB head's gains.
  MainControls::Rgb& rgb = c.rgb;
  bind(
      "RGB", "RedGainFactor", [&rgb] { return num(rgb.redGain); }, [&rgb](const Value& v) { rgb.redGain = v.number; });
  bind(
      "RGB", "BlueGainFactor", [&rgb] { return num(rgb.blueGain); },
      [&rgb](const Value& v) { rgb.blueGain = v.number; });
  // The AOI array, its reference point (from the first AOI while there is
  // one) and the area of a pixel.
  bind(
      "AOI", "Refx", [this] { return num(aoiReference().first); }, [this](const Value& v) { refX_ = int32_t(v.number); });
  bind(
      "AOI", "Refy", [this] { return num(aoiReference().second); },
      [this](const Value& v) { refY_ = int32_t(v.number); });
  bindSpin("AOI", "Row", aoi.AOIrows);
  bindSpin("AOI", "Col", aoi.AOIcols);
  // The file holds the area of the whole image while the editor keeps the area of one pixel, so
  // reading divides by kImagePixels and writing multiplies back, giving the same file value after
  // a load and a save.
  bind(
      "Analysis", "Area", [&aoi] { return num(aoi.Carea * double(kImagePixels)); },
      [&aoi](const Value& v) { aoi.Carea = v.number / double(kImagePixels); });
}

// With at least one AOI, x is the midpoint of points 1 and 2 of the first one (integer division,
// e.g. 10 and 21 give 15) and y is point 1's y; without AOIs the last loaded refX_/refY_ are
// returned.
std::pair<int32_t, int32_t> SettingsFiles::aoiReference() const {
  TVideoRptSet& set = run_.recordSet();
  if (set.Rangecount() == 0) return {refX_, refY_};
  const TBereich& b = set.Bereich(0);
  return {(b.getPointX(1) + b.getPointX(2)) / 2, b.getPointY(1)};
}

// Without a device the fallback is returned, so defaults still exist at a start without hardware.
int32_t SettingsFiles::deviceDefault(int setting, int32_t fallback) const {
  const TVovozuzi* dev = run_.device();
  return dev ? dev->getDefault(TDefaultSetting(setting)) : fallback;
}

// No device counts as the TRILB head, which is not one of the three, so the answer is then false.
bool SettingsFiles::highSensitivityHead() const {
  const TVovozuzi* dev = run_.device();
  const TDarovHeadTyp h = dev ? dev->getHead() : TRILB;
  return h == RODUD || h == RGBhead || h == Ruvik;
}

// Appends without checking for duplicates; key and find return the first match, so a second
// definition of the same name would never be reached.
void SettingsFiles::addKey(std::string_view section, std::string_view name, Kind kind, std::function<Value()> def,
                          RangeOf range) {
  Key k;
  k.section = std::string(section);
  k.key = std::string(name);
  k.kind = kind;
  k.def = std::move(def);
  k.range = std::move(range);
  keys_.push_back(std::move(k));
}

// Defaults are stored as functions and evaluated at each use, so a device default reflects the
// device present when the key is read, written or reset, not when it was defined; fixed returns a
// constant, dflt asks the device with a fallback.
void SettingsFiles::defineKeys() {
  const auto fixed = [](double v) { return [v] { return num(v); }; };
  const auto dflt = [this](TDefaultSetting s, int32_t fb) { return [this, s, fb] { return num(deviceDefault(s, fb)); }; };
  // The only text key; its number is unused.
  addKey("ALInt", "PARfile", Kind::Text, [] { return Value{0.0, "default.par"}; });
  addKey("RGB", "RedGainFactor", Kind::Float, fixed(1.0));
  addKey("RGB", "BlueGainFactor", Kind::Float, fixed(1.0));
  addKey("AOI", "Row", Kind::Int, fixed(4));
  addKey("AOI", "Col", Kind::Int, fixed(6));
  addKey("AOI", "Refx", Kind::Int, fixed(30));
  addKey("AOI", "Refy", Kind::Int, fixed(30));
  addKey("InductionCurve", "IC_delay", Kind::Int, fixed(40));
  addKey("InductionCurve", "IC_width", Kind::Int, fixed(20));
  addKey("InductionCurve", "IC_duration", Kind::Int, fixed(315));
  // With no device the gain defaults to 1.
  addKey("Settings", "Gain", Kind::Int, dflt(DGain, 1));
  addKey("Settings", "G(high)", Kind::Int, dflt(DGainMhigh, 1));
  addKey("Settings", "G(low)", Kind::Int, dflt(DGainMlow, 1));
  // The Fm normalization factor: the dialog's 0.5 to 1.5 and the factor
  // "Measure" finds (F / Fm' of AOI 1) fit.
  addKey("Settings", "AdjFactor", Kind::Float, fixed(0.88), [] { return Range{0.01, 10.0}; });
  addKey("Settings", "ML_Intens_SP", Kind::Int, fixed(20));
  addKey("Settings", "FoAverNr", Kind::Int, fixed(3));
  addKey("Settings", "Damping", Kind::Int, dflt(DDamping, 2));
  addKey("Settings", "ML_Intens", Kind::Int, dflt(DMLInt, 3));
  addKey("Settings", "AL_Intens", Kind::Int, dflt(DALInt, 3));
  addKey("Settings", "AL_Width", Kind::Int, dflt(DALwidth, 1));
  addKey("Settings", "SP_Intens", Kind::Int, dflt(DSPInt, 10));
  addKey("Settings", "SP_Width", Kind::Int, dflt(DSPwidth, 8));
  addKey("Settings", "FmSP_Intens", Kind::Int, dflt(DSPInt, 10));
  addKey("Settings", "FmSP_Width", Kind::Int, dflt(DSPwidth, 8));
  addKey("Settings", "SP_Intens_eSP", Kind::Int, dflt(DSPInt, 10));
  addKey("Settings", "SP_Width_eSP", Kind::Int, dflt(DSPwidth, 8));
  addKey("Settings", "NIR_Intens", Kind::Int, fixed(13));
  addKey("Settings", "NIR_Intens_Abs", Kind::Int, fixed(13));
  addKey("Settings", "Red_Intens", Kind::Int, fixed(25));
  // The gain the NIR light of the absorptivity measurement is taken at: red
  // at another gain would not read a white standard as NIR does.
  addKey("Settings", "Red_Gain", Kind::Int, [this] { return num(absMeasurement_.liveVideo().redGainDefault()); });
  addKey("Settings", "PS_Limit", Kind::Int, fixed(50));
  // Booleans are held as numbers: a device default above 0 becomes 1, anything else 0.
  addKey("Settings", "Rotation", Kind::Bool, [this] { return num(deviceDefault(DRotate, 0) > 0); });
  addKey("Settings", "Mirror", Kind::Bool, [this] { return num(deviceDefault(DMirror, 0) > 0); });
  addKey("Settings", "YieldFilter", Kind::Bool, fixed(0));
  addKey("Settings", "Fm_Correction", Kind::Bool, fixed(1));
  addKey("Settings", "Fm_Factor", Kind::Float, fixed(1.0));
  addKey("Settings", "F_Correction", Kind::Bool, fixed(0));
  addKey("Settings", "F_Factor", Kind::Float, fixed(1.0));
  // The image's area in mm²: the calibration's 0.1 to 20,000 mm² over 1 to
  // 307,200 pixels fit.
  addKey("Analysis", "Area", Kind::Float, dflt(DArea, 0), [] { return Range{0.01, 1e10}; });
  // The Fm' correction factors go to the controller's EEPROM, which holds
  // them in its own range.
  for (int i = 1; i <= 10; ++i)
    addKey("Fs_ALoff", "Factor_" + std::to_string(i), Kind::Float, fixed(1.0),
           [] { return Range{TFs_ALoff::kMin, TFs_ALoff::kMax}; });
}

// Linear, case-insensitive lookup that throws std::out_of_range for an unknown key; readKey,
// writeKey and bind all rely on it.
SettingsFiles::Key& SettingsFiles::key(std::string_view section, std::string_view name) {
  for (Key& k : keys_)
    if (sameKey(k.section, section) && sameKey(k.key, name)) return k;
  throw std::out_of_range("No settings key [" + std::string(section) + "] " + std::string(name));
}

// Like key, but returns nullptr for an unknown key so value can throw its own message.
const SettingsFiles::Key* SettingsFiles::find(std::string_view section, std::string_view name) const {
  for (const Key& k : keys_)
    if (sameKey(k.section, section) && sameKey(k.key, name)) return &k;
  return nullptr;
}

// A range passed here replaces the one from defineKeys; without one the defined range stays.
void SettingsFiles::bind(std::string_view section, std::string_view name, Getter get, Setter set, RangeOf range) {
  Key& k = key(section, name);
  k.get = std::move(get);
  k.set = std::move(set);
  if (range) k.range = std::move(range);
}

// Binds a spin value with its own minimum and maximum as the key's range, so a file value outside
// the control's limits falls back to the default.
void SettingsFiles::bindSpin(std::string_view section, std::string_view name, SpinValue& spin) {
  bind(
      section, name, [&spin] { return num(spin.value()); },
      [&spin](const Value& v) {
        const int before = spin.value();
        spin.setValue(int(v.number));
        // When the position is the same after setValue, onChange is called directly, so its
        // handler runs on every load even when the value did not move.
        if (spin.value() == before && spin.onChange) spin.onChange();
      },
      [&spin] { return Range{double(spin.minimum()), double(spin.maximum())}; });
}

// Lists only Int and Float keys, skipping Bool and Text; defaults and ranges are evaluated at the
// time of the call.
std::vector<SettingsFiles::NumericKey> SettingsFiles::numericKeys() const {
  std::vector<NumericKey> out;
  for (const Key& k : keys_) {
    if (k.kind != Kind::Int && k.kind != Kind::Float) continue;
    NumericKey n{k.section, k.key, k.kind, std::nullopt, k.def().number};
    if (k.range) n.range = k.range();
    out.push_back(std::move(n));
  }
  return out;
}

// The range is evaluated now, so a spin-bound key uses the control's limits as they are at read
// time; the default's text is kept and only the number is replaced.
SettingsFiles::Value SettingsFiles::readNumber(const IniFile& ini, const Key& k, const Value& def) const {
  const std::optional<Range> r = k.range ? std::optional<Range>(k.range()) : std::nullopt;
  Value v = def;
  v.number = readSettingsNumber(ini, k.section, k.key, k.kind == Kind::Int, r, def.number);
  return v;
}

// Writes 1 or 0; on reading, any nonzero number checks the box.
void SettingsFiles::bindToggle(std::string_view section, std::string_view name, Toggle& box) {
  bind(
      section, name, [&box] { return num(box.checked() ? 1 : 0); },
      [&box](const Value& v) { box.setChecked(v.number != 0); });
}

// A bound getter wins, so a control's live state is reported; otherwise the value last applied,
// and before any read the current default.
SettingsFiles::Value SettingsFiles::value(std::string_view section, std::string_view name) const {
  const Key* k = find(section, name);
  if (!k) throw std::out_of_range("No settings key [" + std::string(section) + "] " + std::string(name));
  if (k->get) return k->get();
  return k->read ? k->stored : k->def();
}

// Int values are truncated to int32_t and Bool values written as nonzero, so a Float key bound to
// a control is written with its full precision.
void SettingsFiles::writeKey(IniFile& ini, std::string_view section, std::string_view name) {
  const Key& k = key(section, name);
  const Value v = value(section, name);
  switch (k.kind) {
    case Kind::Int: ini.writeInteger(k.section, k.key, int32_t(v.number)); break;
    case Kind::Bool: ini.writeBool(k.section, k.key, v.number != 0); break;
    case Kind::Float: ini.writeFloat(k.section, k.key, v.number); break;
    case Kind::Text: ini.writeString(k.section, k.key, v.text); break;
  }
}

// The value is recorded and marked read before the setter runs, so value() of an unbound key
// returns it even when the setter throws or is absent.
void SettingsFiles::apply(Key& k, const Value& v) {
  k.stored = v;
  k.read = true;
  if (!k.set) return;
  // A value its part cannot take is reported like any error of the event
  // loop, and the other keys are still read.
  try {
    k.set(v);
  } catch (...) {
    run_.handleAppException(std::current_exception());
  }
}

// The default is evaluated once and used as the fallback for every kind; a missing Bool or Text
// key takes it, as a bad number does.
void SettingsFiles::readKey(const IniFile& ini, std::string_view section, std::string_view name) {
  Key& k = key(section, name);
  const Value d = k.def();
  Value v;
  switch (k.kind) {
    case Kind::Int:
    case Kind::Float: v = readNumber(ini, k, d); break;
    case Kind::Bool: v.number = ini.readBool(k.section, k.key, d.number != 0) ? 1 : 0; break;
    case Kind::Text: v.text = ini.readString(k.section, k.key, d.text); break;
  }
  apply(k, v);
}

// Writes the keys in a fixed order and commits the file once at the end; the RGB gains appear only
// with the RGB head, the reference point only while AOIs exist, and the high-sensitivity keys only
// for those heads.
void SettingsFiles::saveSettingsIni(const std::filesystem::path& file) {
  IniFile ini(file, false);
  writeKey(ini, "ALInt", "PARfile");
  TVovozuzi* dev = run_.device();
  const TDarovHeadTyp head = dev ? dev->getHead() : TRILB;
  if (head == RGBhead) {
    writeKey(ini, "RGB", "RedGainFactor");
    writeKey(ini, "RGB", "BlueGainFactor");
  }
  writeKey(ini, "AOI", "Row");
  writeKey(ini, "AOI", "Col");
  if (run_.recordSet().Rangecount() > 0) {
    writeKey(ini, "AOI", "Refx");
    writeKey(ini, "AOI", "Refy");
  }
  writeLightCurveSection(ini, run_.lightTable());
  for (const char* k : {"IC_delay", "IC_width", "IC_duration"}) writeKey(ini, "InductionCurve", k);
  writeKey(ini, "Settings", "Gain");
  if (highSensitivityHead()) {
    for (const char* k : {"G(high)", "G(low)", "AdjFactor", "ML_Intens_SP", "FoAverNr"}) writeKey(ini, "Settings", k);
  }
  for (const char* k : {"Damping", "ML_Intens", "AL_Intens", "AL_Width"}) writeKey(ini, "Settings", k);
  const int32_t sp = int32_t(value("Settings", "SP_Intens").number);
  // For the RODUD head a pulse intensity above 9 is written as 9 (12 becomes 9); the control
  // itself keeps its value.
  ini.writeInteger("Settings", "SP_Intens", head == RODUD && sp > 9 ? 9 : sp);
  for (const char* k : {"SP_Width", "FmSP_Intens", "FmSP_Width", "SP_Intens_eSP", "SP_Width_eSP", "NIR_Intens",
                        "NIR_Intens_Abs", "Red_Intens", "Red_Gain", "PS_Limit", "Rotation", "Mirror", "YieldFilter",
                        "Fm_Correction", "Fm_Factor", "F_Correction", "F_Factor"})
    writeKey(ini, "Settings", k);
  // Without the hardware object each factor is written as 1.0; when the EEPROM is ignored no
  // Factor_ keys are written here.
  const TFs_ALoff* fs = run_.hardware().FsALoff.get();
  const bool ignored = fs && fs->EEPROMignored;
  if (!ignored) {
    for (int i = 1; i <= 10; ++i)
      ini.writeFloat("Fs_ALoff", "Factor_" + std::to_string(i), fs ? fs->getFactor(i) : 1.0);
  }
  // Written as false each time, so the next load keeps factors read from the EEPROM instead of the
  // file, unless the file is edited.
  ini.writeBool("Fs_ALoff", "override", false);
  ini.writeBool("Fs_ALoff", "ignore EEPROM", ignored);
  // The charger value is written only when the last load asked for calibration and the device is
  // the GigE3 kind; "calibrate" is then written false, so calibration is asked for once per edit
  // of the file.
  if (calibrate_) {
    const auto* gige3 = dynamic_cast<const TVovozuzi_Orbix_GigE3*>(dev);
    if (gige3) ini.writeInteger("Battery", "LEDgreen", gige3->KChargerGreen());
  }
  ini.writeBool("Battery", "calibrate", false);
  writeKey(ini, "Analysis", "Area");
  // Nothing is committed until every key has been written.
  ini.updateFile();
}

// Reads the sections in a fixed order because setters move controls and may send to the device:
// light curve, induction curve, RGB gains, AOI, PAR table, the Settings keys, battery, Fm'
// factors, Gain, Area, the high-sensitivity keys, and for RODUD the gain once more.
void SettingsFiles::loadSettingsIni(const std::filesystem::path& file) {
  const IniFile ini(file);
  TVovozuzi* dev = run_.device();
  const TDarovHeadTyp head = dev ? dev->getHead() : TRILB;
  readLightCurveSection(ini, run_.lightTable(), true);
  for (const char* k : {"IC_delay", "IC_width", "IC_duration"}) readKey(ini, "InductionCurve", k);
  if (head == RGBhead) {
    readKey(ini, "RGB", "RedGainFactor");
    readKey(ini, "RGB", "BlueGainFactor");
  }
  for (const char* k : {"Row", "Col", "Refx", "Refy"}) readKey(ini, "AOI", k);
  // The PAR table: no name (the key missing or empty) is "default.par"; a
  // name that names no file of the data folder (a folder, a file that is
  // gone) is warned about as a table that cannot be read (in the log, and in
  // the box where someone can read it), and falls back to the head's table,
  // which is loaded when it is there.
  {
    // Example: no PARfile key gives "default.par" without a warning; "x.par" that is not a file in
    // the data folder warns and, for the FENNblue head, falls back to "blue_default.par".
    Key& k = key("ALInt", "PARfile");
    const auto isFile = [this](const std::string& name) {
      std::error_code ec;
      return !name.empty() && std::filesystem::is_regular_file(run_.dataPath() / name, ec);
    };
    std::string name = ini.readString("ALInt", "PARfile", "");
    const bool named = !name.empty();
    if (name.empty()) name = "default.par";
    if (!isFile(name)) {
      if (named)
        run_.notice(LogCategory::Settings, parFileWarning(run_.dataPath() / name), MsgType::Warning, 10000);
      name = head == FENNblue ? "blue_default.par" : head == FENNred ? "red_default.par" : "default.par";
    }
    // The table is applied only when the chosen file exists; otherwise the name is recorded as
    // read without running the setter, and since PARfile has no getter, saving writes that
    // fallback name.
    if (isFile(name)) {
      apply(k, Value{0.0, name});
    } else {
      k.stored = Value{0.0, name};
      k.read = true;
    }
  }
  // Reads the Settings keys in the listed order; Gain, Area and the high-sensitivity keys are
  // handled further down.
  for (const char* k : kAppliedSettings) readKey(ini, "Settings", k);
  // Calibration needs a device with an EEPROM and a battery as well as the file's flag; the result
  // is also handed to the program.
  calibrate_ = dev && dev->hasEEPROM() && dev->hasAccu() && ini.readBool("Battery", "calibrate", false);
  run_.calibrateBattery = calibrate_;
  // The Fm' factors are read after the Settings keys and before the gain.
  readFmFactors(ini);
  // Gain 20 goes through 19, so that the change handler runs.
  {
    // The gain is read without applying it; when it is 20 and the key has a setter, 19 is sent
    // first, then 20 is applied and recorded.
    Key& g = key("Settings", "Gain");
    const int32_t gain = int32_t(readNumber(ini, g, g.def()).number);
    if (gain == 20 && g.set) g.set(num(19));
    apply(g, num(gain));
  }
  readKey(ini, "Analysis", "Area");
  if (highSensitivityHead()) {
    for (const char* k : {"G(low)", "G(high)", "AdjFactor", "ML_Intens_SP", "FoAverNr"}) readKey(ini, "Settings", k);
  }
  // For the RODUD head the Gain just recorded is applied once more, after the high-sensitivity
  // keys were read.
  if (head == RODUD) {
    Key& g = key("Settings", "Gain");
    apply(g, g.stored);
  }
}

// Does nothing without a device, its Fs_ALoff object or an EEPROM, or for any head other than
// RODUD, FENNred and FENNblue. With "ignore EEPROM" the file's factors are taken and nothing is
// written; otherwise readable EEPROM factors are kept unless "override" is set, and else the
// file's factors are written to the EEPROM.
void SettingsFiles::readFmFactors(const IniFile& ini) {
  TVovozuzi* dev = run_.device();
  TFs_ALoff* fs = run_.hardware().FsALoff.get();
  if (!dev || !fs || !dev->hasEEPROM()) return;
  const TDarovHeadTyp head = dev->getHead();
  if (head != RODUD && head != FENNred && head != FENNblue) return;
  const auto fromFile = [&] {
    for (int i = 1; i <= 10; ++i) {
      const Key& k = key("Fs_ALoff", "Factor_" + std::to_string(i));
      fs->setFactor(i, readNumber(ini, k, k.def()).number);
    }
  };
  if (ini.readBool("Fs_ALoff", "ignore EEPROM", false)) {
    fs->EEPROMignored = true;
    fromFile();
    return;
  }
  fs->EEPROMignored = false;
  if (fs->getFromEEPROM() && !ini.readBool("Fs_ALoff", "override", false)) return;
  fromFile();
  // The file's factors are kept so that each new write after a failed read-back sends them again.
  const std::array<double, 10> wanted = fs->F;
  // Written, read back, and written once more when the read-back failed; a
  // second failure is told, since pulses then run with other factors.
  for (int attempt = 0; attempt < 2; ++attempt) {
    fs->set2EEPROM();
    if (fs->getFromEEPROM()) return;
    fs->F = wanted;
  }
  // Reached only after two write-and-read-back rounds both failed.
  run_.timeMessage(kNotStored, MsgType::Warning, mbOK, 10000, kResultOk);
}

// Needs a device and a regular Head.cfg file; reads ML_AL_1 to ML_AL_20 and ML_SP_0 to ML_SP_20
// (21 values), each defaulting to 1.0, with a missing, non-numeric or out-of-range value logged
// and replaced by 1.0.
void SettingsFiles::readHeadFile() {
  TVovozuzi* dev = run_.device();
  const std::filesystem::path file = run_.dataPath() / "Head.cfg";
  std::error_code ec;
  if (!dev || !std::filesystem::is_regular_file(file, ec)) return;
  const IniFile ini(file);
  for (int i = 1; i <= 20; ++i)
    dev->setML_AL(i, readSettingsNumber(ini, "AL Compensation", "ML_AL_" + std::to_string(i), false,
                                        kCompensationRange, 1.0));
  for (int i = 0; i <= 20; ++i)
    dev->setML_SP(i, readSettingsNumber(ini, "SP Compensation", "ML_SP_" + std::to_string(i), false,
                                        kCompensationRange, 1.0));
}

// A user settings file is loaded exactly as the program's settings file, but Head.cfg is not read
// again; the measurement caption is refreshed afterwards when a handler is set.
void SettingsFiles::OpenUserSettingsButtonClick() {
  FileDialogRequest r;
  r.title = "Open User Settings";
  r.filter = "User Settings Files|*.DEF";
  r.defaultExt = "DEF";
  r.initialFolder = run_.dataPath();
  const auto c = dialogs_.openFile(r);
  if (!c) return;
  loadSettingsIni(c->file);
  if (refreshMeasureCaption) refreshMeasureCaption();
}

void SettingsFiles::SaveUserSettingsButtonClick() {
  FileDialogRequest r;
  r.title = "Save User Settings";
  r.filter = "User Settings Files|*.DEF";
  r.defaultExt = "DEF";
  r.fileName = "UserDefault";
  r.initialFolder = run_.dataPath();
  const auto c = dialogs_.saveFile(r);
  if (!c) return;
  std::filesystem::path file = c->file;
  // The extension is forced, so "UserDefault.txt" is saved as "UserDefault.DEF".
  file.replace_extension(".DEF");
  saveSettingsIni(file);
}

// Resets the main controls to their defaults through apply, so bound setters run. Several pulse
// and induction-curve keys take device defaults other than those of defineKeys here (for example
// FmSP_Intens takes DFmSPint here and DSPInt there). The program's defaultSettings event is raised
// last.
void SettingsFiles::ResetSettingsButtonClick() {
  MainControls& c = run_.controls();
  MeasureControls& m = measure_;
  const auto reset = [this](const char* section, const char* name) {
    Key& k = key(section, name);
    apply(k, k.def());
  };
  m.inhRefNr.setValue(1);
  reset("Settings", "Fm_Correction");
  m.deltaPulses.setValue(30);
  reset("Settings", "Damping");
  reset("Settings", "ML_Intens");
  // The device's frequency index is clamped into the list; with 5 items a default of 7 becomes 4,
  // and an empty list gives 0.
  c.frequency.setIndex(std::clamp(deviceDefault(DMLFreq, 0), 0, std::max(int(c.frequency.items().size()) - 1, 0)));
  c.display.setIndex(kDisplayColor);
  reset("Settings", "AL_Intens");
  reset("Settings", "AL_Width");
  apply(key("Settings", "FmSP_Intens"), num(deviceDefault(DFmSPint, 10)));
  apply(key("Settings", "SP_Intens"), num(deviceDefault(DSPInt, 10)));
  apply(key("Settings", "SP_Intens_eSP"), num(deviceDefault(DeSPInt, 10)));
  apply(key("Settings", "FmSP_Width"), num(deviceDefault(DFmSPwidth, 8)));
  apply(key("Settings", "SP_Width"), num(deviceDefault(DSPwidth, 8)));
  apply(key("Settings", "SP_Width_eSP"), num(deviceDefault(DeSPwidth, 8)));
  apply(key("InductionCurve", "IC_delay"), num(deviceDefault(DICdelay, 40)));
  apply(key("InductionCurve", "IC_width"), num(deviceDefault(DICclock, 20)));
  apply(key("InductionCurve", "IC_duration"), num(deviceDefault(DICduration, 315)));
  // Two cameras show the image the other way round.
  bool rotate = deviceDefault(DRotate, 0) > 0;
  if (const TDCAMCamera* cam = run_.camera();
      cam && (cam->Typ() == TCameraTyp::DX4_285 || cam->Typ() == TCameraTyp::DX4_205))
    rotate = !rotate;
  apply(key("Settings", "Rotation"), num(rotate));
  reset("Settings", "Mirror");
  // The special pulse routine of the high-sensitivity heads takes its own
  // gains (the low one is the camera's gain then), its measuring lights,
  // and the frequency and damping of Fo.
  MainControls::HighSens& hs = c.highSens;
  // Only with a high-sensitivity head and its special pulse routine checked are that routine's
  // gains and lights reset; otherwise only the normal gain is reset.
  if (highSensitivityHead() && hs.spMl20.checked()) {
    apply(key("Settings", "G(high)"), num(deviceDefault(DGainMhigh, 1)));
    apply(key("Settings", "G(low)"), num(deviceDefault(DGainMlow, 1)));
    hs.mlIntensM.setValue(c.mlIntens.value());
    apply(key("Settings", "ML_Intens_SP"), num(deviceDefault(DMLIntM2, 20)));
    // The device gives the factor in thousandths, so 880 becomes 0.88, matching the fixed default
    // of defineKeys.
    apply(key("Settings", "AdjFactor"), num(deviceDefault(DadjFactor, 880) / 1000.0));
    hs.frequencyM.setIndex(0);
    hs.dampingM.setValue(5);
  } else {
    reset("Settings", "Gain");
  }
  m.userTime.setValue(20);
  // Raised after every reset above has been applied.
  run_.events().defaultSettings();
}

}  // namespace zovo
