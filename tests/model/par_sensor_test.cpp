// PAR sensors: default tables, PAR from the settings, and the PAR source.
#include <gtest/gtest.h>

#include "model/par_sensor.h"
#include "platform/numerics.h"

namespace zovo {
namespace {

// At step 4, tables 1..3 give 100, 215 and 340, and table 4 gives 0. A step above 20 or below 0
// throws.
TEST(ParSensor, DefaultSensorTables) {
  createDefaultPARSensor();
  TPAR_Sensor* s = PARSensor();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getMLIntens(0), 64);
  EXPECT_EQ(s->getALIntens(1, 4), 100);
  EXPECT_EQ(s->getALIntens(2, 4), 215);
  EXPECT_EQ(s->getALIntens(3, 4), 340);
  EXPECT_EQ(s->getALIntens(4, 4), 0);
  EXPECT_EQ(s->getALIntens(2, 11), 935);  // table 2 keeps 85 x step above 10
  double alo, blo, ahi, bhi;
  s->getCalibration(alo, blo, ahi, bhi);
  EXPECT_DOUBLE_EQ(alo, 1.86);
  EXPECT_DOUBLE_EQ(ahi, 0.093);
  EXPECT_THROW(s->getALIntens(1, 21), ERangeError);
  EXPECT_THROW(s->setALIntens(1, -1, 5), ERangeError);
}

// With the light on, the measuring-light PAR is added: AL step 6 gives 110 off and 111 on. A
// negative AL step gives 0 either way, the last result is kept as lastIntens, and step 21 throws.
TEST(ParSensor, HeadTablesAndComputedPar) {
  setPARSensor(std::make_unique<TRodud_Head>());
  setDefaultPARCalibration();
  auto* s = static_cast<TPlinkPAR_Sensor*>(PARSensor());
  EXPECT_EQ(s->getMLIntens(0), 1);
  EXPECT_EQ(s->getALIntens(1, 6), 110);
  struct Case {
    int ML, AL;
    bool on;
    int par;
  } rodud[] = {{3, 6, true, 111}, {3, 6, false, 110}, {3, -1, true, 0}, {3, -2, false, 0}, {3, 20, true, 1251}};
  for (const auto& c : rodud) EXPECT_EQ(s->calc(c.ML, c.AL, c.on), c.par) << c.AL << c.on;
  EXPECT_EQ(s->lastIntens(), 1251);
  EXPECT_THROW(s->calc(3, 21, true), ERangeError);

  TRudidRing ring;
  ring.init(1.86, 0, 0.093, 0);
  ring.setdefaultPARIntens();
  EXPECT_EQ(ring.calc(3, -1, true), 2);
  EXPECT_EQ(ring.calc(3, -4, true), 0);
  EXPECT_EQ(ring.getALIntens(1, 20), 1206);
}

TEST(ParSensor, HeadDefaultsPerClass) {
  struct Case {
    std::unique_ptr<TPAR_Sensor> s;
    int ml, step10, step20;
  };
  Case cases[] = {
      {std::make_unique<TRudidRing_extended>(), 4, 330, 1580}, {std::make_unique<TKASMO_Head>(), 4, 156, 3485},
      {std::make_unique<TKASMO_RIZOV_Head>(), 4, 156, 1696},   {std::make_unique<TReva_Head>(), 2, 151, 1409},
      {std::make_unique<TVeda_Head>(), 4, 516, 3486},          {std::make_unique<TZuze_Head_blue>(), 1, 204, 1855},
      {std::make_unique<TZuze_Head_red>(), 3, 344, 2244},      {std::make_unique<TZuze_Head_kuehl>(), 3, 344, 2244},
  };
  // Each head class brings its own default measuring-light PAR and steps 10 and 20 of table 1,
  // once it is initialised and setdefaultPARIntens has run.
  for (auto& c : cases) {
    c.s->init(1.86, 0, 0.093, 0);
    c.s->setdefaultPARIntens();
    EXPECT_EQ(c.s->getMLIntens(0), c.ml);
    EXPECT_EQ(c.s->getALIntens(1, 10), c.step10);
    EXPECT_EQ(c.s->getALIntens(1, 20), c.step20);
  }
}

// A light meter that answers what the test sets.
class FakeMeter : public LightMeter {
 public:
  double par = 250.4;
  bool answers = true;
  bool isConnected = false;
  int chartStarts = 0;
  // Connecting succeeds exactly when the meter answers.
  bool connect() override { return isConnected = answers; }
  bool connected() const override { return isConnected; }
  double messePAR() override {
    if (!isConnected) return 0;
    return answers ? par : -1;  // a silent reading; the meter says when it is lost
  }
  void restartSPchart() override { ++chartStarts; }
  double messePARSP() override { return isConnected ? 1999.5 : 0; }
};

class ParSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory records each meter it makes, so meter_ always steers the most recently created
    // meter.
    TPAR_Sensor::setLightMeterFactory([this] {
      auto m = std::make_unique<FakeMeter>();
      meter_ = m.get();
      return m;
    });
    s_.init(1.86, 0, 0.093, 0);
  }
  FakeMeter* meter_ = nullptr;
  TPlinkPAR_Sensor s_;
};

// A value set by the partner sensor comes before the meter's reading, and with neither the result
// is 0. The meter's 250.4 is read as 250.
TEST_F(ParSourceTest, PartnerBeforeMeterBeforeNothing) {
  EXPECT_FALSE(s_.aktiv());
  EXPECT_EQ(s_.messen(), 0);
  ASSERT_TRUE(s_.aktiviereZezeva());
  EXPECT_TRUE(s_.aktiv());
  EXPECT_EQ(s_.messen(), 250);
  s_.setVode_Sensor(true);
  s_.setPAR(350);
  EXPECT_EQ(s_.messen(), 350);
  EXPECT_EQ(s_.lastIntens(), 350);
  s_.setVode_Sensor(false);
  EXPECT_EQ(s_.messen(), 250);
  s_.startZezevaSPmessung();
  EXPECT_EQ(meter_->chartStarts, 1);
  EXPECT_EQ(s_.getZezevaSP(), 2000);  // ties to even
}

TEST_F(ParSourceTest, AnUnansweredReadingGivesTheParOfTheCurrentLight) {
  ASSERT_TRUE(s_.aktiviereZezeva());
  // At these settings the computed PAR is 4 x 25 plus the measuring light's 64, which is 164.
  LightSettings now{3, 4, true};  // 100 + 64 = 164
  s_.setLightSettingsSource([&] { return std::optional<LightSettings>(now); });
  s_.calc(3, 20, true);  // e.g. the light-curve editor's last row: not the light now
  EXPECT_EQ(s_.messen(), 250);
  meter_->answers = false;
  EXPECT_EQ(s_.messen(), 164);
  EXPECT_TRUE(s_.aktiv());  // the meter stays the source
  EXPECT_TRUE(s_.isZezeva());
  now = {3, 6, false};
  // With the light off, no measuring light is added: 6 x 25 = 150.
  EXPECT_EQ(s_.messen(), 150);
  EXPECT_EQ(s_.lastIntens(), 150);
  meter_->answers = true;
  EXPECT_EQ(s_.messen(), 250);

  // Lost for good: computed PAR from then on, and the sensor says so.
  meter_->isConnected = false;
  EXPECT_EQ(s_.messen(), 150);
  EXPECT_FALSE(s_.aktiv());
  EXPECT_FALSE(s_.isZezeva());

  // Without a settings source the last PAR stays.
  TPlinkPAR_Sensor other;
  ASSERT_TRUE(other.aktiviereZezeva());
  EXPECT_EQ(other.messen(), 250);
  meter_->answers = false;
  EXPECT_EQ(other.messen(), 250);
}

TEST_F(ParSourceTest, MeterThatDoesNotAnswerAtSwitchOnIsNotTheSource) {
  TPAR_Sensor::setLightMeterFactory([] {
    auto m = std::make_unique<FakeMeter>();
    m->answers = false;
    return m;
  });
  EXPECT_FALSE(s_.aktiviereZezeva());
  EXPECT_FALSE(s_.aktiv());
  // A plain sensor has no meter and computes no PAR, so both measurement and calc give 0.
  TPAR_Sensor plain(1.86, 0, 0.093, 0);
  EXPECT_FALSE(plain.aktiv());
  EXPECT_EQ(plain.messen(), 0);
  EXPECT_EQ(plain.calc(3, 4, true), 0);
}

}  // namespace
}  // namespace zovo
