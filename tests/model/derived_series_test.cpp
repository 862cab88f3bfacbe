// Derived, paired and multi-channel series.
#include <gtest/gtest.h>

#include "model/derived_series.h"
#include "model/recording_view.h"

namespace zovo {
namespace {

using test::Heard;
using test::RecordingView;

// A split series whose channel k reads (k + 1) times the sum of the sources.
class SumSplit : public KanalSplitMess {
 public:
  using KanalSplitMess::KanalSplitMess;
  using KanalSplitMess::addChannel;
  // Sums the raw values of all sources at the index and scales the sum by k + 1. With a = 10 and b
  // = 5 at index 1, channel 2 reads 15 × 3 = 45.
  SeriesPoint getChannelValue(int32_t k, int32_t index) const override {
    int32_t sum = 0;
    for (int32_t s = 0; s < count(); ++s) sum += sources()[s]->getPoint(index).raw;
    return {timeOfChannel(index), sum * (k + 1)};
  }
};

class DerivedTest : public ::testing::Test {
 protected:
  // Each series starts at 05.03.12 10:00:00, and in the tests below the sample at index k lies at
  // time k.0.
  std::unique_ptr<RingMess> recording(const char* name) {
    auto s = std::make_unique<RingMess>(name, 0, 0, 1, "mV", 1.0);
    s->start("05.03.12", "10:00:00");
    return s;
  }
  // Appends raw, raw + 1, and so on, so the fifth sample of appendN(s, 5) is 104.
  void appendN(MultiMess& s, int n, int32_t raw = 100) {
    for (int i = 0; i < n; ++i) s.append(raw + i);
  }

  std::vector<Heard> journal_;
  RecordingView view_{"view", journal_};
};

TEST_F(DerivedTest, DualByIndexAnnouncesOnlyCompletePoints) {
  auto a = recording("a"), b = recording("b");
  // Mode 0 pairs samples by index. DATA_ADD is announced only once both sources hold index 5, not
  // while a alone holds it, and the last argument comes back as flag().
  DualMess d(a.get(), b.get(), 0, "dual", true);
  Dependencies().AddDependent(&d, &view_);
  appendN(*a, 5);
  appendN(*b, 4);
  EXPECT_TRUE(view_.aspects().empty());
  b->append(7);
  EXPECT_EQ(view_.aspects(), (std::vector<TAspect>{TAspect::DATA_ADD}));
  EXPECT_EQ(d.lastSeen(), 5);
  const PairPoint p = d.getPair(5);
  EXPECT_EQ(p.raw1, 104);
  EXPECT_EQ(p.raw2, 7);
  EXPECT_TRUE(d.flag());
  EXPECT_EQ(d.dateText(), "05.03.12");  // the source's stored form
  EXPECT_EQ(d.unitText(), "mV");
}

TEST_F(DerivedTest, DualLedByOneSourcePairsWithTheOthersLastSample) {
  auto a = recording("a");
  // x holds raw 500 at time 0.5 and raw 700 at time 2.5.
  CollMess x("x", 0, 0, 1, "");
  x.start("05.03.12", "10:00:00");
  x.appendAt(500, 0.5);
  x.appendAt(700, 2.5);
  // Mode 1 follows a: each new sample of a pairs with x's latest sample at or before its time.
  DualMess d(a.get(), &x, 1, "led", false);
  Dependencies().AddDependent(&d, &view_);
  appendN(*a, 3);
  EXPECT_EQ(view_.aspects().size(), 3u);  // each new sample of the leading source
  EXPECT_EQ(d.getPair(2).raw2, 500);      // time 2.0: x's sample at 0.5
  EXPECT_EQ(d.getPair(3).raw2, 700);      // time 3.0: x's sample at 2.5
  EXPECT_EQ(d.getPair(3).time, 3.0);
  // Mode 2 follows x instead: its last index, 1, pairs x's sample at 2.5 with a's sample at 2.0,
  // raw 101.
  DualMess led2(a.get(), &x, 2, "led2", false);
  EXPECT_EQ(led2.lastIndex(), 1);
  EXPECT_EQ(led2.getPair(1).raw1, 101);  // a's sample at 2.0 for x's at 2.5
}

TEST_F(DerivedTest, BadModeBecomesZeroAndMissingSecondSourceGivesNoIndex) {
  auto a = recording("a");
  // A mode outside the known ones is reset to 0. Mode 2 with no second source has nothing to
  // follow, so lastIndex is -1.
  DualMess d(a.get(), nullptr, 7, "d", false);
  EXPECT_EQ(d.mode(), 0);
  DualMess e(a.get(), nullptr, 2, "e", false);
  EXPECT_EQ(e.lastIndex(), -1);
}

TEST_F(DerivedTest, DataInitOfTheSourceRestartsTheDerivedSeries) {
  auto a = recording("a"), b = recording("b");
  DualMess d(a.get(), b.get(), 0, "d", false);
  Dependencies().AddDependent(&d, &view_);
  appendN(*a, 2);
  appendN(*b, 2);
  // Restarting the second source sends no DATA_INIT. Restarting a does send it and sets lastSeen
  // back to -1.
  b->start("05.03.12", "11:00:00");  // the second source: not passed on
  a->start("05.03.12", "11:00:00");
  EXPECT_EQ(view_.aspects(), (std::vector<TAspect>{TAspect::DATA_ADD, TAspect::DATA_INIT}));
  EXPECT_EQ(d.lastSeen(), -1);
}

TEST_F(DerivedTest, MultiChannelWaitsForEverySource) {
  auto a = recording("a"), b = recording("b"), c = recording("c");
  AyPMultiMess sources{a.get(), b.get(), c.get()};
  // The series announces an index only once every source holds it, and lastIndex follows the
  // shortest source, giving 9.
  MultiKanalMess m(3, sources, "multi");
  Dependencies().AddDependent(&m, &view_);
  appendN(*a, 10);
  appendN(*b, 9);
  appendN(*c, 10);
  EXPECT_EQ(m.lastIndex(), 9);
  EXPECT_TRUE(view_.aspects().empty());  // the sources never agreed while a led
  b->append(1);
  EXPECT_EQ(view_.aspects(), (std::vector<TAspect>{TAspect::DATA_ADD}));
  EXPECT_EQ(m.lastSeen(), 10);

  journal_.clear();
  // Moving the current index to 5 in all three sources gives a single RECALC, not one per source,
  // and recalcCount stays 0.
  for (MultiMess* s : {a.get(), b.get(), c.get()}) s->setCurrent(5);
  EXPECT_EQ(view_.aspects(), (std::vector<TAspect>{TAspect::RECALC}));
  EXPECT_EQ(m.recalcCount(), 0);
  EXPECT_THROW(MultiKanalMess(17, sources, "too many"), ERangeError);
}

TEST_F(DerivedTest, SplitChannelsCarryNamesValuesAndChanges) {
  auto a = recording("a"), b = recording("b");
  AyPMultiMess sources{a.get(), b.get()};
  // Channels are named from the base name plus their index. Three channels means 0 to 2, so
  // channel(3) is null.
  SumSplit split(2, sources, "Spek", 3);
  std::vector<Heard> channelJournal;
  RecordingView v0("v0", channelJournal), v2("v2", channelJournal);
  Dependencies().AddDependent(split.channel(0), &v0);
  Dependencies().AddDependent(split.channel(2), &v2);
  EXPECT_EQ(split.channel(0)->getName(), "Spek0");
  EXPECT_EQ(split.channel(2)->getName(), "Spek2");
  EXPECT_EQ(split.channel(3), nullptr);

  a->append(10);
  b->append(5);  // the sources agree at index 1
  EXPECT_EQ(v0.aspects(), (std::vector<TAspect>{TAspect::DATA_ADD}));
  EXPECT_EQ(v2.aspects(), (std::vector<TAspect>{TAspect::DATA_ADD}));
  EXPECT_EQ(split.channel(2)->getPoint(1).raw, 45);
  EXPECT_EQ(split.channel(1)->currentRaw(), 30);
  std::array<int32_t, 16> raws{};
  // Fills one raw value per channel and returns the index's time, 1.0. For the absent index 5 it
  // returns 0.0 and clears the slots.
  EXPECT_EQ(split.getAllChannels(1, raws), 1.0);
  EXPECT_EQ((std::vector<int32_t>(raws.begin(), raws.begin() + 4)), (std::vector<int32_t>{15, 30, 45, 0}));
  EXPECT_EQ(split.getAllChannels(5, raws), 0.0);
  EXPECT_EQ(raws[1], 0);

  // addChannel appends Spek3. changed(REDRAW) reaches only the channels that have views, v0 and
  // v2, which makes two messages.
  KanalMess& extra = split.addChannel();
  EXPECT_EQ(extra.getName(), "Spek3");
  channelJournal.clear();
  split.changed(TAspect::REDRAW);
  EXPECT_EQ(channelJournal.size(), 2u);
}

TEST_F(DerivedTest, DestroyedSplitTellsItsChannelViewsFirst) {
  auto a = recording("a");
  AyPMultiMess sources{a.get()};
  auto split = std::make_unique<SumSplit>(1, sources, "S", 2);
  RecordingView splitView("split", journal_), channelView("channel", journal_);
  Dependencies().AddDependent(split.get(), &splitView);
  Dependencies().AddDependent(split->channel(1), &channelView);
  // Destroying the split tells channel 1's view DESTROID before the split's own view, and also
  // removes the split's entry on its source.
  split.reset();
  std::vector<std::string> order;
  for (const Heard& h : journal_) order.push_back(h.view + " " + aspectName(h.aspect));
  EXPECT_EQ(order, (std::vector<std::string>{"channel DESTROID", "split DESTROID"}));
  EXPECT_EQ(Dependencies().Count(), 0);  // the split's view on its source is gone too
}

TEST_F(DerivedTest, ADestroyedSourceIsForgotten) {
  auto a = recording("a"), b = recording("b");
  appendN(*a, 3);
  DualMess d(a.get(), b.get(), 1, "d", false);
  // Mode 1 reads from a, so index 2 is a's second sample, 101. Once a is destroyed, d drops the
  // pointer, reads 0 and has no index. Destroying b clears source2 and the last entries.
  EXPECT_EQ(d.getPoint(2).raw, 101);
  a.reset();
  EXPECT_EQ(d.source(), nullptr);
  EXPECT_EQ(d.getPoint(2).raw, 0);
  EXPECT_EQ(d.lastIndex(), -1);
  b.reset();
  EXPECT_EQ(d.source2(), nullptr);
  EXPECT_EQ(Dependencies().Count(), 0);
}

TEST_F(DerivedTest, ModelSwitchedMovesTheViewUnlessItIsASwitchToItself) {
  auto a = recording("a"), b = recording("b"), c = recording("c");
  DualMess d(a.get(), b.get(), 1, "d", false);
  // MODEL_SWITCHED with no replacement named leaves d on a. After setSwitchedTo(c), d moves both
  // its source and its registration to c, so a has no entry left and c's samples reach d's views.
  a->notify(TAspect::MODEL_SWITCHED);  // no replacement named: ignored
  EXPECT_EQ(d.source(), a.get());
  EXPECT_TRUE(Dependencies().isActive(a.get()));

  a->setSwitchedTo(c.get());
  a->notify(TAspect::MODEL_SWITCHED);
  EXPECT_EQ(d.source(), c.get());
  EXPECT_FALSE(Dependencies().isActive(a.get()));
  Dependencies().AddDependent(&d, &view_);
  c->append(1);
  EXPECT_EQ(view_.aspects(), (std::vector<TAspect>{TAspect::DATA_ADD}));

  // A switch of b to a gives d a as its second source too.
  b->setSwitchedTo(a.get());
  b->notify(TAspect::MODEL_SWITCHED);
  EXPECT_EQ(d.source2(), a.get());
}

TEST_F(DerivedTest, SuspendedViewsHoldBackTheSourcesChanges) {
  auto a = recording("a"), b = recording("b");
  DualMess d(a.get(), b.get(), 1, "d", false);
  Dependencies().AddDependent(&d, &view_);
  // While the views are suspended, a's appends produce nothing in the journal. After resuming, the
  // next append gets through.
  d.suspendViews(true);
  journal_.clear();
  appendN(*a, 2);
  EXPECT_TRUE(journal_.empty());
  d.suspendViews(false);
  a->append(3);
  EXPECT_FALSE(view_.aspects().empty());
}

}  // namespace
}  // namespace zovo
