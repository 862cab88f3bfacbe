// The device's saturation-pulse curve classes.
#include "instrument/darov_sat_curve.h"

#include <algorithm>

#include "instrument/device.h"
#include "instrument/i1_par_table.h"
#include "model/par_sensor.h"
#include "platform/numerics.h"

namespace zovo {

namespace {

// Gives the device's own saturation curves. Each point finds its device through its curve's list,
// which must be a TDarovSatCurveList holding a device; without one, the PAR stays 0. MT points
// take PAR_MT from the calibration table at their pulse step, and the Ft point searches the
// actinic steps for the device's current actinic value. make builds one Ft point followed by
// evenly spaced MT points, and each Klone copies through CopyTo or KloneInto.
const TVovozuzi* deviceOf(const TSatCurvePoint& p) {
  if (!p.ParentSatCurve) return nullptr;
  auto* list = dynamic_cast<const TDarovSatCurveList*>(p.ParentSatCurve->ParentSatCurveList);
  return list ? list->device() : nullptr;
}

}  // namespace

void TDarovMTSatCurvePoint::Analyse() {
  Ft = 0;
  Fm = 1.0;
}

std::unique_ptr<TSatCurvePoint> TDarovMTSatCurvePoint::Klone() const {
  auto p = std::make_unique<TDarovMTSatCurvePoint>(Nr, FIntstep);
  CopyTo(*p);
  return p;
}

void TDarovMTSatCurvePoint::SetMTIntensity() {
  const TVovozuzi* d = deviceOf(*this);
  // nearest rounds the table's PAR for the point's step; with no device found, the point gets 0.
  PAR_MT = d ? nearest(I1ParTable::Intstep2PAR(IntStep(), *d)) : 0;
  PAR_ML = 0;
  PAR_AL = 0;
}

std::unique_ptr<TSatCurvePoint> TDarovFtSatCurvePoint::Klone() const {
  auto p = std::make_unique<TDarovFtSatCurvePoint>(Nr);
  CopyTo(*p);
  return p;
}

void TDarovFtSatCurvePoint::SetMTIntensity() {
  PAR_ML = 0;
  PAR_MT = 0;
  PAR_AL = 0;
  const TVovozuzi* d = deviceOf(*this);
  TPAR_Sensor* sensor = PARSensor();
  if (!d || !sensor || !d->AL_aktiv) return;
  // actinicRamp8 rises with every step, so steps 1..20 have distinct currents and at most one can
  // match; an AL_Int of 0 matches none, which leaves PAR_AL at 0.
  for (int step = 20; step >= 1; --step) {
    if (d->getALstrom(step) == d->AL_Int) {
      PAR_AL = sensor->getALIntens(1, step);
      return;
    }
  }
}

std::unique_ptr<TDarovSatCurve> TDarovSatCurve::make(int MTAnz, int TableNr, int MinInt) {
  auto c = std::make_unique<TDarovSatCurve>();
  // Values below 1 become 1 and values above 14 become 14, so the first MT step is never above 14.
  MinInt = std::clamp(MinInt, 1, 14);
  c->MinIntValue = MinInt;
  // Example: MTAnz 5 and MinInt 4 give b = 59 / 4 = 14 and MT steps 4, 18, 32, 46, 60, so integer
  // division can leave the last step below 63; a single MT point gives b = 0.
  const int b = MTAnz >= 2 ? (63 - MinInt) / (MTAnz - 1) : 0;
  c->MT_TableNr = TableNr;
  c->WithST = false;
  // The Ft point is numbered 1 and added before the MT points, which are numbered 1..MTAnz.
  c->AddFtPt(1);
  c->Sequence = 0;
  for (int i = 1; i <= MTAnz; ++i) c->AddMTPt(i, MinInt + (i - 1) * b);
  c->HypRes = THypFitResults{};
  c->HypResSW = THypFitResults{};
  c->HypRes.MTSatPerc = 100;
  c->HyperbolicFitted = false;
  // The fit takes the sample as one layer that the whole pulse reaches: a
  // transmission of 0 would let no light through its layers, and every
  // value of the fit would be no number.
  c->Transmission = 1.0;
  c->BothSides = false;
  c->HypFnull = 0;
  I1ParTable::load();
  return c;
}

void TDarovSatCurve::AddMTPt(int Nbr, int32_t Int_Step) {
  AddPt(std::make_unique<TDarovMTSatCurvePoint>(Nbr, Int_Step));
}

void TDarovSatCurve::AddFtPt(int Nbr) { AddPt(std::make_unique<TDarovFtSatCurvePoint>(Nbr)); }

std::unique_ptr<TSatCurve> TDarovSatCurve::Klone() const {
  auto c = std::make_unique<TDarovSatCurve>();
  KloneInto(*c);
  // The fit results and HypFnull are copied here explicitly, after KloneInto.
  c->HypRes = HypRes;
  c->HypResSW = HypResSW;
  c->HypFnull = HypFnull;
  return c;
}

void TDarovSatCurveList::AddSatCurve(int MTAnz, int MTTableNbr, int MinInt) {
  AddSC(TDarovSatCurve::make(MTAnz, MTTableNbr, MinInt));
}

std::unique_ptr<TSatCurveList> TDarovSatCurveList::Klone() const {
  // The copy points at the same device, which neither list owns.
  auto l = std::make_unique<TDarovSatCurveList>(device_);
  KloneInto(*l);
  return l;
}

}  // namespace zovo
