// The herbicide-test record.
#include "model/weed.h"

#include "model/filer.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

constexpr const char* kWeedClassName = "TWeed";
constexpr const char* kWeedVersion = "1.20";

// Fv/Fm thresholds of resistance by HRAC letter. They are extended-precision
// constants: an Fv/Fm double reaches one only where that double lies at or
// above the decimal value (0.63 does, 0.62 does not).
struct Threshold {
  char letter;
  long double day3, day7;
};
constexpr Threshold kThresholds[] = {
    {'C', 0.63L, 0.65L}, {'B', 0.69L, 0.68L}, {'A', 0.66L, 0.66L}, {'G', 0.65L, 0.62L}};

}  // namespace

std::string TWeed::classification(double FvFm) const {
  std::string result = "undefined";
  for (const Threshold& t : kThresholds) {
    if (herbicide.HRAC.find(t.letter) == std::string::npos) continue;
    const long double v = FvFm;
    result = ((DAT == 3 && v >= t.day3) || (DAT == 7 && v >= t.day7)) ? "R" : "S";
  }
  return result;
}

void TWeed::copyTo(TWeed& w) const {
  w.version_ = version_;
  w.sampleNo = sampleNo;
  w.gpsLa = gpsLa;
  w.gpsLo = gpsLo;
  w.crop = crop;
  w.prevCrop1 = prevCrop1;
  w.prevCrop2 = prevCrop2;
  w.prevCrop3 = prevCrop3;
  w.prevCrop4 = prevCrop4;
  w.weedSpecies = weedSpecies;
  w.tillage = tillage;
  w.percentageWinterCrop = percentageWinterCrop;
  w.herbicide.product = herbicide.product;
  w.herbicide.HRAC = herbicide.HRAC;
  w.herbicide.dosis = herbicide.dosis;
  w.herbicide.units = herbicide.units;
  w.DAT = DAT;
}

void TWeed::saveToStream(ByteSink& out) const {
  FilerWriter w(out);
  w.writeString(kWeedClassName);
  w.writeString(kWeedVersion);
  w.writeString(sampleNo);
  w.writeFloat(gpsLa);
  w.writeFloat(gpsLo);
  w.writeString(crop);
  w.writeString(prevCrop1);
  w.writeString(prevCrop2);
  w.writeString(prevCrop3);
  w.writeString(prevCrop4);
  w.writeString(weedSpecies);
  w.writeString(percentageWinterCrop);
  w.writeString(tillage);
  w.writeString(herbicide.product);
  w.writeString(herbicide.HRAC);
  w.writeFloat(herbicide.dosis);
  w.writeString(herbicide.units);
  w.writeInteger(DAT);
}

void TWeed::loadFromStream(ByteSource& in) {
  FilerReader r(in);
  r.readString();  // the class name once more
  const uint64_t versionAt = in.position();
  version_ = r.readString();
  const auto value = parseReal(version_);
  if (!value) throw EReadError("Herbicide record version '" + version_ + "' is not a number", versionAt);
  // 1.1 is compared as an extended constant; the double of the text "1.1"
  // lies above it, so version 1.1 already has a text sample number.
  if (static_cast<long double>(*value) < 1.1L)
    sampleNo = std::to_string(r.readInteger());
  else
    sampleNo = r.readString();
  gpsLa = r.readFloat();
  gpsLo = r.readFloat();
  crop = r.readString();
  prevCrop1 = r.readString();
  prevCrop2 = r.readString();
  prevCrop3 = r.readString();
  prevCrop4 = r.readString();
  weedSpecies = r.readString();
  percentageWinterCrop = r.readString();
  tillage = r.readString();
  herbicide.product = r.readString();
  herbicide.HRAC = r.readString();
  herbicide.dosis = r.readFloat();
  herbicide.units = r.readString();
  DAT = version_ == "1.00" ? 3 : r.readInteger();
}

}  // namespace zovo
