// The settings files: the keys as written, the reading with its defaults
// and handlers, the Fm' correction factors through the simulated
// controller's EEPROM, "Head.cfg", the user files and the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <sstream>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/device_gige3.h"
#include "main/record_browser.h"
#include "main/file_dialogs_fixture.h"
#include "main/head_choice.h"
#include "main/image_views.h"
#include "main/measure_controls.h"
#include "main/measurement_control.h"
#include "main/program_fixture.h"
#include "main/settings_files.h"
#include "main/ui/weed_xml.h"
#include "main/weed_form.h"
#include "platform/controller_protocol.h"
#include "platform/ini_file.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

class SettingsFilesTest : public test::ProgramFixture {
 protected:
  void startMeasuring(sim::BenchConfig config = {}) {
    start(std::move(config));
    settings_ = std::make_unique<SettingsFiles>(program_->run(), program_->measurement().controls(),
                                                program_->corrections(), program_->aoiEditor(),
                                                program_->absMeasurement(), fileDialogs_);
    program_->recordSet().clearRanges();
    program_->device()->setHead(TRILB);
  }
  /// The settings part unhooks itself from the program, so it goes first.
  void TearDown() override {
    settings_.reset();
    ProgramFixture::TearDown();
  }
  void writeIni(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  /// The factors the simulated controller holds in its EEPROM (base 32).
  std::array<double, 10> eepromFactors() const {
    const auto s = bench_->controllerState();
    std::array<double, 10> f{};
    for (int i = 0; i < 10; ++i) f[size_t(i)] = 0.873 + s.eeprom[size_t(ctrl::eeprom::kFmFactors + i)] / 1000.0;
    return f;
  }
  TFs_ALoff& factors() { return *program_->hardware().FsALoff; }

  test::AnsweredFileDialogs fileDialogs_;
  std::unique_ptr<SettingsFiles> settings_;
  fs::path file_ = home_.path() / "test.INI";
};

TEST_F(SettingsFilesTest, WritesEveryKeyInItsOrderAndReadsItBack) {
  startMeasuring();
  MainControls& c = program_->controls();
  c.mlIntens.setValue(5);
  c.alIntens.setValue(7);
  settings_->saveSettingsIni(file_);
  const std::string text = fileText(file_);
  // Sections in the file's order; a few keys exactly.
  std::vector<size_t> at;
  for (const char* s : {"[ALInt]\r\nPARfile=default.par\r\n", "[AOI]\r\nRow=4\r\nCol=6\r\n", "[LightCurve]\r\n",
                        "[InductionCurve]\r\nIC_delay=40\r\nIC_width=20\r\nIC_duration=315\r\n", "[Settings]\r\nGain=",
                        "ML_Intens=5\r\nAL_Intens=7\r\n", "[Fs_ALoff]\r\nFactor_1=", "override=0\r\nignore EEPROM=0\r\n",
                        "[Battery]\r\ncalibrate=0\r\n", "[Analysis]\r\nArea="}) {
    at.push_back(text.find(s));
    EXPECT_NE(at.back(), std::string::npos) << s << " in\n" << text;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
  EXPECT_EQ(text.find("G(high)"), std::string::npos) << "only the high-sensitivity heads";
  EXPECT_EQ(text.find("RedGainFactor"), std::string::npos) << "only the RGB head";
  EXPECT_EQ(text.find("Refx"), std::string::npos) << "no AOI, no reference point";
  EXPECT_NE(text.find("Fm_Correction=1\r\nFm_Factor=1"), std::string::npos) << text;

  // Read back, with "," as the decimal point as well.
  c.mlIntens.setValue(2);
  IniFile ini(file_);
  ini.writeString("Settings", "Fm_Factor", "1,25");
  ini.writeString("Settings", "F_Factor", "0.75");
  settings_->loadSettingsIni(file_);
  EXPECT_EQ(c.mlIntens.value(), 5);
  EXPECT_EQ(c.alIntens.value(), 7);
  EXPECT_DOUBLE_EQ(settings_->value("Settings", "Fm_Factor").number, 1.25);
  EXPECT_DOUBLE_EQ(settings_->value("Settings", "F_Factor").number, 0.75);
  // An unbound key passes through unchanged.
  settings_->saveSettingsIni(file_);
  EXPECT_NE(fileText(file_).find("Fm_Factor=1.25\r\n"), std::string::npos) << fileText(file_);
}

TEST_F(SettingsFilesTest, DefaultsHandlersAndTheHeadsOwnRules) {
  startMeasuring();
  MainControls& c = program_->controls();
  // A key that is missing gives its default; the handler runs even when the
  // spin showed the value already.
  int handlerRuns = 0;
  c.mlIntens.onChange = [&handlerRuns] { ++handlerRuns; };
  c.mlIntens.setValue(4);
  handlerRuns = 0;
  writeIni("[Settings]\r\nML_Intens=4\r\n");
  settings_->loadSettingsIni(file_);
  EXPECT_EQ(handlerRuns, 1);
  for (const auto& [key, v] : {std::pair{"IC_delay", 40}, {"IC_width", 20}, {"IC_duration", 315}})
    EXPECT_EQ(settings_->value("InductionCurve", key).number, v) << key;

  // Gain 20 goes through 19.
  program_->device()->setHead(TRILB);
  std::vector<int> gains;
  settings_->bind(
      "Settings", "Gain", [&gains] { return SettingsFiles::Value{gains.empty() ? 1.0 : gains.back(), {}}; },
      [&gains](const SettingsFiles::Value& v) { gains.push_back(int(v.number)); });
  writeIni("[Settings]\r\nGain=20\r\n");
  settings_->loadSettingsIni(file_);
  EXPECT_EQ(gains, (std::vector<int>{19, 20}));
  // RODUD applies the gain once more at the end.
  program_->device()->setHead(RODUD);
  gains.clear();
  settings_->loadSettingsIni(file_);
  EXPECT_EQ(gains, (std::vector<int>{19, 20, 20}));

  // RODUD: a pulse intensity above 9 is written as 9; the head's own keys.
  program_->device()->setHead(RODUD);
  settings_->bind(
      "Settings", "SP_Intens", [] { return SettingsFiles::Value{10, {}}; }, [](const SettingsFiles::Value&) {});
  settings_->saveSettingsIni(file_);
  const std::string text = fileText(file_);
  EXPECT_NE(text.find("SP_Intens=9\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("G(high)="), std::string::npos);
  EXPECT_NE(text.find("AdjFactor=0.88\r\n"), std::string::npos) << text;

  // With an AOI the reference point of the AOI array.
  auto a = createAoi("TBRec");
  a->addPoint(100, 50);
  a->addPoint(141, 90);
  ASSERT_TRUE(program_->recordSet().addRange(a));
  settings_->saveSettingsIni(file_);
  EXPECT_NE(fileText(file_).find("Refx=120\r\nRefy=50\r\n"), std::string::npos) << fileText(file_);
  // Without an AOI the point read stands.
  program_->recordSet().clearRanges();
  writeIni("[AOI]\r\nRefx=77\r\nRefy=12\r\n");
  settings_->loadSettingsIni(file_);
  EXPECT_EQ(settings_->value("AOI", "Refx").number, 77);
  EXPECT_EQ(settings_->value("AOI", "Refy").number, 12);

  // The RGB head keeps its gains.
  program_->device()->setHead(RGBhead);
  MainControls::Rgb& rgb = program_->controls().rgb;
  rgb.redGain = 0.52;
  rgb.blueGain = 0.31;
  settings_->saveSettingsIni(file_);
  EXPECT_NE(fileText(file_).find("[RGB]\r\nRedGainFactor=0.52\r\nBlueGainFactor=0.31\r\n"), std::string::npos)
      << fileText(file_);
  rgb.redGain = rgb.blueGain = 1.0;
  settings_->loadSettingsIni(file_);
  EXPECT_DOUBLE_EQ(rgb.redGain, 0.52);
  EXPECT_DOUBLE_EQ(rgb.blueGain, 0.31);
}

// The Fm' correction factors of the EEPROM: kept, overridden by the file,
// or ignored; a controller that does not take them is warned about.
TEST_F(SettingsFilesTest, FmFactorsThroughTheControllersEeprom) {
  startMeasuring();
  program_->device()->setHead(RODUD);
  const std::array<double, 10> preset = eepromFactors();
  ASSERT_NEAR(preset[9], 1.006, 1e-9);
  const std::string fileFactors =
      "[Fs_ALoff]\r\nFactor_1=0.95\r\nFactor_2=0,96\r\nFactor_3=0.97\r\nFactor_4=0.98\r\nFactor_5=0.99\r\n"
      "Factor_6=1.01\r\nFactor_7=1.02\r\nFactor_8=1.03\r\nFactor_9=1.04\r\nFactor_10=1.05\r\n";

  // Valid factors in the EEPROM stay.
  writeIni(fileFactors + "override=0\r\n");
  settings_->loadSettingsIni(file_);
  EXPECT_NEAR(factors().getFactor(1), preset[0], 1e-9);
  EXPECT_EQ(eepromFactors(), preset);

  // "ignore EEPROM": the file's factors, the EEPROM untouched; the flag is
  // written back and the factors are not.
  writeIni(fileFactors + "ignore EEPROM=1\r\n");
  settings_->loadSettingsIni(file_);
  EXPECT_TRUE(factors().EEPROMignored);
  EXPECT_NEAR(factors().getFactor(2), 0.96, 1e-9);
  EXPECT_EQ(eepromFactors(), preset);
  const fs::path fresh = home_.path() / "fresh.INI";
  settings_->saveSettingsIni(fresh);
  EXPECT_EQ(fileText(fresh).find("Factor_1"), std::string::npos);
  EXPECT_NE(fileText(fresh).find("ignore EEPROM=1"), std::string::npos);

  // "override": the file's factors go into the EEPROM.
  writeIni(fileFactors + "override=1\r\n");
  settings_->loadSettingsIni(file_);
  EXPECT_FALSE(factors().EEPROMignored);
  EXPECT_NEAR(factors().getFactor(10), 1.05, 1e-9);
  EXPECT_NEAR(eepromFactors()[0], 0.95, 1e-9);
  EXPECT_NEAR(eepromFactors()[9], 1.05, 1e-9);
  EXPECT_EQ(dialogs_.find(SettingsFiles::kNotStored), nullptr);
  // Written back as read, "override" cleared.
  settings_->saveSettingsIni(file_);
  EXPECT_NE(fileText(file_).find("Factor_10=1.05\r\noverride=0\r\n"), std::string::npos) << fileText(file_);
}

TEST_F(SettingsFilesTest, EepromThatKeepsNothingIsWarnedAbout) {
  sim::BenchConfig config;
  config.controller.eepromBlank = true;
  config.controller.eepromWriteProtected = true;
  startMeasuring(config);
  program_->device()->setHead(FENNred);
  writeIni("[Fs_ALoff]\r\nFactor_1=0.95\r\n");
  settings_->loadSettingsIni(file_);
  const auto* shown = dialogs_.find(SettingsFiles::kNotStored);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->type, MsgType::Warning);
  EXPECT_NEAR(factors().getFactor(1), 0.95, 1e-9) << "the program still uses the file's factors";
}

TEST_F(SettingsFilesTest, HeadFileUserFilesAndReset) {
  startMeasuring();
  TVovozuzi& dev = *program_->device();
  // "Head.cfg": read when it exists, missing keys 1.0.
  std::ofstream(program_->dataPath() / "Head.cfg") << "[AL Compensation]\r\nML_AL_3=1,5\r\n[SP Compensation]\r\nML_SP_0=0.5\r\n";
  settings_->readHeadFile();
  EXPECT_DOUBLE_EQ(dev.getML_AL(3), 1.5);
  EXPECT_DOUBLE_EQ(dev.getML_AL(4), 1.0);
  EXPECT_DOUBLE_EQ(dev.getML_SP(0), 0.5);

  // User files: the extension becomes ".DEF"; opening applies it.
  MainControls& c = program_->controls();
  c.alIntens.setValue(9);
  fileDialogs_.choices.push_back(FileChoice{home_.path() / "mine.txt", 1});
  settings_->SaveUserSettingsButtonClick();
  EXPECT_EQ(fileDialogs_.requests.back().fileName, "UserDefault");
  EXPECT_EQ(fileDialogs_.requests.back().defaultExt, "DEF");
  ASSERT_TRUE(fs::exists(home_.path() / "mine.DEF"));
  c.alIntens.setValue(1);
  int refreshed = 0;
  settings_->refreshMeasureCaption = [&refreshed] { ++refreshed; };
  fileDialogs_.choices.push_back(FileChoice{home_.path() / "mine.DEF", 1});
  settings_->OpenUserSettingsButtonClick();
  EXPECT_EQ(c.alIntens.value(), 9);
  EXPECT_EQ(refreshed, 1);

  // The reset: the device's defaults through the handlers, and the values
  // of the measurement and the image views.
  MeasureControls& m = program_->measurement().controls();
  c.mlIntens.setValue(0);
  c.display.setIndex(kDisplayBW);
  c.gain.setValue(dev.getDefault(DGain) + 2);
  m.inhRefNr.setValue(4);
  m.deltaPulses.setValue(120);
  m.userTime.setValue(60);
  program_->recordBrowser().filterNr.setValue(1);
  settings_->resetSettings.click();
  EXPECT_EQ(c.mlIntens.value(), dev.getDefault(DMLInt));
  EXPECT_EQ(c.alIntens.value(), dev.getDefault(DALInt));
  EXPECT_EQ(c.display.index(), kDisplayColor);
  EXPECT_EQ(c.gain.value(), dev.getDefault(DGain));
  EXPECT_EQ(settings_->value("InductionCurve", "IC_duration").number, dev.getDefault(DICduration));
  EXPECT_EQ(m.inhRefNr.value(), 1);
  EXPECT_EQ(m.deltaPulses.value(), 30);
  EXPECT_EQ(m.fastTimerMW.interval(), 30000) << "through the interval's handler";
  EXPECT_EQ(m.userTime.value(), 20);
  EXPECT_EQ(program_->recordBrowser().filterNr.value(), 3);
}

// A high-sensitivity head with the special pulse routine gets the routine's
// defaults instead of the plain gain; the High Sens. page's "Default
// Parameters" is the same button, which a start without camera disables.
TEST_F(SettingsFilesTest, TheResetOfTheHighSensitivityRoutine) {
  startMeasuring();
  TVovozuzi& dev = *program_->device();
  dev.setHead(RODUD);
  MainControls& c = program_->controls();
  MainControls::HighSens& hs = c.highSens;
  hs.spMl20.setChecked(true);
  hs.gainHighM.setValue(7);
  hs.gainLowM.setValue(3);
  hs.mlIntensM2.setValue(33);
  hs.adjFactor = 0.5;
  hs.frequencyM.setIndex(3);
  hs.dampingM.setValue(1);
  c.mlIntens.setValue(9);
  c.gain.setValue(17);
  c.defaultSettings.click();
  EXPECT_EQ(hs.gainHighM.value(), dev.getDefault(DGainMhigh));
  EXPECT_EQ(hs.gainLowM.value(), dev.getDefault(DGainMlow));
  EXPECT_EQ(hs.mlIntensM.value(), dev.getDefault(DMLInt)) << "the reset measuring light";
  EXPECT_EQ(hs.mlIntensM2.value(), dev.getDefault(DMLIntM2));
  EXPECT_DOUBLE_EQ(hs.adjFactor, dev.getDefault(DadjFactor) / 1000.0);
  EXPECT_EQ(hs.frequencyM.index(), 0);
  EXPECT_EQ(hs.dampingM.value(), 5);
  EXPECT_EQ(c.gain.value(), 17) << "no plain gain reset in the special routine";

  c.defaultSettings.setEnabled(false);
  EXPECT_FALSE(settings_->resetSettings.enabled());
  c.mlIntens.setValue(9);
  settings_->resetSettings.click();
  EXPECT_EQ(c.mlIntens.value(), 9);
}

// Every numeric key of the table: a value that is no number, not finite or
// outside the range of its control gives the key's default and one log line
// naming the key, and no box; a value inside it is taken.
TEST_F(SettingsFilesTest, EveryNumericKeyTakesItsDefaultForAValueOutsideItsControlsRange) {
  startMeasuring();
  const auto text = [](double v) {
    std::ostringstream o;
    o << v;
    return o.str();
  };
  std::vector<SettingsFiles::NumericKey> keys = settings_->numericKeys();
  ASSERT_GE(keys.size(), 40u);
  int ranged = 0;
  for (const SettingsFiles::NumericKey& k : keys) {
    SCOPED_TRACE("[" + k.section + "] " + k.key);
    // The RGB head reads every key of [Settings], [RGB] and the high
    // sensitivity's; a RODUD head that ignores its EEPROM takes the Fm'
    // factors from the file.
    const bool factor = k.section == "Fs_ALoff";
    program_->device()->setHead(factor ? RODUD : RGBhead);
    const std::string head = factor ? "[Fs_ALoff]\r\nignore EEPROM=1\r\n" : "[" + k.section + "]\r\n";
    const auto current = [&] {
      return factor ? factors().getFactor(std::stoi(k.key.substr(7))) : settings_->value(k.section, k.key).number;
    };
    const auto load = [&](const std::string& value) {
      writeIni(head + (value.empty() ? std::string() : k.key + "=" + value + "\r\n"));
      testing::internal::CaptureStderr();
      settings_->loadSettingsIni(file_);
      return testing::internal::GetCapturedStderr();
    };
    const std::string named = "[" + k.section + "] " + k.key + "=";
    const auto linesNaming = [&named](const std::string& log) {
      int n = 0;
      for (size_t at = log.find(named); at != std::string::npos; at = log.find(named, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(linesNaming(load("")), 0) << "a missing key is no fault";
    const double byDefault = current();
    std::vector<std::string> bad = {"nan", "inf", "-inf", "1e999", "x"};
    if (k.range) {
      ++ranged;
      // Just beyond each end (a hundredth of a large end).
      const auto beyond = [&k](double end) {
        return k.kind == SettingsFiles::Kind::Int ? 1.0 : std::max(0.01, std::abs(end) / 100);
      };
      bad.push_back(text(k.range->max + beyond(k.range->max)));
      bad.push_back(text(k.range->min - beyond(k.range->min)));
    }
    for (const std::string& value : bad) {
      SCOPED_TRACE(value);
      const std::string log = load(value);
      EXPECT_EQ(linesNaming(log), 1) << log;
      EXPECT_DOUBLE_EQ(current(), byDefault);
    }
    if (k.range) {
      double inside = (k.range->min + k.range->max) / 2;
      if (k.kind == SettingsFiles::Kind::Int) inside = std::floor(inside);
      const std::string log = load(text(inside));
      EXPECT_EQ(linesNaming(log), 0) << log;
      const double written = std::stod(text(inside));
      EXPECT_NEAR(current(), written, 1e-6 * std::max(1.0, std::abs(written))) << "a value of the range is taken";
    }
  }
  EXPECT_GE(ranged, 20) << "the spin edits and the factors have their ranges";
  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front().text;
}

/// What the program logs while `read` runs.
std::string logOf(const std::function<void()>& read) {
  testing::internal::CaptureStderr();
  read();
  return testing::internal::GetCapturedStderr();
}

int linesNaming(const std::string& log, const std::string& named) {
  int n = 0;
  for (size_t at = log.find(named); at != std::string::npos; at = log.find(named, at + 1)) ++n;
  return n;
}

// The values no spin edit holds: the head's measuring-light compensation
// factors in "Head.cfg", the Fm normalization factor and the image's area
// in the INI. A value that is no number, not finite or beyond any sane one
// gives the key's default and one log line naming the key, so that nothing
// of it is written back later; a sane one is taken.
TEST_F(SettingsFilesTest, CompensationNormalizationAndAreaTakeOnlySaneValues) {
  startMeasuring();
  TVovozuzi& dev = *program_->device();
  for (const std::string bad : {"nan", "inf", "-inf", "1e6", "-1e6", "x"}) {
    SCOPED_TRACE("Head.cfg " + bad);
    std::ofstream(program_->dataPath() / "Head.cfg", std::ios::binary | std::ios::trunc)
        << "[AL Compensation]\r\nML_AL_3=" << bad << "\r\nML_AL_4=1.25\r\n[SP Compensation]\r\nML_SP_0=" << bad
        << "\r\nML_SP_20=0\r\n";
    dev.setML_AL(3, 0.5);
    dev.setML_SP(0, 0.5);
    const std::string log = logOf([&] { settings_->readHeadFile(); });
    EXPECT_DOUBLE_EQ(dev.getML_AL(3), 1.0);
    EXPECT_DOUBLE_EQ(dev.getML_SP(0), 1.0);
    EXPECT_DOUBLE_EQ(dev.getML_AL(4), 1.25) << "a sane factor is taken";
    EXPECT_DOUBLE_EQ(dev.getML_SP(20), 0.0) << "no compensation is a sane factor";
    EXPECT_EQ(linesNaming(log, "[AL Compensation] ML_AL_3=" + bad + " "), 1) << log;
    EXPECT_EQ(linesNaming(log, "[SP Compensation] ML_SP_0=" + bad + " "), 1) << log;
    EXPECT_EQ(linesNaming(log, "Compensation]"), 2) << log;
  }

  // The RGB head reads the high-sensitivity keys.
  dev.setHead(RGBhead);
  const struct {
    const char* section;
    const char* key;
    std::vector<std::string> bad;
    double sane;
  } keys[] = {{"Settings", "AdjFactor", {"1e6", "-1e6", "0", "-0.5", "nan", "x"}, 0.3},
              {"Analysis", "Area", {"-1e6", "0", "-5", "inf", "x"}, 13000}};
  for (const auto& k : keys) {
    SCOPED_TRACE(std::string(k.section) + " " + k.key);
    const auto load = [&](const std::string& value) {
      writeIni("[" + std::string(k.section) + "]\r\n" + (value.empty() ? "" : k.key + ("=" + value) + "\r\n"));
      return logOf([&] { settings_->loadSettingsIni(file_); });
    };
    load("");
    const double byDefault = settings_->value(k.section, k.key).number;
    const std::string named = "[" + std::string(k.section) + "] " + k.key + "=";
    for (const std::string& value : k.bad) {
      SCOPED_TRACE(value);
      const std::string log = load(value);
      EXPECT_EQ(linesNaming(log, named), 1) << log;
      EXPECT_DOUBLE_EQ(settings_->value(k.section, k.key).number, byDefault);
    }
    EXPECT_EQ(linesNaming(load(std::to_string(k.sane)), named), 0);
    EXPECT_NEAR(settings_->value(k.section, k.key).number, k.sane, 1e-9);
  }
}

// The program's ".cfg": a numeric key that is no integer or outside the
// values it takes gives its default and one log line naming the key; a value
// it takes is taken. The head question, the start's port search and the
// Weed page's GPS port read their keys so.
TEST_F(SettingsFilesTest, TheProgramConfigurationsNumbersTakeTheirDefaultForAValueTheyDoNotTake) {
  test::TempDir dir;
  const fs::path cfgFile = dir.path() / "Zovozarad.cfg";
  for (const ConfigNumber* k : kConfigNumbers) {
    SCOPED_TRACE(std::string("[") + k->section + "] " + k->key);
    const std::string named = std::string("[") + k->section + "] " + k->key + "=";
    const auto read = [&](const std::string& value, std::string* log) {
      std::ofstream(cfgFile, std::ios::binary | std::ios::trunc)
          << "[" << k->section << "]\r\n" << (value.empty() ? "" : k->key + ("=" + value) + "\r\n");
      int32_t v = 0;
      *log = logOf([&] { v = readConfigNumber(IniFile(cfgFile), *k); });
      return v;
    };
    std::string log;
    EXPECT_EQ(read("", &log), k->def);
    EXPECT_EQ(linesNaming(log, named), 0) << "a missing key is no fault";
    std::vector<std::string> bad = {"x", "nan", "1e999", "2.5", std::to_string(int64_t(k->min) - 1),
                                    std::to_string(int64_t(k->max) + 1)};
    if (!k->choices.empty()) bad.push_back(std::to_string(k->choices[1] + 1));
    for (const std::string& value : bad) {
      SCOPED_TRACE(value);
      EXPECT_EQ(read(value, &log), k->def);
      EXPECT_EQ(linesNaming(log, named), 1) << log;
    }
    const int32_t taken = k->choices.empty() ? k->max : k->choices.back();
    EXPECT_EQ(read(std::to_string(taken), &log), taken);
    EXPECT_EQ(linesNaming(log, named), 0) << log;
  }

  // Where the program reads them.
  makeProgram();
  {
    IniFile cfg(program_->cfgName(), false);
    cfg.writeString("Unit", "SioPort", "COM3");
    cfg.writeString("Unit", "Head", "99");
    cfg.writeString("GPS", "Baud", "4801");
    cfg.updateFile();
  }
  std::string log = logOf([&] {
    program_->programInit();
    program_->formShow();
  });
  EXPECT_EQ(linesNaming(log, "[Unit] SioPort=COM3 "), 1) << log;
  log = logOf([&] { prepareHeadChoice(*program_->device(), program_->cfgName()); });
  EXPECT_EQ(linesNaming(log, "[Unit] Head=99 "), 1) << log;
  log = logOf([&] { WeedForm weed(program_->run(), std::make_unique<QtWeedXml>(), nullptr); });
  EXPECT_EQ(linesNaming(log, "[GPS] Baud=4801 "), 1) << log;
}

}  // namespace
}  // namespace zovo
