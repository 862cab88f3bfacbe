// Whole record files: round trip, the old layouts, and damage.
#include "model/record_file.h"

#include <gtest/gtest.h>

#include <random>

#include "model/filer.h"
#include "model/frame_block.h"
#include "model/zlib_stream.h"
#include "model/date_hex.h"
#include "platform/numerics.h"
#include "record_file_fixture.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

using test::MemorySet;
using test::sampleSet;

// Returns the uncompressed bytes of a record file for the set. With the default device texts the
// head carries the serial "XXXXNNNNX" and running time "00000" that WritesTheBlocksInTheirOrder
// expects.
std::string body(const RecordFileSource& src, const RecordFileDeviceTexts& texts = {}) {
  std::string out;
  StringSink sink(out);
  writeRecordFile(sink, src, texts);
  return out;
}

// Both frames must hold kFramePixels entries, but only the first kFileFramePixels are compared,
// the count the file frames carry. An ASSERT here returns from this helper only.
void expectSameFrame(const test::Frame& a, const test::Frame& b, const char* what) {
  ASSERT_EQ(a.size(), kFramePixels) << what;
  ASSERT_EQ(b.size(), kFramePixels) << what;
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + kFileFramePixels, b.begin())) << what;
}

// Sizes are asserted before each loop so that a count mismatch stops before indexing past the
// shorter list.
void expectSameSet(const MemorySet& a, const MemorySet& b) {
  EXPECT_EQ(a.hdr.Typ, b.hdr.Typ);
  EXPECT_EQ(a.hdr.Anz, b.hdr.Anz);
  EXPECT_EQ(a.hdr.PARmin, b.hdr.PARmin);
  EXPECT_EQ(a.hdr.PARmax, b.hdr.PARmax);
  EXPECT_EQ(a.hdr.Date, b.hdr.Date);
  EXPECT_EQ(a.hdr.Time, b.hdr.Time);
  EXPECT_EQ(a.hdr.Comment, b.hdr.Comment);
  EXPECT_EQ(a.hdr.Settings, b.hdr.Settings);
  EXPECT_EQ(a.hdr.log_tau, b.hdr.log_tau);
  EXPECT_EQ(a.hdr.t_Faktor, b.hdr.t_Faktor);
  for (int k = 0; k < 4; ++k) expectSameFrame(a.headerFrameData[k], b.headerFrameData[k], "header frame");
  ASSERT_EQ(a.records.size(), b.records.size());
  for (size_t i = 0; i < a.records.size(); ++i) {
    const RecordBlock &x = a.records[i].block, &y = b.records[i].block;
    EXPECT_EQ(x.Date, y.Date);
    EXPECT_EQ(x.Time, y.Time);
    EXPECT_EQ(x.No, y.No);
    EXPECT_EQ(x.PAR, y.PAR);
    EXPECT_EQ(x.FmStr_corr, y.FmStr_corr);
    expectSameFrame(a.records[i].F, b.records[i].F, "F");
    expectSameFrame(a.records[i].Fm, b.records[i].Fm, "Fm'");
  }
  ASSERT_EQ(a.markers.size(), b.markers.size());
  for (size_t i = 0; i < a.markers.size(); ++i) {
    EXPECT_EQ(a.markers[i].Position, b.markers[i].Position);
    EXPECT_EQ(a.markers[i].Text, b.markers[i].Text);
  }
  ASSERT_EQ(a.aois.size(), b.aois.size());
  for (size_t i = 0; i < a.aois.size(); ++i) {
    EXPECT_EQ(a.aois[i].className, b.aois[i].className);
    EXPECT_EQ(a.aois[i].points, b.aois[i].points);
    EXPECT_EQ(a.aois[i].series, b.aois[i].series);
  }
}

// A full trip through disk: Anz is set to 3 to match the sample's records. The report must show no
// damage, three records read, and the head texts given to saveRecordFile.
TEST(RecordFile, ASavedSetLoadsBackUnchanged) {
  test::TempDir dir;
  MemorySet saved = sampleSet();
  saved.hdr.Anz = 3;
  saveRecordFile(dir / "leaf.xzvk", saved, {"SN1234567", "01234"});

  MemorySet loaded;
  const RecordFileReadReport r = loadRecordFile(dir / "leaf.xzvk", loaded);
  EXPECT_FALSE(r.recordsDamaged || r.itemsDamaged || r.itemsSkipped) << r.damage;
  EXPECT_EQ(r.recordsRead, 3);
  EXPECT_EQ(r.head.version, "2.56va");
  EXPECT_EQ(r.head.serialNumber, "SN1234567");
  EXPECT_EQ(r.head.runningTime, "01234");
  expectSameSet(saved, loaded);
}

// A byte-exact check for a set without records: the head strings, the header values, four zeroed
// header frames at 16-bit size, then the marker entry and the AOI entry with nothing in between.
TEST(RecordFile, WritesTheBlocksInTheirOrder) {
  MemorySet s;
  s.hdr.Comment = "A";
  s.markers = {{1.0, "m"}};
  s.aois = {{"TBRec", {{1, 2}, {300, 4}}, {}, {}}};
  const std::string b = body(s);

  std::string want;
  StringSink sink(want);
  FilerWriter w(sink);
  for (const char* t : {"Vovozuzi", "2.56va", "XXXXNNNNX", "00000"}) w.writeString(t);
  // The length 32 is passed because the literal holds zero bytes. 1 + 2 + 4 + 5 + 5 + 7 + 5 + 2 +
  // 1 = 32.
  want += std::string("\x04"            // Typ UNKNOWN, raw
                      "\x02\x00"        // Anz 0
                      "\x02\x00\x02\x00"  // PARmin, PARmax
                      "\x12\x00\x00\x00\x00"  // Date "" (UTF-16, count 0)
                      "\x12\x00\x00\x00\x00"  // Time ""
                      "\x06\x05" "A_wS_"      // comment and its mark
                      "\x12\x00\x00\x00\x00"  // Settings ""
                      "\x02\x07"              // log_tau 7
                      "\x01",                 // t_Faktor 1, raw
                      32);
  want += std::string(4 * kFrameBlock16Bytes, '\0');  // missing header frames
  // With no records the marker and the AOI follow the frames directly.
  w.writeString("TMarker");
  w.writeFloat(1.0);
  w.writeString("m");
  w.writeString("TBRec");
  // An AOI entry is its class name, the point count 2, then the pairs (1, 2) and (300, 4).
  for (int v : {2, 1, 2, 300, 4}) w.writeInteger(v);
  // Sizes are compared first so that a mismatch reports both lengths. The plain == then reports
  // only pass or fail rather than printing the whole buffer.
  EXPECT_EQ(b.size(), want.size());
  EXPECT_TRUE(b == want);
}

// When the comment holds the mark, its last four characters are removed and one more string is
// read as Settings. Without the mark, no string follows and Settings stays empty. For "x_wS_yzä1",
// dropping the nine characters' last four (y, z, ä, 1) leaves "x_wS_", so ä counts as one
// character.
TEST(HeaderBlock, TheSettingsMarkDecidesWhetherSettingsFollow) {
  const struct {
    const char* comment;  // as written in the file
    bool settingsFollow;
    const char* wantComment;
    const char* wantSettings;
  } cases[] = {
      {"_wS_", true, "", "S"},
      {"Probe 7_wS_", true, "Probe 7", "S"},
      {"old file", false, "old file", ""},
      {"x_wS_yzä1", true, "x_wS_", "S"},  // the last four characters go, whatever they are
  };
  for (const auto& c : cases) {
    std::string bytes;
    StringSink sink(bytes);
    FilerWriter w(sink);
    // Writes the raw Typ byte, then Anz 2, PARmin 0 and PARmax 0.
    w.writeRawByte(0);
    for (int v : {2, 0, 0}) w.writeInteger(v);
    w.writeString("01.02.03");
    w.writeString("04:05:06");
    w.writeString(c.comment);
    if (c.settingsFollow) w.writeString("S");
    w.writeInteger(7);
    w.writeRawByte(1);
    MemorySource src(bytes);
    const HeaderBlock h = readHeaderBlock(src);
    EXPECT_EQ(h.Comment, c.wantComment);
    EXPECT_EQ(h.Settings, c.wantSettings);
    EXPECT_EQ(h.Anz, 2);
    EXPECT_EQ(h.log_tau, 7);
    // atEnd shows the reader took exactly log_tau and the raw t_Faktor after the texts, whichever
    // way the mark decided.
    EXPECT_TRUE(src.atEnd()) << c.comment;
  }
}

// Files of older versions, written value by value.
class OldFileBuilder {
 public:
  // Writes the head. Serial and running time are written only from version 253 on, the same split
  // recordFileLayout draws for device texts.
  explicit OldFileBuilder(const char* version) {
    w_.writeString("Vovozuzi");
    w_.writeString(version);
    if (VersionNumber(version) >= 253) {
      w_.writeString("SN");
      w_.writeString("RT");
    }
  }
  // Writes a header with raw Typ 1, Anz, PARmin 5 and PARmax 900, the texts with the settings
  // mark, log_tau 7, raw t_Faktor 1, and four header frames holding 10 to 13 in the chosen width.
  void header(int anz, bool frames16) {
    w_.writeRawByte(1);
    for (int v : {anz, 5, 900}) w_.writeInteger(v);
    for (const char* t : {"01.02.03", "04:05:06", "old_wS_", "set"}) w_.writeString(t);
    w_.writeInteger(7);
    w_.writeRawByte(1);
    for (int k = 0; k < 4; ++k) frame(frames16, static_cast<uint8_t>(10 + k));
  }
  // An 8-bit frame is kFrameBlock8Bytes copies of the value. A 16-bit frame writes each of
  // kFileFramePixels pixels as the value byte followed by a zero byte.
  void frame(bool frames16, uint8_t value) {
    if (!frames16) {
      bytes_.append(kFrameBlock8Bytes, char(value));
      return;
    }
    for (size_t i = 0; i < kFileFramePixels; ++i) bytes_ += std::string{char(value), '\0'};
  }
  // Old records carry 64 floats (0, 0.5, …, 31.5) and always 8-bit frames: F is 20 + no and Fm' is
  // 40 + no, whatever the extension. PAR is 50 × no.
  void oldRecord(int no) {
    w_.writeString("01.02.03");
    w_.writeString("04:05:1" + std::to_string(no));
    w_.writeInteger(no);
    w_.writeInteger(50 * no);
    for (int k = 0; k < 64; ++k) w_.writeFloat(k * 0.5);
    frame(false, static_cast<uint8_t>(20 + no));
    frame(false, static_cast<uint8_t>(40 + no));
  }
  // These records carry 101 correction floats, the first 0.25 and the rest −1, and frames in the
  // width the extension chooses.
  void espRecord(int no, bool frames16) {
    w_.writeString("01.02.03");
    w_.writeString("04:05:1" + std::to_string(no));
    w_.writeInteger(no);
    w_.writeInteger(50 * no);
    for (int k = 0; k < 101; ++k) w_.writeFloat(k == 0 ? 0.25 : -1.0);
    frame(frames16, static_cast<uint8_t>(20 + no));
    frame(frames16, static_cast<uint8_t>(40 + no));
  }
  void text(const std::string& t) { w_.writeString(t); }
  // Writes the class name, the point count n, then n pairs starting at (10, 20) and rising by one.
  void aoi(const char* cls, int n) {
    w_.writeString(cls);
    w_.writeInteger(n);
    for (int k = 0; k < n; ++k) {
      w_.writeInteger(10 + k);
      w_.writeInteger(20 + k);
    }
  }
  void raw(const std::vector<uint8_t>& b) { bytes_.append(b.begin(), b.end()); }
  const std::string& bytes() const { return bytes_; }

 private:
  // bytes_ is declared first so it exists before sink_ and w_, which refer to it. The writer, raw
  // and frame all add to this one string.
  std::string bytes_;
  StringSink sink_{bytes_};
  FilerWriter w_{sink_};
};

// Four old layouts are built by hand and read back. 8-bit frames come back multiplied by 4: header
// value 11 → 44, record 2's F 22 → 88 and Fm' 42 → 168. The "Kinetic" text with its series block
// follows the first AOI and belongs to it; 2.29's short series leaves that AOI's series empty.
TEST(RecordFile, OldLayoutsLoad) {
  test::SeriesFields series;
  series.name = "Ft_1";
  series.date = "01.02.03";
  series.lastIndex = 3;
  const struct {
    const char* version;
    bool xzvk;      // the file's extension
    bool oldRecords;
  } cases[] = {{"2.52", true, true}, {"2.29", false, true}, {"2.56", false, false}, {"2.53va", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const bool shortSeries = std::string(c.version).starts_with("2.29");
    OldFileBuilder f(c.version);
    f.header(2, c.xzvk);
    for (int no = 1; no <= 2; ++no) c.oldRecords ? f.oldRecord(no) : f.espRecord(no, c.xzvk);
    f.aoi("TBRec", 2);
    f.text("Kinetic");
    f.raw(test::seriesBlock(series, shortSeries));
    f.aoi("TBPoly", 3);
    MemorySource src(f.bytes());
    MemorySet set;
    const RecordFileReadReport r = readRecordFile(src, c.xzvk, set);
    EXPECT_FALSE(r.recordsDamaged || r.itemsDamaged) << r.damage;
    EXPECT_EQ(r.head.serialNumber, c.oldRecords ? "" : "SN");
    EXPECT_EQ(set.hdr.Comment, "old");
    EXPECT_EQ(set.hdr.Settings, "set");
    // The first and last working-image pixels both hold the frame's value, so the whole working
    // image is filled.
    EXPECT_EQ(set.headerFrameData[1][0], c.xzvk ? 11 : 44);
    EXPECT_EQ(set.headerFrameData[1][kWorkingImagePixels - 1], c.xzvk ? 11 : 44);
    ASSERT_EQ(set.records.size(), 2u);
    const test::MemRecord& rec = set.records[1];
    EXPECT_EQ(rec.block.No, 2);
    EXPECT_EQ(rec.block.PAR, 100);
    // Old records bring no corrections, so FmStr_corr[0] reads −1 instead of the written 0.25.
    EXPECT_EQ(rec.block.FmStr_corr[0], c.oldRecords ? -1.0 : 0.25);
    EXPECT_EQ(rec.block.FmStr_corr[100], -1.0);
    if (c.oldRecords) {
      // oldValues holds the 64 floats as 16 rows of 4: [15][3] is float 63, and 63 × 0.5 = 31.5.
      EXPECT_EQ(rec.block.oldValues[15][3], 31.5);
    }
    // Record frames are 16-bit only for an .xzvk name with new records. A 2.52 .xzvk file has
    // 16-bit header frames but 8-bit record frames.
    const bool frames16 = c.xzvk && !c.oldRecords;
    EXPECT_EQ(rec.F[7], frames16 ? 22 : 88);
    EXPECT_EQ(rec.Fm[kWorkingImagePixels - 1], frames16 ? 42 : 168);
    ASSERT_EQ(set.aois.size(), 2u);
    EXPECT_EQ(set.aois[0].series.size(), shortSeries ? 0u : kRingBlockSize);
    EXPECT_EQ(set.aois[1].points.size(), 3u);
  }
}

// The version is refused in the head, before the header is applied, so the set keeps its flag and
// its three sample records.
TEST(RecordFile, RefusesUnknownVersionsBeforeTouchingTheSet) {
  OldFileBuilder f("2.57");
  f.header(0, true);
  MemorySource src(f.bytes());
  MemorySet set = sampleSet();
  try {
    readRecordFile(src, true, set);
    ADD_FAILURE();
  } catch (const EwrongFileTyp& e) {
    EXPECT_STREQ(e.what(), "File version unknown.");
  }
  EXPECT_FALSE(set.headerApplied);
  EXPECT_EQ(set.records.size(), 3u);
}

// The uncompressed bytes of the sample set, and where its parts begin.
struct SampleBytes {
  std::string all;
  size_t afterHeader = 0, afterRecords = 0, lastAoi = 0;
};

// Offsets are found by writing shorter sets: each shortened body is a prefix of the full one.
// lastAoi is where the last AOI begins, afterRecords where the entries begin, and afterHeader
// where record 1 begins.
SampleBytes sampleBytes() {
  MemorySet s = sampleSet();
  SampleBytes b;
  b.all = body(s);
  MemorySet part = s;
  part.aois.pop_back();
  b.lastAoi = body(part).size();
  part.aois.clear();
  part.markers.clear();
  b.afterRecords = body(part).size();
  part.records.clear();
  b.afterHeader = body(part).size();  // Anz 0: still a prefix up to the header's Anz byte
  return b;
}

TEST(RecordFile, DamageKeepsWhatCameBeforeIt) {
  const SampleBytes s = sampleBytes();
  // One record's size, since the sample holds three records of equal length.
  const size_t recordBytes = (s.afterRecords - (s.afterHeader)) / 3;
  auto replaced = [&](size_t at, const std::string& with, size_t len) {
    std::string b = s.all;
    b.replace(at, len, with);
    return b;
  };
  std::string hugeCount = s.all, negativeCount = s.all;
  std::string head;
  StringSink headSink(head);
  writeRecordFileHead(headSink, "XXXXNNNNX", "00000");
  // The head is rewritten alone to find its length. The ASSERT confirms that the two bytes after
  // the raw Typ byte are the Anz value the replacements overwrite.
  const size_t anzAt = head.size() + 1;  // after the raw Typ byte
  ASSERT_EQ(s.all.substr(anzAt, 2), std::string("\x02\x03", 2));
  hugeCount.replace(anzAt, 2, std::string("\x04\x40\x42\x0F\x00", 5));
  negativeCount.replace(anzAt, 2, std::string("\x02\xFF", 2));
  // The full file up to the last AOI, then a TBPoly claiming 101 points and giving 202 integers.
  std::string manyPoints = s.all.substr(0, s.lastAoi);
  {
    StringSink sink(manyPoints);
    FilerWriter w(sink);
    w.writeString("TBPoly");
    w.writeInteger(101);
    for (int k = 0; k < 202; ++k) w.writeInteger(k);
  }
  const struct {
    const char* what;
    std::string bytes;
    int records;
    bool recordsDamaged, itemsSkipped, itemsDamaged;
    size_t aois;
  } cases[] = {
      {"complete", s.all, 3, false, false, false, 4},
      {"clean end before the last AOI", s.all.substr(0, s.lastAoi), 3, false, false, false, 3},
      {"cut inside record 2", s.all.substr(0, s.afterHeader + recordBytes + 700'000), 1, true, true, false, 0},
      {"cut inside a frame of record 3", s.all.substr(0, s.afterRecords - 10), 2, true, true, false, 0},
      {"cut inside the last AOI", s.all.substr(0, s.all.size() - 3), 3, false, false, true, 3},
      {"wrong tag in record 1", replaced(s.afterHeader + 20, "\x05", 1), 0, true, true, false, 0},
      {"unknown entry", replaced(s.lastAoi + 2, "X", 1), 3, false, false, true, 3},
      {"101 points", manyPoints, 3, false, false, true, 3},
      {"record count 1,000,000", hugeCount, 0, true, true, false, 0},
      {"record count -1", negativeCount, 0, true, true, false, 0},
  };
  for (const auto& c : cases) {
    MemorySource src(c.bytes);
    MemorySet set;
    const RecordFileReadReport r = readRecordFile(src, true, set);
    EXPECT_EQ(r.recordsRead, c.records) << c.what;
    EXPECT_EQ(static_cast<int>(set.records.size()), c.records) << c.what;
    EXPECT_EQ(r.recordsDamaged, c.recordsDamaged) << c.what;
    EXPECT_EQ(r.itemsSkipped, c.itemsSkipped) << c.what;
    EXPECT_EQ(r.itemsDamaged, c.itemsDamaged) << c.what << ": " << r.damage;
    EXPECT_EQ(set.aois.size(), c.aois) << c.what;
    EXPECT_EQ(r.damage.empty(), !(c.recordsDamaged || c.itemsDamaged)) << c.what;
  }
}

// Changes one non-frame byte at a time, either to a random value or to 0xFF. The read must either
// end with at most the sample's counts or throw one of the four listed exceptions. The seed makes
// every run change the same bytes.
TEST(RecordFile, NoChangedByteMakesReadingFailOtherThanByItsErrors) {
  const SampleBytes s = sampleBytes();
  // The non-frame part of one record: a record's size less its two 16-bit frames, taken from the
  // start of record 1.
  const size_t recordValues = (s.afterRecords - s.afterHeader) / 3 - 2 * kFrameBlock16Bytes;
  // Bytes that are not frame data: every head and header value, a sample of
  // record 1's values and of the entries.
  std::vector<size_t> places;
  for (size_t i = 0; i < s.afterHeader - 4 * kFrameBlock16Bytes; ++i) places.push_back(i);
  for (size_t i = 0; i < recordValues; i += 5) places.push_back(s.afterHeader + i);
  for (size_t i = s.afterRecords; i < s.all.size(); i += 151) places.push_back(i);
  std::mt19937 rng(11);
  std::string bytes = s.all;
  // The same set is read into on every pass, so reading into a set that already holds data is
  // covered too.
  MemorySet set;
  for (const size_t at : places) {
    const char old = bytes[at];
    bytes[at] = static_cast<char>(rng() % 2 ? rng() : 0xFF);
    MemorySource src(bytes);
    try {
      const RecordFileReadReport r = readRecordFile(src, true, set);
      EXPECT_LE(r.recordsRead, 3) << at;
      EXPECT_LE(set.aois.size(), 4u) << at;
    } catch (const EwrongFileTyp&) {
    } catch (const EReadError&) {
    } catch (const EConvertError&) {
    } catch (const ERangeError&) {
    }
    // Restores the byte so each read differs from the sample in one place only.
    bytes[at] = old;
  }
}

TEST(RecordFile, ADamagedHeadOrHeaderChangesNothing) {
  const SampleBytes s = sampleBytes();
  // The cuts fall at the very start, inside the head, 100 bytes before record 1, and 3 bytes
  // before the end of the third header frame. Each must throw and leave the set's header and
  // comment as they were.
  for (const size_t cut : {size_t{0}, size_t{5}, s.afterHeader - 100, s.afterHeader - kFrameBlock16Bytes - 3}) {
    const std::string part = s.all.substr(0, cut);
    MemorySource src(part);
    MemorySet set = sampleSet();
    EXPECT_ANY_THROW(readRecordFile(src, true, set)) << cut;
    EXPECT_FALSE(set.headerApplied) << cut;
    EXPECT_EQ(set.hdr.Comment, "Blätter, Kammer 2");
  }
}

// The second append is made to fail. The remaining records are stepped over and flagged as damage,
// yet unlike damaged bytes the entries are still read: four AOIs and two markers.
TEST(RecordFile, AFailedAppendStepsOverTheRestAndStillReadsTheEntries) {
  const SampleBytes s = sampleBytes();
  MemorySource src(s.all);
  MemorySet set;
  set.failAppendAt = 2;
  const RecordFileReadReport r = readRecordFile(src, true, set);
  EXPECT_TRUE(r.recordsDamaged);
  EXPECT_FALSE(r.itemsSkipped || r.itemsDamaged);
  EXPECT_EQ(set.records.size(), 1u);
  EXPECT_EQ(set.aois.size(), 4u);
  EXPECT_EQ(set.markers.size(), 2u);
}

// A series entry placed right after the header frames, before any AOI, is read and dropped without
// damage. The one AOI then has no series.
TEST(RecordFile, EntriesBeyondWhatASetHoldsAreDroppedOrDamage) {
  MemorySet s;
  s.aois.push_back({"TBRec", {{1, 1}, {9, 9}}, {}, {}});
  std::string b = body(s);
  // A series before the first AOI has nowhere to go: read and dropped.
  const size_t firstAoi = body(MemorySet{}).size();
  {
    std::string series;
    StringSink sink(series);
    writeEntryName(sink, "Kinetic");
    test::SeriesFields f;
    f.lastIndex = 2;
    const auto block = test::seriesBlock(f);
    series.append(block.begin(), block.end());
    b.insert(firstAoi, series);
  }
  {
    MemorySource src(b);
    MemorySet set;
    const RecordFileReadReport r = readRecordFile(src, true, set);
    EXPECT_FALSE(r.itemsDamaged) << r.damage;
    ASSERT_EQ(set.aois.size(), 1u);
    EXPECT_TRUE(set.aois[0].series.empty());
  }
  // A 101st AOI is damage; the first 100 stay.
  s.aois.assign(101, {"TBRec", {{1, 1}, {9, 9}}, {}, {}});
  const std::string many = body(s);
  MemorySource src(many);
  MemorySet set;
  const RecordFileReadReport r = readRecordFile(src, true, set);
  EXPECT_TRUE(r.itemsDamaged);
  EXPECT_EQ(set.aois.size(), 100u);
}

// Markers have their own limit, while the TWeed entries and the closing AOI count together against
// kMaxFileOtherEntries. With that limit of weeds the AOI becomes the extra entry, so nothing after
// the damage is kept.
TEST(RecordFile, MarkersAndOtherEntriesBeyondTheirLimitsAreDamage) {
  // Entries of a crafted file: small, but many.
  const auto withEntries = [](int32_t markers, int32_t weeds) {
    std::string b = body(MemorySet{});
    StringSink sink(b);
    for (int32_t i = 0; i < markers; ++i) writeMarkerEntry(sink, i, "");
    for (int32_t i = 0; i < weeds; ++i) {
      writeEntryName(sink, "TWeed");
      TWeed().saveToStream(sink);
    }
    writeAoiEntry(sink, "TBRec", {});
    return b;
  };
  const struct {
    int32_t markers, weeds;
    bool damaged;
    size_t markersRead, aoisRead;
  } cases[] = {
      {kMaxFileMarkers, kMaxFileOtherEntries - 1, false, size_t(kMaxFileMarkers), 1},
      {kMaxFileMarkers + 1, 0, true, size_t(kMaxFileMarkers), 0},
      {0, kMaxFileOtherEntries, true, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string b = withEntries(c.markers, c.weeds);
    MemorySource src(b);
    MemorySet set;
    const RecordFileReadReport r = readRecordFile(src, true, set);
    EXPECT_EQ(r.itemsDamaged, c.damaged) << c.markers << " " << c.weeds << " " << r.damage;
    EXPECT_EQ(set.markers.size(), c.markersRead);
    EXPECT_EQ(set.aois.size(), c.aoisRead);
  }
}

TEST(RecordFile, ATextBeyondTheLimitIsDamageBeforeAnythingChanges) {
  // The comment's text carries the settings mark "_wS_" after it.
  for (const uint64_t length : {kMaxTextBytes - 4, kMaxTextBytes - 3}) {
    MemorySet s;
    s.hdr.Comment = std::string(length, 'c');
    const std::string b = body(s);
    MemorySource src(b);
    MemorySet set;
    if (length + 4 <= kMaxTextBytes) {
      readRecordFile(src, true, set);
      EXPECT_EQ(set.hdr.Comment.size(), length);
    } else {
      EXPECT_THROW(readRecordFile(src, true, set), EReadError);
      EXPECT_FALSE(set.headerApplied);
    }
  }
}

// A RingMess block stored into an AOI goes through the file as bytes and loads into a fresh
// RingMess that consumes all of them. The four appended samples sit at indices 1 to 4, so −300 is
// point 3, and the loaded series is not running.
TEST(RecordFile, ALiveSeriesSurvivesTheFile) {
  RingMess live("Ft_1", 0, 0, 1, "rel.", 0.5);
  live.setNoRing();
  live.start("24.12.21", "10:11:12");
  for (int32_t v : {100, 200, -300, 400}) live.append(v);
  std::string block;
  live.store(block);

  MemorySet s;
  s.aois.push_back({"TBRec", {{1, 1}, {9, 9}}, {block.begin(), block.end()}, {}});
  const std::string b = body(s);
  MemorySource src(b);
  MemorySet set;
  readRecordFile(src, true, set);
  ASSERT_EQ(set.aois.size(), 1u);

  RingMess back("", 0, 0, 1, "", 1.0);
  std::string_view bytes(reinterpret_cast<const char*>(set.aois[0].series.data()), set.aois[0].series.size());
  back.load(memoryReader(bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(back.lastIndex(), 4);
  EXPECT_EQ(back.getPoint(3).raw, -300);
  EXPECT_EQ(back.getPoint(4).time, 2.0);
  EXPECT_EQ(back.unitText(), "rel.");
  EXPECT_EQ(back.date(), "24.12.21");
  EXPECT_FALSE(back.isRunning());
}

// Series with last indices 8000, 8001 and −1. 8000 fits the block. 8001 is damage named in the
// message: its AOI stays without the series and the third AOI is not read.
TEST(RecordFile, SeriesWithMoreSamplesThanTheBlockHoldsAreDamage) {
  MemorySet s;
  for (const int32_t last : {8000, 8001, -1}) {
    test::SeriesFields f;
    f.lastIndex = last;
    s.aois.push_back({"TBRec", {{1, 1}, {9, 9}}, {}, {}});
    s.aois.back().setSeries(f);
  }
  const std::string b = body(s);
  MemorySource src(b);
  MemorySet set;
  const RecordFileReadReport r = readRecordFile(src, true, set);
  EXPECT_TRUE(r.itemsDamaged);
  EXPECT_NE(r.damage.find("8001"), std::string::npos) << r.damage;
  ASSERT_EQ(set.aois.size(), 2u);
  EXPECT_EQ(set.aois[0].series.size(), kRingBlockSize);
  EXPECT_TRUE(set.aois[1].series.empty());
}

// With transferAOIs only the first entry after the records is read. A first marker is taken, while
// a first AOI is not, since the current AOIs stay. The records are read in full either way.
TEST(RecordFile, TransferAoisReadsOnlyTheFirstEntry) {
  MemorySet s = sampleSet();
  const std::string withMarkersFirst = body(s);
  s.markers.clear();
  const std::string withAoiFirst = body(s);
  const struct {
    const std::string* bytes;
    size_t markers, aois;
  } cases[] = {{&withMarkersFirst, 1, 0}, {&withAoiFirst, 0, 0}};
  for (const auto& c : cases) {
    MemorySource src(*c.bytes);
    MemorySet set;
    const RecordFileReadReport r = readRecordFile(src, true, set, {.transferAOIs = true});
    EXPECT_FALSE(r.itemsDamaged) << r.damage;
    EXPECT_EQ(set.records.size(), 3u);
    EXPECT_EQ(set.markers.size(), c.markers);
    EXPECT_EQ(set.aois.size(), c.aois);
  }
}

// The TWeed entry is handed over as weedRecord with its fields, and the AOI after it is still
// read.
TEST(RecordFile, AHerbicideEntryIsHandedOver) {
  std::string b = body(MemorySet{});
  StringSink sink(b);
  TWeed w;
  w.sampleNo = "17";
  w.herbicide.HRAC = "G";
  writeEntryName(sink, "TWeed");
  w.saveToStream(sink);  // the block begins with its own class name again
  writeAoiEntry(sink, "TBRec", {});
  MemorySource src(b);
  MemorySet set;
  const RecordFileReadReport r = readRecordFile(src, true, set);
  EXPECT_FALSE(r.itemsDamaged) << r.damage;
  ASSERT_TRUE(set.weedRecord);
  EXPECT_EQ(set.weedRecord->sampleNo, "17");
  EXPECT_EQ(set.weedRecord->herbicide.HRAC, "G");
  EXPECT_EQ(set.aois.size(), 1u);
}

}  // namespace
}  // namespace zovo
