// The simulator's INI file: defaults, values, and errors naming section and key.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sim/bench.h"
#include "sim/config.h"
#include "sim/measuring_head.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

// Checks the simulator's INI parsing and the bench's own checks on its configuration. parseConfig
// turns text into a BenchConfig, filling built-in defaults and recording each refused key or
// section as a message in refusals instead of failing. fittedHead resolves which head a controller
// configuration fits. Constructing a Bench from a hand-built configuration throws ConfigError on
// an unknown model or head. configFromEnvironment reads the file named by ZOVOZARAD_SIM, or gives
// the defaults when the variable is unset.
TEST(SimConfig, EmptyFileGivesTheBuiltInDefaults) {
  const sim::BenchConfig c = sim::parseConfig("");
  EXPECT_EQ(c.cameras.size(), 1u);
  EXPECT_EQ(c.cameras[0].model, "Manta_G-033B");
  EXPECT_EQ(c.controller.identity, 134);
  EXPECT_EQ(c.controller.head, "RODUD");
  EXPECT_FALSE(c.controller.rgbHead);
  EXPECT_EQ(c.network.port, 20108);
  EXPECT_EQ(c.network.address, "127.0.0.1");
}

TEST(SimConfig, ReadsEverySectionsValues) {
  // Lines end in CR LF here. A [Camera2] section adds a second camera, and a lone Silence number
  // such as 500 becomes a window from 500 to 500. Junk pairs a time with a count, as in 50:4.
  const sim::BenchConfig c = sim::parseConfig(
      "[Bench]\r\nSeed=42\r\nFrameRate=12.5\r\n"
      "[Camera]\r\nModel=Pike F145B\r\nId=ABCDEFGHIJKL\r\n"
      "[Camera2]\r\nModel=Manta_G-145B\r\n"
      "[Controller]\r\nIdentity=204\r\nEeprom=blank\r\nFmFactors=1,1,1,1,1,1,1,1,1,0.9\r\n"
      "[Leaf]\r\nFvFm=0,75\r\n"
      "[Standard]\r\nPlaced=1\r\nF=250\r\n"
      "[Network]\r\nAddress=::1\r\nPort=0\r\n"
      "[Faults]\r\nSilence=100..200, 500\r\nDropFrames=3,7\r\nStatusMlFlips=4\r\nJunk=50:4\r\nRefuseFeatures=Gain, NirMode\r\n");
  EXPECT_EQ(c.seed, 42u);
  EXPECT_DOUBLE_EQ(c.frameRate, 12.5);
  ASSERT_EQ(c.cameras.size(), 2u);
  EXPECT_EQ(c.cameras[0].id, "ABCDEFGHIJKL");
  EXPECT_EQ(c.cameras[1].model, "Manta_G-145B");
  EXPECT_EQ(c.controller.identity, 204);
  EXPECT_TRUE(c.controller.eepromBlank);
  // FmFactors takes exactly ten values; the tenth, at index 9, is 0.9.
  EXPECT_DOUBLE_EQ(c.controller.fmFactors[9], 0.9);
  EXPECT_DOUBLE_EQ(c.leaf.fvfm, 0.75) << "a comma is a decimal point too";
  EXPECT_TRUE(c.standard.placed);
  EXPECT_DOUBLE_EQ(c.standard.f, 250);
  EXPECT_EQ(c.network.port, 0);
  ASSERT_EQ(c.faults.silence.size(), 2u);
  EXPECT_EQ(c.faults.silence[1].from, 500);
  EXPECT_EQ(c.faults.silence[1].to, 500);
  EXPECT_EQ(c.faults.droppedFrames, (std::vector<int64_t>{3, 7}));
  EXPECT_EQ(c.faults.statusMlFlips, (std::vector<int64_t>{4}));
  EXPECT_EQ(c.faults.junk.at(0), (std::pair<int64_t, int>{50, 4}));
  EXPECT_EQ(c.faults.refusedFeatures, (std::vector<std::string>{"Gain", "NirMode"}));
}

// A key whose value cannot be used is left out and named, and the rest of
// the file holds: the refused key keeps its default. A value that is not a
// number ("nan") is refused as one out of range ("inf") is.
TEST(SimConfig, ARefusedKeyIsLeftOutNamedAndTheRestHolds) {
  // A default-constructed configuration, used as the reference for values that must stand when
  // their key is refused.
  const sim::BenchConfig defaults;
  // In the servo row, ServoLow=30 is taken and only ServoHigh=20 is refused, because it is checked
  // against the ServoLow just read; ServoHigh keeps 44. In the RgbHead row, the TRILB name is
  // refused and the RGB head stays fitted.
  const struct {
    const char* text;
    const char* message;
    // Returns true when the refused key's field still holds its default. For an unknown key there
    // is no field, so it simply returns true.
    std::function<bool(const sim::BenchConfig&)> keepsDefault;
  } cases[] = {
      {"[Bench]\nFrameRate=0", "[Bench] FrameRate: outside 1 .. 200",
       [&](const sim::BenchConfig& c) { return c.frameRate == defaults.frameRate; }},
      {"[Bench]\nSeed=abc", "[Bench] Seed: not an integer",
       [&](const sim::BenchConfig& c) { return c.seed == defaults.seed; }},
      {"[Camera]\nModel=Webcam 3000", "[Camera] Model: unknown model 'Webcam 3000'",
       [&](const sim::BenchConfig& c) { return c.cameras.at(0).model == defaults.cameras[0].model; }},
      {"[Controller]\nIdentity=256", "[Controller] Identity: outside 0 .. 255",
       [&](const sim::BenchConfig& c) { return c.controller.identity == 134; }},
      {"[Controller]\nEeprom=maybe", "[Controller] Eeprom: neither preset nor blank",
       [&](const sim::BenchConfig& c) { return !c.controller.eepromBlank; }},
      {"[Controller]\nFmFactors=1,1", "[Controller] FmFactors: needs 10 factors",
       [&](const sim::BenchConfig& c) { return c.controller.fmFactors == defaults.controller.fmFactors; }},
      {"[Controller]\nFmFactors=1,1,1,1,1,1,1,1,1,nan", "[Controller] FmFactors: 'nan' outside 0.873 .. 1.127",
       [&](const sim::BenchConfig& c) { return c.controller.fmFactors == defaults.controller.fmFactors; }},
      {"[Controller]\nServoLow=30\nServoHigh=20", "[Controller] ServoHigh: below ServoLow",
       [&](const sim::BenchConfig& c) { return c.controller.servoLow == 30 && c.controller.servoHigh == 44; }},
      {"[Controller]\nUsb=perhaps", "[Controller] Usb: not a boolean (1 or 0)",
       [&](const sim::BenchConfig& c) { return c.controller.usb; }},
      {"[Controller]\nHead=MAXI",
       "[Controller] Head: no such head 'MAXI' (TRILB, VOROZ, RODUD, VEDA, REVA, ZUZE, RGB, Ruvik)",
       [&](const sim::BenchConfig& c) { return c.controller.head == "RODUD"; }},
      {"[Controller]\nHead=",
       "[Controller] Head: no such head '' (TRILB, VOROZ, RODUD, VEDA, REVA, ZUZE, RGB, Ruvik)",
       [&](const sim::BenchConfig& c) { return c.controller.head == "RODUD"; }},
      {"[Controller]\nRgbHead=1\nHead=TRILB", "[Controller] Head: names TRILB where RgbHead fits the RGB head",
       [&](const sim::BenchConfig& c) { return c.controller.rgbHead && sim::fittedHead(c.controller).name == "RGB"; }},
      {"[Network]\nAddress=192.168.0.10", "[Network] Address: only loopback addresses (127.0.0.1, ::1) are allowed",
       [&](const sim::BenchConfig& c) { return c.network.address == "127.0.0.1"; }},
      {"[Faults]\nSilence=9..3", "[Faults] Silence: '9..3' is not a window a..b",
       [&](const sim::BenchConfig& c) { return c.faults.silence.empty(); }},
      {"[Faults]\nJunk=10:x", "[Faults] Junk: '10:x' is not time:count",
       [&](const sim::BenchConfig& c) { return c.faults.junk.empty(); }},
      {"[Leaf]\nFvFm=1.5", "[Leaf] FvFm: outside 0 .. 0.95",
       [&](const sim::BenchConfig& c) { return c.leaf.fvfm == defaults.leaf.fvfm; }},
      {"[Leaf]\nSpParPerUnit=nan", "[Leaf] SpParPerUnit: not a number",
       [&](const sim::BenchConfig& c) { return c.leaf.spParPerUnit == defaults.leaf.spParPerUnit; }},
      {"[Leaf]\nAlParPerUnit=NaN", "[Leaf] AlParPerUnit: not a number",
       [&](const sim::BenchConfig& c) { return c.leaf.alParPerUnit == defaults.leaf.alParPerUnit; }},
      {"[Leaf]\nRgbExcitation=0.4,nan,0.3", "[Leaf] RgbExcitation: 'nan' outside 0 .. 2",
       [&](const sim::BenchConfig& c) { return c.leaf.rgbExcitation == defaults.leaf.rgbExcitation; }},
      {"[Standard]\nF=0", "[Standard] F: outside 1 .. 1000",
       [&](const sim::BenchConfig& c) { return c.standard.f == defaults.standard.f; }},
      {"[Standard]\nF=inf", "[Standard] F: outside 1 .. 1000",
       [&](const sim::BenchConfig& c) { return c.standard.f == defaults.standard.f; }},
      {"[Standard]\nF=nan", "[Standard] F: not a number",
       [&](const sim::BenchConfig& c) { return c.standard.f == defaults.standard.f; }},
      {"[Standard]\nPlaced=abc", "[Standard] Placed: not a boolean (1 or 0)",
       [&](const sim::BenchConfig& c) { return !c.standard.placed; }},
      {"[Leaf]\nColour=green", "[Leaf] Colour: unknown key", [](const sim::BenchConfig&) { return true; }},
  };
  // Beside each refused key, keys before and after it in the file hold.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case sits between a [LightMeter] key and a [Camera2] section. The checks below then
    // show that a refused key disturbs neither the key before it nor later sections.
    const sim::BenchConfig read =
        sim::parseConfig(std::string("[LightMeter]\nCalib=77\n") + c.text + "\n[Camera2]\nModel=Manta_G-145B\n");
    // Each case yields exactly one refusal: its message followed by the fixed suffix saying the
    // default stands.
    EXPECT_EQ(read.refusals, (std::vector<std::string>{std::string(c.message) +
                                                       ": the key is left out, its default stands"}));
    EXPECT_TRUE(c.keepsDefault(read));
    EXPECT_EQ(read.lightMeter.calib, 77);
    ASSERT_EQ(read.cameras.size(), 2u);
    EXPECT_EQ(read.cameras[1].model, "Manta_G-145B");
  }
  // An unknown section is left out whole; every refusal is named.
  const sim::BenchConfig read =
      sim::parseConfig("[Lamp]\nOn=1\n[Standard]\nPlaced=x\nF=nan\n[Controller]\nOptionByte=21\n");
  // The two [Standard] key refusals come first and the [Lamp] section refusal last, though [Lamp]
  // comes first in the text. The [Controller] key after them still applies, so OptionByte reads
  // 21.
  EXPECT_EQ(read.refusals, (std::vector<std::string>{
                               "[Standard] Placed: not a boolean (1 or 0): the key is left out, its default stands",
                               "[Standard] F: not a number: the key is left out, its default stands",
                               "[Lamp]: unknown section: the section is left out",
                           }));
  EXPECT_EQ(read.controller.optionByte, 21);
}

// The head on the controller, by the name of its data folder: the RGB head
// also by its own key, whose colour commands it takes.
TEST(SimConfig, HeadNamesTheHeadOnTheController) {
  // Lower-case names are taken, with 'trilb' giving TRILB and 'rgb' giving RGB. Head=RGB sets
  // rgbHead, and RgbHead=1 alone fits the RGB head.
  const struct {
    const char* text;
    const char* head;
    bool rgb;
  } cases[] = {
      {"[Controller]\nHead=trilb", "TRILB", false},
      {"[Controller]\nHead=ZUZE", "ZUZE", false},
      {"[Controller]\nHead=RGB", "RGB", true},
      {"[Controller]\nRgbHead=1\nHead=rgb", "RGB", true},
      {"[Controller]\nRgbHead=1", "RGB", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    const sim::BenchConfig c = sim::parseConfig(k.text);
    EXPECT_EQ(c.controller.rgbHead, k.rgb);
    EXPECT_EQ(sim::fittedHead(c.controller).name, k.head);
  }
}

// A bench built from a configuration of its own (not read from a file)
// takes no camera model and no head that does not exist.
TEST(SimConfig, UnknownModelOrHeadStopsTheBench) {
  // Fields are set directly, without the parser, so the Bench constructor must reject them itself
  // by throwing ConfigError.
  sim::BenchConfig model;
  model.cameras[0].model = "Webcam 3000";
  EXPECT_THROW(sim::Bench b(model), sim::ConfigError);
  // Both a made-up name and an empty one are rejected; the empty name shows as '' in the message.
  for (const char* name : {"abc", ""}) {
    sim::BenchConfig head;
    head.controller.head = name;
    head.network.enabled = false;
    try {
      // Construction must throw; reaching the next line records a failure naming the value that
      // was taken.
      sim::Bench b(head);
      ADD_FAILURE() << "taken: '" << name << "'";
    } catch (const sim::ConfigError& e) {
      // The constructor's message matches the parser's refusal text for Head, listing the same
      // known heads.
      EXPECT_EQ(std::string(e.what()), "[Controller] Head: no such head '" + std::string(name) +
                                           "' (TRILB, VOROZ, RODUD, VEDA, REVA, ZUZE, RGB, Ruvik)");
    }
  }
}

TEST(SimConfig, EnvironmentNamesTheFile) {
  test::TempDir dir;
  const auto path = dir / "sim.ini";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before it is read.
  std::ofstream(path) << "[Controller]\nIdentity=177\n";
  ::setenv("ZOVOZARAD_SIM", path.c_str(), 1);
  EXPECT_EQ(sim::configFromEnvironment().controller.identity, 177);
  // Opening the file again truncates it, so only these two keys remain. Identity is refused and
  // keeps 134, while OptionByte still reads 21.
  std::ofstream(path) << "[Controller]\nIdentity=x\nOptionByte=21\n";
  const sim::BenchConfig refused = sim::configFromEnvironment();
  EXPECT_EQ(refused.controller.identity, 134);
  EXPECT_EQ(refused.controller.optionByte, 21);
  // A refusal from a file read through the environment is prefixed with that file's path.
  EXPECT_EQ(refused.refusals, (std::vector<std::string>{
                                  path.string() +
                                  ": [Controller] Identity: not an integer: the key is left out, its default stands"}));
  ::setenv("ZOVOZARAD_SIM", (dir / "missing.ini").c_str(), 1);
  // A missing file is not a refusal; it throws ConfigError.
  EXPECT_THROW(sim::configFromEnvironment(), sim::ConfigError);
  ::unsetenv("ZOVOZARAD_SIM");
  // With the variable unset, the built-in defaults apply, Identity 134 among them.
  EXPECT_EQ(sim::configFromEnvironment().controller.identity, 134);
}

}  // namespace
}  // namespace zovo
