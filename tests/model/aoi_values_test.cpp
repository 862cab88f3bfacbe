// The values of one AOI: which it has and why not, and each formula, as
// tables whose expected numbers are worked out from the published formulas
// at full scale 1023 (t1 4, t2 8, t5 20, t12 48, t25 100, t254 1016).
#include "model/aoi_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zovo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double N = 1023;

class AoiValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(t.fs, 1023);
    ASSERT_EQ(t.t1, 4);
    ASSERT_EQ(t.t2, 8);
    ASSERT_EQ(t.t5, 20);
    ASSERT_EQ(t.t12, 48);
    ASSERT_EQ(t.t25, 100);
  }
  const ImageThresholds t;
};

// A value or, NaN, no value.
void expectValue(const char* what, double actual, double expected) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << " " << actual;
  } else {
    EXPECT_DOUBLE_EQ(actual, expected) << what;
  }
}

// ---- Which values an AOI has ------------------------------------------------

TEST_F(AoiValuesTest, ThePixelsTellWhetherAndOverWhichPixelsAnAoiIsMeasured) {
  struct Case {
    const char* name;
    PixelFacts facts;
    AoiGap gap;
    AoiSource source;
    const char* reason;
  };
  // {inPicture, maskLeavesPixels, fmPrimeClipped, F, Fm', firstRecordWithFm}
  const Case cases[] = {
      {"measured", {true, true, false, 100, 400, false}, AoiGap::None, AoiSource::Mean, ""},
      {"every Fm' pixel clipped", {true, true, true, 100, 1016, false}, AoiGap::Saturated, AoiSource::Mean,
       "its Fm' is saturated"},
      {"Fm' mean at the top the signal holds", {true, true, false, 100, 1023.5, false}, AoiGap::None,
       AoiSource::Mean, ""},
      {"Fm' mean beyond the signal", {true, true, false, 100, 1024, false}, AoiGap::Saturated, AoiSource::Mean,
       "its Fm' is saturated"},
      {"F mean beyond the signal", {true, true, false, 1100, 1000, false}, AoiGap::Saturated, AoiSource::Mean,
       "its Fm' is saturated"},
      {"no pixel in the picture", {false, false, false, 0, 0, false}, AoiGap::OutsidePicture, AoiSource::None,
       "it has no pixel in the picture"},
      {"mask empty, every Fm' pixel clipped", {true, false, true, 300, 1023, false}, AoiGap::Saturated,
       AoiSource::Whole, "its Fm' is saturated"},
      {"mask empty, first record, Fm' within t1 of F", {true, false, false, 398, 402, true}, AoiGap::NoFmAboveFo,
       AoiSource::Whole, "it has no Fm above its Fo"},
      {"mask empty, first record, Fm' dark", {true, false, false, 20, 20, true}, AoiGap::MaskedOut,
       AoiSource::None, "its mask leaves no pixel"},
      {"mask empty, first record, Fm' above F", {true, false, false, 300, 400, true}, AoiGap::MaskedOut,
       AoiSource::None, "its mask leaves no pixel"},
      {"mask empty, a later record, Fm' within t1 of F", {true, false, false, 400, 398, false}, AoiGap::MaskedOut,
       AoiSource::None, "its mask leaves no pixel"},
      {"mask empty, Fm' below F", {true, false, false, 400, 300, false}, AoiGap::FmPrimeNotAboveF, AoiSource::Whole,
       "its Fm' is not above its F"},
      // 304.2 is held as 304: 4 below F is within t1.
      {"mask empty, Fm' below F by t1 as the signal holds them", {true, false, false, 304.2, 300, false},
       AoiGap::MaskedOut, AoiSource::None, "its mask leaves no pixel"},
      {"mask empty, Fm' below F by more than t1", {true, false, false, 304.5, 300, false},
       AoiGap::FmPrimeNotAboveF, AoiSource::Whole, "its Fm' is not above its F"},
      {"mask empty, Fm' below F and dark", {true, false, false, 400, 20, false}, AoiGap::MaskedOut,
       AoiSource::None, "its mask leaves no pixel"},
      {"mask empty, F beyond the signal", {true, false, false, 1100, 300, false}, AoiGap::MaskedOut,
       AoiSource::None, "its mask leaves no pixel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelVerdict v = judgePixels(c.facts, t);
    EXPECT_EQ(v.gap, c.gap);
    EXPECT_EQ(v.source, c.source);
    EXPECT_EQ(std::string(aoiGapReason(v.gap)), c.reason);
  }
}

// The dark-adapted pair in the header's signal values (2 per frame-mean
// count, 0.00244140625 a step at full scale 1023).
TEST_F(AoiValuesTest, TheDarkAdaptedPairMustHaveFmAboveFo) {
  const double fo100 = 0.48828125, fm500 = 2.44140625;
  struct Case {
    const char* name;
    AoiGap gap;
    bool quenching;
    double fo, fm;
    AoiGap expected;
  };
  const Case cases[] = {
      {"Fm above Fo", AoiGap::None, true, fo100, fm500, AoiGap::None},
      {"Fm equal to Fo", AoiGap::None, true, fm500, fm500, AoiGap::NoFmAboveFo},
      {"Fm below Fo", AoiGap::None, true, fm500, fo100, AoiGap::NoFmAboveFo},
      {"Fm without value", AoiGap::None, true, fo100, kNaN, AoiGap::NoFmAboveFo},
      {"Fo without value", AoiGap::None, true, kNaN, fm500, AoiGap::NoFmAboveFo},
      {"no Fo, Fm measurement (Fm 0)", AoiGap::None, true, fo100, 0, AoiGap::None},
      {"no Fm frame", AoiGap::None, false, fm500, fo100, AoiGap::None},
      {"the pixels' reason stays", AoiGap::Saturated, true, fm500, fo100, AoiGap::Saturated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withDarkPair(c.gap, c.quenching, c.fo, c.fm), c.expected);
  }
}

// Which values an AOI has, and the reason where it lacks some. Letters for
// the values that are there: a Abs., y Y(II) with PS, o Fo', n NPQ, N qN, p
// qP, l qL, Y Y(NO) and Y(NPQ).
TEST_F(AoiValuesTest, AnAoiHasTheValuesItsLevelsAllowAndSaysWhyNot) {
  struct Case {
    const char* name;
    AoiGap gap;
    Levels levels;  // Fo, Fm, F, Fm'
    bool quenching;
    const char* has;
    AoiGap expected;
    const char* reason;
  };
  const Case cases[] = {
      {"every value", AoiGap::None, {100, 500, 100, 400}, true, "ayonNplY", AoiGap::None, ""},
      {"no pixel in the picture", AoiGap::OutsidePicture, {100, 500, 100, 400}, true, "", AoiGap::OutsidePicture,
       "it has no pixel in the picture"},
      {"mask empty", AoiGap::MaskedOut, {100, 500, 100, 400}, true, "", AoiGap::MaskedOut,
       "its mask leaves no pixel"},
      {"Fm' saturated", AoiGap::Saturated, {100, 500, 100, kNaN}, true, "a", AoiGap::Saturated,
       "its Fm' is saturated"},
      {"Fm' below F", AoiGap::None, {100, 500, 400, 300}, true, "a", AoiGap::FmPrimeNotAboveF,
       "its Fm' is not above its F"},
      {"Fm' below F within t1 (dead tissue)", AoiGap::None, {100, 500, 400, 396}, true, "ayonNplY", AoiGap::None,
       ""},
      {"Fm' below F and dark (fully quenched)", AoiGap::None, {100, 500, 400, 20}, true, "ayonNplY", AoiGap::None,
       ""},
      {"Fm not above Fo", AoiGap::NoFmAboveFo, {500, 500, 400, 800}, true, "ay", AoiGap::NoFmAboveFo,
       "it has no Fm above its Fo"},
      {"Fm not above Fo nor t12", AoiGap::NoFmAboveFo, {40, 30, 400, 800}, true, "a", AoiGap::NoFmAboveFo,
       "it has no Fm above its Fo"},
      {"Fm not above Fo, Fm' below F", AoiGap::NoFmAboveFo, {500, 400, 500, 400}, true, "a", AoiGap::NoFmAboveFo,
       "it has no Fm above its Fo"},
      {"Fo 0", AoiGap::None, {0, 900, 400, 800}, true, "ayonNpl", AoiGap::FoZero, "its Fo is 0"},
      {"Fo 0 and F 0 (the set's first record)", AoiGap::None, {0, 900, 0, 900}, true, "ayonNp", AoiGap::FoZero,
       "its Fo is 0"},
      {"Fo 0, F 0, Fm' dark", AoiGap::None, {0, 900, 0, 10}, true, "ayonNpY", AoiGap::FoZero, "its Fo is 0"},
      {"Fo 0, Fm not above t12", AoiGap::None, {0, 40, 400, 800}, true, "ayonNplY", AoiGap::None, ""},
      {"no Fm frame", AoiGap::None, {100, 0, 200, 400}, false, "ayonNplY", AoiGap::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AoiInputs in;
    in.gap = c.gap;
    in.levels = c.levels;
    in.red = 100;
    in.nir = 500;
    in.par = 100;
    in.quenching = c.quenching;
    const AoiValues v = aoiValues(in, t);
    const std::string has = c.has;
    const auto there = [&has](char letter) { return has.find(letter) != std::string::npos; };
    const struct {
      char letter;
      const char* what;
      double value;
    } values[] = {{'a', "Abs.", v.Abs},  {'y', "Y(II)", v.Yield},  {'y', "PS", v.PS},   {'o', "Fo'", v.calcFoStr},
                  {'n', "NPQ", v.NPQ},   {'N', "qN", v.qN},        {'p', "qP", v.qP},   {'l', "qL", v.qL},
                  {'Y', "Y(NO)", v.Y_NO}, {'Y', "Y(NPQ)", v.Y_NPQ}};
    for (const auto& value : values) {
      EXPECT_EQ(!std::isnan(value.value), there(value.letter)) << value.what << " " << value.value;
    }
    EXPECT_EQ(v.gap, c.expected);
    EXPECT_EQ(std::string(aoiGapReason(v.gap)), c.reason);
  }
}

// The values an AOI has are the formulas' for its levels: Fo 100, Fm 500,
// F 100, Fm' 400, red 100, NIR 500, PAR 100; and without an Fm frame the
// fixed quenching values.
TEST_F(AoiValuesTest, TheValuesAreTheFormulasAndWithoutFmFrameTheFixedOnes) {
  AoiInputs in;
  in.levels = {100, 500, 100, 400};
  in.red = 100;
  in.nir = 500;
  in.par = 100;
  in.quenching = true;
  const AoiValues v = aoiValues(in, t);
  EXPECT_DOUBLE_EQ(v.Abs, 0.8);
  EXPECT_DOUBLE_EQ(v.Yield, 0.75);
  EXPECT_DOUBLE_EQ(v.PS, 30.0);  // 100 x 0.75 x 0.8 / 2
  // Fo' = 100 / (400 / 500 + 100 / 400) = 100 / 1.05.
  EXPECT_DOUBLE_EQ(v.calcFoStr, 100 / 1.05 / N);
  EXPECT_DOUBLE_EQ(v.NPQ, 64 / N);  // (500 - 400) / 400 x 1023 / 4 = 63.94
  // qN: 100 / (500 - 95.238) x 1023 = 252.74; qP: 300 / (400 - 95.238) x
  // 1023 = 1007.0; qL: qP x 95.238 / 100.
  EXPECT_DOUBLE_EQ(v.qN, 253 / N);
  EXPECT_DOUBLE_EQ(v.qP, 1007 / N);
  EXPECT_DOUBLE_EQ(v.qL, 1007 / N * (100 / 1.05) / 100);
  // Y(NO) = 1 / (4 x 64/1023 + 1 + 4 x 0.937485) = 1 / 5.000186 (with
  // Oxborough and Baker's Fo' Kramer's Y(NO) is F / Fm = 0.2 but for the
  // steps of NPQ and qP); Y(NPQ) the rest of 1 - Y(II).
  EXPECT_NEAR(v.Y_NO, 0.1999926, 1e-7);
  EXPECT_NEAR(v.Y_NPQ, 0.0500074, 1e-7);

  in.quenching = false;
  in.levels = {100, 0, 200, 400};
  const AoiValues fixed = aoiValues(in, t);
  EXPECT_DOUBLE_EQ(fixed.Yield, 0.5) << "without the dark-adapted check";
  EXPECT_DOUBLE_EQ(fixed.calcFoStr, 100 / N) << "Fo' is Fo without an Fm";
  EXPECT_EQ(fixed.NPQ, 0.0);
  EXPECT_EQ(fixed.qN, 0.0);
  EXPECT_EQ(fixed.qP, 0.0);
  EXPECT_EQ(fixed.qL, 0.0);
  EXPECT_EQ(fixed.Y_NO, 1.0);
  EXPECT_EQ(fixed.Y_NPQ, 0.0);
}

TEST_F(AoiValuesTest, InhibitionAgainstTheReferenceAoi) {
  struct Case {
    const char* name;
    double yield;
    bool refListed;
    double yref;
    double expected;
    AoiGap gap;
  };
  const Case cases[] = {
      {"a third below the reference", 0.5, true, 0.75, 1.0 / 3, AoiGap::None},
      {"the reference itself", 0.75, true, 0.75, 0.0, AoiGap::None},
      {"no yield", 0.0, true, 0.75, 1.0, AoiGap::None},
      {"above the reference", 0.8, true, 0.5, -0.6, AoiGap::None},
      {"an AOI without Y(II)", kNaN, true, 0.75, kNaN, AoiGap::None},
      {"the reference outside the list", 0.5, false, 0.0, 0.0, AoiGap::None},
      {"the reference's Y(II) 0", 0.5, true, 0.0, kNaN, AoiGap::NoReferenceYield},
      {"the reference without Y(II)", 0.5, true, kNaN, kNaN, AoiGap::NoReferenceYield},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Inhibition inh = inhibitionOf(c.yield, c.refListed, c.yref);
    expectValue("Inh.", inh.value, c.expected);
    EXPECT_EQ(inh.gap, c.gap);
  }
  EXPECT_EQ(std::string(aoiGapReason(AoiGap::NoReferenceYield)),
            "the reference AOI of the inhibition has no Y(II) above 0");
}

// ---- The formulas -------------------------------------------------------------

TEST_F(AoiValuesTest, FvFmOfTheDarkAdaptedPair) {
  // Signal values: a frame-mean count is 2 steps of 0.00244140625.
  const auto signal = [](double mean) { return 2 * mean * 0.00244140625; };
  struct Case {
    double fo, fm, expected;
  };
  const Case cases[] = {
      {100, 500, 0.8},       {100, 105, 5.0 / 105}, {100, 104, 0.0} /* Fv within t1 */,
      {20, 48, 0.0} /* Fm not above t12 */,         {20, 49, 29.0 / 49},
      {0, 0, 0.0},           {0, 300, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Fo " << c.fo << " Fm " << c.fm);
    EXPECT_DOUBLE_EQ(fvFm(signal(c.fo), signal(c.fm), t), c.expected);
  }
}

TEST_F(AoiValuesTest, YieldAbsorptivityPsAndEtr) {
  struct YieldCase {
    Levels l;  // Fo, Fm, F, Fm'
    double expected;
  };
  const YieldCase yields[] = {
      {{100, 500, 100, 400}, 0.75},
      {{0, 0, 100, 500}, 0.8},          // no Fm measured: no dark-adapted check
      {{0, kNaN, 100, 400}, 0.75},      // an Fm without value is not tested
      {{20, 48, 100, 400}, 0.0},        // Fm not above t12
      {{20, 49, 100, 400}, 0.75},
      {{100, 500, 10, 20}, 0.0},        // Fm' not above t5
      {{100, 500, 10, 21}, 11.0 / 21},
      {{100, 500, 100, 104}, 0.0},      // Fm' above F by t1 only
      {{100, 500, 100, 105}, 5.0 / 105},
      {{100, 500, 400, 300}, 0.0},      // Fm' below F
  };
  for (const YieldCase& c : yields) {
    SCOPED_TRACE(testing::Message() << "Fm " << c.l.Fm << " F " << c.l.F << " Fm' " << c.l.Fms);
    EXPECT_DOUBLE_EQ(yieldII(c.l, t), c.expected);
  }

  struct AbsCase {
    double red, nir, expected;
  };
  const AbsCase abs[] = {{100, 500, 0.8}, {4, 16, 0.75}, {5, 15, 0.0} /* NIR not above 15 */,
                         {0, 500, 0.0},   {500, 500, 0.0}, {600, 500, 0.0}};
  for (const AbsCase& c : abs) EXPECT_DOUBLE_EQ(absorptivity(c.red, c.nir), c.expected) << c.red << " " << c.nir;

  struct RateCase {
    int32_t par;
    double yield, abs, ps, etr;
  };
  // ETR without absorptivity: PAR x Y(II) x 0.42.
  const RateCase rates[] = {
      {100, 0.5, 0.0, 0.0, 21.0},  {200, 0.5, 0.8, 40.0, 40.0}, {400, 0.5, 0.8, 50.0, 80.0} /* PS at the limit */,
      {100, 0.75, 0.8, 30.0, 30.0}, {0, 0.8, 0.8, 0.0, 0.0},     {100, kNaN, 0.8, kNaN, kNaN},
  };
  for (const RateCase& c : rates) {
    SCOPED_TRACE(testing::Message() << "PAR " << c.par << " Y(II) " << c.yield << " Abs. " << c.abs);
    expectValue("PS", photosynthesisRate(c.par, c.yield, c.abs, 50.0), c.ps);
    expectValue("ETR", electronTransportRate(c.par, c.yield, c.abs, 0.42), c.etr);
  }
}

TEST_F(AoiValuesTest, NpqAndFoPrime) {
  struct NpqCase {
    double fm, fms, expected;  // NPQ / 4 in steps of 1/1023
  };
  const NpqCase npq[] = {
      {500, 400, 64 / N},   // 100 / 400 x 1023 / 4 = 63.94
      {500, 250, 256 / N},  // 255.75
      {768, 256, 512 / N},  // 511.5, to the even neighbour
      {1000, 100, 2302 / N},  // 2301.75: NPQ 9, beyond 4
      {500, 492, 0.0},      // Fm' below Fm by t2 only
      {400, 500, 0.0},      // Fm' above Fm
      {500, 20, 1.0},       // a dark Fm': fully quenched
      {100, 20, 0.0},       // ... unless Fm is not above t25
  };
  for (const NpqCase& c : npq) {
    EXPECT_DOUBLE_EQ(npqQuarter({0, c.fm, 0, c.fms}, t), c.expected) << "Fm " << c.fm << " Fm' " << c.fms;
  }

  struct FoPrimeCase {
    Levels l;
    double expected;
  };
  const FoPrimeCase foPrimes[] = {
      {{200, 800, 0, 400}, 160.0},      // 200 / (0.75 + 0.5)
      {{100, 500, 0, 400}, 100 / 1.05},
      {{100, 500, 0, 500}, 100.0},      // Fm' = Fm: Fo' = Fo
      {{100, 0, 0, 400}, 100.0},        // no Fm
      {{100, 500, 0, 0}, 100.0},        // no Fm'
      {{0, 500, 0, 400}, 0.0},
  };
  for (const FoPrimeCase& c : foPrimes) {
    EXPECT_DOUBLE_EQ(foPrime(c.l), c.expected) << "Fo " << c.l.Fo << " Fm " << c.l.Fm << " Fm' " << c.l.Fms;
  }
}

TEST_F(AoiValuesTest, QuenchingCoefficients) {
  struct Case {
    const char* name;
    Levels l;  // Fo, Fm, F, Fm'
    double foP, qN, qP;
  };
  const Case cases[] = {
      // qN = 400 / 640 x 1023 = 639.4; qP = 100 / 240 x 1023 = 426.25.
      {"under light", {200, 800, 300, 400}, 160, 639 / N, 426 / N},
      // qP = 300 / 240: at most 1.
      {"F below Fo'", {200, 800, 100, 400}, 160, 639 / N, 1.0},
      {"Fm not above t12", {20, 48, 30, 40}, 16, 0.0, 0.0},
      {"Fm' not above t5", {200, 800, 10, 20}, 160, 0.0, 0.0},
      {"Fm' above Fo' by t2 only", {200, 800, 160, 168}, 160, 0.0, 0.0},
      // qP = 492 / 632 x 1023 = 796.39.
      {"Fm' below Fm by t2 only", {200, 800, 300, 792}, 160, 0.0, 796 / N},
      // qP = 600 / 740 x 1023 = 829.46.
      {"Fm' above Fm", {200, 800, 300, 900}, 160, 0.0, 829 / N},
      {"Fm' above F by t2 only", {200, 800, 392, 400}, 160, 639 / N, 0.0},
      // The dark-adapted pair itself, Fm' within t2 of Fo': qP 1 where Fm
      // is above t25.
      {"the dark pair, Fm above t25", {100, 105, 100, 105}, 100, 0.0, 1.0},
      {"the dark pair, Fm not above t25", {95, 100, 95, 100}, 95, 0.0, 0.0},
      {"not the dark pair", {100, 105, 101, 105}, 100, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(qN(c.l, c.foP, t), c.qN);
    EXPECT_DOUBLE_EQ(qP(c.l, c.foP, t), c.qP);
  }

  struct QlCase {
    double F, foP, qp, expected;
  };
  const QlCase qls[] = {{200, 100, 0.5, 0.25}, {100, 100, 0.5, 0.5}, {100, 160, 0.5, 0.5} /* Fo' above F */,
                        {0, 100, 0.5, 0.0}};
  for (const QlCase& c : qls) EXPECT_DOUBLE_EQ(qL({0, 0, c.F, 0}, c.qp, c.foP), c.expected) << c.F << " " << c.foP;
}

TEST_F(AoiValuesTest, YNoAndYNpq) {
  struct Case {
    Levels l;  // Fo, Fm, F, Fm'
    double npq4, ql, yNO;
  };
  const Case cases[] = {
      {{200, 800, 300, 400}, 0.25, 0.2, 1 / 2.6},  // 1 / (1 + 1 + 3 x 0.2)
      {{100, 500, 300, 400}, 0.0, 1.0, 0.2},       // 1 / (0 + 1 + 4 x 1)
      {{100, 500, 300, 400}, 0.0, 0.0, 1.0},       // 1 / 1
      {{20, 48, 30, 40}, 0.25, 0.2, 1.0},          // Fm not above t12
      {{200, 800, 10, 20}, 1.0, 0.0, 1.0},         // Fm' not above t5
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(yNO(c.l, c.npq4, c.ql, t), c.yNO) << "Fo " << c.l.Fo << " Fm " << c.l.Fm << " Fm' " << c.l.Fms;
  }
  struct NpqCase {
    double yield, yno, expected;
  };
  const NpqCase yNpqs[] = {{0.5, 0.2, 0.3}, {0.75, 0.25, 0.0}, {0.75, 0.5, 0.0} /* not below 0 */, {0.0, 1.0, 0.0}};
  for (const NpqCase& c : yNpqs) EXPECT_DOUBLE_EQ(yNPQ(c.yield, c.yno), c.expected) << c.yield << " " << c.yno;
}

}  // namespace
}  // namespace zovo
