// Derived and multi-channel series.
#include "model/derived_series.h"

#include <algorithm>

#include "platform/numerics.h"

namespace zovo {

// ---- MessView ----------------------------------------------------------------

MessView::MessView(DerivedMess* owner, MultiMess* model, std::string_view name)
    : TMVCView(name), owner_(owner), model_(model) {
  // The view registers in its constructor so that it receives the source's changes from the start.
  // With a null source it stays unregistered, and update then returns at once because model_ is
  // null.
  if (model_) Dependencies().AddDependent(model_, this);
}

// This is also called from the destructor. After a DESTROID or a switch, model_ already names the
// current source, so only the registration that still exists is removed.
void MessView::done() {
  if (model_) Dependencies().RemoveDependent(model_, this);
}

void MessView::update(TAspect aspect, TMVCModel* model) {
  // Messages from any model other than the one currently observed are dropped, for example one
  // from a source this view has already moved away from.
  if (model != model_ || !model_) return;
  switch (aspect) {
    case TAspect::DESTROID: {
      // The pointer is kept before model_ is cleared so that the owner can compare it with its own
      // source pointers and drop every match. Deregistering first means the departing model no
      // longer reaches this view.
      MultiMess* gone = model_;
      Dependencies().RemoveDependent(gone, this);
      model_ = nullptr;
      owner_->sourceDestroyed(gone);
      break;
    }
    case TAspect::MODEL_SWITCHED: {
      MultiMess* old = model_;
      MultiMess* replacement = old->switchTarget();
      if (replacement == old) return;  // a switch to itself changes nothing
      model_ = replacement;
      // The owner receives the old model, not the replacement. This lets it tell which of its
      // sources switched (DualMess compares it with source2_), and it then calls switchTarget
      // itself to follow.
      owner_->sourceChanged(TAspect::MODEL_SWITCHED, old);
      Dependencies().RemoveDependent(old, this);
      Dependencies().AddDependent(replacement, this);
      break;
    }
    default:
      owner_->sourceChanged(aspect, model_);
  }
}

// ---- DerivedMess -------------------------------------------------------------

DerivedMess::DerivedMess(MultiMess* source, std::string_view name)
    : MultiMess(name, source ? source->getChannel() : 0.0, 0.0, 1.0, source ? source->unitText() : ""),
      source_(source),
      sourceView_(this, source, name) {
  initSeries();
  loaded_ = false;
  // The texts are set from the source once, here. The dateText and timeText overrides below read
  // the source's date and time again on each call.
  if (source_) setDateTimeTexts(source_->date(), source_->time());
}

// This only drops the primary source. DualMess and MultiKanalMess extend it to their other
// sources.
void DerivedMess::sourceDestroyed(MultiMess* model) {
  if (source_ == model) source_ = nullptr;
}

void DerivedMess::load(const ReadBytes&) {}
void DerivedMess::store(std::string&) const {}

// Without a source, the raw value is returned unchanged as the physical value, which matches the
// offset 0 and factor 1 given to the base.
double DerivedMess::toPhysical(int32_t raw) const { return source_ ? source_->toPhysical(raw) : raw; }
// This goes through the virtual currentIndex and getPoint, so a descendant's overrides of either
// decide the result.
int32_t DerivedMess::currentRaw() const { return getPoint(currentIndex()).raw; }
int32_t DerivedMess::firstIndex() const { return source_ ? source_->firstIndex() : 0; }
int32_t DerivedMess::currentIndex() const { return source_ ? source_->currentIndex() : 0; }
int32_t DerivedMess::peakIndex() { return source_ ? source_->peakIndex() : -1; }
double DerivedMess::timeOf(int32_t index) const { return source_ ? source_->timeOf(index) : 0.0; }
SeriesPoint DerivedMess::getPoint(int32_t index) const { return source_ ? source_->getPoint(index) : SeriesPoint{}; }
std::string DerivedMess::dateText() const { return source_ ? source_->date() : std::string(); }
std::string DerivedMess::timeText() const { return source_ ? source_->time() : std::string(); }

void DerivedMess::suspendSource(bool flag) {
  if (source_) source_->suspendSource(flag);
}

// MODEL_SWITCHED only repoints source_ and announces nothing. DATA_INIT runs the virtual clearData
// before announcing, so observers see the derived state already reset.
void DerivedMess::onSourceChanged(TAspect aspect) {
  switch (aspect) {
    case TAspect::MODEL_SWITCHED:
      if (source_) source_ = source_->switchTarget();
      break;
    case TAspect::DATA_INIT:
      clearData();
      changed(TAspect::DATA_INIT);
      break;
    default:
      changed(aspect);
  }
}

// ---- DualMess ----------------------------------------------------------------

namespace {
// A missing source gives -1, which is below every valid index, so comparisons against it never
// report a new point.
int32_t lastOf(const MultiMess* s) { return s ? s->lastIndex() : -1; }
int32_t currentOf(const MultiMess* s) { return s ? s->currentIndex() : -1; }
}  // namespace

// An out-of-range mode is not rejected: a mode of 5 or -1 becomes 0.
DualMess::DualMess(MultiMess* source1, MultiMess* source2, int32_t mode, std::string_view name, bool flag)
    : DerivedMess(source1, name),
      mode_(mode >= 0 && mode <= 2 ? mode : 0),
      source2_(source2),
      sourceView2_(this, source2, name),
      flag_(flag) {}

// In mode 2 the second source leads, so its indices are used. Modes 0 and 1 follow the first
// source.
int32_t DualMess::lastIndex() const { return lastOf(mode_ == 2 ? source2_ : source_); }

int32_t DualMess::currentIndex() const { return currentOf(mode_ == 2 ? source2_ : source_); }

// The value -1 makes index 0 count as a new point on the next check.
void DualMess::clearData() { lastSeen_ = -1; }

void DualMess::suspendViews(bool flag) {
  sourceView_.suspend(flag);
  sourceView2_.suspend(flag);
}

PairPoint DualMess::getPair(int32_t index) const {
  PairPoint p;
  auto pointOf = [index](const MultiMess* s) { return s ? s->getPoint(index) : SeriesPoint{}; };
  auto rawAt = [](const MultiMess* s, double t) { return s ? s->findTime(t).raw : 0; };
  switch (mode_) {
    case 0: {
      const SeriesPoint a = pointOf(source_);
      const SeriesPoint b = pointOf(source2_);
      // In mode 0 both sources are read at the same index and the time comes from the second
      // source.
      p = {b.time, a.raw, b.raw};
      break;
    }
    case 1: {
      const SeriesPoint a = pointOf(source_);
      // In mode 1 the first source's time is used to look up the second source with findTime.
      p = {a.time, a.raw, rawAt(source2_, a.time)};
      break;
    }
    default: {
      const SeriesPoint b = pointOf(source2_);
      p = {b.time, rawAt(source_, b.time), b.raw};
    }
  }
  return p;
}

void DualMess::sourceChanged(TAspect aspect, MultiMess* model) {
  switch (aspect) {
    case TAspect::DATA_INIT:
      // Only the primary source's DATA_INIT clears and announces, so a reset of both sources is
      // announced once.
      if (model == source_) onSourceChanged(TAspect::DATA_INIT);
      return;
    case TAspect::REINDEX:
      // REINDEX passes only when both current indices are equal. If source 1 is at 7 and source 2
      // at 6, it is held back until the second source catches up. Two missing sources both give -1
      // and so agree.
      if (currentOf(source_) == currentOf(source2_)) onSourceChanged(TAspect::REINDEX);
      return;
    case TAspect::MODEL_SWITCHED:
      // The second source is followed here because onSourceChanged only repoints source_.
      if (model == source2_)
        source2_ = source2_->switchTarget();
      else
        onSourceChanged(TAspect::MODEL_SWITCHED);
      return;
    default:
      break;
  }
  // After a RECALC, lastSeen_ is reset so that the current last point counts as new again, and the
  // cached index is forgotten.
  if (aspect == TAspect::RECALC) {
    lastSeen_ = -1;
    cacheIndex_ = -1;
  }
  // A missing or stopped primary source lets every change through unfiltered.
  if (!source_ || !source_->isRunning()) {
    onSourceChanged(aspect);
    return;
  }
  // While recording, only a new complete point is announced.
  const int32_t last1 = lastOf(source_);
  const int32_t last2 = lastOf(source2_);
  int32_t newLast = -1;
  bool complete = false;
  switch (mode_) {
    // The comma operator runs both assignments in each case. For example, in mode 0 with lastSeen_
    // 4, last1 5 and last2 4, the point is not complete. Once last2 reaches 5 it is complete and
    // lastSeen_ becomes 5.
    case 0: complete = last1 > lastSeen_ && last1 == last2, newLast = last1; break;
    case 1: complete = last1 > lastSeen_, newLast = last1; break;
    default: complete = last2 > lastSeen_, newLast = last2;
  }
  if (!complete) return;
  lastSeen_ = newLast;
  onSourceChanged(aspect);
}

void DualMess::sourceDestroyed(MultiMess* model) {
  // The base drops source_, and then the second source is dropped as well. If both pointers are
  // the same series, both are cleared.
  DerivedMess::sourceDestroyed(model);
  if (source2_ == model) source2_ = nullptr;
}

// ---- MultiKanalMess ----------------------------------------------------------

MultiKanalMess::MultiKanalMess(int32_t count, const AyPMultiMess& sources, std::string_view name)
    : DerivedMess(sources[0], name), sources_(sources), count_(rangeChecked(count, 1, kMaxSources)) {
  // A missing source gets channel 0.0. The values are not refreshed after a source switch.
  for (int32_t k = 0; k < count_; ++k) channels_[k] = sources_[k] ? sources_[k]->getChannel() : 0.0;
  // Source 0 is watched by the inherited sourceView_, so slot k - 1 holds the view on source k.
  for (int32_t k = 1; k < count_; ++k) views_[k - 1].emplace(this, sources_[k], name);
}

int32_t MultiKanalMess::lastIndex() const {
  int32_t last = lastOf(source_);
  // The minimum is taken only when the first source has more than one point. For example, last
  // indices of 10, 8 and -1 give -1, while a first source at 0 or -1 returns its own value.
  if (last > 0)
    for (int32_t k = 1; k < count_; ++k) last = std::min(last, lastOf(sources_[k]));
  return last;
}

void MultiKanalMess::clearData() {
  recalcCount_ = 0;
  // Starting at -2 lets even an empty source (last index -1) pass the new-point test.
  lastSeen_ = -2;
}

void MultiKanalMess::suspendViews(bool flag) {
  sourceView_.suspend(flag);
  for (int32_t k = 1; k < count_; ++k) views_[k - 1]->suspend(flag);
}

// A null source reports -1, so it agrees only when the primary source's current index is also -1.
bool MultiKanalMess::sourcesAgree() const {
  const int32_t current = currentOf(source_);
  for (int32_t k = 0; k < count_; ++k)
    if (currentOf(sources_[k]) != current) return false;
  return true;
}

void MultiKanalMess::sourceChanged(TAspect aspect, MultiMess* model) {
  switch (aspect) {
    case TAspect::DATA_INIT:
      if (model == source_) onSourceChanged(TAspect::DATA_INIT);
      return;
    case TAspect::REDRAW:
      // REDRAW marks the current last point as seen, so later changes are not announced again
      // until a newer point arrives.
      lastSeen_ = lastOf(source_);
      onSourceChanged(TAspect::REDRAW);
      return;
    case TAspect::REINDEX:
      if (sourcesAgree()) onSourceChanged(TAspect::REINDEX);
      return;
    case TAspect::MODEL_SWITCHED:
      // The message carries the old model, so every entry of sources_ that held it, including
      // entry 0, is moved to its replacement.
      if (model == source_) onSourceChanged(TAspect::MODEL_SWITCHED);
      for (int32_t k = 0; k < count_; ++k)
        if (sources_[k] == model) sources_[k] = model->switchTarget();
      return;
    default:
      break;
  }
  // Changes other than RECALC pass only when the primary source has a point beyond lastSeen_.
  if (aspect != TAspect::RECALC && lastOf(source_) <= lastSeen_) return;
  const bool agree = sourcesAgree();
  // RECALCs are counted without checking which source sent them. With count 3, the first two
  // return and the third resets the counter and passes if the sources agree.
  if (aspect == TAspect::RECALC) {
    // One RECALC per round in which every source announced one.
    if (++recalcCount_ != count_) return;
    recalcCount_ = 0;
  }
  if (!agree) return;
  lastSeen_ = lastOf(source_);
  onSourceChanged(aspect);
}

void MultiKanalMess::sourceDestroyed(MultiMess* model) {
  DerivedMess::sourceDestroyed(model);
  // Every entry is checked, so a source listed more than once is dropped from all of its slots.
  for (auto& s : sources_)
    if (s == model) s = nullptr;
}

// ---- KanalSplitMess ------------------------------------------------------------

KanalSplitMess::KanalSplitMess(int32_t count, const AyPMultiMess& sources, std::string_view name,
                               int32_t channelCount)
    : MultiKanalMess(count, sources, name), channelCount_(rangeChecked(channelCount, 0, kMaxSources)) {
  while (built_ < channelCount_) addChannel();
}

KanalSplitMess::~KanalSplitMess() {
  // The channel series are reset here, in slot order, before the base parts are destroyed, so each
  // KanalMess goes while the split series it reads from is still whole.
  for (auto& c : channels_) c.reset();
}

KanalMess& KanalSplitMess::addChannel() {
  // built_ counts the slots filled. Once it reaches 16, further channels are rejected.
  if (built_ >= kMaxSources) throw ERangeError();
  channels_[built_] = std::make_unique<KanalMess>(this, built_);
  // The new series takes the slot's number, and built_ is incremented only after the series is
  // created.
  return *channels_[built_++];
}

// Indices outside 0 to 15, and slots not yet built, give nullptr.
KanalMess* KanalSplitMess::channel(int32_t k) const {
  return k >= 0 && k < kMaxSources ? channels_[k].get() : nullptr;
}

void KanalSplitMess::changed(TAspect aspect) {
  // The split series announces first, then each built channel in slot order.
  MultiKanalMess::changed(aspect);
  for (int32_t k = 0; k < built_; ++k) channels_[k]->changed(aspect);
}

SeriesPoint KanalSplitMess::getChannelPoint(const KanalMess* ch, int32_t index) const {
  // The channel is found by comparing pointers. A series that is not one of this split's channels
  // gets an empty point.
  for (int32_t k = 0; k < built_; ++k)
    if (channels_[k].get() == ch) return getChannelValue(k, index);
  return {};
}

double KanalSplitMess::getAllChannels(int32_t index, std::span<int32_t, kMaxSources> raws) const {
  // The index is checked against the primary source's last index, not this series' lastIndex, and
  // only the first channelCount_ entries are zeroed.
  if (index < 0 || index > lastOf(source_)) {
    std::fill(raws.begin(), raws.begin() + channelCount_, 0);
    return 0.0;
  }
  double time = 0.0;
  for (int32_t k = 0; k < channelCount_; ++k) {
    const SeriesPoint p = getChannelValue(k, index);
    // The time kept is the last channel's. With channelCount_ 0, the time is 0 and raws are left
    // as passed in.
    time = p.time;
    raws[k] = p.raw;
  }
  cacheTime_ = time;
  // All 16 entries are cached, including any beyond channelCount_ that the caller left in raws.
  std::copy(raws.begin(), raws.end(), channelRaw_.begin());
  cacheIndex_ = index;
  return time;
}

double KanalSplitMess::currentChannels(std::span<int32_t, kMaxSources> raws) const {
  return getAllChannels(currentIndex(), raws);
}

int32_t KanalSplitMess::currentChannelRaw(const KanalMess* ch) const {
  return getChannelPoint(ch, currentIndex()).raw;
}

// Channel times come from the primary source directly. Without one, every time is 0.
double KanalSplitMess::timeOfChannel(int32_t index) const { return source_ ? source_->timeOf(index) : 0.0; }

// ---- KanalMess -----------------------------------------------------------------

KanalMess::KanalMess(KanalSplitMess* source, int32_t k)
    : MultiMess(source->getName() + std::to_string(k), 0.0, 0.0, 1.0, ""), source_(source) {
  initSeries();
  loaded_ = false;
}

// The channel series holds no samples, so its current reading comes from the split series at the
// split's current index.
int32_t KanalMess::currentRaw() const { return source_->currentChannelRaw(this); }

}  // namespace zovo
