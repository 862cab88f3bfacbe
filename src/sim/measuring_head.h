// The measuring heads the simulated controller can carry, as far as their
// light reaches the sample: how strong each head's measuring light is, and
// how its red and near-infrared remission lights stand to each other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/config.h"

namespace zovo::sim {

/// One kind of measuring head. A real head's measuring light is made for its
/// own start-up settings (measuring-light step and camera gain): a head that
/// starts at a low step and gain has a strong light, one that starts high a
/// weak one. So is the simulated head's: at its start-up settings the dark
/// leaf's Fm lies as near half of the program's full scale (1023) as lets
/// the two steps above still keep the pulse frames below it.
struct MeasuringHead {
  /// The name `[Controller] Head` gives: the head's data folder without
  /// "Data_".
  std::string name;
  /// Light of the measuring flash per width unit at the sample, relative to
  /// the "Standard" head (TRILB), whose start-up settings are the leaf's
  /// reference settings.
  double mlStrength = 1;
  /// The flash's droop, in width units: an LED that warms up during a long
  /// flash gives less light towards its end, each width unit e^(-t / droop)
  /// of the first (t the width units before it). 0: none, the light grows
  /// with the width.
  double mlDroop = 0;

  /// The light of a flash of `width` units (the part the exposure takes), in
  /// width units of a short flash: `width` without droop.
  double mlLight(double width) const;
};

/// Every head kind: TRILB, VOROZ, RODUD, VEDA, REVA, ZUZE, RGB, Ruvik.
const std::vector<MeasuringHead>& measuringHeads();
/// The head of a name (case does not matter); nullptr for none.
const MeasuringHead* findMeasuringHead(std::string_view name);
/// The head the controller carries: the RGB head with `rgbHead`, else the
/// one `head` names (RODUD when it names none).
const MeasuringHead& fittedHead(const ControllerConfig& controller);

/// The red remission light's signal per width unit against the NIR light's,
/// both on a white standard at the same gain. Every head comes adjusted so
/// that the program's default flashes of the absorptivity measurement (NIR
/// 13, red 25, one gain for both) read a white standard alike: 13 / 25.
inline constexpr double kRedPerNirWidth = 13.0 / 25.0;

}  // namespace zovo::sim
