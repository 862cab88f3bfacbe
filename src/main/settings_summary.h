// The settings summary of a record set: the text that records under which
// light, camera and pulse settings the set was measured. It is stored in the
// set's header (record files carry it) and shown on the Report page; the
// " ff" and " fmf" factors in it are read back from record files.
#pragma once

#include <string>

namespace zovo {

/// The settings as the controls show them (the spin edits' values).
struct SummaryInputs {
  int mlIntens = 3;
  std::string frequency = "2";  ///< the chosen item of the ML frequency ("8", "4", "2", "1")
  int alIntens = 3, alDauer = 0;
  int imageCorr = 0;  ///< the image-correction item: 0 off, 1 min., 2 actual, 3 max.
  int gain = 5, damping = 2, spIntens = 9, spDauer = 8;
  bool booster = false;
  int redGain = 15;
  bool fmFactorOn = true;
  double fmFactor = 1.0;
  bool fFactorOn = false;
  double fFactor = 1.0;
  std::string parFile;  ///< file name of the actinic-light PAR table
  /// A high-sensitivity head with "Special SP-Routine" checked.
  bool specialRoutine = false;
  double adjFactor = 0.88;
  int mlIntensM = 3, gainLowM = 5, mlIntensM2 = 20, gainHighM = 5, foAverNr = 3;
};

/// " Settings: mi3, mf2, ai3, aw0, icoff, g5, d2, si9, sw8, bo-, rg15,
/// fmf1.000, al:default.par": the factors with 3 decimals in at least 5
/// characters, each only when its box is checked, the special routine's
/// values only when it applies.
std::string settingsSummary(const SummaryInputs& in);

/// The record header's settings text as the Report page shows it: after
/// "Settings: ", which a summary the program wrote brings itself (its
/// leading blank dropped), and other texts get put before them.
std::string reportSettingsText(const std::string& headerSettings);

}  // namespace zovo
