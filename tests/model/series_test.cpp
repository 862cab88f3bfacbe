// Measurement series: ring and collection-backed series, their statistics,
// announcements and stored blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/recording_view.h"
#include "model/series.h"

namespace zovo {
namespace {

using test::Heard;
using test::RecordingView;

// journal_ is declared before view_, so members built in declaration order make journal_ exist
// when view_ is built from it.
class SeriesTest : public ::testing::Test {
 protected:
  // A ring series with interval 0.5 s, watched by `view_`.
  RingMess& watchedRing(double interval = 0.5) {
    // The arguments are name, channel, offset, factor, unit and sampling interval in seconds.
    ring_ = std::make_unique<RingMess>("Ft_1", 0.0, 0.0, 1.0, "rel.", interval);
    // view_ is registered as a dependent, so every announcement of the ring lands in journal_.
    Dependencies().AddDependent(ring_.get(), &view_);
    return *ring_;
  }

  std::vector<Heard> journal_;
  RecordingView view_{"view", journal_};
  std::unique_ptr<RingMess> ring_;
};

// Writes each byte as two uppercase hex digits, in stored order, so blocks can be compared with
// readable expected text.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

TEST_F(SeriesTest, NewRingHasOnlyTheStartPoint) {
  // A new ring holds only its start point, index 0 at time 0 with raw 0.
  RingMess& s = watchedRing();
  EXPECT_EQ(s.firstIndex(), 0);
  EXPECT_EQ(s.lastIndex(), 0);
  const SeriesPoint p = s.getPoint(0);
  EXPECT_EQ(p.time, 0.0);
  EXPECT_EQ(p.raw, 0);
  EXPECT_FALSE(s.isRunning());
  EXPECT_EQ(s.getName(), "Ft_1");
}

TEST_F(SeriesTest, RecordingAnnouncesInOrder) {
  RingMess& s = watchedRing();
  s.append(5);  // not recording: nothing stored, nothing announced
  EXPECT_EQ(s.lastIndex(), 0);
  EXPECT_TRUE(journal_.empty());

  // Start announces DATA_INIT and each append announces DATA_ADD. setCurrent while running
  // together with stop add a single RECALC.
  s.start("01.02.10", "10:00:00");
  for (int32_t raw : {10, 20, 30}) s.append(raw);
  s.setCurrent(33);
  s.stop();
  s.setCurrent(44);  // stopped: nothing
  EXPECT_EQ(view_.aspects(), (std::vector<TAspect>{TAspect::DATA_INIT, TAspect::DATA_ADD, TAspect::DATA_ADD,
                                                   TAspect::DATA_ADD, TAspect::RECALC}));
  EXPECT_EQ(s.lastIndex(), 3);
  // A point's time is its index times the interval: index 2 at 0.5 s gives 1.0.
  EXPECT_EQ(s.timeOf(2), 1.0);
  EXPECT_EQ(s.getPoint(3).time, 1.5);
  EXPECT_EQ(s.getPoint(3).raw, 30);
  EXPECT_EQ(s.currentRaw(), 33);
  EXPECT_EQ(s.dateText(), "01FEB2010");
  EXPECT_EQ(s.timeText(), "10:00:00");
  EXPECT_EQ(s.getStartTime(), textToDateTime("01.02.10", "10:00:00"));
  EXPECT_EQ(s.currentIndex(), 0);  // stopped
  EXPECT_EQ(s.peakIndex(), 3);
}

TEST_F(SeriesTest, SuspendedViewHearsNothingButRecalcOnSuspension) {
  RingMess& s = watchedRing();
  s.start("01.02.10", "10:00:00");
  // Suspending and resuming each announce RECALC, and the append made in between is not heard.
  view_.suspend(true);
  s.append(1);
  view_.suspend(false);
  s.append(2);
  EXPECT_EQ(view_.aspects(),
            (std::vector<TAspect>{TAspect::DATA_INIT, TAspect::RECALC, TAspect::RECALC, TAspect::DATA_ADD}));
}

TEST_F(SeriesTest, StartTextsThatDoNotConvertAreKept) {
  RingMess& s = watchedRing();
  // 31 February does not exist: start throws, the ring stays stopped and nothing is announced, yet
  // the date text is kept.
  EXPECT_THROW(s.start("31.02.10", "10:00:00"), EConvertError);
  EXPECT_FALSE(s.isRunning());
  EXPECT_EQ(s.date(), "31.02.10");
  EXPECT_TRUE(journal_.empty());
  // The other date forms are brought to the numeric one.
  s.start("05-MAR-12", "08:00:00");
  EXPECT_EQ(s.date(), "05.03.12");
  s.start("01JAN2010", "08:00:00");
  EXPECT_EQ(s.date(), "01.01.10");
}

TEST_F(SeriesTest, RingModeWrapsAndDropsTheOldest) {
  RingMess& s = watchedRing();
  s.start("01.02.10", "10:00:00");
  for (int32_t i = 1; i <= 8005; ++i) s.append(i);
  // After 8005 appends the ring keeps the newest 8000 points, indices 6 to 8005.
  EXPECT_EQ(s.firstIndex(), 6);
  EXPECT_EQ(s.lastIndex(), 8005);
  // Indices outside the kept range read raw 0. Their time is still index times interval, so -3
  // gives -1.5.
  EXPECT_EQ(s.getPoint(5).raw, 0);
  EXPECT_EQ(s.getPoint(6).raw, 6);
  EXPECT_EQ(s.getPoint(8005).raw, 8005);
  EXPECT_EQ(s.getPoint(-3).time, -1.5);
  EXPECT_EQ(s.getPoint(8006).raw, 0);
}

TEST_F(SeriesTest, WithoutRingModeTheLastSlotHoldsSample8000) {
  RingMess& s = watchedRing();
  s.setNoRing();
  s.start("01.02.10", "10:00:00");
  for (int32_t i = 1; i <= 7999; ++i) s.append(i);
  EXPECT_FALSE(s.isFull());
  // With ring mode off the 8000th sample fills the series, and later samples are dropped.
  s.append(8000);
  EXPECT_TRUE(s.isFull());
  s.append(8001);  // dropped
  EXPECT_EQ(s.lastIndex(), 8000);
  EXPECT_EQ(s.getPoint(8000).raw, 8000);
  EXPECT_EQ(s.getPoint(0).raw, 0);  // the start still reads 0
  EXPECT_EQ(s.getPoint(1).raw, 1);
  EXPECT_EQ(s.firstIndex(), 0);
}

TEST_F(SeriesTest, AppendAtTimeFillsMissedIntervals) {
  struct Case {
    const char* what;
    double interval;
    double lagSeconds;  // of the new reading behind the series' own clock, counted from the last sample
    std::vector<int32_t> appended;
  } cases[] = {
      {"one second apart", 1.0, 3.2, {110, 120, 130}},
      {"half seconds", 0.5, 1.6, {110, 120, 130}},  // 3.2 intervals
      {"on time", 0.5, 0.5, {130}},
      {"early", 0.5, -4.0, {130}},
  };
  for (const Case& c : cases) {
    RingMess s("s", 0, 0, 1, "", c.interval);
    s.start("31.12.09", "23:59:58");  // the lag is counted across midnight
    s.append(100);
    // TDateTime counts days, so seconds are divided by 86400. The new reading lies one interval
    // plus the lag after the start.
    const TDateTime t = s.getStartTime() + (1 * c.interval + c.lagSeconds) / 86400.0;
    // The gap is counted in whole intervals, rounded down, and filled with evenly spaced values up
    // to the new reading. A lag of 3.2 intervals after 100 gives 110, 120 and 130. A reading on
    // time or early adds only itself.
    s.appendAtTime(130, t);
    std::vector<int32_t> got;
    for (int32_t i = 2; i <= s.lastIndex(); ++i) got.push_back(s.getPoint(i).raw);
    EXPECT_EQ(got, c.appended) << c.what;
  }
}

TEST_F(SeriesTest, AppendAtTimeAnnouncesOnlyTheNewReadingAndRespectsCapacity) {
  RingMess& s = watchedRing(1.0);
  s.setNoRing();
  s.start("01.02.10", "10:00:00");
  s.append(0);
  s.appendAtTime(7000, s.getStartTime() + 1.0);  // a whole day late: 86,399 intervals
  // The gap is far larger than the room left, so filling stops at index 8000, and that slot holds
  // the new reading.
  EXPECT_EQ(s.lastIndex(), 8000);
  EXPECT_EQ(s.getPoint(8000).raw, 7000);
  EXPECT_EQ(view_.aspects(), (std::vector<TAspect>{TAspect::DATA_INIT, TAspect::DATA_ADD, TAspect::DATA_ADD}));
}

TEST_F(SeriesTest, FindTimeBisects) {
  RingMess& s = watchedRing();
  s.start("01.02.10", "10:00:00");
  for (int32_t raw : {10, 20, 30, 40}) s.append(raw);
  const struct {
    double x;
    int32_t index;
    int32_t raw;
  } cases[] = {
      {0.0, -1, 0},                 // the reset cache time: before every sample
      {0.7, 1, 10},                 // between two samples: the earlier
      {1.0 - 5e-11, 2, 20},         // within 1e-10 below a sample: that sample
      {1.0 - 1e-9, 1, 10},
      {1.5, 3, 30},
      {99.0, 4, 40},                // beyond the last
  };
  for (const auto& c : cases) {
    // Returns the index and raw value of the sample at or before x.
    const FoundSample f = s.findTime(c.x);
    EXPECT_EQ(f.index, c.index) << c.x;
    EXPECT_EQ(f.raw, c.raw) << c.x;
  }
}

TEST_F(SeriesTest, WindowAndTrailingStatistics) {
  RingMess& s = watchedRing();
  s.start("01.02.10", "10:00:00");
  for (int32_t raw : {10, 20, 30}) s.append(raw);
  // (0 + 10 + 20 + 30) / 4 = 15.
  EXPECT_EQ(s.trailingMean(4), 15);  // includes the start reading 0
  EXPECT_EQ(s.trailingMean(0), 0);
  EXPECT_EQ(s.trailingVariance(10), 100.0);  // too few samples
  EXPECT_TRUE(s.hasZeroIn(1, 1));
  EXPECT_FALSE(s.hasZeroIn(2, 1));
  for (int32_t raw : {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}) s.append(raw);
  EXPECT_EQ(s.trailingVariance(10), 0.0);
  // windowMean(1, 5) at the start averages indices 0 .. 6: 0 10 20 30 7 7 7
  const SeriesPoint w = s.windowMean(1, 5);
  EXPECT_EQ(w.raw, 12);  // 81 / 7 = 11.57
  EXPECT_EQ(w.time, 0.5);
  EXPECT_EQ(s.windowMean(20, 2).raw, 0);  // empty window
  // the population variance around the rounded mean
  EXPECT_EQ(s.trailingMean(2), 7);
  // last 12: 20, 30 and ten 7s; mean 120 / 12 = 10; (100 + 400 + 10 * 9) / 12
  EXPECT_DOUBLE_EQ(s.trailingVariance(12), 590.0 / 12);
}

TEST_F(SeriesTest, WindowSumsThatOverflowAreErrors) {
  RingMess& s = watchedRing();
  s.start("01.02.10", "10:00:00");
  s.append(INT32_MAX);
  s.append(1);
  // INT32_MAX + 1 overflows the window sum, so both statistics throw.
  EXPECT_THROW(s.trailingMean(2), EIntOverflow);
  EXPECT_THROW(s.windowMean(1, 1), EIntOverflow);
}

TEST_F(SeriesTest, ScalingAndValues) {
  // The physical value is raw times factor plus offset: 2048 * 0.5 - 1024 = 0, and 2148 gives 50.
  RingMess s("PAR", 3.0, 2048 * -0.5, 0.5, "µmol", 1.0);
  s.start("01.02.10", "10:00:00");
  s.append(2148);
  EXPECT_EQ(s.toPhysical(2048), 0.0);
  const SeriesValue v = s.getValue(1);
  EXPECT_EQ(v.time, 1.0);
  EXPECT_EQ(v.value, 50.0);
  EXPECT_EQ(s.getChannel(), 3.0);
  EXPECT_EQ(s.unitText(), "µmol");
}

TEST_F(SeriesTest, AppendValuesWidensSignedWordsFromTheBase) {
  RingMess& s = watchedRing();
  const int16_t values[] = {-1, 2, 3};
  // Works without a start. Indices 1 to 3 receive -1, 2 and 3, and the second call puts 2 and 3 at
  // indices 4 and 5.
  s.appendValues(values, 1, 3);  // positions 0 .. 2
  s.appendValues(values, 0, 2);  // positions 1 .. 2
  EXPECT_EQ(s.lastIndex(), 5);
  EXPECT_EQ(s.getPoint(1).raw, -1);
  EXPECT_EQ(s.getPoint(4).raw, 2);
  EXPECT_TRUE(journal_.empty());
  // The count reaches past the three values given, so the call throws ERangeError.
  EXPECT_THROW(s.appendValues(values, 0, 3), ERangeError);
}

TEST_F(SeriesTest, CollectionSeriesKeepsPointsAndCachesTheLastRead) {
  CollMess s("Yield_1", 0, 0, 0.001, "");
  Dependencies().AddDependent(&s, &view_);
  s.appendAt(5, 1.0);  // not recording
  // Unlike a ring, a collection series has no start point, so with no points its last index is -1.
  EXPECT_EQ(s.lastIndex(), -1);
  s.start("01.02.10", "10:00:00");
  s.appendAt(500, 10.0);
  s.appendAt(600, 20.0);
  s.appendRaw(700);  // no new point waits: nothing added
  s.setCurrent(650);  // rewrites the last point
  EXPECT_EQ(s.lastIndex(), 1);
  EXPECT_EQ(s.getPoint(1).raw, 650);
  // Times past the last point clamp to the last time, and a negative index gives 0.
  EXPECT_EQ(s.timeOf(7), 20.0);
  EXPECT_EQ(s.timeOf(-1), 0.0);
  EXPECT_EQ(s.getPoint(2).time, 0.0);
  // 15 s lies between the points at 10 s and 20 s, so the earlier one, index 0, is found.
  EXPECT_EQ(s.findTime(15.0).index, 0);
  EXPECT_EQ(s.findTime(25.0).raw, 650);
  EXPECT_EQ(view_.aspects(), (std::vector<TAspect>{TAspect::DATA_INIT, TAspect::DATA_ADD, TAspect::DATA_ADD,
                                                   TAspect::RECALC}));
  s.clearData();
  // clearData also stops the series, so this rewrite is ignored and announces nothing.
  s.setCurrent(1);  // cleared (and so stopped): nothing
  EXPECT_EQ(s.lastIndex(), -1);
  EXPECT_EQ(view_.aspects().size(), 4u);
}

TEST_F(SeriesTest, DestructionAnnouncesDestroid) {
  auto s = std::make_unique<CollMess>("c", 0, 0, 1, "");
  Dependencies().AddDependent(s.get(), &view_);
  s->start("01.02.10", "10:00:00");
  s->appendAt(1, 1.0);
  const TMVCModel* gone = s.get();
  s.reset();
  // The last thing heard is DESTROID with the model's address, and the model is removed from the
  // dependencies.
  EXPECT_EQ(journal_.back(), (Heard{"view", TAspect::DESTROID, gone}));
  EXPECT_FALSE(Dependencies().isActive(gone));
}

// ---- stored blocks -------------------------------------------------------------

TEST_F(SeriesTest, RingBlockIsByteExact) {
  RingMess s("Ft_1", 2.0, 0.5, 1.0, "rel.", 0.5);
  s.start("05.03.12", "10:20:30");
  for (int32_t raw : {10, 20, 30}) s.append(raw);
  std::string block;
  s.store(block);
  // Each text is a length byte followed by its characters, zero-padded to a fixed field width.
  // Numbers are little-endian, and every unused byte up to kRingBlockSize is zero.
  ASSERT_EQ(block.size(), kRingBlockSize);
  const std::string head =
      "1E000000"                                                          // current raw 30
      "0000000000000040" "000000000000E03F" "000000000000F03F"            // channel 2, offset 0.5, factor 1
      "04" "46745F31" + std::string(56, '0') +                            // "Ft_1"
      "04" "72656C2E" "000000000000" +                                    // "rel."
      "08" "30352E30332E3132" "0000" +                                    // "05.03.12"
      "08" "31303A32303A3330" "0000" +                                    // "10:20:30"
      "000000000000E03F" "03000000" +                                     // interval 0.5, last index 3
      "00000000" "0A000000" "14000000" "1E000000";                        // slots 0 .. 3
  EXPECT_EQ(hex(block.substr(0, head.size() / 2)), head);
  EXPECT_EQ(block.substr(head.size() / 2), std::string(kRingBlockSize - head.size() / 2, '\0'));
}

TEST_F(SeriesTest, StoreAndLoadRestoreAStoppedSeries) {
  RingMess a("Ft_7", 1.0, -3.0, 2.0, "mV", 0.5);
  a.start("01.02.10", "10:00:00");
  for (int32_t i = 1; i <= 8003; ++i) a.append(i * 3);
  std::string block;
  a.store(block);
  // The bytes after the block check that load reads exactly one block.
  block += "next";

  RingMess b("other", 0, 0, 1, "", 1.0);
  Dependencies().AddDependent(&b, &view_);
  b.start("01.01.10", "00:00:00");
  journal_.clear();
  std::string_view rest = block;
  // Loading announces nothing and leaves the series stopped, with all fields taken from the block.
  b.load(memoryReader(rest));
  EXPECT_EQ(rest, "next");
  EXPECT_TRUE(journal_.empty());
  EXPECT_TRUE(b.isLoaded());
  EXPECT_FALSE(b.isRunning());
  EXPECT_EQ(b.getName(), "Ft_7");
  EXPECT_EQ(b.unitText(), "mV");
  EXPECT_EQ(b.toPhysical(1), -1.0);
  EXPECT_EQ(b.getChannel(), 1.0);
  EXPECT_EQ(b.dateText(), "01FEB2010");
  EXPECT_EQ(b.getStartTime(), a.getStartTime());
  EXPECT_EQ(b.interval(), 0.5);
  // The ring wrapped, so index 4 is the oldest point kept and index 8003 the newest.
  EXPECT_EQ(b.lastIndex(), 8003);
  EXPECT_EQ(b.peakIndex(), 8003);
  for (int32_t i : {4, 100, 8003}) EXPECT_EQ(b.getPoint(i).raw, a.getPoint(i).raw) << i;
}

TEST_F(SeriesTest, LoadReadsTheWholeBlockAlsoWithoutADate) {
  RingMess never("idle", 0, 0, 1, "", 0.5);
  std::string bytes;
  never.store(bytes);
  never.store(bytes);
  RingMess b("b", 0, 0, 1, "", 1.0);
  std::string_view rest = bytes;
  b.load(memoryReader(rest));
  // Even a block that was never started is read in full, so exactly one block remains.
  EXPECT_EQ(rest.size(), kRingBlockSize);  // in step: the next block follows
  EXPECT_EQ(b.getName(), "idle");
  EXPECT_EQ(b.interval(), 0.5);
  b.load(memoryReader(rest));
  EXPECT_TRUE(rest.empty());
}

TEST_F(SeriesTest, OldShortBlockLoadsIntoTheDummy) {
  RingMess a("Ft_dummy", 0, 0, 1, "rel.", 0.5);
  a.start("01.02.10", "10:00:00");
  a.append(9);
  std::string full;
  a.store(full);
  // The 2.29 layout: the common fields, interval, last index and one word.
  std::string old = full.substr(0, kSeriesCommonSize + 12) + std::string("\x11\x22\x33\x44", 4) + "tail";
  ASSERT_EQ(old.size(), kOldRingBlockSize + 4);
  RingMessDummy d("Ft_dummy", 0, 0, 1, "rel.", 0.5);
  std::string_view rest = old;
  d.load(memoryReader(rest));
  EXPECT_EQ(rest, "tail");
  // The stored last index comes back, but the samples read 0.
  EXPECT_EQ(d.lastIndex(), 1);
  EXPECT_EQ(d.getPoint(1).raw, 0);  // the samples are not in the block
}

TEST_F(SeriesTest, DamagedBlocksAreBoundedOrRefused) {
  RingMess a("Ft_1", 0, 0, 1, "", 0.5);
  std::string block;
  a.store(block);
  // Offset 61 follows the 4-byte raw value, the three 8-byte reals and the 33-byte name field.
  block[61] = static_cast<char>(200);  // the unit's length byte, beyond its field
  std::string truncated = block.substr(0, 500);
  RingMess b("b", 0, 0, 1, "", 1.0);
  std::string_view rest = block;
  b.load(memoryReader(rest));
  // The length is capped at the unit field's 10 characters.
  EXPECT_EQ(b.unitText().size(), 10u);
  rest = truncated;
  // A block cut short throws std::out_of_range.
  EXPECT_THROW(b.load(memoryReader(rest)), std::out_of_range);
}

}  // namespace
}  // namespace zovo
