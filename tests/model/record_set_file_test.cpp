// The imaging record set saved to and loaded from record files.
#include "model/record_set_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <utility>

#include "model/filer.h"
#include "model/frame_block.h"
#include "model/zlib_stream.h"
#include "platform/atomic_file.h"
#include "record_set_fixture.h"
#include "support/frame_fixtures.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

using test::measure;
using test::Program;
using test::shape;
using test::uniformFrame;

// False when either frame is absent. Otherwise it compares the first kFileFramePixels pixels, the
// part a file holds.
template <typename Frame>
bool sameFramePixels(const Frame* a, const Frame* b) {
  return a && b && std::equal(a->begin(), a->begin() + kFileFramePixels, b->begin());
}

// Saving calls the progress callback once per record as (done, all) and marks the set stored. The
// applied F factor 1.25 is written into the settings text as ", ff1.250". Loading restores that
// factor and takes the name without extension and the folder with a trailing slash.
TEST(RecordSetFile, ASetSurvivesSaveAndLoadUnchanged) {
  test::TempDir dir;
  Program a;
  measure(a);
  ASSERT_TRUE(a.set.needsStoring());
  std::vector<std::pair<int32_t, int32_t>> progress;
  saveRecordSet(dir / "leaf.xzvk", a.set, a.lookup(), {"SN1", "00042"},
                [&](int32_t done, int32_t all) { progress.emplace_back(done, all); });
  EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_FALSE(a.set.needsStoring());
  EXPECT_NE(a.header.get_Settings().find(", ff1.250"), std::string::npos);

  Program b;
  // The loaded set is a stored, offline set with the file's header, frames, records, evaluations,
  // markers, AOIs and the first eight points of each AOI's live series.
  const RecordSetLoadResult r = loadRecordSet(dir / "leaf.xzvk", b.set, b.header, b.lookup());
  EXPECT_FALSE(r.report.recordsDamaged || r.report.itemsDamaged) << r.report.damage;
  EXPECT_EQ(r.report.head.serialNumber, "SN1");
  EXPECT_FALSE(b.set.needsStoring());
  EXPECT_FALSE(b.set.isOnlineSet());
  EXPECT_EQ(b.header.get_Fname(), "leaf");
  EXPECT_EQ(b.header.get_Fpath(), dir.path().string() + "/");

  EXPECT_EQ(b.header.Typ, RecordTyp::ICR);
  EXPECT_EQ(b.header.get_NumDate(), "24.12.21");
  EXPECT_EQ(b.header.get_time(), "10:11:12");
  EXPECT_EQ(b.header.get_Comment(), "Blätter, Kammer 2");
  EXPECT_EQ(b.header.get_Settings(), a.header.get_Settings());
  EXPECT_EQ(b.header.PARmax, 701);
  EXPECT_EQ(b.header.t_Faktor, 3);
  EXPECT_EQ(b.set.applied_F_factor, 1.25);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(sameFramePixels(a.header.frames()[k], b.header.frames()[k])) << k;

  ASSERT_EQ(b.set.Anzahl(), 3);
  for (int i = 1; i <= 3; ++i) {
    const TVideoFldat &x = *a.set.record(i), &y = *b.set.record(i);
    EXPECT_EQ(x.Date, y.Date);
    EXPECT_EQ(x.Time, y.Time);
    EXPECT_EQ(x.data.No, y.data.No);
    EXPECT_EQ(x.data.PAR, y.data.PAR);
    EXPECT_EQ(x.data.FmStr_corr, y.data.FmStr_corr);
    EXPECT_TRUE(sameFramePixels(x.data.FoStrFrame.get(), y.data.FoStrFrame.get()));
    EXPECT_TRUE(sameFramePixels(x.data.FmStrFrame.get(), y.data.FmStrFrame.get()));
    EXPECT_EQ(x.data.Yield, y.data.Yield) << i;
    EXPECT_EQ(x.data.qP, y.data.qP) << i;
  }
  ASSERT_EQ(b.set.MarkCount(), 2);
  EXPECT_EQ(b.set.UserMarker(0).getPosition(), 12.5);
  EXPECT_EQ(b.set.UserMarker(0).getText(), "Licht an");
  ASSERT_EQ(b.set.Rangecount(), 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(b.set.Bereich(k).className(), a.set.Bereich(k).className());
    EXPECT_EQ(b.set.Bereich(k).outline(), a.set.Bereich(k).outline());
    EXPECT_EQ(b.set.Bereich(k).lines(), a.set.Bereich(k).lines()) << k;
  }
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(b.live[size_t(k)]->lastIndex(), a.live[size_t(k)]->lastIndex()) << k;
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(b.live[size_t(k)]->getPoint(i).raw, a.live[size_t(k)]->getPoint(i).raw);
  }
}

// Everything from the first dot is dropped and blanks become underscores: "my data.old.xzvk" →
// "my_data", and ".hidden" → "".
TEST(RecordSetFile, SavedNamesHaveNoBlanksAndNoDots) {
  EXPECT_EQ(recordSetFileName("my data.old.xzvk"), "my_data");
  EXPECT_EQ(recordSetFileName("leaf 2"), "leaf_2");
  EXPECT_EQ(recordSetFileName(".hidden"), "");
}

// A folder at the target makes the final rename fail with EFileWriteError. The folder remains, the
// folder holds only that one entry afterwards, and the set still needs storing. A target in a
// folder that does not exist fails the same way.
TEST(RecordSetFile, AFailedSaveLeavesTheSetUnsavedAndTheTargetAsItWas) {
  test::TempDir dir;
  Program p;
  measure(p);
  // The target is a folder: the file is written beside it, but the rename fails.
  std::filesystem::create_directory(dir / "leaf.xzvk");
  EXPECT_THROW(saveRecordSet(dir / "leaf.xzvk", p.set, p.lookup()), EFileWriteError);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "leaf.xzvk"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary file left
  EXPECT_TRUE(p.set.needsStoring());
  EXPECT_THROW(saveRecordSet(dir / "no folder" / "leaf.xzvk", p.set, p.lookup()), EFileWriteError);
  EXPECT_TRUE(p.set.needsStoring());
}

// Saving writes the applied factors into the settings text and changes no
// factor state, whether the save works or fails; a reloaded set carries the
// saved factors. Raw F 100 and Fm' 400.
TEST(RecordSetFile, SavingChangesNoCorrectionFactor) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing save" : "save");
    test::TempDir dir;
    const std::filesystem::path file = dir / "leaf.xzvk";
    if (failing) std::filesystem::create_directory(file);  // the rename fails
    Program p;
    p.header.set_SettingString("ML 3");
    auto rec = std::make_unique<TVideoFldat_eSP>();
    rec->data.PAR = 100;
    rec->data.FoStrFrame = test::uniformWorkingFrame(100);
    rec->data.FmStrFrame = test::uniformWorkingFrame(400);
    p.set.append(std::move(rec));
    // The frames are uniform, so pixel 1234 stands for all of them.
    const auto F = [](const Program& q) { return (*q.set.record(1)->data.FoStrFrame)[1234]; };
    const auto Fm = [](const Program& q) { return (*q.set.record(1)->data.FmStrFrame)[1234]; };
    // Each pass calls the same save, expecting the throw only in the failing pass.
    const auto save = [&] {
      if (failing)
        EXPECT_THROW(saveRecordSet(file, p.set, p.lookup()), EFileWriteError);
      else
        saveRecordSet(file, p.set, p.lookup());
    };

    p.set.apply_F_Factor(2.0);
    p.set.apply_Fs_Factor(1.5);
    // Factors act on raw values: 100 × 2.0 = 200 and 400 × 1.5 = 600. Applying 3.0 afterwards
    // gives 300, not 600.
    EXPECT_EQ(F(p), 200);
    EXPECT_EQ(Fm(p), 600);
    save();
    EXPECT_EQ(p.header.get_Settings(), "ML 3, ff2.000, fmf1.500");
    EXPECT_EQ(F(p), 200);
    p.set.apply_F_Factor(3.0);
    p.set.apply_Fs_Factor(2.0);
    EXPECT_EQ(F(p), 300);
    EXPECT_EQ(Fm(p), 800);
    p.set.undo_F_Factor();
    p.set.undo_Fm_Factor();
    EXPECT_EQ(F(p), 100);
    EXPECT_EQ(Fm(p), 400);
    EXPECT_DOUBLE_EQ(p.set.applied_F_factor, 1.0);
    p.set.apply_F_Factor(3.0);
    p.set.apply_Fs_Factor(0.5);
    save();
    EXPECT_EQ(F(p), 300);
    EXPECT_EQ(Fm(p), 200);
    // The failing pass wrote no file, so there is nothing to load.
    if (failing) continue;

    Program b;
    loadRecordSet(file, b.set, b.header, b.lookup());
    EXPECT_EQ(b.header.get_Settings(), "ML 3, ff3.000, fmf0.500");
    EXPECT_EQ(F(b), 300);
    EXPECT_EQ(Fm(b), 200);
    // The loaded set shows 300 and 200 and carries factor 3.0. Applying 1.0 brings back the raw
    // 100 and 400, and after saving that, 1.5 gives 150.
    EXPECT_DOUBLE_EQ(b.set.applied_F_factor, 3.0);
    b.set.apply_F_Factor(1.0);
    b.set.apply_Fs_Factor(1.0);
    EXPECT_EQ(F(b), 100);
    EXPECT_EQ(Fm(b), 400);
    saveRecordSet(file, b.set, b.lookup());
    b.set.apply_F_Factor(1.5);
    EXPECT_EQ(F(b), 150);
  }
}

// Both an unknown version in a compressed file and an uncompressed file are refused with
// EwrongFileTyp, leaving name, comment, frames, records and AOIs as they were. A file that does
// not exist is an EReadError instead.
TEST(RecordSetFile, ARejectedFileChangesNothing) {
  test::TempDir dir;
  writeCompressedFile(dir / "new.xzvk", [](ByteSink& out) {
    FilerWriter w(out);
    w.writeString("Vovozuzi");
    w.writeString("2.57");
  });
  writeFileAtomic(dir / "text.xzvk", "not compressed at all");
  Program p;
  measure(p);
  p.set.isStored();
  p.header.set_Fname("/data/", "before");
  for (const char* name : {"new.xzvk", "text.xzvk"}) {
    EXPECT_THROW(loadRecordSet(dir / name, p.set, p.header, p.lookup()), EwrongFileTyp) << name;
    EXPECT_EQ(p.header.get_Fname(), "before");
    EXPECT_EQ(p.header.get_Comment(), "Blätter, Kammer 2");
    EXPECT_TRUE(p.header.FoFrame);
    EXPECT_EQ(p.set.Anzahl(), 3);
    EXPECT_EQ(p.set.Rangecount(), 4);
  }
  EXPECT_THROW(loadRecordSet(dir / "missing.xzvk", p.set, p.header, p.lookup()), EReadError);
}

// With both transfers the current Fo and Fm frames and AOIs stay, while the other header frames
// and the records come from the file. Only the first entry, a marker, is read.
TEST(RecordSetFile, TransferKeepsTheCurrentFoFmOrAois) {
  test::TempDir dir;
  Program a;
  measure(a);
  saveRecordSet(dir / "leaf.xzvk", a.set, a.lookup());

  Program b;
  b.header.FoFrame = uniformFrame(111);
  b.header.FmFrame = uniformFrame(999);
  auto mine = shape("TBRec", {{10, 10}, {30, 30}});
  ASSERT_TRUE(b.set.addRange(mine));
  loadRecordSet(dir / "leaf.xzvk", b.set, b.header, b.lookup(), {.transferFoFm = true, .transferAOIs = true});
  EXPECT_EQ((*b.header.FoFrame)[0], 111);
  EXPECT_EQ((*b.header.FmFrame)[5000], 999);
  EXPECT_TRUE(sameFramePixels(b.header.IRFrame.get(), a.header.IRFrame.get()));
  ASSERT_EQ(b.set.Rangecount(), 1);  // the file's AOIs are not taken
  EXPECT_EQ(b.set.Bereich(0).outline(), (std::vector<AoiPoint>{{10, 10}, {30, 30}}));
  EXPECT_EQ(b.set.MarkCount(), 1);   // only the first entry: the first marker
  EXPECT_EQ(b.set.Anzahl(), 3);
}

// Files with 8-bit frames are widened by 4 on load: the second header frame's 200 becomes 800, and
// the record's Fm' 160 becomes 640. A 2.52 file has old records, so FmStr_corr[0] is −1, while
// 2.56 keeps 0.25.
TEST(RecordSetFile, EightBitFilesWidenTheirFramesAndOldRecordsCarryNoCorrections) {
  test::TempDir dir;
  const struct {
    const char* name;
    const char* version;
    bool oldRecords;
  } cases[] = {{"old.vuv", "2.56", false}, {"older.vuv", "2.52", true}};
  for (const auto& c : cases) {
    writeCompressedFile(dir / c.name, [&](ByteSink& out) {
      FilerWriter w(out);
      w.writeString("Vovozuzi");
      w.writeString(c.version);
      if (!c.oldRecords) {
        w.writeString("SN");
        w.writeString("RT");
      }
      w.writeRawByte(4);
      for (int v : {1, 0, 0}) w.writeInteger(v);
      for (const char* t : {"01.02.03", "04:05:06", "_wS_", ""}) w.writeString(t);
      w.writeInteger(7);
      w.writeRawByte(1);
      for (uint8_t v : {50, 200, 150, 30}) out.write(std::string(kFrameBlock8Bytes, char(v)).data(), kFrameBlock8Bytes);
      w.writeString("01.02.03");
      w.writeString("04:05:16");
      w.writeInteger(1);
      w.writeInteger(0);
      for (int k = 0; k < (c.oldRecords ? 64 : 101); ++k) w.writeFloat(c.oldRecords ? 0.5 : 0.25);
      for (uint8_t v : {40, 160}) out.write(std::string(kFrameBlock8Bytes, char(v)).data(), kFrameBlock8Bytes);
      w.writeString("TBCir");
      for (int v : {2, 330, 200, 370, 220}) w.writeInteger(v);
    });
    Program p;
    const RecordSetLoadResult r = loadRecordSet(dir / c.name, p.set, p.header, p.lookup());
    EXPECT_FALSE(r.report.recordsDamaged || r.report.itemsDamaged) << r.report.damage;
    EXPECT_EQ((*p.header.FmFrame)[1234], 800);
    ASSERT_EQ(p.set.Anzahl(), 1);
    const TVideoFldat& rec = *p.set.record(1);
    EXPECT_EQ((*rec.data.FmStrFrame)[kWorkingImagePixels - 1], 640);
    EXPECT_EQ(rec.data.FmStr_corr[0], c.oldRecords ? -1.0 : 0.25);
    ASSERT_EQ(p.set.Rangecount(), 1);
    EXPECT_EQ(dynamic_cast<const TBCir&>(p.set.Bereich(0)).diameter(), 10);
    EXPECT_GT(p.set.Bereich(0).Count(), 0);
    EXPECT_GT(rec.data.Yield[0], 0.7);  // (640 - 160) / 640, evaluated on the loaded AOI
  }
}

// With wholeFileOnly (the program's load) any damage after the header, a
// cut record as a value the evaluation cannot take, leaves the set loaded
// before as it was: records, AOIs, header, name and live series.
// The uncompressed bytes of a record file (empty where it cannot be read).
std::string inflatedFile(const std::filesystem::path& file) {
  // Returns an empty string when the file cannot be read. Otherwise it inflates in 64 KiB pieces
  // until read returns 0.
  std::string z, plain;
  if (!readWholeFile(file, z)) return plain;
  MemorySource src(z);
  InflateSource in(src);
  char buf[65536];
  for (size_t n; (n = in.read(buf, sizeof buf)) > 0;) plain.append(buf, n);
  return plain;
}

TEST(RecordSetFile, WholeFileOnlyKeepsTheSetOnEveryDamage) {
  test::TempDir dir;
  Program a;
  measure(a);
  saveRecordSet(dir / "leaf.xzvk", a.set, a.lookup());
  const std::string plain = inflatedFile(dir / "leaf.xzvk");
  ASSERT_FALSE(plain.empty());
  // Drops the last 700,000 uncompressed bytes, cutting into the records.
  writeCompressedFile(dir / "cut.xzvk", [&](ByteSink& out) { out.write(plain.data(), plain.size() - 700'000); });
  // Changed after leaf.xzvk is saved, so only value.xzvk carries the value.
  a.set.record(3)->data.FmStr_corr[1] = -2.5e300;
  saveRecordSet(dir / "value.xzvk", a.set, a.lookup());

  for (const char* name : {"cut.xzvk", "value.xzvk"}) {
    SCOPED_TRACE(name);
    Program b;
    RecordSetLoadResult first = loadRecordSet(dir / "leaf.xzvk", b.set, b.header, b.lookup());
    ASSERT_FALSE(first.damaged());
    const int32_t records = b.set.Anzahl(), aois = b.set.Rangecount();
    int series = 0;
    // Counts the live series of the first load that hold samples, so the damaged load can be
    // checked against them.
    for (int k = 0; k < 101; ++k) series += b.live[size_t(k)]->lastIndex() > 0;
    ASSERT_GT(series, 0);
    RecordSetLoadResult r;
    // With wholeFileOnly the damaged file is reported but not taken: records, AOIs, name, time and
    // live series stay those of leaf.xzvk.
    ASSERT_NO_THROW(r = loadRecordSet(dir / name, b.set, b.header, b.lookup(), {.wholeFileOnly = true}));
    EXPECT_TRUE(r.damaged());
    EXPECT_FALSE(r.taken);
    EXPECT_EQ(b.set.Anzahl(), records);
    EXPECT_EQ(b.set.Rangecount(), aois);
    EXPECT_EQ(b.header.get_Fname(), "leaf");
    EXPECT_EQ(b.header.get_time(), "10:11:12");
    int kept = 0;
    for (int k = 0; k < 101; ++k) kept += b.live[size_t(k)]->lastIndex() > 0;
    EXPECT_EQ(kept, series);
    // A whole file is taken as before.
    EXPECT_TRUE(loadRecordSet(dir / "leaf.xzvk", b.set, b.header, b.lookup(), {.wholeFileOnly = true}).taken);
  }
}

// Without wholeFileOnly a cut inside record 3 keeps the two records before it and reads no
// entries. The name becomes the cut file's, and the set counts as stored.
TEST(RecordSetFile, DamageKeepsTheRecordsBeforeItAndTheSetCountsAsLoaded) {
  test::TempDir dir;
  Program a;
  measure(a);
  saveRecordSet(dir / "leaf.xzvk", a.set, a.lookup());
  const std::string plain = inflatedFile(dir / "leaf.xzvk");
  ASSERT_FALSE(plain.empty());
  // Cut inside the third record.
  writeCompressedFile(dir / "cut.xzvk", [&](ByteSink& out) { out.write(plain.data(), plain.size() - 700'000); });
  Program b;
  const RecordSetLoadResult r = loadRecordSet(dir / "cut.xzvk", b.set, b.header, b.lookup());
  EXPECT_TRUE(r.report.recordsDamaged);
  EXPECT_TRUE(r.report.itemsSkipped);
  EXPECT_EQ(b.set.Anzahl(), 2);
  EXPECT_EQ(b.set.Rangecount(), 0);
  EXPECT_EQ(b.header.get_Fname(), "cut");
  EXPECT_FALSE(b.set.needsStoring());
}

// A value the evaluation cannot take is damage like a cut record: what was
// read before it stays, the load ends normally, and the set loaded before
// holds nothing of its own any more (its live series included).
TEST(RecordSetFile, AValueTheEvaluationCannotTakeIsDamageAndWhatCameBeforeItStays) {
  // Each spoils one value of the measured set and answers how to mend it.
  using Spoil = std::function<std::function<void()>(Program&)>;
  // Replaces one correction value and returns a function that puts the old value back. The
  // reference stays valid because the record lives on in the measured set.
  const auto spoilCorrection = [](int32_t record, size_t aoi, double value) -> Spoil {
    return [=](Program& p) -> std::function<void()> {
      double& c = p.set.record(record)->data.FmStr_corr[aoi];
      const double was = std::exchange(c, value);
      return [&c, was] { c = was; };
    };
  };
  const struct {
    const char* name;
    Spoil spoil;
    bool recordsDamaged;
    int32_t records, markers, aois;
    int seriesKept;  // live series of the file that arrive, of AOIs 1 and 3
  } cases[] = {
      {"corrected Fm' far below", spoilCorrection(3, 1, -2.5e300), true, 2, 2, 4, 2},
      {"corrected Fm' not a number", spoilCorrection(2, 0, std::nan("")), true, 1, 2, 4, 2},
      {"marker beyond any date",
       [](Program& p) -> std::function<void()> {
         TMarker& m = p.set.UserMarker(1);
         const double was = std::exchange(m.Position, 1e300);
         return [&m, was] { m.Position = was; };
       },
       false, 3, 1, 0, 0},
      {"series without interval",
       [](Program& p) -> std::function<void()> {
         RingMess& s = *p.live[2];
         const double was = s.interval();
         s.setInterval(0.0);
         return [&s, was] { s.setInterval(was); };
       },
       false, 3, 2, 3, 1},
  };
  test::TempDir dir;
  Program a;
  measure(a);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The set is spoilt only for the save and mended right after, so each file carries exactly one
    // bad value.
    const auto mend = c.spoil(a);
    saveRecordSet(dir / "spoilt.xzvk", a.set, a.lookup());
    mend();

    // Before: a set with a live series of its own.
    Program b;
    // b's own sample in series 50 is not counted in seriesKept, so the load must clear it.
    b.live[50]->start("24.12.21", "10:11:12");
    b.live[50]->append(1234);
    RecordSetLoadResult r;
    ASSERT_NO_THROW(r = loadRecordSet(dir / "spoilt.xzvk", b.set, b.header, b.lookup()));
    EXPECT_EQ(r.report.recordsDamaged, c.recordsDamaged);
    // Each case sets exactly one of the two damage flags.
    EXPECT_NE(r.report.itemsDamaged, c.recordsDamaged) << r.report.damage;
    EXPECT_EQ(b.set.Anzahl(), c.records);
    EXPECT_EQ(b.set.MarkCount(), c.markers);
    EXPECT_EQ(b.set.Rangecount(), c.aois);
    EXPECT_EQ(b.header.get_Fname(), "spoilt");
    int kept = 0;
    for (int k = 0; k < 101; ++k) kept += b.live[size_t(k)]->lastIndex() > 0;
    EXPECT_EQ(kept, c.seriesKept) << "the previous set's series are gone";
    // What was loaded is evaluated and can be saved again.
    for (int32_t i = 1; i <= b.set.Anzahl(); ++i)
      for (int32_t k = 0; k < b.set.Rangecount(); ++k) EXPECT_TRUE(std::isfinite(b.set.record(i)->data.Yield[k]));
    std::string again;
    StringSink out(again);
    EXPECT_NO_THROW(writeRecordSet(out, b.set, b.lookup()));
  }
}

// A set opened after one with live series writes no series of its own.
TEST(RecordSetFile, ASetWithoutSeriesLeavesNoneOfThePreviousOnes) {
  test::TempDir dir;
  Program a;
  measure(a);
  // The saved set's series are emptied, so the file has no series entries.
  for (auto& s : a.live) s->clearData();
  saveRecordSet(dir / "plain.xzvk", a.set, a.lookup());

  Program b;
  measure(b);
  ASSERT_GT(b.live[0]->lastIndex(), 0);
  loadRecordSet(dir / "plain.xzvk", b.set, b.header, b.lookup());
  // Loading it into a measured set leaves none of the 101 series with samples, and rewriting
  // writes no "Kinetic" entry.
  for (int k = 0; k < 101; ++k) EXPECT_EQ(b.live[size_t(k)]->lastIndex(), 0) << k;
  std::string plain;
  StringSink out(plain);
  writeRecordSet(out, b.set, b.lookup());
  EXPECT_EQ(plain.find("Kinetic"), std::string::npos);

  // "Transfer AOIs" keeps the AOIs and so their series.
  Program c;
  measure(c);
  // With transferAOIs the current AOIs stay and keep their series, whose last index is 7.
  loadRecordSet(dir / "plain.xzvk", c.set, c.header, c.lookup(), {.transferAOIs = true});
  EXPECT_EQ(c.live[0]->lastIndex(), 7);
}

TEST(RecordSetFile, OutlinesNoDrawingMakesLoadClippedOrAsDamage) {
  test::TempDir dir;
  // AOIs with extreme, negative or too few coordinates load clipped to the image without damage.
  // The AOI with x 2000000000 is damage named in the message. The AOIs and the TWeed before it are
  // kept, and the last AOI is not read.
  writeCompressedFile(dir / "crafted.xzvk", [&](ByteSink& out) {
    writeRecordFileHead(out, "SN", "RT");
    writeHeaderBlock(out, HeaderBlock{});
    const std::string zeros(4 * kFrameBlock16Bytes, '\0');
    out.write(zeros.data(), zeros.size());
    writeAoiEntry(out, "TBPoly", {{-32767, -32767}, {32767, 5}, {7, 32767}});
    writeAoiEntry(out, "TBRec", {{700, 500}, {-5, -9}});
    writeAoiEntry(out, "TBCir", {{1, 2}});
    writeAoiEntry(out, "TBEli", {});
    writeEntryName(out, "TWeed");
    TWeed w;
    w.sampleNo = "S7";
    w.saveToStream(out);
    writeAoiEntry(out, "TBRec", {{10, 10}, {2000000000, 20}});
    writeAoiEntry(out, "TBRec", {{10, 10}, {20, 20}});
  });
  Program p;
  const RecordSetLoadResult r = loadRecordSet(dir / "crafted.xzvk", p.set, p.header, p.lookup());
  EXPECT_FALSE(r.report.recordsDamaged);
  EXPECT_TRUE(r.report.itemsDamaged);
  EXPECT_NE(r.report.damage.find("2000000000"), std::string::npos) << r.report.damage;
  ASSERT_EQ(p.set.Rangecount(), 4);  // the ones before the damage
  EXPECT_GT(p.set.Bereich(0).Count(), 0);
  // Every line of every kept AOI lies inside the image: 0 ≤ Y < kImageHeight, X1 ≥ 0 and X2 <
  // kImageWidth.
  for (int k = 0; k < p.set.Rangecount(); ++k)
    for (const ThLine& l : p.set.Bereich(k).lines()) {
      EXPECT_GE(l.Y, 0);
      EXPECT_LT(l.Y, kImageHeight);
      EXPECT_GE(l.X1, 0);
      EXPECT_LT(l.X2, kImageWidth);
    }
  ASSERT_TRUE(r.weed);
  EXPECT_EQ(r.weed->sampleNo, "S7");
}

}  // namespace
}  // namespace zovo
