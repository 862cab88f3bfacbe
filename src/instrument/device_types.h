// Kinds of the light-source controller, measuring heads, light classes and
// default-setting names of the device model.
#pragma once

namespace zovo {

// noDarov is the first enumerator, value 0, so a zero-initialized TDarovTyp means no controller.
enum TDarovTyp {
  noDarov,
  Darov_AL8,
  Darov_AL10,
  Darov_ext_Trilb,
  Darov_VOROZ,
  Darov_VOROZ_RIZOV,
  Darov_Rodud,
  Darov_Orbix,
  Darov_Orbix_rgb,
  Darov_Orbix_GigE,
  Darov_Orbix_GigE2,
  Darov_Orbix_GigE3,
  Darov_Orbix_Tolmar,
  Darov_Reva,
  Darov_Zuze,
};

// The measuring heads. The TFs_ALoff constructor uses this to pick where the Fm' factors live in
// EEPROM: base 48 for FENNred and FENNblue, and 32 for every other value, noHead included.
enum TDarovHeadTyp { TRILB, VOROZ, VOROZ_RIZOV, RODUD, VEDA, REVA, FENNred, FENNblue, FENNkuehl, RGBhead, Ruvik, noHead };

enum TMLfreq { Flow, Fmedium, Fhigh, FultraLow, FultraHigh };

enum TrgbColor { RGBoff, RGBred, RGBgreen, RGBblue, RGBwhite };

enum TSptyp { aFmSP, aSP, aeSP };

enum TDefaultSetting {
  DDamping,
  DMLInt,
  DMLFreq,
  DALInt,
  DALwidth,
  DFmSPint,
  DFmSPwidth,
  DSPInt,
  DeSPInt,
  DSPwidth,
  DeSPwidth,
  DGain,
  DGainMlow,
  DGainMhigh,
  DMLIntM2,
  DadjFactor,
  DICdelay,
  DICclock,
  DICduration,
  DRotate,
  DMirror,
  DArea,
  DClock,
};

}  // namespace zovo
