// The device's saturation-pulse curve classes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "instrument/darov_sat_curve.h"
#include "instrument/device_family.h"
#include "instrument/i1_par_table.h"
#include "model/par_sensor.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

std::vector<int> steps(const TSatCurve& c) {
  std::vector<int> s;
  for (int i = 0; i < c.AnzMTPoints(); ++i) s.push_back(c.GetMTPoint(i)->IntStep());
  return s;
}

class DarovCurveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::ofstream f(dir_ / I1ParTable::kFileName);
      for (int i = 1; i <= 63; ++i) f << i << "\n";  // output proportional to the step
    }
    I1ParTable::setFolder(dir_.path());
    I1ParTable::setWarning([this](const std::string&) { ++warnings_; });
    createDefaultPARSensor();  // actinic step 20: 500, step 5: 125
  }
  test::TempDir dir_;
  int warnings_ = 0;
  FakeClock clock_;
  ControllerLine line_{clock_};  // no line: the device talks to nobody
};

TEST_F(DarovCurveTest, CreationSpreadsTheStepsOverTheRange) {
  struct Case {
    int mt, minInt;
    std::vector<int> steps;
  } cases[] = {
      {5, 4, {4, 18, 32, 46, 60}},
      {5, 0, {1, 16, 31, 46, 61}},
      {1, 20, {14}},
      {2, 14, {14, 63}},
  };
  for (const auto& c : cases) {
    auto curve = TDarovSatCurve::make(c.mt, 1, c.minInt);
    EXPECT_EQ(steps(*curve), c.steps) << c.mt << " " << c.minInt;
    EXPECT_EQ(curve->Count(), c.mt + 1);
    EXPECT_EQ(curve->Items(0)->Typ, "Ft");
    EXPECT_EQ(curve->Sequence, 0);
    EXPECT_EQ(curve->HypRes.MTSatPerc, 100);
    EXPECT_FALSE(curve->WithST);
  }
  EXPECT_EQ(warnings_, 0);
}

TEST_F(DarovCurveTest, PointsTakeTheirParFromTheDevice) {
  auto d = makeDevice<TVovozuzi>(line_);
  ASSERT_NE(d->MTSatcurveList, nullptr);
  TSatCurve* c = d->MTSatcurveList->CurrentSatCurve();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(steps(*c), (std::vector<int>{4, 18, 32, 46, 60}));

  TSatCurvePoint* mt = c->GetMTPoint(4);  // step 60
  mt->SetMTIntensity();
  EXPECT_EQ(mt->PAR_MT, 959);  // 500 x 1023 / 508 x 60 / 63
  EXPECT_EQ(mt->PAR_AL, 0);
  mt->Analyse();
  EXPECT_EQ(mt->Fm, 1.0);

  TSatCurvePoint* ft = c->Items(0);
  d->AL_aktiv = true;
  d->AL_Int = d->getALstrom(5);
  ft->SetMTIntensity();
  EXPECT_EQ(ft->PAR_AL, 125);
  EXPECT_EQ(ft->PAR(), 0) << "on the curve's axis of the pulses' light";
  d->AL_Int = 13;  // no step gives 13
  ft->SetMTIntensity();
  EXPECT_EQ(ft->PAR_AL, 0);
  d->AL_aktiv = false;
  d->AL_Int = d->getALstrom(5);
  ft->SetMTIntensity();
  EXPECT_EQ(ft->PAR_AL, 0);
}

// The device's curve, as the program fills it, finds a pulse response's
// maximum and the pulse's shortfall from it, in the dark and under actinic
// light: the fit takes the sample as one layer the pulse reaches, and the
// Ft point, taken without a pulse, at no pulse light.
TEST_F(DarovCurveTest, ItsFitFindsTheMaximumOfAPulseResponseInTheDarkAndUnderActinicLight) {
  auto d = makeDevice<TVovozuzi>(line_);
  TSatCurve& c = *d->MTSatcurveList->CurrentSatCurve();
  c.SetSequence(2);  // up and down, as for five points
  struct Case {
    const char* name;
    bool actinic;
    double ft, fmPrime;
  } const cases[] = {{"dark", false, 0.2, 1.0}, {"actinic light", true, 0.45, 0.6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    d->AL_aktiv = k.actinic;
    d->AL_Int = d->getALstrom(5);
    // The leaf: F rises from Ft towards Fm' by the hyperbolic law, a third
    // of the way at 15 PAR; the pulse of 1500 PAR reaches 99 % of the way.
    THyperbolicSat_FitObj leaf(false, 1.0, 1.0, 1e9);
    leaf.Fnull = k.ft;
    leaf.Fmax = k.fmPrime;
    leaf.Xnull = 15;
    for (int i = 0; i < c.Count(); ++i) {
      TSatCurvePoint& p = *c.Items(i);
      p.SetMTIntensity();
      p.Ft = k.ft;
      p.Fm = p.Typ == "Ft" ? k.ft : leaf.RecFkt(p.PAR_MT);
    }
    ASSERT_TRUE(c.HyperbolicFit(1500));
    EXPECT_NEAR(c.HypRes.MTmax, k.fmPrime, 1e-3 * k.fmPrime);
    EXPECT_NEAR(c.HypRes.FmsCorr, k.fmPrime - leaf.RecFkt(1500), 1e-4);
    EXPECT_EQ(c.HypRes.MTSatPerc, std::lround(100 * leaf.RecFkt(1500) / k.fmPrime));
  }
}

TEST_F(DarovCurveTest, ClonesKeepTheDeviceClasses) {
  auto d = makeDevice<TVovozuzi_AL10>(line_);
  d->MTSatcurveList->CurrentSatCurve()->ColorStr = "red";
  static_cast<TDarovSatCurve*>(d->MTSatcurveList->CurrentSatCurve())->HypFnull = 0.25;
  d->MTSatcurveList->MTSpacing = 99;
  auto copy = d->MTSatcurveList->Klone();
  auto* list = dynamic_cast<TDarovSatCurveList*>(copy.get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->device(), d.get());
  EXPECT_EQ(list->MTSpacing, 99);
  auto* c = dynamic_cast<TDarovSatCurve*>(list->CurrentSatCurve());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ColorStr, "red");
  EXPECT_EQ(c->HypFnull, 0.25);
  EXPECT_NE(dynamic_cast<TDarovMTSatCurvePoint*>(c->GetMTPoint(0)), nullptr);
  EXPECT_NE(dynamic_cast<TDarovFtSatCurvePoint*>(c->Items(0)), nullptr);
  EXPECT_EQ(steps(*c), (std::vector<int>{4, 18, 32, 46, 60}));
}

TEST_F(DarovCurveTest, ExtraPulseFramesAndReplacingTheList) {
  auto d = makeDevice<TVovozuzi>(line_);
  EXPECT_EQ(d->Anz_eSPframes(), 12);  // 2 x (1 + 5)
  d->SPparams_sended = true;
  d->SetSatCurveList(3, 2);
  EXPECT_FALSE(d->SPparams_sended);
  EXPECT_EQ(d->MTSatcurveList->Count(), 1);
  EXPECT_EQ(steps(*d->MTSatcurveList->CurrentSatCurve()), (std::vector<int>{2, 32, 62}));
  EXPECT_EQ(d->Anz_eSPframes(), 8);
  d->MTSatcurveList->CurrentSatCurve()->SetSequence(2);  // up and down
  EXPECT_EQ(d->Anz_eSPframes(), 16);
}

}  // namespace
}  // namespace zovo
