// The pulse-intensity calibration file.
#include <gtest/gtest.h>

#include <fstream>

#include "instrument/device_family.h"
#include "instrument/i1_par_table.h"
#include "model/par_sensor.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

// Each test points the table at a new temporary folder and collects warnings, so a load depends
// only on the file that test writes.
class I1ParTest : public ::testing::Test {
 protected:
  void SetUp() override {
    I1ParTable::setFolder(dir_.path());
    I1ParTable::setWarning([this](const std::string& s) { warnings_.push_back(s); });
  }
  void write(int lines, const std::string& bad = "") {
    std::ofstream f(dir_ / I1ParTable::kFileName);
    for (int i = 1; i <= lines; ++i) f << (i == 2 && !bad.empty() ? bad : (i % 2 ? std::to_string(i) + ",5" : std::to_string(i) + ".5")) << "\r\n";
  }
  test::TempDir dir_;
  std::vector<std::string> warnings_;
};

// Steps 1..63 map to the lines in order, and steps 0 and 64 read 0.
TEST_F(I1ParTest, ReadsBothDecimalPoints) {
  write(63);
  EXPECT_TRUE(I1ParTable::load());
  EXPECT_DOUBLE_EQ(I1ParTable::at(1), 1.5);
  EXPECT_DOUBLE_EQ(I1ParTable::at(2), 2.5);
  EXPECT_DOUBLE_EQ(I1ParTable::at(63), 63.5);
  EXPECT_EQ(I1ParTable::at(64), 0);
  EXPECT_EQ(I1ParTable::at(0), 0);
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(I1ParTest, MissingShortOrDamagedFilesWarnOnce) {
  EXPECT_FALSE(I1ParTable::load());
  EXPECT_FALSE(I1ParTable::load());
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "I1_PAR.txt not found");
  EXPECT_EQ(I1ParTable::at(5), -1.0);

  write(63);
  EXPECT_TRUE(I1ParTable::load());
  write(62);
  EXPECT_FALSE(I1ParTable::load());
  write(63, "x");
  EXPECT_FALSE(I1ParTable::load());
  ASSERT_EQ(warnings_.size(), 2u);
  EXPECT_EQ(warnings_[1], "I1_PAR.txt holds 62 of 63 numbers");
}

TEST_F(I1ParTest, AZeroReferenceMakesTheFileUnusable) {
  {
    std::ofstream f(dir_ / I1ParTable::kFileName);
    for (int i = 1; i <= 63; ++i) f << (i == 63 ? 0 : i) << "\r\n";
  }
  EXPECT_FALSE(I1ParTable::load());
  EXPECT_FALSE(I1ParTable::load());
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "I1_PAR.txt: the reference of step 63 is 0");
  EXPECT_EQ(I1ParTable::at(5), -1.0);
  createDefaultPARSensor();
  FakeClock clock;
  ControllerLine line(clock);
  auto d = makeDevice<TVovozuzi_offline>(line);
  EXPECT_NEAR(I1ParTable::Intstep2PAR(10, *d), 500 * 1023.0 / 508, 1e-9) << "every step at full output";
}

// A pulse curve's points take their PAR from here: none of these may raise
// the range error when the point's PAR is rounded.
TEST_F(I1ParTest, WithoutLightAtActinicStep20OrWithoutATableThePulseParIs0) {
  createDefaultPARSensor();
  FakeClock clock;
  ControllerLine line(clock);
  auto d = makeDevice<TVovozuzi_offline>(line);
  // With no table loaded yet, the pulse PAR is 0 rather than full output.
  EXPECT_EQ(I1ParTable::Intstep2PAR(10, *d), 0) << "no table read yet";
  write(63);
  ASSERT_TRUE(I1ParTable::load());
  auto ten = makeDevice<TVovozuzi_AL10>(line);
  ten->setALstrom(20, 0);
  // The actinic current is set to step 20 with no light, so the pulse PAR is 0.
  EXPECT_EQ(I1ParTable::Intstep2PAR(10, *ten), 0);
  ten->CreateSatCurveList(4);
  const TSatCurve& curve = *ten->MTSatcurveList->CurrentSatCurve();
  // Every point of the curve, over its ST, FT and MT groups, must round its PAR without
  // ERangeError and end at 0.
  for (int i = 0; i < curve.AnzSTPoints() + curve.AnzFtPoints() + curve.AnzMTPoints(); ++i) {
    EXPECT_NO_THROW(curve.Items(i)->SetMTIntensity());
    EXPECT_EQ(curve.Items(i)->PAR_MT, 0);
  }
}

TEST_F(I1ParTest, PulseParFromTheTable) {
  write(63);
  I1ParTable::load();
  createDefaultPARSensor();  // step 20: 500
  FakeClock clock;
  ControllerLine line(clock);
  auto d = makeDevice<TVovozuzi_offline>(line);
  // offline: base 8-bit ramp, C20 = 508
  EXPECT_NEAR(I1ParTable::Intstep2PAR(63, *d), 500 * 1023.0 / 508, 1e-9);
  EXPECT_NEAR(I1ParTable::Intstep2PAR(1, *d), 500 * 1023.0 / 508 * 1.5 / 63.5, 1e-9);
  EXPECT_EQ(I1ParTable::Intstep2PAR(64, *d), 0);
  // A folder without the file leaves every entry at -1, which again means full output.
  I1ParTable::setFolder(dir_ / "none");
  I1ParTable::load();  // all -1: every step is full output
  EXPECT_NEAR(I1ParTable::Intstep2PAR(10, *d), 500 * 1023.0 / 508, 1e-9);
}

}  // namespace
}  // namespace zovo
