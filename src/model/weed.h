// The herbicide-test record: one field sample of a herbicide-resistance
// test, its S/R classification from Fv/Fm, and its record-file block.
#pragma once

#include <cstdint>
#include <string>

#include "model/byte_stream.h"

namespace zovo {

/// The herbicide applied to a sample.
class THerbicide {
 public:
  double dosis = 0.0;    ///< applied dose
  std::string product;   ///< product name
  std::string HRAC;      ///< class letters of the herbicide (A, B, C, G, ...)
  std::string units;     ///< units of the dose
};

/// One field sample. Main thread.
class TWeed {
 public:
  /// Version "1.20", empty texts, zero numbers, an empty herbicide.
  TWeed() = default;

  std::string sampleNo;
  double gpsLa = 0.0, gpsLo = 0.0;  ///< latitude and longitude
  std::string crop;
  std::string prevCrop1;
  std::string weedSpecies;
  std::string percentageWinterCrop;
  std::string tillage;
  THerbicide herbicide;
  int32_t DAT = 0;  ///< days after treatment
  std::string prevCrop2, prevCrop3, prevCrop4;

  /// Format version of the record as last read ("1.20" after creation).
  const std::string& version() const { return version_; }

  /// "undefined" when HRAC holds none of C, B, A, G; else "S", or "R" when on
  /// day 3 or 7 Fv/Fm reaches that letter's threshold. Letters are tested in
  /// the order C, B, A, G; a later letter's outcome replaces an earlier one's.
  std::string classification(double FvFm) const;

  /// Copies every field, the version and the herbicide's included, into w.
  void copyTo(TWeed& w) const;

  /// Writes the block: class name "TWeed", version "1.20", the fields.
  void saveToStream(ByteSink& out) const;
  /// Reads a block (class name included). Versions below 1.1 carry the
  /// sample number as an integer; version "1.00" has no DAT, which becomes 3.
  /// Throws EReadError on damage (also for a version that is no number); the
  /// fields read before keep their new values and DAT is not set.
  void loadFromStream(ByteSource& in);

 private:
  std::string version_ = "1.20";
};

}  // namespace zovo
