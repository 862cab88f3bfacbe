// Saturation-pulse curves: building, sequences, grid rows, clones and the
// hyperbolic fit.
#include "model/sat_curve.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "platform/numerics.h"

using namespace zovo;

namespace {

// Holds the type, number and intensity step of one point, so that a curve's points can be checked
// together.
struct PointView {
  std::string typ;
  int nr;
  int step;
};

std::vector<PointView> view(const TSatCurve& c) {
  std::vector<PointView> v;
  for (int i = 0; i < c.Count(); ++i) v.push_back({c.Items(i)->Typ, c.Items(i)->Nr, c.Items(i)->GetIntStep()});
  return v;
}

// Gathers the steps of the MT points alone, in curve order, skipping the ST and Ft points.
std::vector<int> mtSteps(const TSatCurve& c) {
  std::vector<int> s;
  for (int i = 0; i < c.Count(); ++i)
    if (c.Items(i)->Typ == "MT") s.push_back(c.Items(i)->GetIntStep());
  return s;
}

std::vector<int> mtNumbers(const TSatCurve& c) {
  std::vector<int> s;
  for (int i = 0; i < c.Count(); ++i)
    if (c.Items(i)->Typ == "MT") s.push_back(c.Items(i)->Nr);
  return s;
}

}  // namespace

TEST(TSatCurve, CreateBuildsStFtAndTheUpAndDownSweep) {
  // A curve with 5 MT steps in sequence 2 holds ST, Ft and then 10 MT points: the up sweep 1 to 17
  // in steps of 4, then the same steps downward. Its MT points are numbered 1 to 10, and the third
  // argument becomes MT_TableNr.
  auto c = TSatCurve::make(5, 1, 3, true);
  const auto v = view(*c);
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].typ, "ST");
  EXPECT_EQ(v[0].nr, 1);
  EXPECT_EQ(v[1].typ, "Ft");
  EXPECT_EQ(v[1].nr, 1);
  EXPECT_EQ(mtSteps(*c), (std::vector<int>{1, 5, 9, 13, 17, 17, 13, 9, 5, 1}));
  EXPECT_EQ(mtNumbers(*c), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(c->Sequence, 2);
  EXPECT_EQ(c->AnzMTPoints(), 5);
  EXPECT_EQ(c->MT_TableNr, 3);
  // The ST point is built hidden. The Ft point starts with no pulse PAR (-1).
  EXPECT_FALSE(c->Items(0)->visible);
  EXPECT_TRUE(c->Items(1)->visible);
  EXPECT_EQ(c->Items(2)->PAR_MT, -1);

  // With false as the last argument the curve has no ST point, so Ft comes first. With 4 steps the
  // sweep runs 1, 7, 13, 19.
  auto d = TSatCurve::make(4, 0, 0, false);
  EXPECT_EQ(d->MinIntValue, 1);
  EXPECT_EQ(d->Items(0)->Typ, "Ft");
  EXPECT_EQ(mtSteps(*d), (std::vector<int>{1, 7, 13, 19, 19, 13, 7, 1}));
  EXPECT_EQ(TSatCurve::make(2, 20, 0, false)->MinIntValue, 14);
}

// A curve needs at least two MT points. AddSatCurve passes the refusal on and leaves the list
// empty.
TEST(TSatCurve, FewerThanTwoMTPointsAreRefused) {
  EXPECT_THROW(TSatCurve::make(1, 1, 0, true), std::invalid_argument);
  EXPECT_THROW(TSatCurve::make(0, 1, 0, true), std::invalid_argument);
  TSatCurveList list;
  EXPECT_THROW(list.AddSatCurve(1, 0, 1), std::invalid_argument);
  EXPECT_EQ(list.Count(), 0);
}

TEST(TSatCurve, SetSequenceWalksAllKinds) {
  auto c = TSatCurve::make(5, 1, 0, true);
  const struct {
    int seq;
    std::vector<int> steps, numbers;
  } walk[] = {
      {0, {1, 5, 9, 13, 17}, {1, 2, 3, 4, 5}},
      {1, {17, 13, 9, 5, 1}, {1, 2, 3, 4, 5}},
      {2, {1, 5, 9, 13, 17, 17, 13, 9, 5, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {1, {17, 13, 9, 5, 1}, {1, 2, 3, 4, 5}},
      {0, {1, 5, 9, 13, 17}, {1, 2, 3, 4, 5}},
      {2, {1, 5, 9, 13, 17, 17, 13, 9, 5, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {2, {1, 5, 9, 13, 17, 17, 13, 9, 5, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {0, {1, 5, 9, 13, 17}, {1, 2, 3, 4, 5}},
      {7, {1, 5, 9, 13, 17}, {1, 2, 3, 4, 5}},  // unknown kind: points stay
  };
  // Sequence 0 keeps only the up sweep, 1 only the down sweep and 2 both. After each switch the MT
  // points are numbered again from 1. Sequence is set even for the unknown kind 7, but the points
  // of kind 0 stay.
  for (const auto& w : walk) {
    c->SetSequence(w.seq);
    EXPECT_EQ(c->Sequence, w.seq);
    EXPECT_EQ(mtSteps(*c), w.steps) << "to " << w.seq;
    EXPECT_EQ(mtNumbers(*c), w.numbers) << "to " << w.seq;
    EXPECT_EQ(c->Items(0)->Typ, "ST");
    EXPECT_EQ(c->Items(1)->Typ, "Ft");
  }
}

TEST(TSatCurve, PointLookups) {
  auto c = TSatCurve::make(3, 1, 0, true);  // ST, Ft, MT 1..6
  EXPECT_EQ(c->GetPoint(0)->Typ, "ST");
  // The 8 points sit at indices 0 to 7, so -1 and 8 give null.
  EXPECT_EQ(c->GetPoint(-1), nullptr);
  EXPECT_EQ(c->GetPoint(8), nullptr);
  EXPECT_EQ(c->GetMTPoint(0)->Nr, 1);
  EXPECT_EQ(c->GetMTPoint(2)->Nr, 3);
  EXPECT_EQ(c->GetMTPoint(3), nullptr);  // beyond AnzMTPoints in sequence 2
  c->AddPt(std::make_unique<TSatCurvePoint>(9));
  EXPECT_EQ(c->GetPoint(8), nullptr);  // an undefined point is not a curve point

  while (c->Count() <= 256) c->AddMTPt(1, 1);
  EXPECT_THROW(c->GetPoint(0), ERangeError);
}

TEST(TSatCurve, ParSumsAndTheirOverflow) {
  auto c = TSatCurve::make(2, 1, 0, true);
  TSatCurvePoint* mt = c->GetMTPoint(0);
  mt->PAR_MT = 1000;
  mt->PAR_AL = 200;
  mt->PAR_ML = 3;
  // PAR adds the pulse, actinic and measuring parts: 1000 + 200 + 3 = 1203.
  EXPECT_EQ(mt->PAR(), 1203);
  c->Items(0)->PAR_MT = 5000;  // the ST point ignores the pulse part
  c->Items(0)->PAR_AL = 200;
  EXPECT_EQ(c->Items(0)->PAR(), 200);
  // The MT point's 1203 is the largest PAR in the curve. The ST point's 5000 pulse part does not
  // count.
  EXPECT_EQ(c->GetMaxInt(), 1203);
  mt->PAR_AL = std::numeric_limits<int32_t>::max();
  // A sum beyond the int32 range throws instead of wrapping.
  EXPECT_THROW(mt->PAR(), EIntOverflow);
}

TEST(TSatCurve, FPtAsksTheListForDeltaF) {
  TSatCurveList list;
  list.AddSatCurve(2, 0, 1);
  TSatCurvePoint* p = list.GetSatCurve(0)->GetMTPoint(0);
  p->Fm = 0.7;
  p->Ft = 0.2;
  EXPECT_DOUBLE_EQ(p->FPt(), 0.7);
  list.UseDelta_F = true;
  // With UseDelta_F set on the owning list, FPt gives Fm - Ft: 0.7 - 0.2 = 0.5.
  EXPECT_DOUBLE_EQ(p->FPt(), 0.5);

  // A curve in no list and a loose point have no list to ask: plain Fm.
  auto loose = TSatCurve::make(2, 1, 0, false);
  loose->Items(0)->Fm = 0.4;
  loose->Items(0)->Ft = 0.1;
  EXPECT_DOUBLE_EQ(loose->Items(0)->FPt(), 0.4);
  TFtSatCurvePoint alone(1);
  alone.Fm = 0.3;
  EXPECT_DOUBLE_EQ(alone.FPt(), 0.3);
}

TEST(TSatCurvePoint, CopyToOnlyBetweenPointsOfOneKind) {
  TMTSatCurvePoint mt(1, 9), other(2, 3);
  mt.Fm = 0.6;
  mt.Ft = 0.1;
  mt.PAR_MT = 900;
  TFtSatCurvePoint ft(1);
  // A copy onto a point of another kind changes nothing, so the Ft point keeps its defaults.
  mt.CopyTo(ft);
  EXPECT_EQ(ft.Fm, 0);
  EXPECT_EQ(ft.PAR_MT, -1);
  // A copy between MT points takes Fm, the pulse PAR and the step, but the target keeps its own
  // number, 2.
  mt.CopyTo(other);
  EXPECT_EQ(other.Fm, 0.6);
  EXPECT_EQ(other.PAR_MT, 900);
  EXPECT_EQ(other.GetIntStep(), 9);
  EXPECT_EQ(other.Nr, 2);

  // Klone keeps the dynamic type along with the number, step and Ft.
  auto k = mt.Klone();
  EXPECT_NE(dynamic_cast<TMTSatCurvePoint*>(k.get()), nullptr);
  EXPECT_EQ(k->Nr, 1);
  EXPECT_EQ(k->GetIntStep(), 9);
  EXPECT_EQ(k->Ft, 0.1);
}

TEST(TSatCurve, GridRowsOutAndIn) {
  auto c = TSatCurve::make(2, 1, 0, true);
  c->GetMTPoint(0)->Fm = 0.1234;
  CurveGridData grid;
  bool withST = false;
  // WritetoGrid reports through withST that the curve has an ST row.
  c->WritetoGrid(grid, withST);
  EXPECT_TRUE(withST);
  // There are 7 rows: a heading row, ST, Ft and the 4 MT points of 2 steps swept up and down.
  ASSERT_EQ(grid.RowCount(), 7);
  EXPECT_EQ(grid.rowHeights[1], 0);  // ST row hidden
  EXPECT_EQ(grid.rowHeights[2], 20);
  EXPECT_EQ(grid.Cell(0, 1), "1. ST");
  EXPECT_EQ(grid.Cell(0, 3), "1. MT");
  EXPECT_EQ(grid.Cell(1, 3), "");

  std::vector<std::string> row;
  c->GetMTPoint(0)->WriteResultToRow(row, 0);
  ASSERT_EQ(row.size(), 9u);
  EXPECT_EQ(row[0], "1. MT");
  // Fm 0.1234 shows as "123" in column 6.
  EXPECT_EQ(row[6], "123");
  EXPECT_EQ(row[5], "");

  // Rows: ST, Ft, then MT rows whose column 1 holds the step.
  CurveGridData in;
  in.SetRowCount(7);
  const char* steps[] = {"3", "", "x", "11", "+15"};
  // Rows 2 to 6 get the texts "3", "", "x", "11" and "+15" in column 1.
  for (int i = 0; i < 5; ++i) in.Row(2 + i, 2)[1] = steps[i];
  // Only "11" and "+15" become MT points. The empty and non-numeric rows are dropped, and "+15"
  // reads as 15.
  c->LoadfromGrid(in, 0, true);
  EXPECT_EQ(c->Sequence, 0);
  EXPECT_EQ(c->Items(0)->Typ, "ST");
  EXPECT_EQ(c->Items(1)->Typ, "Ft");
  // Row 2 is the Ft row; MT rows start at 3 and skipped rows keep their number.
  EXPECT_EQ(mtSteps(*c), (std::vector<int>{11, 15}));
  EXPECT_EQ(mtNumbers(*c), (std::vector<int>{3, 4}));
}

TEST(TSatCurve, FmsCorrectionFollowsTheFitState) {
  auto c = TSatCurve::make(2, 1, 0, false);
  // Until a fit has run, the correction leaves the value unchanged.
  EXPECT_EQ(c->Fm_s_Corr(0.5), 0.5);
  c->HyperbolicFitted = true;
  c->HypRes.FmsCorr = 0.07;
  EXPECT_DOUBLE_EQ(c->Fm_s_Corr(0.5), 0.57);
  // Clearing removes every point and sets FmsCorr back to 1.0. It also clears the fitted state,
  // because 0.5 then comes back unchanged and not as 1.5.
  c->ClearSatCurve();
  EXPECT_EQ(c->Count(), 0);
  EXPECT_EQ(c->HypRes.FmsCorr, 1.0);
  EXPECT_EQ(c->Fm_s_Corr(0.5), 0.5);
}

TEST(TSatCurve, KloneCopiesPointsAndSettings) {
  TSatCurveList list;
  list.AddSatCurve(3, 4, 2);
  TSatCurve* c = list.GetSatCurve(0);
  c->ColorStr = "clRed";
  c->Transmission = 0.6;
  c->BothSides = true;
  c->HypRes.FitValid = true;
  c->HypRes.MTmax = 0.9;
  c->HyperbolicFitted = true;
  c->SetSequence(1);
  c->GetMTPoint(1)->Fm = 0.42;
  list.CurrentIndex = 0;
  list.active = true;
  list.UseDelta_F = true;
  list.Extrapol = true;
  list.MTPulswidth = 30;
  list.AddSC(c->Klone());

  std::unique_ptr<TSatCurveList> copy;
  // In the copy, active, UseDelta_F and MTPulswidth are kept but Extrapol is false.
  list.CopyTo(copy);
  ASSERT_EQ(copy->Count(), 2);
  EXPECT_TRUE(copy->active);
  EXPECT_TRUE(copy->UseDelta_F);
  EXPECT_FALSE(copy->Extrapol);
  EXPECT_EQ(copy->MTPulswidth, 30);
  const TSatCurve* k = copy->GetSatCurve(1);
  // The clone is attached to the copied list and its points to the clone. It keeps colour,
  // transmission, BothSides and FitValid, but MTmax returns to 0 and HyperbolicFitted to false.
  EXPECT_EQ(k->ParentSatCurveList, copy.get());
  EXPECT_EQ(k->ColorStr, "clRed");
  EXPECT_EQ(k->Transmission, 0.6);
  EXPECT_TRUE(k->BothSides);
  EXPECT_TRUE(k->HypRes.FitValid);
  EXPECT_EQ(k->HypRes.MTmax, 0);
  EXPECT_FALSE(k->HyperbolicFitted);
  EXPECT_EQ(k->Sequence, 1);
  EXPECT_EQ(k->MT_TableNr, 4);
  EXPECT_EQ(mtSteps(*k), mtSteps(*c));
  EXPECT_EQ(k->GetMTPoint(1)->Fm, 0.42);
  EXPECT_EQ(k->GetMTPoint(1)->ParentSatCurve, k);

  // A curve edited down to one MT point still clones.
  CurveGridData one;
  one.SetRowCount(4);
  one.Row(3, 2)[1] = "5";
  c->LoadfromGrid(one, 0, true);
  // The edited curve holds ST, Ft and the one MT point from row 3, and the clone copies all 3.
  EXPECT_EQ(c->Klone()->Count(), 3);
}

TEST(TSatCurveList, LookupsAndCurrentCurve) {
  TSatCurveList list;
  // An empty list has no current curve. After curves are added, index 0 is current, and an index
  // past the end gives null again.
  EXPECT_EQ(list.CurrentSatCurve(), nullptr);
  list.AddSatCurve(2, 0, 1);
  list.AddSatCurve(3, 0, 1);
  EXPECT_EQ(list.CurrentSatCurve(), list.GetSatCurve(0));
  list.CurrentIndex = 1;
  EXPECT_EQ(list.CurrentSatCurve()->AnzMTPoints(), 3);
  list.CurrentIndex = 2;
  EXPECT_EQ(list.CurrentSatCurve(), nullptr);
  EXPECT_EQ(list.GetSatCurve(-1), nullptr);
  // AddSatCurve builds its curves with an ST point.
  EXPECT_TRUE(list.GetSatCurve(0)->WithST);
  list.ClearSatCurveList();
  EXPECT_EQ(list.Count(), 0);
}

// --- the hyperbolic fit -----------------------------------------------------

namespace {

// Rest level, maximum level and half-saturation PAR of the synthetic sample.
constexpr double kFnull = 0.2, kFmax = 0.8, kXnull = 1500;

// The true saturation response of the synthetic sample.
double truth(double par) {
  // The fit object is used here only to evaluate RecFkt with the parameters set below.
  THyperbolicSat_FitObj m(false, 1.0, 1.0, 1e9);
  m.Fnull = kFnull;
  m.Fmax = kFmax;
  m.Xnull = kXnull;
  return m.RecFkt(par);
}

// A curve of 5 MT steps in the given sequence, PAR = 300 per step plus
// actinic 100 and measuring 1, every F on the true response (down sweep
// raised by `hysteresis`).
std::unique_ptr<TSatCurveList> fittedList(int seq, double hysteresis = 0) {
  auto list = std::make_unique<TSatCurveList>();
  list->AddSatCurve(5, 0, 1);
  TSatCurve* c = list->GetSatCurve(0);
  c->SetSequence(seq);
  // The count of MT points, without ST and Ft. In sequence 2 this is 10, and points from index 2 +
  // 5 = 7 onward form the down sweep.
  const int mt = c->Count() - 2;
  for (int i = 0; i < c->Count(); ++i) {
    TSatCurvePoint* p = c->Items(i);
    p->PAR_AL = 100;
    p->PAR_ML = 1;
    // Only MT points get a pulse PAR, so step 5 gives 1500 + 100 + 1 = 1601.
    if (p->Typ == "MT") p->PAR_MT = 300 * p->GetIntStep();
    p->Fm = truth(p->PAR());
    if (seq == 2 && i >= 2 + mt / 2) p->Fm += hysteresis;
  }
  return list;
}

}  // namespace

TEST(TSatCurveHyperbolicFit, RecoversTheModelForEachSequenceKind) {
  const double pulse = 6000;
  // Every sequence kind has to give back the same model within the stated tolerances.
  for (int seq : {0, 1, 2}) {
    auto list = fittedList(seq);
    TSatCurve* c = list->GetSatCurve(0);
    ASSERT_TRUE(c->HyperbolicFit(pulse)) << seq;
    const THypFitResults& r = c->HypRes;
    EXPECT_TRUE(r.FitValid) << seq;
    EXPECT_NEAR(r.I0, kXnull, 5) << seq;
    EXPECT_NEAR(r.MTmax, kFmax, 1e-3) << seq;
    EXPECT_EQ(r.MTSatPerc, nearest(truth(pulse) / kFmax * 100)) << seq;
    EXPECT_NEAR(r.FmsCorr, kFmax - truth(pulse), 1e-3) << seq;
    // No hysteresis was added, so the up and down sweeps agree.
    EXPECT_EQ(r.DeltaUpDown, 0) << seq;
    EXPECT_GE(r.Error, 0);
    EXPECT_TRUE(c->HyperbolicFitted);
    EXPECT_NEAR(c->Fm_s_Corr(0.5), 0.5 + r.FmsCorr, 1e-12);
    for (int i = 1; i <= 6; ++i)  // the Ft point and the (up sweep) MT points
      EXPECT_NEAR(c->Items(i)->Fm_hypfit, c->Items(i)->Fm, 1e-3) << seq << " " << i;
    ASSERT_NE(c->HypSatFitObj(), nullptr);
  }
}

TEST(TSatCurveHyperbolicFit, UpAndDownDifferenceReducesTheCorrection) {
  auto list = fittedList(2, 0.01);
  TSatCurve* c = list->GetSatCurve(0);
  // The down sweep is 0.01 higher, and DeltaUpDown measures exactly that gap.
  ASSERT_TRUE(c->HyperbolicFit(6000));
  EXPECT_NEAR(c->HypRes.DeltaUpDown, 0.01, 1e-12);
  const double R = c->HypSatFitObj()->RecFkt(6000);
  // The gap is taken off the correction, and the result is clamped at zero.
  EXPECT_NEAR(c->HypRes.FmsCorr, std::max(0.0, c->HypRes.MTmax - R - 0.01), 1e-12);
}

TEST(TSatCurveHyperbolicFit, SaturatingPulseGivesNoCorrection) {
  auto list = fittedList(0);
  TSatCurve* c = list->GetSatCurve(0);
  // At a pulse of 1e12 the model is at its maximum, which gives 100 % and nearly no correction.
  ASSERT_TRUE(c->HyperbolicFit(1e12));
  EXPECT_EQ(c->HypRes.MTSatPerc, 100);
  EXPECT_NEAR(c->HypRes.FmsCorr, 0, 1e-6);
}

TEST(TSatCurveHyperbolicFit, CurvesWithoutAUsableFitAnswerFalse) {
  // No MT point at all.
  auto c = TSatCurve::make(2, 1, 0, true);
  CurveGridData empty;
  empty.SetRowCount(3);
  // A grid of 3 rows has no MT row, so the curve keeps no MT point.
  c->LoadfromGrid(empty, 0, true);
  EXPECT_FALSE(c->HyperbolicFit(5000));
  EXPECT_EQ(c->HypRes.FmsCorr, 0);
  EXPECT_EQ(c->HypRes.MTSatPerc, 100);
  // The fit fails, but the curve is still marked fitted with a zero correction, so Fm_s_Corr adds
  // nothing.
  EXPECT_TRUE(c->HyperbolicFitted);
  c->ClearSatCurve();
  EXPECT_FALSE(c->HyperbolicFit(5000));

  // Dark AOIs: the fit ends with a maximum of 0 or next to it.
  const struct {
    double ft, mt;
  } dark[] = {{0, 0}, {0.1, 0}, {0.1, 1e-13}, {0.5, 1e-13}};
  for (auto d : dark) {
    auto list = fittedList(2);
    TSatCurve* c2 = list->GetSatCurve(0);
    // The Ft point gets d.ft and every other point gets d.mt.
    for (int i = 0; i < c2->Count(); ++i) c2->Items(i)->Fm = c2->Items(i)->Typ == "Ft" ? d.ft : d.mt;
    bool fitted = true;
    EXPECT_NO_THROW(fitted = c2->HyperbolicFit(5000)) << d.ft << " " << d.mt;
    // Each dark case has to end in a failed fit with neutral results and no exception.
    EXPECT_FALSE(fitted);
    EXPECT_EQ(c2->HypRes.MTSatPerc, 100);
    EXPECT_EQ(c2->HypRes.FmsCorr, 0);
  }
}
