// The herbicide-test record: classification and its record-file block.
#include "model/weed.h"

#include <gtest/gtest.h>

#include "model/filer.h"
#include "weed_fixture.h"

namespace zovo {
namespace {

// Each letter's boundary is pinned from both sides, e.g. C on day 3 reads 0.63 as R and 0.62 as S;
// day 5 gives S even at 0.99, while an unknown letter, an empty code and lowercase "c" give
// "undefined".
TEST(Weed, ClassifiesByHracLetterDayAndThreshold) {
  const struct {
    const char* hrac;
    int dat;
    double fvfm;
    const char* want;
  } cases[] = {
      {"C", 3, 0.63, "R"},   {"C", 3, 0.62, "S"},     {"C", 5, 0.99, "S"},
      {"C", 7, 0.65, "R"},   {"B", 7, 0.68, "R"},     {"B", 7, 0.679, "S"},
      {"B", 3, 0.69, "S"},   {"B", 3, 0.6901, "R"},   {"A", 3, 0.66, "R"},
      {"A", 7, 0.66, "R"},   {"G", 3, 0.65, "R"},     {"G", 7, 0.62, "S"},
      {"G", 7, 0.6201, "R"}, {"AG", 7, 0.63, "R"},    {"GA", 7, 0.63, "R"},
      {"CA", 3, 0.64, "S"},  {"K", 3, 0.9, "undefined"}, {"", 7, 0.9, "undefined"},
      {"c", 3, 0.9, "undefined"},
  };
  for (const auto& c : cases) {
    TWeed w;
    w.herbicide.HRAC = c.hrac;
    w.DAT = c.dat;
    EXPECT_EQ(w.classification(c.fvfm), c.want) << c.hrac << " day " << c.dat << " " << c.fvfm;
  }
}

// Doubles are compared exactly, so a save and load must return gpsLa 52.1234567 and dosis 0.5 bit
// for bit.
void expectSameFields(const TWeed& a, const TWeed& b) {
  EXPECT_EQ(a.version(), b.version());
  EXPECT_EQ(a.sampleNo, b.sampleNo);
  EXPECT_EQ(a.gpsLa, b.gpsLa);
  EXPECT_EQ(a.gpsLo, b.gpsLo);
  EXPECT_EQ(a.crop, b.crop);
  EXPECT_EQ(a.prevCrop1, b.prevCrop1);
  EXPECT_EQ(a.prevCrop2, b.prevCrop2);
  EXPECT_EQ(a.prevCrop3, b.prevCrop3);
  EXPECT_EQ(a.prevCrop4, b.prevCrop4);
  EXPECT_EQ(a.weedSpecies, b.weedSpecies);
  EXPECT_EQ(a.percentageWinterCrop, b.percentageWinterCrop);
  EXPECT_EQ(a.tillage, b.tillage);
  EXPECT_EQ(a.herbicide.product, b.herbicide.product);
  EXPECT_EQ(a.herbicide.HRAC, b.herbicide.HRAC);
  EXPECT_EQ(a.herbicide.dosis, b.herbicide.dosis);
  EXPECT_EQ(a.herbicide.units, b.herbicide.units);
  EXPECT_EQ(a.DAT, b.DAT);
}

TEST(Weed, SavedBlockReadsBackIntoANewRecordAndCopies) {
  const TWeed w = test::sampleWeed();
  std::string bytes;
  StringSink sink(bytes);
  w.saveToStream(sink);
  // The trailing bytes let the position check below show that the loader stops at the block's end.
  bytes += "next";

  MemorySource src(bytes);
  TWeed back;
  back.loadFromStream(src);
  // The loaded record takes its version from the block, here the one saveToStream writes.
  EXPECT_EQ(back.version(), "1.20");
  expectSameFields(back, w);
  EXPECT_EQ(src.position(), bytes.size() - 4);  // nothing read beyond the block

  TWeed copy;
  // DAT is changed after loading, so a copy holding 3 rather than the fixture's 7 shows that
  // copyTo reads from back.
  back.DAT = 3;
  back.copyTo(copy);
  expectSameFields(copy, back);
}

// A block as older versions wrote it.
std::string oldBlock(const char* version, bool integerSampleNo, bool withDat) {
  std::string out;
  StringSink sink(out);
  FilerWriter w(sink);
  // Class name, then version tag, then the fields in their stored order.
  w.writeString("TWeed");
  w.writeString(version);
  // Versions 1.00 and 1.05 store the sample number as an integer; the cases expect it back as the
  // text "4711".
  if (integerSampleNo)
    w.writeInteger(4711);
  else
    w.writeString("S-4711");
  w.writeFloat(48.5);
  w.writeFloat(11.25);
  // Crop, four previous crops, weed species, winter-crop percentage, tillage, product and HRAC,
  // all as strings.
  for (const char* t : {"crop", "p1", "p2", "p3", "p4", "weed", "50", "till", "prod", "C"}) w.writeString(t);
  w.writeFloat(1.5);
  w.writeString("l/ha");
  // Among the cases only version 1.00 has no DAT; loading it is expected to give DAT 3.
  if (withDat) w.writeInteger(7);
  return out;
}

TEST(Weed, OlderVersionsReadTheirOwnLayout) {
  const struct {
    const char* version;
    bool integerSampleNo, withDat;
    const char* sampleNo;
    int dat;
  } cases[] = {
      {"1.00", true, false, "4711", 3},
      {"1.05", true, true, "4711", 7},
      {"1.1", false, true, "S-4711", 7},
      {"1.20", false, true, "S-4711", 7},
  };
  for (const auto& c : cases) {
    const std::string bytes = oldBlock(c.version, c.integerSampleNo, c.withDat);
    MemorySource src(bytes);
    TWeed w;
    w.loadFromStream(src);
    EXPECT_EQ(w.version(), c.version);
    EXPECT_EQ(w.sampleNo, c.sampleNo) << c.version;
    EXPECT_EQ(w.DAT, c.dat) << c.version;
    EXPECT_EQ(w.herbicide.HRAC, "C");
    EXPECT_EQ(w.herbicide.units, "l/ha");
    // atEnd shows that each version's layout is read to its last byte and no further.
    EXPECT_TRUE(src.atEnd()) << c.version;
  }
}

TEST(Weed, DamageKeepsTheFieldsReadAndLeavesDatAlone) {
  const std::string full = oldBlock("1.20", false, true);
  // Dropping two bytes leaves a DAT integer that cannot be read whole.
  const std::string cut = full.substr(0, full.size() - 2);  // inside DAT
  MemorySource src(cut);
  TWeed w;
  w.DAT = 99;
  EXPECT_THROW(w.loadFromStream(src), EReadError);
  // Fields read before the break, such as units, stay loaded, while DAT keeps its earlier 99
  // rather than a partial value.
  EXPECT_EQ(w.herbicide.units, "l/ha");
  EXPECT_EQ(w.DAT, 99);

  std::string bad;
  StringSink sink(bad);
  FilerWriter(sink).writeString("TWeed");
  // A version tag the loader does not know is a read error.
  FilerWriter(sink).writeString("v1");
  MemorySource src2(bad);
  EXPECT_THROW(TWeed().loadFromStream(src2), EReadError);
}

}  // namespace
}  // namespace zovo
