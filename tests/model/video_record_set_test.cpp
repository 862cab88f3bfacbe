// The imaging record set: AOI list, per-AOI parameters, masks and factors.
#include "model/video_record_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/numerics.h"
#include "platform/paths.h"
#include "support/frame_fixtures.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

using test::at;
using test::uniformFrame;
using test::uniformWorkingFrame;

// The curve list of the main window, recording what the set does with it.
class RecordingCurveList : public AoiCurveList {
 public:
  void clear() override { items.clear(), selection.clear(); }
  void addItem(const std::string& text) override { items.push_back(text), selection.push_back(false); }
  void deleteItem(int i) override {
    items.erase(items.begin() + i);
    selection.erase(selection.begin() + i);
  }
  int itemCount() const override { return int(items.size()); }
  bool selected(int i) const override { return selection.at(size_t(i)); }
  void setSelected(int i, bool on) override { selection.at(size_t(i)) = on; }
  void click() override { ++clicks; }

  std::vector<std::string> items;
  std::vector<bool> selection;
  int clicks = 0;
};

std::unique_ptr<TBereich> rect(int x0, int y0, int x1, int y1) {
  auto r = std::make_unique<TBRec>();
  r->addPoint(x0, y0);
  r->addPoint(x1, y1);
  return r;
}

// A record whose F and Fm' frames hold f and fmp inside the rectangle of
// AOI 1 (and everywhere else).
std::unique_ptr<TVideoFldat> record(int f, int fmp, int par, std::string time = "10:00:00") {
  auto r = std::make_unique<TVideoFldat>();
  r->Date = "05.06.21";
  r->Time = std::move(time);
  r->data.PAR = par;
  r->data.FoStrFrame = uniformWorkingFrame(f);
  r->data.FmStrFrame = uniformWorkingFrame(fmp);
  return r;
}

class VideoRecordSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set.setNotice([this](const std::string& n) { notices.push_back(n); });
    set.setMemoryProbe([] { return std::optional<uint64_t>(uint64_t(1) << 34); });
    set.newSet(&header, TsetTyp::OnlineSet, false);
  }
  // Header frames of uniform Fo and Fm, one AOI.
  void darkAdapted(int fo, int fm) {
    header.FoFrame = uniformFrame(fo);
    header.FmFrame = uniformFrame(fm);
  }
  void oneAoi() {
    auto a = rect(100, 100, 120, 130);
    ASSERT_TRUE(set.addRange(a));
  }

  RecordingCurveList list;
  TVideoHeader header;
  TVideoRptSet set{&list};
  std::vector<std::string> notices;
};

TEST_F(VideoRecordSetTest, SignalScale) {
  EXPECT_EQ(meanToSignal(0), 0.0);
  EXPECT_EQ(meanToSignal(512), 2.5);
  EXPECT_EQ(meanToSignal(1023), 4.9951171875);
  EXPECT_EQ(signalToMean(2.5), 512.0);
  EXPECT_EQ(signalToMean(meanToSignal(100.5)), 100.5);
}

TEST_F(VideoRecordSetTest, YieldNPQAndYNOOfOneAoi) {
  darkAdapted(100, 500);
  oneAoi();
  set.append(record(100, 500, 0));  // the Fo, Fm record
  set.append(record(100, 400, 100, "10:01:00"));
  const VideoDataRec& d = set.record(2)->data;
  EXPECT_DOUBLE_EQ(d.Yield[0], 0.75);
  EXPECT_EQ(d.No, 2);
  set.append(record(100, 20, 100, "10:02:00"));  // Fm' not above T5 = 20
  const VideoDataRec& dark = set.record(3)->data;
  EXPECT_EQ(dark.Yield[0], 0.0);
  EXPECT_EQ(dark.NPQ[0], 1.0);
  EXPECT_EQ(dark.Y_NO[0], 1.0);
}

TEST_F(VideoRecordSetTest, FirstRecordIsTheDarkAdaptedPair) {
  darkAdapted(150, 600);
  oneAoi();
  set.append(record(150, 600, 0));
  const VideoDataRec& d = set.record(1)->data;
  EXPECT_DOUBLE_EQ(header.get_Fo(0), meanToSignal(150));
  EXPECT_DOUBLE_EQ(header.get_Fm(0), meanToSignal(600));
  EXPECT_DOUBLE_EQ(d.calcFoStr[0] * 1023, 150.0);  // Fo' = Fo
  EXPECT_EQ(d.qN[0], 0.0);
  EXPECT_EQ(d.qP[0], 1.0);
  EXPECT_DOUBLE_EQ(header.get_FvFm(0), 0.75);
}

TEST_F(VideoRecordSetTest, AbsorptivityPSAndETR) {
  darkAdapted(100, 500);
  oneAoi();
  set.append(record(100, 500, 0));
  set.append(record(200, 400, 100, "10:01:00"));
  EXPECT_EQ(set.record(2)->data.Abs[0], 0.0);
  EXPECT_EQ(set.record(2)->data.PS[0], 0.0);
  EXPECT_DOUBLE_EQ(set.record(2)->ETR(0), 21.0);  // 100 x 0.5 x 0.42

  header.RedFrame = uniformFrame(100);
  header.IRFrame = uniformFrame(500);
  set.append(record(200, 400, 200, "10:02:00"));
  set.append(record(200, 400, 400, "10:03:00"));
  const TVideoFldat& at200 = *set.record(3);
  const TVideoFldat& at400 = *set.record(4);
  EXPECT_DOUBLE_EQ(at200.data.Abs[0], 0.8);
  EXPECT_DOUBLE_EQ(at200.data.PS[0], 40.0);
  EXPECT_DOUBLE_EQ(at200.ETR(0), 40.0);
  EXPECT_DOUBLE_EQ(at400.data.PS[0], 50.0);  // capped at the PS limit
  EXPECT_DOUBLE_EQ(at400.ETR(0), 80.0);
  EXPECT_DOUBLE_EQ(set.MaxETR(), 80.0);
  EXPECT_THROW(at400.ETR(101), ERangeError);
}

TEST_F(VideoRecordSetTest, InhibitionAgainstTheReferenceAoi) {
  darkAdapted(100, 500);
  oneAoi();
  auto second = rect(300, 300, 320, 330);
  ASSERT_TRUE(set.addRange(second));
  auto rec = record(100, 400, 100);
  // The second AOI sees a lower yield.
  for (int y = 300; y < 331; ++y)
    for (int x = 300; x < 321; ++x) at(*rec->data.FoStrFrame, x, y) = 200;
  set.append(record(100, 500, 0));
  set.append(std::move(rec));
  const VideoDataRec& d = set.record(2)->data;
  EXPECT_DOUBLE_EQ(d.Inh[0], 0.0);
  EXPECT_DOUBLE_EQ(d.Inh[1], (0.75 - 0.5) / 0.75);
  EXPECT_DOUBLE_EQ(set.Y_ref(*set.record(2)), 0.75);
  set.setRefNr(5);  // no such AOI
  set.recalcRangesData();
  EXPECT_EQ(set.record(2)->data.Inh[0], 0.0);
  EXPECT_EQ(set.record(2)->data.Inh[1], 0.0);

  // A reference whose Y(II) is 0 (its Fm' within the noise of its F) gives
  // no inhibition at all, and says why: not 0 over 0.
  set.setRefNr(1);
  auto dead = record(100, 400, 100, "10:02:00");
  for (int y = 100; y < 131; ++y)
    for (int x = 100; x < 121; ++x) at(*dead->data.FoStrFrame, x, y) = 400;
  set.append(std::move(dead));
  const VideoDataRec& r3 = set.record(3)->data;
  ASSERT_EQ(r3.Yield[0], 0.0);
  EXPECT_DOUBLE_EQ(r3.Yield[1], 0.75);
  EXPECT_TRUE(std::isnan(r3.Inh[0])) << r3.Inh[0];
  EXPECT_TRUE(std::isnan(r3.Inh[1])) << r3.Inh[1];
  EXPECT_EQ(r3.gap[1], AoiGap::NoReferenceYield);
  EXPECT_EQ(set.gapNotice(3, 3),
            "AOI 1 has no inhibition in record 3: the reference AOI of the inhibition has no Y(II) above 0.\n"
            "AOI 2 has no inhibition in record 3: the reference AOI of the inhibition has no Y(II) above 0.");
  EXPECT_EQ(set.gapNotice(2, 2), "") << "record 2's reference has its Y(II)";
}

// Per-AOI values against the published formulas, from AOI means on the
// frame-mean scale (full scale 1023).
TEST_F(VideoRecordSetTest, ParametersFollowThePublishedFormulas) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  const double N = 1023;
  for (int round = 0; round < 40; ++round) {
    const int fm = int(300 + 600 * u(rng));
    const int fo = int(fm * (0.15 + 0.15 * u(rng)));
    const int fmp = int(fo + (fm - fo) * (0.4 + 0.5 * u(rng)));
    const double foStr = fo / ((fm - fo) / double(fm) + double(fo) / fmp);
    const int f = int(foStr + (fmp - foStr) * (0.1 + 0.8 * u(rng)));
    TVideoHeader h;
    h.FoFrame = uniformFrame(fo);
    h.FmFrame = uniformFrame(fm);
    TVideoRptSet s(nullptr);
    s.newSet(&h, TsetTyp::OnlineSet, false);
    auto a = rect(10, 10, 40, 40);
    s.addRange(a);
    s.append(record(fo, fm, 0));
    s.append(record(f, fmp, 300));
    const VideoDataRec& d = s.record(2)->data;
    SCOPED_TRACE(testing::Message() << "Fo " << fo << " Fm " << fm << " F " << f << " Fm' " << fmp);
    const double tol = 1 / N + 1e-12;
    EXPECT_NEAR(d.Yield[0], double(fmp - f) / fmp, tol);
    EXPECT_NEAR(4 * d.NPQ[0], double(fm - fmp) / fmp, 4 * tol);
    EXPECT_NEAR(d.calcFoStr[0] * N, foStr, 1e-9);
    // qN here is (Fm - Fm') / (Fm - Fo'), rounded to steps of 1/N.
    EXPECT_NEAR(d.qN[0], (fm - fmp) / (fm - foStr), tol);
    const double qp = (fmp - f) / (fmp - foStr);
    EXPECT_NEAR(d.qP[0], qp, tol);
    EXPECT_NEAR(d.qL[0], d.qP[0] * foStr / f, 1e-12);
    const double yno = 1 / (4 * d.NPQ[0] + 1 + (double(fm) / fo - 1) * d.qL[0]);
    EXPECT_NEAR(d.Y_NO[0], yno, 1e-12);
    // With Oxborough and Baker's Fo' Kramer's Y(NO) is F/Fm.
    EXPECT_NEAR(d.Y_NO[0], double(f) / fm, 3 / N);
    EXPECT_NEAR(d.Y_NPQ[0], 1 - d.Yield[0] - d.Y_NO[0], 1e-12);
  }
}

TEST_F(VideoRecordSetTest, WithoutFmFrameTheQuenchingValuesAreFixed) {
  header.FoFrame = uniformFrame(100);
  oneAoi();
  set.append(record(100, 500, 0));
  set.append(record(200, 400, 100, "10:01:00"));
  const VideoDataRec& d = set.record(2)->data;
  EXPECT_DOUBLE_EQ(d.Yield[0], 0.5);  // evaluated without the dark-adapted check
  EXPECT_EQ(d.NPQ[0], 0.0);
  EXPECT_EQ(d.qN[0], 0.0);
  EXPECT_EQ(d.qP[0], 0.0);
  EXPECT_EQ(d.qL[0], 0.0);
  EXPECT_EQ(d.Y_NO[0], 1.0);
  EXPECT_EQ(d.Y_NPQ[0], 0.0);
}

TEST_F(VideoRecordSetTest, PulseCorrectionNeedsAoiOnesFmPrime) {
  darkAdapted(100, 500);
  oneAoi();
  set.SPkorrektur = true;
  set.append(record(100, 500, 0));
  set.append(record(100, 0, 100, "10:01:00"));  // AOI 1 has no Fm'
  const VideoDataRec& d = set.record(2)->data;
  for (double v : {d.Yield[0], d.NPQ[0], d.qN[0], d.qP[0], d.qL[0], d.Y_NO[0], d.Y_NPQ[0], d.FmStr[0]}) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
  }
  // A dark Fm' as the qN image takes it: no qN (not (500 - 0) / (500 - 100)).
  EXPECT_EQ(d.qN[0], 0.0);
  EXPECT_EQ(d.NPQ[0], 1.0);
  // With Fm' the reference AOI's Fm' becomes its F.
  set.append(record(100, 400, 100, "10:02:00"));
  EXPECT_DOUBLE_EQ(set.record(3)->data.FmStr[0], set.record(3)->data.FoStr[0]);
}

// An AOI without usable pixels has no value where the parameter images have
// none, nor a value whose ground is missing: the values it cannot have are
// NaN, and the record says why. The set: the header's Fo and Fm; record 1
// (the Fo, Fm record) F 200, Fm' 900 unless a case gives its own; record 2
// F and an Fm'.
TEST_F(VideoRecordSetTest, AnAoiWithoutUsablePixelsHasNoValueAndTheRecordSaysWhy) {
  struct Case {
    const char* name;
    bool masked;           // the masked evaluation (from the yield image)
    int fo, fm, f, fmp;    // header Fo, Fm; record 2 F, Fm'
    int x0, y0, x1, y1;    // the AOI
    AoiGap gap;
    bool hasF, hasFmp, hasYield, hasQuenching, hasYNO;
    const char* notice;
    int f1 = 200, fmp1 = 900;  // record 1 F, Fm'
  };
  const Case cases[] = {
      {"Fm' saturated, masked", true, 200, 900, 400, 1023, 100, 100, 200, 200, AoiGap::Saturated, true, false, false,
       false, false, "AOI 1 has no value but F in record 2: its Fm' is saturated."},
      {"Fm' saturated, whole AOI", false, 200, 900, 400, 1023, 100, 100, 200, 200, AoiGap::Saturated, true, false,
       false, false, false, "AOI 1 has no value but F in record 2: its Fm' is saturated."},
      {"Fm' just below saturation", true, 200, 900, 400, 1000, 100, 100, 200, 200, AoiGap::None, true, true, true,
       true, true, ""},
      {"outside the picture", false, 200, 900, 400, 800, 700, 500, 760, 560, AoiGap::OutsidePicture, false, false,
       false, false, false, "AOI 1 has no value in records 1-2: it has no pixel in the picture."},
      {"mask leaves nothing", true, 200, 900, 400, 400, 100, 100, 200, 200, AoiGap::MaskedOut, false, false, false,
       false, false, "AOI 1 has no value in record 2: its mask leaves no pixel."},
      {"Fm' below F, masked", true, 200, 900, 400, 300, 100, 100, 200, 200, AoiGap::FmPrimeNotAboveF, true, true,
       false, false, false, "AOI 1 has no value but F and Fm' in record 2: its Fm' is not above its F."},
      {"Fm' below F", false, 200, 900, 400, 300, 100, 100, 200, 200, AoiGap::FmPrimeNotAboveF, true, true, false,
       false, false, "AOI 1 has no value but F and Fm' in record 2: its Fm' is not above its F."},
      {"Fm not above Fo", false, 500, 500, 400, 800, 100, 100, 200, 200, AoiGap::NoFmAboveFo, true, true, true, false,
       false, "AOI 1 has no quenching values in records 1-2: it has no Fm above its Fo."},
      {"Fm below Fo, the set's first record", false, 500, 400, 400, 800, 100, 100, 200, 200, AoiGap::NoFmAboveFo,
       true, true, true, false, false,
       "AOI 1 has no value but F and Fm' in record 1: it has no Fm above its Fo.\n"
       "AOI 1 has no quenching values in record 2: it has no Fm above its Fo.",
       500, 400},
      {"Fm below Fo, masked", true, 500, 400, 400, 800, 100, 100, 200, 200, AoiGap::NoFmAboveFo, true, true, true,
       false, false,
       "AOI 1 has no value but F and Fm' in record 1: it has no Fm above its Fo.\n"
       "AOI 1 has no quenching values in record 2: it has no Fm above its Fo.",
       500, 400},
      {"Fm below Fo and dark", false, 40, 30, 400, 800, 100, 100, 200, 200, AoiGap::NoFmAboveFo, true, true, false,
       false, false, "AOI 1 has no value but F and Fm' in records 1-2: it has no Fm above its Fo."},
      {"Fo 0", false, 0, 900, 400, 800, 100, 100, 200, 200, AoiGap::FoZero, true, true, true, true, false,
       "AOI 1 has no Y(NO) or Y(NPQ) in records 1-2: its Fo is 0."},
      {"Fo 0, the set's first record's F", false, 0, 900, 400, 800, 100, 100, 200, 200, AoiGap::FoZero, true, true,
       true, true, false,
       "AOI 1 has no qL, Y(NO) or Y(NPQ) in record 1: its Fo is 0.\n"
       "AOI 1 has no Y(NO) or Y(NPQ) in record 2: its Fo is 0.",
       0, 900},
  };
  setCurrentRangeMask(RangeMaskType::fromYield);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set.clearRanges();
    set.newSet(&header, TsetTyp::OnlineSet, false);
    set.sethomogenAOIs(true);
    darkAdapted(c.fo, c.fm);
    auto a = rect(c.x0, c.y0, c.x1, c.y1);
    ASSERT_TRUE(set.addRange(a));
    set.append(record(c.f1, c.fmp1, 0));
    set.append(record(c.f, c.fmp, 100, "10:01:00"));
    if (c.masked) set.sethomogenAOIs(false);
    const VideoDataRec& d = set.record(2)->data;
    EXPECT_EQ(d.gap[0], c.gap);
    const auto check = [](const char* what, double v, bool there, bool ratio) {
      if (!there) {
        EXPECT_TRUE(std::isnan(v)) << what << " " << v;
        return;
      }
      EXPECT_TRUE(std::isfinite(v)) << what;
      if (ratio) {
        EXPECT_TRUE(v >= 0 && v <= 1) << what << " " << v;
      }
    };
    check("F", d.FoStr[0], c.hasF, false);
    check("Abs.", d.Abs[0], c.hasF, true);
    check("Fm'", d.FmStr[0], c.hasFmp, false);
    check("Y(II)", d.Yield[0], c.hasYield, true);
    check("PS", d.PS[0], c.hasYield, false);
    check("Inh.", d.Inh[0], c.hasYield, false);
    check("ETR", set.record(2)->ETR(0), c.hasYield, false);
    check("Fo'", d.calcFoStr[0], c.hasQuenching, true);
    check("NPQ/4", d.NPQ[0], c.hasQuenching, true);
    check("qN", d.qN[0], c.hasQuenching, true);
    check("qP", d.qP[0], c.hasQuenching, true);
    check("qL", d.qL[0], c.hasQuenching, true);
    check("Y(NO)", d.Y_NO[0], c.hasYNO, true);
    check("Y(NPQ)", d.Y_NPQ[0], c.hasYNO, true);
    EXPECT_EQ(set.gapNotice(1, 2), c.notice);
  }
  // F of an AOI whose every Fm' pixel is saturated is the same whether the
  // AOI is evaluated whole or over its (then empty) mask.
  set.clearRanges();
  set.newSet(&header, TsetTyp::OnlineSet, false);
  set.sethomogenAOIs(true);
  darkAdapted(200, 900);
  auto sat = rect(100, 100, 200, 200);
  ASSERT_TRUE(set.addRange(sat));
  set.append(record(200, 900, 0));
  set.append(record(400, 1023, 100, "10:01:00"));
  const double wholeF = set.record(2)->data.FoStr[0];
  set.sethomogenAOIs(false);
  EXPECT_DOUBLE_EQ(set.record(2)->data.FoStr[0], wholeF);
  EXPECT_DOUBLE_EQ(wholeF, meanToSignal(400));

  // So are F and Fm' of an AOI whose Fm' lies below its F (the yield mask
  // leaves no pixel), in the set's first record (an Fm below Fo) as in a
  // later one.
  set.clearRanges();
  darkAdapted(500, 400);
  set.newSet(&header, TsetTyp::OnlineSet, false);
  set.sethomogenAOIs(true);
  auto low = rect(100, 100, 200, 200);
  ASSERT_TRUE(set.addRange(low));
  set.append(record(500, 400, 0));
  set.append(record(400, 300, 100, "10:01:00"));
  set.sethomogenAOIs(false);
  for (int n : {1, 2}) {
    const VideoDataRec& d = set.record(n)->data;
    EXPECT_DOUBLE_EQ(d.FoStr[0], meanToSignal(n == 1 ? 500 : 400)) << n;
    EXPECT_DOUBLE_EQ(d.FmStr[0], meanToSignal(n == 1 ? 400 : 300)) << n;
  }
  EXPECT_DOUBLE_EQ(header.get_Fo(0), meanToSignal(500));
  EXPECT_DOUBLE_EQ(header.get_Fm(0), meanToSignal(400));

  // The record just below saturation is measured: Y(II) 0.6, and Fm' above
  // Fm gives no qN.
  set.clearRanges();
  set.newSet(&header, TsetTyp::OnlineSet, false);
  darkAdapted(200, 900);
  auto a = rect(100, 100, 200, 200);
  ASSERT_TRUE(set.addRange(a));
  set.append(record(200, 900, 0));
  set.append(record(400, 1000, 100, "10:01:00"));
  set.sethomogenAOIs(false);
  EXPECT_NEAR(set.record(2)->data.Yield[0], 0.6, 1e-9);
  EXPECT_EQ(set.record(2)->data.qN[0], 0.0);
}

// Frames of a camera's 12-bit values go beyond full scale. An AOI mean the
// AOI signal cannot hold (its pixels 1000 and 1100, mean 1050, not every one
// saturated) is no value with the saturation reason, not a mean wrapped
// round to a small one (Fm' about 0, Y(II) 0); an F beyond it is none either.
TEST_F(VideoRecordSetTest, AMeanBeyondTheAoiSignalHasNoValueInsteadOfAWrappedOne) {
  const auto mixed = [] { return workingCopy(test::frameOf([](int x, int) { return x % 2 ? 1100 : 1000; }).get()); };
  darkAdapted(200, 900);
  oneAoi();
  set.append(record(200, 900, 0));
  auto beyond = record(300, 0, 100, "10:01:00");
  beyond->data.FmStrFrame = mixed();
  set.append(std::move(beyond));
  const VideoDataRec& d = set.record(2)->data;
  EXPECT_EQ(d.gap[0], AoiGap::Saturated);
  EXPECT_NEAR(signalToMean(d.FoStr[0]), 300, 0.5) << "F stays";
  EXPECT_TRUE(std::isnan(d.FmStr[0])) << d.FmStr[0];
  EXPECT_TRUE(std::isnan(d.Yield[0])) << d.Yield[0];
  EXPECT_EQ(set.gapNotice(2, 2), "AOI 1 has no value but F in record 2: its Fm' is saturated.");

  auto bright = record(0, 1500, 100, "10:02:00");
  bright->data.FoStrFrame = mixed();
  set.append(std::move(bright));
  EXPECT_EQ(set.record(3)->data.gap[0], AoiGap::Saturated);
  EXPECT_TRUE(std::isnan(set.record(3)->data.FoStr[0])) << set.record(3)->data.FoStr[0];

  header.FmFrame = test::frameOf([](int x, int) { return x % 2 ? 1100 : 1000; });
  header.calc_Fm(0, set.Bereich(0));
  EXPECT_TRUE(std::isnan(header.get_Fm(0))) << header.get_Fm(0);
}

// Sums and references over the AOIs leave out the values that are not
// there: an AOI outside the picture beside one on the leaf.
TEST_F(VideoRecordSetTest, ValuesThatAreNotThereStayOutOfMaximaAndReferences) {
  darkAdapted(100, 500);
  oneAoi();
  auto outside = rect(700, 500, 760, 560);
  ASSERT_TRUE(set.addRange(outside));
  set.append(record(100, 500, 0));
  set.append(record(100, 400, 100, "10:01:00"));
  EXPECT_DOUBLE_EQ(header.get_Fm(0), meanToSignal(500));
  EXPECT_TRUE(std::isnan(header.get_Fo(1)) && std::isnan(header.get_Fm(1)));
  EXPECT_TRUE(std::isnan(header.get_FvFm(1)));
  EXPECT_DOUBLE_EQ(header.max_Fm(), meanToSignal(500));
  EXPECT_DOUBLE_EQ(set.MaxETR(), 100 * 0.75 * 0.42);
  set.setRefNr(2);  // the AOI without Y(II) as the reference
  set.recalcRangesData();
  EXPECT_EQ(set.Y_ref(*set.record(2)), 0.0);
  EXPECT_TRUE(std::isnan(set.record(2)->data.Inh[0]));
  // The header as the record road computes it after the first record.
  header.calc_Fo(1, set.Bereich(1));
  header.calc_Fm(1, set.Bereich(1));
  EXPECT_TRUE(std::isnan(header.get_Fo(1)) && std::isnan(header.get_Fm(1)));
  header.FmFrame = uniformFrame(1023);
  header.calc_Fm(0, set.Bereich(0));
  EXPECT_TRUE(std::isnan(header.get_Fm(0))) << "an Fm of saturated pixels";
  EXPECT_TRUE(std::isnan(signalToMean(header.get_Fm(0))));
}

TEST_F(VideoRecordSetTest, AoiListAnnouncesEveryChangeOnce) {
  darkAdapted(100, 500);
  set.append(record(100, 500, 0));
  for (int i = 0; i < 3; ++i) {
    auto a = rect(10 + 50 * i, 10, 40 + 50 * i, 40);
    ASSERT_TRUE(set.addRange(a));
    EXPECT_EQ(a, nullptr);
  }
  EXPECT_EQ(list.clicks, 3);
  EXPECT_EQ(list.items, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(set.visibleRange(2));
  EXPECT_DOUBLE_EQ(header.get_Fm(2), meanToSignal(500));
  EXPECT_TRUE(set.record(1)->data.FoStr[2] > 0);  // recalculated

  set.deleteRange(3);  // outside: nothing
  EXPECT_EQ(list.clicks, 3);
  set.deleteRange(0);
  EXPECT_EQ(list.clicks, 4);
  EXPECT_EQ(set.Rangecount(), 2);
  EXPECT_EQ(set.Bereich(0).getid(), 1);
  EXPECT_EQ(set.Bereich(1).getid(), 2);
  EXPECT_EQ(list.items, (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(list.selected(0) && list.selected(1));

  set.deleteLastRange();  // the Undo path redraws by itself
  EXPECT_EQ(list.clicks, 4);
  EXPECT_EQ(list.items.size(), 1u);

  set.clearRanges();
  EXPECT_EQ(list.clicks, 5);
  EXPECT_EQ(set.Rangecount(), 0);
  EXPECT_EQ(header.get_Fm(0), 0.0);
  EXPECT_THROW(set.Bereich(0), ERangeError);
}

// The views of the records' values hear of each change of them once, at its
// end, when every record is recalculated, and of nothing that leaves them
// as they were. The leaf's left half has Y(II) 0.75, its right half 0.5.
TEST_F(VideoRecordSetTest, EveryChangeOfTheValuesIsToldOnceAtItsEnd) {
  darkAdapted(100, 500);
  const auto halves = [](int left, int right) {
    return test::workingFrameOf([=](int x, int) { return x < kImageWidth / 2 ? left : right; });
  };
  const auto halfRecord = [&](std::string time) {
    auto r = record(100, 400, 0, std::move(time));
    r->data.FmStrFrame = halves(400, 200);
    return r;
  };
  set.append(halfRecord("10:00:00"));
  set.append(halfRecord("10:00:10"));
  std::vector<double> told;  // AOI 1's Y(II) of record 2 at each notice
  set.setValuesChanged(
      [&] { told.push_back(set.Rangecount() > 0 ? set.record(2)->data.Yield[0] : std::nan("")); });
  const auto yield = [&] { return set.Rangecount() > 0 ? set.record(2)->data.Yield[0] : std::nan(""); };
  struct Step {
    const char* what;
    std::function<void()> change;
    size_t notices;
  };
  const Step steps[] = {
      {"an AOI on the left", [&] { auto a = rect(100, 100, 120, 130); set.addRange(a); }, 1},
      {"an AOI on the right", [&] { auto a = rect(400, 100, 420, 130); set.addRange(a); }, 1},
      {"AOI 1 deleted", [&] { set.deleteRange(0); }, 1},
      {"the F factor (undone, then applied)", [&] { set.apply_F_Factor(1.5); }, 1},
      {"a factor refused", [&] { EXPECT_THROW(set.apply_F_Factor(std::nan("")), ERangeError); }, 0},
      {"a record appended", [&] { set.append(halfRecord("10:00:20")); }, 0},
      {"one record evaluated", [&] { set.calcRangeSet(*set.record(2), 2); }, 0},
      {"the masked evaluation", [&] { set.sethomogenAOIs(false); }, 1},
      {"the whole-AOI evaluation", [&] { set.sethomogenAOIs(true); }, 1},
      {"the yield filter", [&] { set.setYieldFilter(true, 1); }, 1},
      {"the last AOI undone", [&] { set.deleteLastRange(); }, 1},
  };
  for (const Step& step : steps) {
    const size_t before = told.size();
    step.change();
    ASSERT_EQ(told.size(), before + step.notices) << step.what;
    if (step.notices == 1) {
      const double now = yield();
      EXPECT_TRUE(std::isnan(now) ? std::isnan(told.back()) : told.back() == now) << step.what << ": told before the end";
    }
  }
  EXPECT_DOUBLE_EQ(told[0], 0.75);
  EXPECT_DOUBLE_EQ(told[2], 0.5) << "the AOI on the right became AOI 1";
  EXPECT_DOUBLE_EQ(told[3], 0.25) << "F 150 under Fm' 200";
}

TEST_F(VideoRecordSetTest, AHundredAoisAtMost) {
  for (int i = 0; i < 100; ++i) {
    auto a = rect(i % 20 * 30, i / 20 * 30, i % 20 * 30 + 20, i / 20 * 30 + 20);
    ASSERT_TRUE(set.addRange(a));
  }
  auto extra = rect(0, 400, 20, 420);
  EXPECT_FALSE(set.addRange(extra));
  EXPECT_NE(extra, nullptr);  // still the caller's
  EXPECT_EQ(set.Rangecount(), 100);
  EXPECT_EQ(list.itemCount(), 100);
  EXPECT_EQ(list.clicks, 100);
}

TEST_F(VideoRecordSetTest, SettingsTextCarriesTheFactors) {
  header.set_SettingString("ML 3");
  header.update_SettingFactors(1.2, 0);
  EXPECT_EQ(header.get_Settings(), "ML 3, ff1.200");
  EXPECT_DOUBLE_EQ(header.savedFo_Factor, 1.0);  // the text only
  header.set_SettingString(header.get_Settings());
  EXPECT_DOUBLE_EQ(header.savedFo_Factor, 1.2);
  EXPECT_DOUBLE_EQ(header.savedFm_Factor, 1.0);
  header.update_SettingFactors(12.5, 0.9);
  EXPECT_EQ(header.get_Settings(), "ML 3, ff12.500, fmf0.900");
  header.set_SettingString(header.get_Settings());
  EXPECT_DOUBLE_EQ(header.savedFo_Factor, 12.5);  // "12.50"
  EXPECT_DOUBLE_EQ(header.savedFm_Factor, 0.9);
  header.update_SettingFactors(1.1, 0);  // the whole old number goes
  EXPECT_EQ(header.get_Settings(), "ML 3, ff1.100, fmf0.900");
  for (const char* bad : {", ff0.000", ", ff-1.00", ", ffabcde", ", ff"}) {
    header.set_SettingString(bad);
    EXPECT_DOUBLE_EQ(header.savedFo_Factor, 1.0) << bad;
  }
  header.set_SettingString(", fmf1.5");
  EXPECT_DOUBLE_EQ(header.savedFm_Factor, 1.5);
  set.newSet(&header, TsetTyp::OfflineSet, false);
  EXPECT_DOUBLE_EQ(set.applied_Fm_factor, 1.5);
}

TEST_F(VideoRecordSetTest, FactorsScaleFromTheUnscaledFramesAndUndo) {
  darkAdapted(100, 500);
  oneAoi();
  set.append(record(100, 500, 0));
  set.append(record(100, 400, 100, "10:01:00"));
  set.record(2)->data.FmStrFrame->at(0) = 60000;
  set.apply_Fs_Factor(1.5);
  EXPECT_EQ(at(*set.record(2)->data.FmStrFrame, 110, 110), 600);
  EXPECT_EQ(set.record(2)->data.FmStrFrame->at(0), 65535);  // limited, not failed
  EXPECT_EQ(at(*set.record(1)->data.FmStrFrame, 110, 110), 500);  // the dark record keeps Fm
  EXPECT_DOUBLE_EQ(set.applied_Fm_factor, 1.5);
  set.apply_Fs_Factor(0.5);  // from the unscaled frame, not from 600
  EXPECT_EQ(at(*set.record(2)->data.FmStrFrame, 110, 110), 200);
  EXPECT_DOUBLE_EQ(set.record(2)->data.Yield[0], 0.5);
  set.undo_Fm_Factor();
  EXPECT_EQ(at(*set.record(2)->data.FmStrFrame, 110, 110), 400);
  EXPECT_DOUBLE_EQ(set.applied_Fm_factor, 1.0);
  EXPECT_THROW(set.apply_F_Factor(std::nan("")), ERangeError);
  EXPECT_EQ(at(*set.record(2)->data.FoStrFrame, 110, 110), 100);
  set.apply_F_Factor(2.0);
  EXPECT_EQ(at(*set.record(1)->data.FoStrFrame, 110, 110), 200);  // F of every record
}

TEST_F(VideoRecordSetTest, FullAtSixHundredFiftyOrWithoutMemory) {
  for (int i = 0; i < 649; ++i) set.append(std::make_unique<TVideoFldat>());
  EXPECT_FALSE(set.full());
  set.append(std::make_unique<TVideoFldat>());
  EXPECT_TRUE(set.full());
  TVideoRptSet small(nullptr);
  small.newSet(&header, TsetTyp::OnlineSet, false);
  small.setMemoryProbe([] { return std::optional<uint64_t>(2 * kFrameBytes - 1); });
  EXPECT_TRUE(small.full());
  small.setMemoryProbe([] { return std::optional<uint64_t>(); });
  EXPECT_FALSE(small.full());
}

TEST_F(VideoRecordSetTest, NewSetAndMaxETRWithoutRecords) {
  EXPECT_EQ(set.MaxETR(), 0.0);
  darkAdapted(100, 500);
  set.append(record(100, 500, 0));
  set.append(record(100, 400, 100));
  set.newSet(&header, TsetTyp::OnlineSet, true);
  EXPECT_EQ(set.Anzahl(), 1);
  EXPECT_FALSE(set.has_eSP());
  auto corrected = record(100, 400, 100);
  corrected->data.FmStr_corr[0] = 0.1;
  set.append(std::move(corrected));
  EXPECT_TRUE(set.has_eSP());
}

// The plant-detection library, faked: remembers the 8-bit image it got and
// marks the left half of the image as plant.
struct FakePlantLibrary {
  PlantDetectionFunctions functions() {
    PlantDetectionFunctions f;
    f.use_log_file = [this](const char* folder, const char* name) {
      logs.push_back(std::string(folder) + name);
      return uint8_t(0);
    };
    f.close_log_file = [] { return uint8_t(0); };
    f.plant_detect_process_from_buffer = [this](uint8_t* buf, int32_t w, int32_t h, uint8_t, uint8_t* t) {
      seen.assign(buf, buf + size_t(w) * size_t(h));
      ++runs;
      *t = 77;
      if (status != 0) return status;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) buf[size_t(y) * size_t(w) + size_t(x)] = x < 320 && !noPlant ? 255 : 0;
      return uint8_t(0);
    };
    return f;
  }
  std::vector<std::string> logs;
  std::vector<uint8_t> seen;
  uint8_t status = 0;
  bool noPlant = false;  ///< a detection that succeeds and finds nothing
  int runs = 0;
};

TEST_F(VideoRecordSetTest, MasksFromFoAndFromPlantDetection) {
  test::TempHome home;
  darkAdapted(100, 500);
  // One AOI across the image middle.
  auto a = rect(300, 100, 341, 111);
  set.addRange(a);
  set.append(record(100, 500, 0));
  auto rec = record(100, 400, 100);
  for (int y = 100; y < 112; ++y)
    for (int x = 300; x < 330; ++x) at(*rec->data.FoStrFrame, x, y) = 5;  // below the Fo limit 10
  at(*rec->data.FmStrFrame, 0, 0) = 4000;  // 16 to 8 bits saturates at 255
  set.append(std::move(rec));
  const int whole = set.Bereich(0).Count();

  setCurrentRangeMask(RangeMaskType::fromFo);
  set.sethomogenAOIs(false);
  ASSERT_NE(set.Bereich(0).getMask(), nullptr);
  // Runs x 301..340 in rows 101..109; F reaches the limit from column 330.
  EXPECT_EQ(set.Bereich(0).getMask()->Count(), 11 * 9);
  set.sethomogenAOIs(true);
  EXPECT_EQ(set.Bereich(0).getMask(), nullptr);

  // No library bound: the Fo mask, and a notice saying so.
  setCurrentRangeMask(RangeMaskType::fromPlantdetection);
  set.sethomogenAOIs(false);
  EXPECT_EQ(set.Bereich(0).getMask()->Count(), 11 * 9);
  ASSERT_FALSE(notices.empty());

  FakePlantLibrary lib;
  const PlantDetectionFunctions bound = lib.functions();
  set.setPlantDetection(&bound);
  set.recalcMaskedRangeSet(2, RangeMaskType::fromPlantdetection);
  ASSERT_NE(set.Bereich(0).getMask(), nullptr);
  EXPECT_EQ(set.Bereich(0).getMask()->Count(), 19 * 9);  // columns 301..319
  EXPECT_EQ(lib.seen[0], 255);
  EXPECT_EQ(lib.seen[1], 400 >> 2);
  ASSERT_FALSE(lib.logs.empty());
  EXPECT_EQ(lib.logs[0], logFolder().string() + "/Plantdetect.txt");
  EXPECT_NE(set.record(2)->data.maskFrame, nullptr);

  // A failed detection: no plant mask.
  lib.status = 254;
  set.record(2)->data.maskFrame.reset();
  const size_t before = notices.size();
  set.recalcMaskedRangeSet(2, RangeMaskType::fromPlantdetection);
  EXPECT_EQ(set.Bereich(0).getMask(), nullptr);
  EXPECT_EQ(set.Bereich(0).Count(), whole);
  EXPECT_GT(notices.size(), before);
  EXPECT_EQ(set.record(2)->data.maskFrame, nullptr);
}

// A detection that finds no plant leaves the AOIs as they were, whole or
// with the mask they had, and says so; it runs once per record.
TEST_F(VideoRecordSetTest, APlantDetectionThatFindsNoPlantLeavesTheMasksAsTheyWere) {
  test::TempHome home;
  darkAdapted(100, 500);
  auto a = rect(300, 100, 341, 111);
  set.addRange(a);
  set.append(record(100, 500, 0));
  auto rec = record(100, 400, 100);
  for (int y = 100; y < 112; ++y)
    for (int x = 300; x < 330; ++x) at(*rec->data.FoStrFrame, x, y) = 5;  // below the Fo limit 10
  set.append(std::move(rec));
  FakePlantLibrary lib;
  lib.noPlant = true;
  const PlantDetectionFunctions bound = lib.functions();
  set.setPlantDetection(&bound);

  const double whole = set.record(2)->data.FoStr[0];
  set.recalcMaskedRangeSet(2, RangeMaskType::fromPlantdetection);
  EXPECT_EQ(set.Bereich(0).getMask(), nullptr) << "no mask before, none after";
  EXPECT_EQ(set.record(2)->data.FoStr[0], whole);
  EXPECT_GT(set.record(2)->data.Yield[0], 0.0);
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(notices.back().find("no plant"), std::string::npos) << notices.back();

  set.recalcMaskedRangeSet(2, RangeMaskType::fromFo);
  ASSERT_NE(set.Bereich(0).getMask(), nullptr);
  const int fromFo = set.Bereich(0).getMask()->Count();
  const double maskedF = set.record(2)->data.FoStr[0];
  set.recalcMaskedRangeSet(2, RangeMaskType::fromPlantdetection);
  ASSERT_NE(set.Bereich(0).getMask(), nullptr);
  EXPECT_EQ(set.Bereich(0).getMask()->Count(), fromFo) << "the mask from Fo stays";
  EXPECT_EQ(set.record(2)->data.FoStr[0], maskedF);
  EXPECT_EQ(lib.runs, 2) << "F and Fm' of the record, detected once";
}

TEST_F(VideoRecordSetTest, MasksFromTheYieldImage) {
  darkAdapted(100, 500);
  auto a = rect(300, 100, 341, 111);
  set.addRange(a);
  set.append(record(100, 500, 0));
  auto rec = record(100, 400, 100);
  for (int y = 90; y < 120; ++y)
    for (int x = 290; x < 330; ++x) at(*rec->data.FmStrFrame, x, y) = 10;  // too dark: yield 0
  set.append(std::move(rec));
  set.sethomogenAOIs(false);
  ASSERT_NE(set.Bereich(0).getMask(), nullptr);
  // Yield 0 where Fm' is dark (up to column 329); the AOI keeps the rest.
  EXPECT_EQ(set.Bereich(0).getMask()->lines().front().X1, 330);
  EXPECT_EQ(set.Bereich(0).getMask()->Count(), 11 * 9);
  EXPECT_DOUBLE_EQ(set.record(2)->data.Yield[0], 0.75);
}

// Records of a leaf on the left half of the image (F 100, Fm' 500: Y(II)
// 0.8) and no variable fluorescence on the right (F = Fm' = 100). A circle
// AOI moved gives every record the values of its new place: under the
// masked evaluation every record's mask is cut again there, and a mask cut
// at the old place (as the picture cuts one for the record it shows) goes
// with the move.
TEST_F(VideoRecordSetTest, EveryRecordFollowsAnAoiThatMoved) {
  for (const bool masked : {true, false}) {
    SCOPED_TRACE(masked ? "masked evaluation" : "whole AOIs, the shown record masked");
    set.clearRanges();
    set.newSet(&header, TsetTyp::OnlineSet, false);
    set.sethomogenAOIs(true);
    auto c = std::make_unique<TBCir>();
    c->setDiameter(20);
    c->addPoint(200, 240);
    std::unique_ptr<TBereich> aoi = std::move(c);
    ASSERT_TRUE(set.addRange(aoi));
    for (int n = 0; n < 3; ++n) {
      auto r = std::make_unique<TVideoFldat>();
      r->Date = "05.06.21";
      r->Time = "10:00:0" + std::to_string(n);
      r->data.FoStrFrame = test::workingFrameOf([](int, int) { return 100; });
      r->data.FmStrFrame = test::workingFrameOf([](int x, int) { return x < 320 ? 500 : 100; });
      set.append(std::move(r));
    }
    setCurrentRangeMask(RangeMaskType::fromYield);
    if (masked)
      set.sethomogenAOIs(false);
    else
      set.recalcMaskedRangeSet(1, RangeMaskType::fromYield);
    for (int n = 1; n <= 3; ++n) ASSERT_NEAR(set.record(n)->data.Yield[0], 0.8, 1e-9) << n;
    int32_t x = 480, y = 240;
    set.Bereich(0).replace(x, y);  // dragged off the leaf
    set.recalcRangesData();        // and dropped there
    // Masked, nothing of the AOI is left: no value; whole, F = Fm' gives 0.
    for (int n = 1; n <= 3; ++n) {
      const VideoDataRec& d = set.record(n)->data;
      if (masked) {
        EXPECT_TRUE(std::isnan(d.Yield[0])) << n;
        EXPECT_EQ(d.gap[0], AoiGap::MaskedOut) << n;
      } else {
        EXPECT_EQ(d.Yield[0], 0.0) << n;
      }
    }
    x = 320;
    set.Bereich(0).replace(x, y);  // half on the leaf
    set.recalcRangesData();
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(n);
      const double yield = set.record(n)->data.Yield[0];
      if (masked) {
        EXPECT_NEAR(yield, 0.8, 0.05) << "the mask keeps the leaf";
      } else {
        EXPECT_GT(yield, 0.5);
        EXPECT_LT(yield, 0.75) << "the whole AOI";
        EXPECT_DOUBLE_EQ(yield, set.record(1)->data.Yield[0]);
      }
    }
  }
}

TEST(VideoRecordConversions, EightAndSixteenBits) {
  FrameBuffer f = newFrame();
  (*f)[0] = 4000;
  (*f)[1] = 1023;
  (*f)[2] = 7;
  std::vector<uint8_t> bytes(kImagePixels);
  frame16To8(*f, bytes.data());
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 255);
  EXPECT_EQ(bytes[2], 1);
  frame8To16(bytes.data(), *f);
  EXPECT_EQ((*f)[0], 1020);
  EXPECT_EQ((*f)[2], 4);
  EXPECT_EQ(ToSlashPath(".\\data\\x"), "./data/x");
}

}  // namespace
}  // namespace zovo
