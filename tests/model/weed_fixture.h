// A herbicide-test record with every field set.
#pragma once

#include "model/weed.h"

namespace zovo::test {

// Each field gets a distinct, non-default value, among them a negative longitude, a fractional
// dose, text with a non-ASCII letter and DAT 7, so round-trip tests catch a field lost or swapped.
inline TWeed sampleWeed() {
  TWeed w;
  w.sampleNo = "DE-0815";
  w.gpsLa = 52.1234567;
  w.gpsLo = -9.5;
  w.crop = "Winterweizen";
  w.prevCrop1 = "Raps";
  w.prevCrop2 = "Gerste";
  w.prevCrop3 = "Mais";
  w.prevCrop4 = "Rüben";
  w.weedSpecies = "Alopecurus myosuroides";
  w.percentageWinterCrop = "75";
  w.tillage = "Pflug";
  w.herbicide.product = "Atlantis";
  w.herbicide.HRAC = "B";
  w.herbicide.dosis = 0.5;
  w.herbicide.units = "kg/ha";
  w.DAT = 7;
  return w;
}

}  // namespace zovo::test
