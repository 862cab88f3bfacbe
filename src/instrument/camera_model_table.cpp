// The camera models.
#include "instrument/camera_model_table.h"

#include <algorithm>
#include <cmath>

#include "platform/numerics.h"

namespace zovo {

namespace {

using T = TCameraTyp;
using W = WindowRule;
using G = GainRule;
using C = CameraClass;

using GainTable = std::array<int, 20>;
// Each gain table holds the gains of steps 1 to 20 in order, read by gain20 at index step - 1; in
// all six tables every entry is larger than the one before, so a higher step never gives a lower
// gain.
constexpr GainTable kD1 = {220, 330, 395, 440, 470, 494, 512, 540, 565, 590,
                           610, 630, 648, 665, 680, 695, 710, 723, 735, 748};
constexpr GainTable kICX = {1, 90, 160, 226, 282, 331, 374, 407, 438, 463, 486, 510, 530, 549, 566, 582, 598, 614, 629, 641};
constexpr GainTable k033 = {53, 142, 202, 272, 326, 375, 414, 446, 478, 502,
                            523, 548, 569, 588, 604, 618, 634, 650, 666, 678};
constexpr GainTable kPike = {1, 69, 138, 204, 260, 307, 347, 383, 415, 439, 463, 488, 508, 527, 545, 564, 581, 598, 614, 626};
constexpr GainTable kKappa = {1, 42, 81, 112, 143, 180, 220, 258, 294, 333,
                              372, 408, 447, 485, 524, 562, 603, 642, 681, 711};
constexpr GainTable kGras = {1, 40, 80, 120, 160, 200, 240, 280, 320, 360,
                             400, 440, 570, 602, 647, 680, 710, 744, 767, 792};

// One row per model class, the parent's constants resolved into each row:
//  typ, class name, Name, class, window, k, gain, limit, bright, IR gain,
//  frame delay, max frame rate, x_off, y_off, binning, byte swap, us divisor
constexpr CameraModel kGeneric = {T::Unknown, "TDCAMCamera", "Vendor", C::NoCamera, W::P, 0, G::Identity, 0, 100, -1, 24, 16, 0, 0, 0, true, 1};
// Same constants as kGeneric except the class name. cameraModel answers this row for every type
// that has no row in kModels (Unknown, ibot and Scout640_74fm among them), so the model's name
// shows as "Vendor".
constexpr CameraModel kNoCamera = {T::Unknown, "TnoCamera", "Vendor", C::NoCamera, W::P, 0, G::Identity, 0, 100, -1, 24, 16, 0, 0, 0, true, 1};

// One row per type, each type once, searched front to back by cameraModel. Several types share a
// class (Marlin146 and Dolphin build as ICX, Manta235 as Manta145, AD_130 as Manta125, DX4_205 as
// Kappa), so createCamera builds the same class with that row's constants.
constexpr std::array<CameraModel, 20> kModels = {{
    {T::A302fs, "TBaslerCamera", "Basler A302fs", C::Basler, W::P, 0, G::Identity, 0, 100, -1, 24, 16, 0, 0, 0, true, 20},
    {T::D1, "TAVT_D1Camera", "AVT D1", C::D1, W::PDiv3Plus1, 0, G::D1, 0, 100, -1, 24, 16, 0, 0, 0, false, 60},
    {T::D1_neu, "TAVT_D1_2_1_2_14Camera", "AVT D1", C::D1, W::D1New, 0, G::D1, 0, 100, -1, 24, 16, 0, 0, 0, true, 60},
    {T::Dolphin, "TAVT_Dolphin", "AVT Dolphin", C::ICX, W::PPlusK, 3, G::ICX, 0, 100, -1, 24, 16, 74, 80, 3, true, 20},
    {T::AVT033, "TAVT_033", "AVT 033", C::D1, W::PPlusK, 4, G::AVT033, 0, 80, -1, 24, 16, 0, 0, 0, true, 20},
    {T::Gras03S3M, "Tptgrey_Gras03S3M", "Grasshopper 03S3M", C::D1, W::Gras, 0, G::Gras, 0, 255, -1, 24, 16, 0, 0, 0, true, 20},
    {T::Marlin146, "TAVT_Marlin146", "AVT Marlin 146", C::ICX, W::PPlusK, 4, G::AVT033, 0, 80, -1, 24, 16, 74, 80, 3, true, 20},
    {T::Pike032, "TAVT_Pike032", "Vendor", C::D1, W::PPlusK, 4, G::AVT033, 0, 80, -1, 24, 16, 0, 0, 0, true, 20},
    {T::Pike145, "TAVT_Pike145B", "AVT Pike 145B", C::Stingray, W::PPlusK, 3, G::Pike, 0, 200, -1, 24, 16, 56, 40, 3, true, 20},
    {T::Stingray125, "TAVT_Stingray125B", "AVT Stingray 125B", C::Stingray, W::PPlusK, 4, G::AVT033, 0, 200, -1, 24, 16, 8, 2, 3, true, 20},
    {T::Manta033, "TAVT_Manta033B", "AVT Manta 033B", C::Manta033, W::PPlusK, 2, G::Linear, 35, 80, 2, 24, 80, 0, 0, 0, true, 20},
    {T::Manta125, "TAVT_Manta125B", "AVT Manta 125B", C::Manta125, W::PPlusK, 5, G::Linear, 31, 200, 2, 24, 16, 8, 2, 3, true, 20},
    {T::Manta145, "TAVT_Manta145B", "AVT Manta 145B", C::Manta145, W::PPlusK, 5, G::Linear, 33, 100, 2, 24, 16, 0, 0, 3, true, 20},
    {T::Manta145NIR, "TAVT_Manta145B_NIR", "AVT Manta 145 NIR", C::Manta145NIR, W::PPlusK, 5, G::Linear, 33, 100, 2, 100, 16, 0, 0, 3, true, 20},
    {T::Manta223, "TAVT_Manta223B", "AVT Manta 223B", C::Manta223, W::PPlusK, 3, G::Linear, 26, 30, 2, 10, 16, 384, 64, 10, true, 20},
    {T::Manta235, "TAVT_Manta235B", "AVT Manta 235B", C::Manta145, W::PPlusK, 2, G::Double, 20, 1, 2, 60, 70, 328, 128, 3, true, 20},
    {T::Manta507, "TAVT_Manta507B", "AVT Manta 507B", C::Manta507, W::PPlusK, 3, G::Linear, 33, 2, 2, 85, 50, 288, 280, 3, true, 20},
    {T::DX4_285, "TKappa_DX4_285", "Kappa DX4-285", C::Kappa, W::TwoPPlus10, 0, G::Kappa, 0, 110, 80, 24, 16, 56, 40, 1, true, 20},
    {T::DX4_205, "TKappa_DX4_205", "Kappa DX4-205", C::Kappa, W::TwoPPlus10, 0, G::Kappa, 0, 110, 80, 24, 16, 56, 40, 1, true, 20},
    {T::AD_130, "TJAI_AD130", "JAI AD-130GE", C::Manta125, W::PDiv2Plus2, 0, G::AVT033, 0, 1, 1, 24, 16, 8, 2, 10, false, 20},
}};

// Only the table rules have a table; Identity, Linear and Double answer null and are computed in
// gain20 instead.
const GainTable* tableOf(GainRule g) {
  switch (g) {
    case G::D1: return &kD1;
    case G::ICX: return &kICX;
    case G::AVT033: return &k033;
    case G::Pike: return &kPike;
    case G::Kappa: return &kKappa;
    case G::Gras: return &kGras;
    default: return nullptr;
  }
}

}  // namespace

// Integer division truncates. Examples: PPlusK with k = 5 and P = 10 gives 15; D1New gives 3 for P
// = 1 and (8 - 2) / 3 + 3 = 5 for P = 8; Gras gives 2.5 x 4 + 25 = 35 for P = 4; TwoPPlus10 gives
// 30 for P = 10.
int CameraModel::calcWindowWidth(int P) const {
  switch (window) {
    case W::P: return P;
    case W::PDiv3Plus1: return P / 3 + 1;
    case W::D1New: return P == 1 ? 3 : (P - 2) / 3 + 3;
    case W::PPlusK: return P + windowK;
    case W::Gras: return nearest(2.5 * P + 25);
    case W::PDiv2Plus2: return P / 2 + 2;
    case W::TwoPPlus10: return 2 * P + 10;
  }
  // Reached only for a value outside the listed enumerators, which then gets P.
  return P;
}

// A table rule clamps to 1..20, so step 0 reads entry 0 and step 25 reads entry 19. Linear with
// gainLimit 33 gives 33 for step 40; Double with limit 20 gives 30 for step 15 and 40 for step 25.
// Identity passes the step through unclamped.
int CameraModel::gain20(int step) const {
  // Steps outside a model's range take the nearest step it defines.
  if (const GainTable* t = tableOf(gain)) return (*t)[size_t(std::clamp(step, 1, 20) - 1)];
  switch (gain) {
    case G::Linear: return std::clamp(step, 0, gainLimit);
    case G::Double: return 2 * std::clamp(step, 0, gainLimit);
    default: return step;
  }
}

// Linear search; no match falls back to the placeholder row rather than failing.
const CameraModel& cameraModel(TCameraTyp typ) {
  for (const CameraModel& m : kModels)
    if (m.typ == typ) return m;
  return kNoCamera;
}

const CameraModel& genericCameraModel() { return kGeneric; }

// ibot and Scout640_74fm have no row of their own, so their names are given here; every other type
// reads the name from its row.
std::string cameraTypName(TCameraTyp typ) {
  if (typ == T::ibot) return "IBot";
  if (typ == T::Scout640_74fm) return "Scout scA640-74fm";
  return cameraModel(typ).name;
}

// The maximum gain picks the family and the model name, compared exactly, separates models within
// it. Example: 680 with "Pike F145B" or "Stingray F145B" gives Pike145, with "Marlin F146B" gives
// Marlin146, and with any other name gives AVT033; 40 gives Manta235 only for "Manta_G-235B", else
// Manta507. A gain not listed gives Unknown.
TCameraTyp detectCameraTyp(bool present, int maxGain, const std::string& modelName,
                           const std::function<int()>& revision) {
  if (!present) return T::Unknown;
  switch (maxGain) {
    case 26: return T::Manta223;
    case 31: return T::Manta125;
    case 33: return modelName == "Manta_G-145BNIR" ? T::Manta145NIR : T::Manta145;
    case 35: return T::Manta033;
    case 40: return modelName == "Manta_G-235B" ? T::Manta235 : T::Manta507;
    case 255: return T::ibot;
    case 319: return T::A302fs;
    case 593: return T::AD_130;
    case 630: return T::Pike032;
    case 680:
      if (modelName == "Marlin F146B") return T::Marlin146;
      if (modelName == "Pike F145B" || modelName == "Stingray F145B") return T::Pike145;
      if (modelName == "Stingray F125B") return T::Stingray125;
      return T::AVT033;
    case 794: return T::Gras03S3M;
    case 820: return T::Dolphin;
    case 1023:
      if (modelName == "4fm") return T::Scout640_74fm;
      if (modelName == "DX4-285FW") return T::DX4_285;
      if (modelName == "DX4-205FW") return T::DX4_205;
      // The revision callback is checked before it is called; an empty one, or any revision other
      // than 2015, gives the older D1.
      return revision && revision() == 2015 ? T::D1_neu : T::D1;
    default: return T::Unknown;
  }
}

}  // namespace zovo
