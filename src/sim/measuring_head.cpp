// The table of measuring heads.
#include "sim/measuring_head.h"

#include <cmath>

#include "platform/text_format.h"

namespace zovo::sim {

const std::vector<MeasuringHead>& measuringHeads() {
  // The leaf's dark Fm near the centre of the image, at the reference
  // settings of the Standard head (step 4, 5 dB) and strength 1: about 520
  // (the leaf's Fm 550 under the head's light falling off from the centre),
  // its brightest pixels some 15 % more. A head of strength s gives
  // s x (step / 4) x 10^((gain - 5) / 20) of it. With the strengths below
  // the start-up Fm is, of full scale (program's reading):
  //   TRILB, VOROZ, REVA  step 4, 5 dB          0.52 (two steps above: 0.78)
  //   VEDA                step 2, 5 dB          0.41 (0.82)
  //   RODUD, ZUZE         step 1, 2 dB          0.27 (0.80)
  //   RGB                 step 3, 9 dB, blue    0.46 (0.77); its blue excites
  //                       the leaf by 0.34 of white
  //   Ruvik               step 3, 9 dB          0.31 (0.46); its flash droops
  //                       (below), so its special pulse routine's Fm' (step
  //                       20, 1 dB) reads 0.35
  // The Ruvik head's flash droops over 7.64 width units: a long flash gives
  // less light per unit than a short one. Its special pulse routine takes F
  // at step 3 and 9 dB and Fm' at step 20 and 1 dB; one fluorescence reads
  // F / Fm' = (light(3) / light(20)) x 10^(8 / 20) = 0.880 there, the Fm
  // normalization factor the program starts with: as a real head comes with
  // the factor its program presets. (Without the droop it would be 0.377.)
  static const std::vector<MeasuringHead> heads = {
      {"TRILB", 1.0}, {"VOROZ", 1.0}, {"RODUD", 2.9}, {"VEDA", 1.58},
      {"REVA", 1.0},  {"ZUZE", 2.9},  {"RGB", 2.2},   {"Ruvik", 0.605, 7.64},
  };
  return heads;
}

double MeasuringHead::mlLight(double width) const {
  if (!(width > 0)) return 0;
  if (!(mlDroop > 0)) return width;
  return mlDroop * -std::expm1(-width / mlDroop);
}

const MeasuringHead* findMeasuringHead(std::string_view name) {
  const std::string lower = asciiLower(std::string(name));
  for (const MeasuringHead& h : measuringHeads())
    if (asciiLower(h.name) == lower) return &h;
  return nullptr;
}

const MeasuringHead& fittedHead(const ControllerConfig& controller) {
  const MeasuringHead* h = findMeasuringHead(controller.rgbHead ? "RGB" : controller.head);
  return h ? *h : *findMeasuringHead("RODUD");
}

}  // namespace zovo::sim
