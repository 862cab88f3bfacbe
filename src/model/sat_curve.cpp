// Saturation-pulse curves, their points, sequences and hyperbolic fit.
#include "model/sat_curve.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "platform/numerics.h"

namespace zovo {

namespace {

// Index tests of the curve and list lookups work on sets of at most 256
// elements: a larger collection is a range error there.
bool inByteSet(int i, int count) {
  // Throws for any count above 256 even when i is in range; a count of 0 gives false.
  if (count - 1 > 255) throw ERangeError("Collection too large for an index set");
  return i >= 0 && i < count;
}

// The bound is strict, and NaN or infinity fail, so truncChecked and nearest are reached only with
// values an int32 holds.
bool fitsInt32(double v) { return std::isfinite(v) && std::fabs(v) < 2147483647.0; }

bool isPointTyp(const std::string& typ) { return typ == "ST" || typ == "MT" || typ == "Ft"; }

// Accepts one leading '+' and rejects an empty text, trailing characters and overflow: "+12" gives
// 12, while "12a" and "+" give none.
std::optional<int32_t> parseInt(const std::string& s) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  int32_t v = 0;
  auto [ptr, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || ptr != e || b == e) return std::nullopt;
  return v;
}

}  // namespace

// --- CurveGridData --------------------------------------------------------

void CurveGridData::SetRowCount(int n) {
  // A negative count gives 0 rows. Added rows get height 20; kept rows keep theirs.
  n = std::max(n, 0);
  cells.resize(size_t(n));
  rowHeights.resize(size_t(n), 20);
}

std::string CurveGridData::Cell(int col, int row) const {
  // An out-of-range row or column reads as the empty text.
  if (row < 0 || row >= RowCount() || col < 0 || size_t(col) >= cells[size_t(row)].size()) return {};
  return cells[size_t(row)][size_t(col)];
}

std::vector<std::string>& CurveGridData::Row(int r, int cols) {
  // Grows the grid and the row but never shrinks them; a negative r fails in at().
  if (r >= RowCount()) SetRowCount(r + 1);
  auto& row = cells.at(size_t(r));
  if (row.size() < size_t(cols)) row.resize(size_t(cols));
  return row;
}

// --- points ---------------------------------------------------------------

std::unique_ptr<TSatCurvePoint> TSatCurvePoint::Klone() const {
  // CopyTo copies only between points of the same Typ.
  auto p = std::make_unique<TSatCurvePoint>(Nr);
  CopyTo(*p);
  return p;
}

void TSatCurvePoint::CopyTo(TSatCurvePoint& Sink) const {
  // A point of another type is left untouched. Nr, visible and the parent curve are never copied.
  if (Sink.Typ != Typ) return;
  Sink.Fm = Fm;
  Sink.Ft = Ft;
  Sink.FmSW = FmSW;
  Sink.FmSW_hypfit = FmSW_hypfit;
  Sink.Fm_hypfit = Fm_hypfit;
  Sink.FtSW = FtSW;
  Sink.PAR_MT = PAR_MT;
  Sink.PAR_AL = PAR_AL;
  Sink.PAR_ML = PAR_ML;
}

void TSatCurvePoint::WriteToRow(std::vector<std::string>& Row, int) const {
  if (Row.size() < 3) Row.resize(3);
  // For example "3. MT"; the table number is ignored.
  Row[0] = std::to_string(Nr) + ". " + Typ;
  Row[1].clear();
  Row[2].clear();
}

void TSatCurvePoint::WriteResultToRow(std::vector<std::string>& Row, int) const {
  if (Row.size() < 9) Row.resize(9);
  Row[0] = std::to_string(Nr) + ". " + Typ;
  for (int c = 1; c <= 8; ++c) Row[size_t(c)].clear();
  // Fm in thousandths, rounded: 0.8234 gives 823.
  Row[6] = std::to_string(nearest(Fm * 1000));
}

bool TSatCurvePoint::usesDeltaF() const {
  // A point outside a curve, or a curve outside a list, has no list to ask:
  // it shows plain Fm.
  return ParentSatCurve && ParentSatCurve->ParentSatCurveList && ParentSatCurve->ParentSatCurveList->UseDelta_F;
}

// With delta F, Fm 0.8 and Ft 0.3 give 0.5.
double TSatCurvePoint::FPt() const { return usesDeltaF() ? Fm - Ft : Fm; }
double TSatCurvePoint::FSWPt() const { return usesDeltaF() ? FmSW - FtSW : FmSW; }

TMTSatCurvePoint::TMTSatCurvePoint(int Nbr, int32_t Int_Step) : TSatCurvePoint(Nbr) {
  Typ = "MT";
  // MT points show in the curve grid; ST points (visible false) get row height 0 there.
  visible = true;
  SetIntStep(Int_Step);
}

std::unique_ptr<TSatCurvePoint> TMTSatCurvePoint::Klone() const {
  auto p = std::make_unique<TMTSatCurvePoint>(Nr, FIntstep);
  CopyTo(*p);
  return p;
}

void TMTSatCurvePoint::CopyTo(TSatCurvePoint& Sink) const {
  TSatCurvePoint::CopyTo(Sink);
  // The int step goes only to another MT point.
  if (Sink.Typ == Typ) Sink.SetIntStep(FIntstep);
}

// The three PAR parts are summed through checkedAdd.
int32_t TMTSatCurvePoint::PAR() const { return checkedAdd(checkedAdd(PAR_MT, PAR_AL), PAR_ML); }

TSTSatCurvePoint::TSTSatCurvePoint(int Nbr) : TSatCurvePoint(Nbr) {
  Typ = "ST";
  visible = false;
}

std::unique_ptr<TSatCurvePoint> TSTSatCurvePoint::Klone() const {
  auto p = std::make_unique<TSTSatCurvePoint>(Nr);
  CopyTo(*p);
  return p;
}

// ST and Ft points leave PAR_MT out of their PAR.
int32_t TSTSatCurvePoint::PAR() const { return checkedAdd(PAR_AL, PAR_ML); }

TFtSatCurvePoint::TFtSatCurvePoint(int Nbr) : TSatCurvePoint(Nbr) {
  Typ = "Ft";
  visible = true;
}

std::unique_ptr<TSatCurvePoint> TFtSatCurvePoint::Klone() const {
  auto p = std::make_unique<TFtSatCurvePoint>(Nr);
  CopyTo(*p);
  return p;
}

int32_t TFtSatCurvePoint::PAR() const { return checkedAdd(PAR_AL, PAR_ML); }

// --- TSatCurve ------------------------------------------------------------

TSatCurve::~TSatCurve() {
  while (!points_.empty()) points_.pop_back();  // last first
}

void TSatCurve::Create(int MTAnz, int MinInt, int TableNr, bool create_withST) {
  // The step below divides by MTAnz - 1.
  if (MTAnz < 2) throw std::invalid_argument("A saturation-pulse curve needs at least 2 MT points");
  MinInt = std::clamp(MinInt, 1, 14);
  MinIntValue = MinInt;
  // Integer division: MTAnz 5 with MinInt 4 gives step 4 and steps 4, 8, 12, 16, 20; MTAnz 4 with
  // MinInt 1 gives step 6 and steps 1, 7, 13, 19.
  const int step = (20 - MinInt) / (MTAnz - 1);
  MT_TableNr = TableNr;
  WithST = create_withST;
  if (WithST) AddSTPt(1);
  AddFtPt(1);
  Sequence = 2;
  // The points so far are [ST] Ft, then the up sweep. With Sequence 2, AnzMTPoints counts only
  // half of the MT points.
  for (int k = 1; k <= MTAnz; ++k) AddMTPt(k, MinInt + (k - 1) * step);
  const int before = Count();
  // Items(before - k) walks the up sweep backwards, so the down sweep, numbered MTAnz+1 onward,
  // repeats the steps in reverse: 20, 16, 12, 8, 4.
  for (int k = 1; k <= MTAnz; ++k) AddMTPt(MTAnz + k, Items(before - k)->GetIntStep());
  // Here FmsCorr starts at 0, while ClearSatCurve leaves it at 1.0.
  HypRes.FmsCorr = 0;
  HypRes.MTmax = 0;
  HypRes.MTSatPerc = 100;
  HypRes.FitValid = false;
  HyperbolicFitted = false;
  Transmission = 1.0;
  BothSides = false;
}

std::unique_ptr<TSatCurve> TSatCurve::make(int MTAnz, int MinInt, int TableNr, bool create_withST) {
  auto c = std::make_unique<TSatCurve>();
  c->Create(MTAnz, MinInt, TableNr, create_withST);
  return c;
}

void TSatCurve::AddMTPt(int Nbr, int32_t Int_Step) { AddPt(std::make_unique<TMTSatCurvePoint>(Nbr, Int_Step)); }
void TSatCurve::AddSTPt(int Nbr) { AddPt(std::make_unique<TSTSatCurvePoint>(Nbr)); }
void TSatCurve::AddFtPt(int Nbr) { AddPt(std::make_unique<TFtSatCurvePoint>(Nbr)); }

int TSatCurve::AddPt(std::unique_ptr<TSatCurvePoint> SCPt) {
  // The point asks this curve, and through it the list, for UseDelta_F.
  SCPt->ParentSatCurve = this;
  points_.push_back(std::move(SCPt));
  return Count() - 1;
}

TSatCurvePoint* TSatCurve::Items(int i) const {
  if (i < 0 || i >= Count()) throw ERangeError("Curve point index out of range");
  return points_[size_t(i)].get();
}

void TSatCurve::Delete(int i) {
  // Called for its range check, so an invalid index throws before the erase.
  Items(i);
  points_.erase(points_.begin() + i);
}

int TSatCurve::AnzMTPoints() const {
  // In sequence 2 the MT points form an up and a down sweep, so only one half counts: 1 ST, 1 Ft
  // and 10 MT give 5.
  const int n = Count() - AnzSTPoints() - AnzFtPoints();
  return Sequence == 2 ? n / 2 : n;
}

double TSatCurve::Fm_s_Corr(double Fms_Level) const {
  // Before a fit, or after ClearSatCurve, the level is returned unchanged.
  return HyperbolicFitted ? Fms_Level + HypRes.FmsCorr : Fms_Level;
}

TSatCurvePoint* TSatCurve::GetPoint(int i) const {
  // Unlike Items, this gives null instead of throwing for a bad index, and null for a point of an
  // unknown type.
  if (!inByteSet(i, Count())) return nullptr;
  TSatCurvePoint* p = points_[size_t(i)].get();
  return isPointTyp(p->Typ) ? p : nullptr;
}

TSatCurvePoint* TSatCurve::GetMTPoint(int i) const {
  // i counts MT points from the first one, behind the ST and Ft points; in sequence 2 only the up
  // sweep is reachable.
  if (!inByteSet(i, AnzMTPoints())) return nullptr;
  const int idx = i + AnzSTPoints() + AnzFtPoints();
  if (idx >= Count()) return nullptr;
  TSatCurvePoint* p = points_[size_t(idx)].get();
  return p->Typ == "MT" ? p : nullptr;
}

void TSatCurve::KloneInto(TSatCurve& target) const {
  target.ClearSatCurve();
  // The clone's HyperbolicFitted stays false from ClearSatCurve, so its Fm_s_Corr returns the
  // level unchanged until it is fitted. The fit object and all results except FitValid are not
  // copied.
  target.MinIntValue = std::clamp(MinIntValue, 1, 14);
  target.MT_TableNr = MT_TableNr;
  target.HypRes = THypFitResults{};
  target.HypRes.FmsCorr = 1.0;  // as ClearSatCurve leaves it
  target.HypRes.FitValid = HypRes.FitValid;
  target.ColorStr = ColorStr;
  target.WithST = WithST;
  target.Sequence = Sequence;
  target.Transmission = Transmission;
  target.BothSides = BothSides;
  // AddPt makes the target the parent of the cloned points.
  for (const auto& p : points_) target.AddPt(p->Klone());
}

std::unique_ptr<TSatCurve> TSatCurve::Klone() const {
  auto c = std::make_unique<TSatCurve>();
  KloneInto(*c);
  return c;
}

void TSatCurve::ClearSatCurve() {
  while (!points_.empty()) points_.pop_back();
  // MinIntValue, Sequence, WithST and the other settings stay.
  HypRes.FmsCorr = 1.0;
  HyperbolicFitted = false;
}

int32_t TSatCurve::GetMaxInt() const {
  int32_t mx = 0;
  bool any = false;
  // Starts behind the ST points, which come first, and gives 0 when there is no Ft or MT point.
  for (int i = AnzSTPoints(); i < Count(); ++i) {
    const TSatCurvePoint* p = points_[size_t(i)].get();
    if (p->Typ != "Ft" && p->Typ != "MT") continue;
    const int32_t par = p->PAR();
    if (!any || par > mx) mx = par;
    any = true;
  }
  return any ? mx : 0;
}

// Appends M MT points numbered 1..M with the block's steps in reverse (4, 8, 12 gives 12, 8, 4),
// then erases the old block, so the reversed points take its place at the end.
void TSatCurve::reverseMT(int M) {
  const int first = AnzSTPoints() + AnzFtPoints();
  for (int i = 1; i <= M; ++i) AddMTPt(i, Items(first + M - i)->GetIntStep());
  points_.erase(points_.begin() + first, points_.begin() + first + M);
}

// The down sweep gets the numbers M+1..2M and the up sweep's steps in reverse order.
void TSatCurve::appendDownSweep(int M) {
  const int first = AnzSTPoints() + AnzFtPoints();
  for (int i = 1; i <= M; ++i) AddMTPt(M + i, Items(first + M - i)->GetIntStep());
}

void TSatCurve::SetSequence(int NewSeq) {
  // M is taken under the old sequence: 0 is one sweep as Create's first half, 1 is that sweep
  // reversed, 2 is up then down.
  const int M = AnzMTPoints();
  const int first = AnzSTPoints() + AnzFtPoints();
  const int old = Sequence;
  if (old == 0 && NewSeq == 1) {
    reverseMT(M);
  } else if (old == 0 && NewSeq == 2) {
    appendDownSweep(M);
  } else if (old == 1 && (NewSeq == 0 || NewSeq == 2)) {
    reverseMT(M);
    if (NewSeq == 2) appendDownSweep(M);
  } else if (old == 2 && NewSeq == 0) {
    // Drops the down sweep, which lies at the end.
    for (int i = 0; i < M; ++i) points_.pop_back();
  } else if (old == 2 && NewSeq == 1) {
    // Drops the up sweep and renumbers the remaining down sweep 1..M.
    points_.erase(points_.begin() + first, points_.begin() + first + M);
    for (int i = first, k = 1; i < Count(); ++i, ++k) points_[size_t(i)]->Nr = k;
  }
  // Any other pair, including the same sequence, changes no point.
  Sequence = NewSeq;
}

bool TSatCurve::HyperbolicFit(double SatPulsIntens) {
  HypRes.I0 = 0;
  HypRes.FitValid = false;
  HypRes.DeltaUpDown = 0;
  const int nMT = AnzMTPoints();
  // Relies on the layout: one Ft point directly after the ST points, with the MT points after it.
  const int first = AnzSTPoints();  // index of the Ft point
  const int N = AnzFtPoints() + nMT;
  auto pt = [this](int i) { return Items(i); };

  hypSatFitObj_.reset();
  bool taken = false;
  int iter = 0;
  if (nMT >= 1) {
    // Needs at least one MT point, since the fit object's last argument is 10 times the first MT
    // point's PAR.
    hypSatFitObj_ = std::make_unique<THyperbolicSat_FitObj>(BothSides, Transmission, 1.0, 10.0 * pt(first + 1)->PAR());
    THyperbolicSat_FitObj& fo = *hypSatFitObj_;
    // Points are 1-based in data, so index 0 stays unused.
    MultiSimplexData data(size_t(N) + 1);
    const Gewichte weights(size_t(N) + 1, 1.0);
    const TSatCurvePoint* ft = pt(first);
    const TSatCurvePoint* firstMT = pt(first + 1);
    const TSatCurvePoint* lastMT = pt(first + nMT);  // last MT point, or last of the up sweep
    if (Sequence == 2) {
      data[1] = {double(ft->PAR()), {}};
      data[1].y[1] = ft->FPt();
      double delta = 0;
      for (int i = 2; i <= N; ++i) {
        const TSatCurvePoint* up = pt(first + i - 1);
        // Pairs each up point with the down point of the same step. With nMT 3 and the Ft at index
        // 1, up points 2, 3, 4 meet down points 7, 6, 5.
        const TSatCurvePoint* down = pt(first + 2 * nMT + 2 - i);
        data[size_t(i)].x = up->PAR();
        data[size_t(i)].y[1] = (up->FPt() + down->FPt()) / 2;
        delta += down->FPt() - up->FPt();
      }
      // The mean rise of the down sweep over the up sweep. When it is positive, the Ft value is
      // raised by it too.
      HypRes.DeltaUpDown = delta / nMT;
      if (HypRes.DeltaUpDown > 0) data[1].y[1] += HypRes.DeltaUpDown;
      // Start values: the top of both sweeps, the Ft value, and a third of the top PAR.
      fo.Fmax = (lastMT->FPt() + pt(first + nMT + 1)->FPt()) / 2;
      fo.Fnull = ft->FPt();
      fo.Xnull = lastMT->PAR() / 3.0;
    } else {
      for (int i = 1; i <= N; ++i) {
        const TSatCurvePoint* p = pt(first + i - 1);
        data[size_t(i)].x = p->PAR();
        data[size_t(i)].y[1] = p->FPt();
      }
      if (Sequence == 1) {
        // Descending: the first MT point holds the highest step.
        fo.Fmax = firstMT->FPt();
        fo.Fnull = lastMT->FPt();
        fo.Xnull = firstMT->PAR() / 3.0;
      } else {
        fo.Fmax = lastMT->FPt();
        fo.Fnull = ft->FPt();
        fo.Xnull = lastMT->PAR() / 3.0;
      }
    }
    // With any other sequence the start values are set but nothing is fitted, so I0 stays 0 and
    // the result is false.
    if (Sequence >= 0 && Sequence <= 2) {
      Fiterrors err;
      fo.FitObj_Prc(weights, 1, N, data, iter, err, false);
      // HypRes.I0 was reset to 0, so a fit is taken when its fitted Xnull is positive. A
      // descending sequence also needs fewer than 1000 iterations.
      taken = fo.Xnull > HypRes.I0 && (Sequence != 1 || iter < 1000);
      if (taken) {
        HypRes.I0 = fo.Xnull;
        HypRes.MTmax = fo.Fmax;
        if (HypRes.MTmax > 0) {
          // Error is set only when MTmax > 0 and the figure fits int32; otherwise it keeps its
          // previous value.
          const double e = err[0] / N / 100 / HypRes.MTmax;
          if (fitsInt32(e)) HypRes.Error = truncChecked(e);
        }
        HypRes.FitValid = iter < 1000;
        // Each fitted point records the curve's value at its PAR.
        for (int i = 1; i <= N; ++i) pt(first + i - 1)->Fm_hypfit = fo.RecFkt(pt(first + i - 1)->PAR());
      }
    }
  }

  HypRes.FmsCorr = 0;
  HypRes.MTSatPerc = 100;
  bool result = false;
  if (HypRes.I0 > 0) {
    // hypSatFitObj_ is dereferenced here only when a fit was taken, since only that set I0 above
    // 0.
    const double R = hypSatFitObj_->RecFkt(SatPulsIntens);
    // For example, MTmax 0.80 and a value of 0.76 at the pulse intensity give 95 % and a
    // correction of 0.04, less DeltaUpDown when positive, never below 0.
    const double perc = R / HypRes.MTmax * 100;
    // A dark AOI can leave a maximum of 0 or next to it: no saturation
    // figure then, rather than a failed conversion.
    if (!fitsInt32(perc)) {
      // Counted as fitted, with FmsCorr 0 and MTSatPerc 100 from above.
      HyperbolicFitted = true;
      return false;
    }
    HypRes.MTSatPerc = nearest(perc);
    double corr = HypRes.MTmax - R;
    if (HypRes.DeltaUpDown > 0) corr -= HypRes.DeltaUpDown;
    HypRes.FmsCorr = corr < 0 ? 0 : corr;
    result = true;
  }
  HyperbolicFitted = true;
  return result;
}

void TSatCurve::WritetoGrid(CurveGridData& Grid, bool& WithSTCheck) const {
  WithSTCheck = WithST;
  // Row 0 is left for the headings; row r holds point r - 1.
  Grid.SetRowCount(Count() + 1);
  for (int r = 1; r <= Count(); ++r) {
    const TSatCurvePoint* p = points_[size_t(r - 1)].get();
    // Hidden points (ST) get height 0.
    Grid.rowHeights[size_t(r)] = p->visible ? 20 : 0;
    p->WriteToRow(Grid.Row(r, 0), MT_TableNr);
  }
}

void TSatCurve::LoadfromGrid(const CurveGridData& Grid, int StepSequence, bool With_ST) {
  ClearSatCurve();
  Sequence = StepSequence;
  WithST = With_ST;
  const int st = With_ST ? 1 : 0;
  if (With_ST) AddSTPt(1);
  AddFtPt(1);
  // Skips the heading, the ST row when With_ST, and the Ft row: with ST and 12 rows, the MT rows
  // are 3..11. Every row after Ft becomes an MT point with column 1's step. A cell that is not an
  // integer is skipped but keeps its number, leaving a gap in Nr.
  for (int i = 1; i <= Grid.RowCount() - st - 1 - 1; ++i)
    if (auto step = parseInt(Grid.Cell(1, st + 1 + i))) AddMTPt(i, *step);
}

// --- TSatCurveList --------------------------------------------------------

TSatCurveList::~TSatCurveList() { ClearSatCurveList(); }

void TSatCurveList::AddSatCurve(int MTAnz, int MTTableNbr, int MinInt) {
  // Curves added here always carry an ST point.
  AddSC(TSatCurve::make(MTAnz, MinInt, MTTableNbr, true));
}

int TSatCurveList::AddSC(std::unique_ptr<TSatCurve> SC) {
  // Lets the curve's points read UseDelta_F from this list.
  SC->ParentSatCurveList = this;
  curves_.push_back(std::move(SC));
  return Count() - 1;
}

TSatCurve* TSatCurveList::Items(int i) const {
  if (i < 0 || i >= Count()) throw ERangeError("Curve index out of range");
  return curves_[size_t(i)].get();
}

TSatCurve* TSatCurveList::GetSatCurve(int i) const {
  // Null for an index out of range; more than 256 curves throw.
  return inByteSet(i, Count()) ? curves_[size_t(i)].get() : nullptr;
}

TSatCurve* TSatCurveList::CurrentSatCurve() const {
  if (curves_.empty()) return nullptr;
  // Null when CurrentIndex points at no curve.
  return inByteSet(CurrentIndex, Count()) ? curves_[size_t(CurrentIndex)].get() : nullptr;
}

void TSatCurveList::ClearSatCurveList() {
  while (!curves_.empty()) curves_.pop_back();
}

void TSatCurveList::KloneInto(TSatCurveList& target) const {
  target.ClearSatCurveList();
  // The clones are parented to target, so their points read target's UseDelta_F, which is set
  // below.
  for (const auto& c : curves_) target.AddSC(c->Klone());
  target.CurrentIndex = CurrentIndex;
  target.active = active;
  target.MTPulswidth = MTPulswidth;
  target.STPulswidth = STPulswidth;
  target.MTSpacing = MTSpacing;
  target.UseDelta_F = UseDelta_F;
}

std::unique_ptr<TSatCurveList> TSatCurveList::Klone() const {
  auto l = std::make_unique<TSatCurveList>();
  KloneInto(*l);
  return l;
}

}  // namespace zovo
