// The ETR series of a light curve and the spectral fitter series.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "fit/etr_series.h"
#include "fit/spek_fitter.h"
#include "model/recording_view.h"

namespace zovo {
namespace {

using test::Heard;
using test::RecordingView;

// The series are owned by in_ while the fitters receive raw pointers. So in_ must outlive any
// fitter built from threeInputs.
class SeriesFitsTest : public ::testing::Test {
 protected:
  // A recording collection-backed series; the yield series reads raw / 1000.
  std::unique_ptr<CollMess> coll(const char* name, double factor) {
    auto s = std::make_unique<CollMess>(name, 0, 0, factor, "");
    s->start("05.03.12", "10:00:00");
    return s;
  }

  // Three input series at x positions 1, 2 and 3.
  AyPMultiMess threeInputs() {
    AyPMultiMess inputs{};
    for (size_t k = 0; k < 3; ++k) {
      in_[k] = std::make_unique<CollMess>("Fo_" + std::to_string(k + 1), double(k + 1), 0, 1, "mV");
      inputs[k] = in_[k].get();
    }
    return inputs;
  }

  std::unique_ptr<CollMess> in_[3];
};

// ETR = 0.42 · yield · PAR, stored at 1e-4 per raw unit: 0.5 · 100 · 0.42 = 21.0 → 210000. PAR at
// or below 0 gives 0, and a negative yield gives no value. A product above the int32 range is
// clipped to its maximum. Indices outside the series answer raw 0 at time 0.
TEST_F(SeriesFitsTest, EtrPointsFromYieldAndPar) {
  auto yield = coll("Yield_1", 0.001), par = coll("PAR", 1);
  ETRMess etr(yield.get(), par.get(), 1, "ETR_Ch1", false);
  EXPECT_EQ(etr.factor, 0.42);
  const struct {
    int32_t yieldRaw, parRaw, etrRaw;
  } cases[] = {
      {500, 100, 210000},        // Y 0.5 at PAR 100: ETR 21.0
      {500, 0, 0},               // no light, no transport
      {500, -5, 0},
      {-1, 100, kETRNoValue},    // a yield below its raw zero has no value
      {0, 100, 0},
      {2'000'000'000, 1'000'000, std::numeric_limits<int32_t>::max()},  // saturates
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    yield->appendAt(cases[i].yieldRaw, double(i + 1));
    par->appendAt(cases[i].parRaw, double(i + 1));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const SeriesPoint p = etr.getPoint(int32_t(i));
    EXPECT_EQ(p.raw, cases[i].etrRaw) << i;
    EXPECT_EQ(p.time, double(i + 1)) << i;
  }
  EXPECT_DOUBLE_EQ(etr.toPhysical(210000), 21.0);
  EXPECT_EQ(etr.toPhysical(kETRNoValue), 0.0);
  EXPECT_EQ(etr.getValue(0).value, 21.0);

  for (int32_t outside : {-1, int32_t(std::size(cases))}) {
    const SeriesPoint p = etr.getPoint(outside);
    EXPECT_EQ(p.raw, 0);
    EXPECT_EQ(p.time, 0.0);
  }
}

// With the offset flag set, 2048 is taken from both raw series. Each yield is paired with the PAR
// recorded before its time. So 0.5 · 400 · 0.42 = 84 gives four times 210000, and a yield of -10
// has no value.
TEST_F(SeriesFitsTest, EtrPairsByTimeAndRemovesTheRawOffset) {
  auto yield = coll("Yield_1", 0.001), par = coll("PAR", 1);
  ETRMess etr(yield.get(), par.get(), 1, "ETR_Ch1", true);
  par->appendAt(2048 + 100, 0.5);
  par->appendAt(2048 + 400, 2.5);
  yield->appendAt(2048 + 500, 1.0);
  yield->appendAt(2048 + 500, 3.0);
  yield->appendAt(2048 - 10, 4.0);
  EXPECT_EQ(etr.getPoint(0).raw, 210000);     // with the PAR taken at 0.5 s
  EXPECT_EQ(etr.getPoint(1).raw, 4 * 210000);  // with the PAR taken at 2.5 s
  EXPECT_EQ(etr.getPoint(2).raw, kETRNoValue);
  EXPECT_EQ(etr.currentRaw(), kETRNoValue);
}

// A spectral fitter whose channel k reads the k-th input, and which notes
// the point it computed last.
class EchoFitter : public Spek_Fitter {
 public:
  using Spek_Fitter::Spek_Fitter;
  SeriesPoint getChannelValue(int32_t k, int32_t index) const override {
    const MultiMess* in = sources()[size_t(k % inputCount())];
    return {in->timeOf(index), in->getPoint(index).raw};
  }
  void FitPoint(int32_t index, const TNColumnVector& inputs, TNRowVector& result) override {
    cachedIndex_ = index;
    result[1] = inputs[1];
  }
  int32_t cached() const { return cachedIndex_; }
};

// Three measured-spectrum references are set. Only the signal entry, index 2, is filled.
struct Spectra {
  RefSpekTyp refs{};
  FitBasis basis{};
  Spectra() {
    const double s[4][3] = {{}, {1.0, 0.5, 0.1}, {0.3, 0.3, 0.3}, {0.2, 0.6, 1.0}};
    for (size_t k = 1; k <= 3; ++k) {
      basis[k] = TFitBasisKind::MessSpektren;
      for (size_t i = 1; i <= 3; ++i) refs[k][i][2] = s[k][i - 1];
    }
  }
};

// Channels 0..3 exist and are named by suffixing their number, while 4 and -1 answer nullptr. A
// RECALC change clears the cached index to -1 and is passed on to channel 3's dependents.
TEST_F(SeriesFitsTest, SpekFitterChannelsAndTheirAnnouncements) {
  const Spectra sp;
  EchoFitter fit(3, threeInputs(), 3, sp.basis, sp.refs, "Fo_Fit");

  for (int32_t n = 0; n <= 3; ++n) {
    ASSERT_NE(fit.ChannelAt(n), nullptr) << n;
    EXPECT_EQ(fit.ChannelAt(n)->getName(), "Fo_Fit" + std::to_string(n));
  }
  EXPECT_EQ(fit.ChannelAt(4), nullptr);
  EXPECT_EQ(fit.ChannelAt(-1), nullptr);
  EXPECT_EQ(fit.xVector()[1], 1);
  EXPECT_EQ(fit.xVector()[3], 3);

  std::vector<Heard> journal;
  RecordingView further("further", journal);
  Dependencies().AddDependent(fit.ChannelAt(3), &further);
  TNColumnVector v{};
  TNRowVector r{};
  fit.FitPoint(7, v, r);
  fit.changed(TAspect::RECALC);
  EXPECT_EQ(fit.cached(), -1);
  EXPECT_EQ(further.aspects(), std::vector<TAspect>{TAspect::RECALC});

  for (auto& s : in_) s->start("05.03.12", "10:00:00");
  in_[0]->appendAt(11, 0.0);
  in_[1]->appendAt(22, 0.0);
  in_[2]->appendAt(33, 0.0);
  EXPECT_EQ(fit.ChannelAt(3)->getPoint(0).raw, 11);  // the further channel asks with its own number
  EXPECT_EQ(fit.ChannelAt(2)->getPoint(0).raw, 33);
}

// refSumme(2) = 3 · 0.3 = 0.9. When a reference is disabled, the enabled ones are packed in order.
// Both the fitter and the simplex are rebuilt with that many terms.
TEST_F(SeriesFitsTest, SpekFitterRebuildsItsFittersFromTheEnabledReferences) {
  const Spectra sp;
  EchoFitter fit(3, threeInputs(), 3, sp.basis, sp.refs, "Fo_Fit");
  EXPECT_EQ(fit.fitterError(), kLsqOk);
  EXPECT_DOUBLE_EQ(fit.refSumme(2), 0.9);

  // Raw data around 2048 first: y = 2 ref1 + 1 ref2 + 3 ref3.
  TNColumnVector y{}, raw{};
  for (size_t i = 1; i <= 3; ++i) {
    y[i] = 2 * sp.refs[1][i][2] + 1 * sp.refs[2][i][2] + 3 * sp.refs[3][i][2];
    raw[i] = y[i] + 2048;
  }
  TNRowVector s{};
  fit.fitter().DoFitting(raw, s);
  EXPECT_NEAR(s[1] - 2048, 2, 1e-9);
  EXPECT_NEAR(s[3] - 2048, 3, 1e-9);

  // Without reference 2 (and ref 1 changed): two packed terms.
  fit.EnableReference(2, false);
  fit.SetReference(1, {0.9, 0.4, 0.2});
  EXPECT_FALSE(fit.enabled(2));
  EXPECT_DOUBLE_EQ(fit.refSumme(1), 1.5);
  EXPECT_DOUBLE_EQ(fit.refSumme(2), 1.8);  // reference 3 packed into place 2
  EXPECT_EQ(fit.fitter().TheNumTerms, 2);
  EXPECT_EQ(fit.simplex().BasisAnz, 2);
  TNColumnVector y2{};
  const double ref1[] = {0.9, 0.4, 0.2};
  for (size_t i = 1; i <= 3; ++i) y2[i] = 2 * ref1[i - 1] + 3 * sp.refs[3][i][2];
  fit.fitter().DoFitting(y2, s);
  EXPECT_EQ(fit.fitter().LastError, kLsqOk);
  EXPECT_NEAR(s[1], 2, 1e-9);
  EXPECT_NEAR(s[2], 3, 1e-9);

  EXPECT_THROW(fit.SetReference(8, {1, 1, 1}), ERangeError);
}

}  // namespace
}  // namespace zovo
