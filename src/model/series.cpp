// Measurement series.
#include "model/series.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/encoding.h"
#include "platform/numerics.h"

namespace zovo {

// put and get copy values byte for byte in memory order, while stored blocks are documented as
// little-endian, so a big-endian build would write and read blocks the other way round.
static_assert(std::endian::native == std::endian::little, "series blocks are written in memory order");

namespace {

// Appends the sizeof(T) bytes of v exactly as they lie in memory, with no padding or length
// prefix.
template <typename T>
void put(std::string& out, T v) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof bytes);
}

// Fills a T from the next sizeof(T) bytes of the reader, which either delivers them all or throws.
template <typename T>
T get(const ReadBytes& read) {
  T v;
  read(&v, sizeof v);
  return v;
}

// A short text field: a length byte, then `field - 1` character bytes.
void putShortText(std::string& out, const std::string& utf8, size_t field) {
  // The field is always exactly `field` bytes: for field 11 and "mV" it is byte 2, 'm', 'V' and
  // eight zero bytes. Longer texts are cut to field - 1 bytes after the Windows-1252 conversion.
  std::string s = utf8ToCp1252(utf8);
  if (s.size() > field - 1) s.resize(field - 1);
  out.push_back(static_cast<char>(s.size()));
  out += s;
  out.append(field - 1 - s.size(), '\0');
}

std::string getShortText(const ReadBytes& read, size_t field) {
  char bytes[64];
  read(bytes, field);
  // The length byte is the file's word: it never reaches past the field.
  const size_t n = std::min<size_t>(static_cast<unsigned char>(bytes[0]), field - 1);
  return cp1252ToUtf8(std::string_view(bytes + 1, n));
}

}  // namespace

// The reader keeps a reference to `bytes`, so that view must outlive it; a failed read leaves the
// view unshortened.
ReadBytes memoryReader(std::string_view& bytes) {
  return [&bytes](void* data, size_t n) {
    if (n > bytes.size()) throw std::out_of_range("Stream read error");
    std::memcpy(data, bytes.data(), n);
    bytes.remove_prefix(n);
  };
}

// ---- MultiMess ---------------------------------------------------------------

MultiMess::MultiMess(std::string_view name, double channel, double offset, double factor,
                     std::string_view unitText)
    : unitText_(cutText(unitText, 10)), channel_(channel), offset_(offset), factor_(factor) {
  setName(name);
}

MultiMess::~MultiMess() { notify(TAspect::DESTROID); }

// maxSeen_ is taken after clearData, so peakIndex restarts from the emptied series' last index.
void MultiMess::initSeries() {
  date_.clear();
  time_.clear();
  switchedTo_ = nullptr;
  clearData();
  running_ = false;
  maxSeen_ = lastIndex();
  forgetCache();
}

void MultiMess::forgetCache() const {
  cacheIndex_ = -1;
  cacheTime_ = 0.0;
  cacheRaw_ = 0;
}

void MultiMess::setDateTimeTexts(std::string_view date, std::string_view time) {
  date_ = cutText(date, 10);
  time_ = cutText(time, 10);
}

void MultiMess::changed(TAspect aspect) {
  // Cached lookups can go stale when samples are replaced or a reading is rewritten, so the cache
  // is dropped before the views hear of it.
  if (aspect == TAspect::DATA_INIT || aspect == TAspect::RECALC) forgetCache();
  notify(aspect);
}

// 4 + 3 × 8 + 33 + 3 × 11 = 94 bytes, which is kSeriesCommonSize; load reads the fields in this
// same order.
void MultiMess::store(std::string& out) const {
  put<int32_t>(out, currentRaw_);
  put<double>(out, channel_);
  put<double>(out, offset_);
  put<double>(out, factor_);
  putShortText(out, rawName(), 33);
  putShortText(out, unitText_, 11);
  putShortText(out, date_, 11);
  putShortText(out, time_, 11);
}

void MultiMess::load(const ReadBytes& read) {
  currentRaw_ = get<int32_t>(read);
  channel_ = get<double>(read);
  offset_ = get<double>(read);
  factor_ = get<double>(read);
  setName(getShortText(read, 33));
  unitText_ = getShortText(read, 11);
  loaded_ = true;
  switchedTo_ = nullptr;
  date_ = getShortText(read, 11);
  time_ = getShortText(read, 11);
  // The data part is read whatever the date says, so that the next block's
  // reader finds the stream at its first byte.
  loadData(read);
  running_ = false;
  maxSeen_ = lastIndex();
  forgetCache();
  // Parsing comes last, so a date that does not convert throws only after the whole block, data
  // part included, has been consumed.
  if (!date_.empty()) parseStart();
}

// For example raw 100, factor 0.5 and offset 2 give 52.
double MultiMess::toPhysical(int32_t raw) const { return raw * factor_ + offset_; }

int32_t MultiMess::currentRaw() const { return currentRaw_; }

void MultiMess::clearData() {}

void MultiMess::appendValues(std::span<const int16_t> values, int32_t base, int32_t n) {
  // `base` shifts the positions: with base 1, k = 1..n reads values[0..n-1]; with base 0 it reads
  // values[1..n].
  for (int32_t k = 1; k <= n; ++k) {
    const int64_t pos = int64_t{k} - base;
    if (pos < 0 || pos >= static_cast<int64_t>(values.size())) throw ERangeError();
    appendRaw(values[static_cast<size_t>(pos)]);
  }
}

void MultiMess::start(std::string_view date, std::string_view time) {
  setDateTimeTexts(date, time);
  // parseStart runs before clearData, so an EConvertError leaves the samples and the recording
  // state as they were.
  parseStart();
  clearData();
  running_ = true;
  maxSeen_ = lastIndex();
  changed(TAspect::DATA_INIT);
}

void MultiMess::stop() { running_ = false; }

void MultiMess::setCurrent(int32_t raw) {
  if (!running_) return;
  currentRaw_ = raw;
  changed(TAspect::RECALC);
}

int32_t MultiMess::firstIndex() const { return 0; }
int32_t MultiMess::lastIndex() const { return -1; }
int32_t MultiMess::currentIndex() const { return running_ ? lastIndex() : 0; }

// Only grows: lowering lastIndex later does not lower the peak until start, load or initSeries
// resets it.
int32_t MultiMess::peakIndex() {
  maxSeen_ = std::max(maxSeen_, lastIndex());
  return maxSeen_;
}

double MultiMess::timeOf(int32_t) const { return 0.0; }
SeriesPoint MultiMess::getPoint(int32_t) const { return {}; }

namespace {
// The existing indices of center - half .. center + half (empty when from > to).
std::pair<int64_t, int64_t> windowOf(const MultiMess& s, int32_t center, int32_t half) {
  // The bounds are computed in 64 bits so that center ± half cannot overflow; for center 2, half 5
  // and indices 0..3 the window is 0..3.
  return {std::max<int64_t>(int64_t{center} - half, s.firstIndex()),
          std::min<int64_t>(int64_t{center} + half, s.lastIndex())};
}
}  // namespace

bool MultiMess::hasZeroIn(int32_t center, int32_t half) const {
  const auto [from, to] = windowOf(*this, center, half);
  for (int64_t i = from; i <= to; ++i)
    if (getPoint(static_cast<int32_t>(i)).raw == 0) return true;
  return false;
}

SeriesPoint MultiMess::windowMean(int32_t center, int32_t half) const {
  const auto [from, to] = windowOf(*this, center, half);
  SeriesPoint p;
  p.time = timeOf(center);
  if (from > to) return p;
  int32_t sum = 0;
  // With readings 1, 2 and 2 the sum is 5 and the mean 1.67, which rounds to 2.
  for (int64_t i = from; i <= to; ++i) sum = checkedAdd(sum, getPoint(static_cast<int32_t>(i)).raw);
  p.raw = nearest(static_cast<double>(sum) / static_cast<double>(to - from + 1));
  return p;
}

int32_t MultiMess::trailingMean(int32_t n) const {
  // For indices 0..5 there are 6 samples; n = 10 is cut to 6, so the mean covers all of them.
  const int64_t available = int64_t{lastIndex()} - firstIndex() + 1;
  const int64_t count = std::min<int64_t>(n, available);
  if (count <= 0) return 0;
  int32_t sum = 0;
  for (int64_t i = lastIndex() - count + 1; i <= lastIndex(); ++i)
    sum = checkedAdd(sum, getPoint(static_cast<int32_t>(i)).raw);
  return nearest(static_cast<double>(sum) / count);
}

double MultiMess::trailingVariance(int32_t n) const {
  const int64_t available = int64_t{lastIndex()} - firstIndex() + 1;
  // The sample-count test comes before the n <= 0 test, so n = 0 on an empty series still yields
  // 0.0.
  if (available < n) return 100.0;  // marks too few samples
  if (n <= 0) return 0.0;
  // The deviations are taken from the rounded mean: for 1, 2 and 4 the mean 2.33 rounds to 2, the
  // squares are 1, 0 and 4, and the result is 5 / 3.
  const int64_t mean = trailingMean(n);
  int64_t sum = 0;
  for (int64_t i = int64_t{lastIndex()} - n + 1; i <= lastIndex(); ++i) {
    const int64_t d = getPoint(static_cast<int32_t>(i)).raw - mean;
    sum += d * d;
  }
  return static_cast<double>(sum) / n;
}

std::string MultiMess::dateText() const { return numDateToAlpha(date_); }
std::string MultiMess::timeText() const { return time_; }
void MultiMess::suspendSource(bool) {}
void MultiMess::appendRaw(int32_t) {}
void MultiMess::loadData(const ReadBytes&) {}

SeriesValue MultiMess::getValue(int32_t index) const {
  const SeriesPoint p = getPoint(index);
  return {p.time, toPhysical(p.raw)};
}

FoundSample MultiMess::findTime(double x) const {
  // A repeated lookup of the cached time answers at once; a later time starts the bisection at the
  // cached index, which lies at or before x.
  if (x == cacheTime_) return {cacheIndex_, timeOf(cacheIndex_), cacheRaw_};
  int32_t lo = -1;
  if (x > cacheTime_) lo = cacheIndex_;
  int32_t hi = lastIndex();
  do {
    const int32_t mid = static_cast<int32_t>(lo + (int64_t{hi} - lo) / 2);
    // The loop keeps timeOf(lo) <= x and narrows lo and hi until they are adjacent.
    if (timeOf(mid) > x)
      hi = mid;
    else
      lo = mid;
  } while (int64_t{hi} - lo > 1);
  const SeriesPoint atHi = getPoint(hi);
  // hi is taken when its time is at or below x, as when x lies past the last sample; with interval
  // 0.5, x = 1.2 ends at index 2, time 1.0.
  if (atHi.time <= x + 1e-10) return {hi, atHi.time, atHi.raw};
  const SeriesPoint atLo = getPoint(lo);
  return {lo, atLo.time, atLo.raw};
}

void MultiMess::append(int32_t raw) {
  if (!running_) return;
  appendRaw(raw);
  setLast(raw);
}

void MultiMess::setLast(int32_t raw) {
  currentRaw_ = raw;
  changed(TAspect::DATA_ADD);
}

void MultiMess::resetSearch() {
  forgetCache();
  running_ = false;
}

void MultiMess::parseStart() {
  // The text is recognised by its separators at fixed positions: '.' at 2 and 5 is the numeric
  // form, '-' at 2 and 6 the dash form, anything else the alphabetic form.
  if (date_.size() >= 6 && date_[2] == '.' && date_[5] == '.') {
    // already numeric
  } else if (date_.size() >= 7 && date_[2] == '-' && date_[6] == '-') {
    date_ = dashDateToNum(date_);
  } else {
    date_ = alphaDateToNum(date_);
  }
  startDateTime_ = textToDateTime(date_, time_);
  const auto t = parseTimeText(time_);
  // By this point date_ is already converted and startDateTime_ set, so a bad time throws with
  // those changes kept.
  if (!t) throw EConvertError("'" + time_ + "' is not a valid time");
  startTime_ = *t;
}

// ---- RingMess ----------------------------------------------------------------

RingMess::RingMess(std::string_view name, double channel, double offset, double factor,
                   std::string_view unitText, double interval)
    : MultiMess(name, channel, offset, factor, unitText), interval_(interval) {
  initSeries();
}

void RingMess::clearData() {
  resetSearch();
  data_.fill(0);
  lastIndex_ = 0;
}

// With 8,500 samples in ring mode the oldest held index is 8,500 - 7,999 = 501.
int32_t RingMess::firstIndex() const { return ring_ && lastIndex_ >= kSlots ? lastIndex_ - (kSlots - 1) : 0; }

double RingMess::timeOf(int32_t index) const { return index <= 0 ? 0.0 : index * interval_; }

SeriesPoint RingMess::getPoint(int32_t index) const {
  SeriesPoint p;
  // The time is computed even for indices that hold no sample, which read as raw 0.
  p.time = index * interval_;
  // Index 0 is the start, a reading of 0: its slot is the one the 8,000th
  // sample of a series without ring mode takes.
  if (index <= 0 || index > lastIndex_) return p;
  // These slots have been overwritten: with last index 8,500, index 500 reads 0 while 501 still
  // holds its sample.
  if (ring_ && int64_t{index} <= int64_t{lastIndex_} - kSlots) return p;
  // Index 8,000 lands in slot 0, the slot that index 0 would use, which is why index 0 is answered
  // before this line.
  p.raw = data_[static_cast<size_t>(index % kSlots)];
  return p;
}

void RingMess::appendRaw(int32_t raw) {
  if (!ring_ && lastIndex_ >= kSlots) return;  // full: dropped
  lastIndex_ = checkedAdd(lastIndex_, 1);
  data_[static_cast<size_t>(lastIndex_ % kSlots)] = raw;
}

void RingMess::appendAtTime(int32_t raw, TDateTime time) {
  if (running_ && interval_ > 0) {
    // TDateTime counts days, so × 86400 gives seconds; the lag is measured from where the series'
    // own clock stands.
    const double lag = (time - startDateTime_) * 86400.0 - lastIndex_ * interval_;
    const double intervals = lag / interval_;
    // A non-finite ratio, as from interval 0, counts as one interval, so nothing is interpolated.
    const int64_t n = std::isfinite(intervals) ? nearest64(std::clamp(intervals, -1.0, 1e9)) : 1;
    // Room for the interpolated readings and the new one.
    const int64_t room = ring_ ? kSlots - 1 : std::max<int64_t>(0, int64_t{kSlots} - lastIndex_ - 1);
    const int64_t missing = std::min(n - 1, room);
    const int64_t last = currentRaw_;
    // With interval 1 s, last index 10, 13 s after the start, current 0 and raw 30, n = 3 gives 10
    // and 20, then append stores 30 at index 13.
    for (int64_t k = 1; k <= missing; ++k) appendRaw(static_cast<int32_t>(last + (raw - last) * k / n));
  }
  append(raw);
}

void RingMess::store(std::string& out) const {
  MultiMess::store(out);
  put<double>(out, interval_);
  put<int32_t>(out, lastIndex_);
  // 94 + 8 + 4 + 32,000 bytes, which is kRingBlockSize.
  out.append(reinterpret_cast<const char*>(data_.data()), sizeof data_);
}

void RingMess::loadData(const ReadBytes& read) {
  interval_ = get<double>(read);
  // A negative stored index is read as an empty series.
  lastIndex_ = std::max(0, get<int32_t>(read));
  read(data_.data(), sizeof data_);
}

void RingMessDummy::loadData(const ReadBytes& read) {
  interval_ = get<double>(read);
  lastIndex_ = std::max(0, get<int32_t>(read));
  // 94 + 8 + 4 + 4 bytes, which is kOldRingBlockSize; the slots are not touched.
  get<int32_t>(read);  // the old layout's last word, not kept
}

// ---- CollMess ----------------------------------------------------------------

CollMess::CollMess(std::string_view name, double channel, double offset, double factor,
                   std::string_view unitText)
    : MultiMess(name, channel, offset, factor, unitText) {
  initSeries();
}

CollMess::~CollMess() = default;

void CollMess::appendAt(int32_t raw, double x) {
  if (!running_) return;
  // The point waits in pending_ until append, through appendRaw, moves it into the collection;
  // while not recording none is made.
  pending_ = std::make_unique<TDataPoint>(TDataPoint{x, 0});
  lastPoint_ = pending_.get();
  append(raw);
}

void CollMess::appendRaw(int32_t raw) {
  // Each point goes into the collection once: a second appendRaw without a
  // new appendAt has no point to store into.
  if (!pending_) return;
  pending_->raw = raw;
  points_.Insert(pending_.get());
  (void)pending_.release();  // the collection owns it now
}

void CollMess::setCurrent(int32_t raw) {
  // The point is rewritten before the base class announces RECALC, which also drops a cached copy
  // of its old reading.
  if (running_ && lastPoint_) lastPoint_->raw = raw;
  MultiMess::setCurrent(raw);
}

void CollMess::clearData() {
  resetSearch();
  points_.FreeAll();
  lastPoint_ = nullptr;
  pending_.reset();
}

double CollMess::timeOf(int32_t index) const {
  // An index past the end gives the last point's time, and an empty series gives 0.0.
  index = std::min(index, lastIndex());
  if (index < 0) return 0.0;
  return points_.At(index)->x;
}

SeriesPoint CollMess::getPoint(int32_t index) const {
  if (index < 0 || index > lastIndex()) return {};
  if (index == cacheIndex_) return {cacheTime_, cacheRaw_};
  const TDataPoint* p = points_.At(index);
  // This cache is what findTime starts from, so each getPoint moves findTime's starting index.
  cacheIndex_ = index;
  cacheTime_ = p->x;
  cacheRaw_ = p->raw;
  return {p->x, p->raw};
}

}  // namespace zovo
