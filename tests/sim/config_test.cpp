// The simulator's INI file: defaults, values, and errors naming section and key.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/bench.h"
#include "sim/config.h"
#include "sim/measuring_head.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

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

TEST(SimConfig, BadValuesNameSectionAndKey) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[Bench]\nFrameRate=0", "[Bench] FrameRate: outside 1 .. 200"},
      {"[Bench]\nSeed=abc", "[Bench] Seed: not an integer"},
      {"[Controller]\nIdentity=256", "[Controller] Identity: outside 0 .. 255"},
      {"[Controller]\nEeprom=maybe", "[Controller] Eeprom: neither preset nor blank"},
      {"[Controller]\nFmFactors=1,1", "[Controller] FmFactors: needs 10 factors"},
      {"[Controller]\nServoLow=30\nServoHigh=20", "[Controller] ServoHigh: below ServoLow"},
      {"[Controller]\nUsb=perhaps", "[Controller] Usb: not a boolean (1 or 0)"},
      {"[Controller]\nHead=MAXI", "[Controller] Head: no such head (TRILB, VOROZ, RODUD, VEDA, REVA, ZUZE, RGB, Ruvik)"},
      {"[Controller]\nRgbHead=1\nHead=TRILB", "[Controller] Head: names TRILB where RgbHead fits the RGB head"},
      {"[Network]\nAddress=192.168.0.10", "[Network] Address: only loopback addresses (127.0.0.1, ::1) are allowed"},
      {"[Faults]\nSilence=9..3", "[Faults] Silence: '9..3' is not a window a..b"},
      {"[Faults]\nJunk=10:x", "[Faults] Junk: '10:x' is not time:count"},
      {"[Leaf]\nFvFm=1.5", "[Leaf] FvFm: outside 0 .. 0.95"},
      {"[Standard]\nF=0", "[Standard] F: outside 1 .. 1000"},
      {"[Leaf]\nColour=green", "[Leaf] Colour: unknown key"},
      {"[Lamp]\nOn=1", "[Lamp]: unknown section"},
  };
  for (const auto& c : cases) {
    try {
      sim::parseConfig(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const sim::ConfigError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The head on the controller, by the name of its data folder: the RGB head
// also by its own key, whose colour commands it takes.
TEST(SimConfig, HeadNamesTheHeadOnTheController) {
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

TEST(SimConfig, UnknownModelStopsTheBench) {
  sim::BenchConfig c;
  c.cameras[0].model = "Webcam 3000";
  EXPECT_THROW(sim::Bench b(c), sim::ConfigError);
}

TEST(SimConfig, EnvironmentNamesTheFile) {
  test::TempDir dir;
  const auto path = dir / "sim.ini";
  std::ofstream(path) << "[Controller]\nIdentity=177\n";
  ::setenv("ZOVOZARAD_SIM", path.c_str(), 1);
  EXPECT_EQ(sim::configFromEnvironment().controller.identity, 177);
  std::ofstream(path) << "[Controller]\nIdentity=x\n";
  try {
    sim::configFromEnvironment();
    ADD_FAILURE();
  } catch (const sim::ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("sim.ini: [Controller] Identity"), std::string::npos) << e.what();
  }
  ::setenv("ZOVOZARAD_SIM", (dir / "missing.ini").c_str(), 1);
  EXPECT_THROW(sim::configFromEnvironment(), sim::ConfigError);
  ::unsetenv("ZOVOZARAD_SIM");
  EXPECT_EQ(sim::configFromEnvironment().controller.identity, 134);
}

}  // namespace
}  // namespace zovo
