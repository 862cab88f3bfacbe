// Measurement series: MultiMess and its stored kinds, the 8,000-sample ring
// series RingMess (with RingMessDummy for old blocks) and the collection-backed
// series CollMess.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "model/collect.h"
#include "model/date_hex.h"
#include "model/mvc.h"

namespace zovo {

class MultiMess;
using PMultiMess = MultiMess*;
/// A group of up to 16 series, as groups pass to multi-channel series, charts and fits.
using AyPMultiMess = std::array<PMultiMess, 16>;

/// Reads exactly n bytes into data or throws; how a series block is read.
using ReadBytes = std::function<void(void* data, size_t n)>;
/// A ReadBytes over bytes in memory: each read takes the next bytes of
/// `bytes` (which it shortens); a read past the end throws std::out_of_range
/// "Stream read error".
ReadBytes memoryReader(std::string_view& bytes);

/// One sample: its time (in the kind's unit) and raw reading.
struct SeriesPoint {
  double time = 0.0;
  int32_t raw = 0;
};
/// One sample in physical units.
struct SeriesValue {
  double time = 0.0;
  double value = 0.0;
};
/// The answer of findTime: the sample's index, time and raw reading.
struct FoundSample {
  int32_t index = -1;
  double time = 0.0;
  int32_t raw = 0;
};

/// Byte sizes of the stored blocks: the common fields, the ring series'
/// block and the block of version 2.29 files (no samples).
inline constexpr size_t kSeriesCommonSize = 94;
inline constexpr size_t kRingBlockSize = 32'106;
inline constexpr size_t kOldRingBlockSize = 110;

/// A time series of raw integer readings with a linear scaling
/// (value = raw * factor + offset), a name, a unit and a recording state.
/// Every change is announced to the registry: start -> DATA_INIT, a sample
/// added through append -> DATA_ADD, setCurrent while recording -> RECALC,
/// destruction -> DESTROID. clearData, stop, load, appendRaw and
/// appendValues announce nothing. Indices outside the existing range read
/// as raw 0. Main thread.
class MultiMess : public TMVCModel {
 public:
  /// Name cut to 32 characters, unit to 10; current raw 0; not recording.
  MultiMess(std::string_view name, double channel, double offset, double factor, std::string_view unitText);
  /// Announces DESTROID (the views end their registrations).
  ~MultiMess() override;

  // ---- virtual operations -------------------------------------------------
  /// DATA_INIT and RECALC first forget the search cache; then notify.
  virtual void changed(TAspect aspect);
  /// Reads the series from a block: the common fields, then the kind's data
  /// (loadData), always the whole block. When the date read is not empty
  /// the start is parsed (EConvertError when it does not convert, after the
  /// block was read). Leaves the series stopped and `loaded`; announces nothing.
  virtual void load(const ReadBytes& read);
  /// Appends the common fields: current raw, channel, offset, factor, name
  /// (33-byte short text), unit, date, time (11 bytes each), little-endian,
  /// texts in Windows-1252.
  virtual void store(std::string& out) const;
  virtual double toPhysical(int32_t raw) const;
  virtual int32_t currentRaw() const;
  /// Removes all samples and ends recording.
  virtual void clearData();
  /// appendRaw of values[k - base] for k = 1 .. n, each widened with its
  /// sign; no recording check, no announcement. ERangeError when a position
  /// lies outside `values`.
  virtual void appendValues(std::span<const int16_t> values, int32_t base, int32_t n);
  /// Starts recording: copies the texts (10 characters each), parses the
  /// start (EConvertError when it does not convert; the texts stay), clears
  /// the samples and announces DATA_INIT.
  virtual void start(std::string_view date, std::string_view time);
  virtual void stop();
  /// While recording: current raw := raw and RECALC; otherwise nothing.
  virtual void setCurrent(int32_t raw);
  virtual int32_t firstIndex() const;
  virtual int32_t lastIndex() const;
  /// While recording lastIndex, otherwise 0.
  virtual int32_t currentIndex() const;
  /// The highest lastIndex seen so far (by this call and at start and load).
  virtual int32_t peakIndex();
  virtual double timeOf(int32_t index) const;
  virtual SeriesPoint getPoint(int32_t index) const;
  /// True when a raw reading of 0 lies in center - half .. center + half
  /// (limited to the existing indices); false for an empty window.
  virtual bool hasZeroIn(int32_t center, int32_t half) const;
  /// The rounded mean raw reading of that window (0 when empty), with the
  /// time of `center`.
  virtual SeriesPoint windowMean(int32_t center, int32_t half) const;
  /// The population variance of the last n raw readings around their
  /// rounded mean; 100.0 when fewer than n samples exist.
  virtual double trailingVariance(int32_t n) const;
  /// The rounded mean of the last n raw readings (n limited to the samples
  /// there are; 0 for n <= 0).
  virtual int32_t trailingMean(int32_t n) const;
  /// The start date in the alphabetic form (01FEB2010).
  virtual std::string dateText() const;
  /// The start time text as stored.
  virtual std::string timeText() const;
  /// Nothing here; derived series pass it on to their sources.
  virtual void suspendSource(bool flag);
  /// Stores a sample (per kind); no recording check, no announcement.
  virtual void appendRaw(int32_t raw);
  /// Reads the kind's data part of a block.
  virtual void loadData(const ReadBytes& read);

  // ---- plain operations -----------------------------------------------------
  double getChannel() const { return channel_; }
  TDateTime getStartTime() const { return startDateTime_; }
  bool isRunning() const { return running_; }
  bool isLoaded() const { return loaded_; }
  const std::string& unitText() const { return unitText_; }
  double offset() const { return offset_; }
  double factor() const { return factor_; }
  /// The stored start date ("dd.mm.yy" once started) and time texts.
  const std::string& date() const { return date_; }
  const std::string& time() const { return time_; }
  /// getPoint with the reading in physical units.
  SeriesValue getValue(int32_t index) const;
  /// The last sample at or before time x, by bisection with a one-entry
  /// cache (index -1 when x lies before every sample; a time within 1e-10
  /// below a sample finds that sample).
  FoundSample findTime(double x) const;
  /// While recording: appendRaw(raw), then setLast(raw).
  void append(int32_t raw);
  /// current raw := raw, then DATA_ADD.
  void setLast(int32_t raw);
  /// The series that replaces this one when it announces MODEL_SWITCHED,
  /// or the series itself.
  MultiMess* switchTarget() { return switchedTo_ ? switchedTo_ : this; }
  void setSwitchedTo(MultiMess* target) { switchedTo_ = target; }
  /// Forgets the search cache and ends recording.
  void resetSearch();
  /// Brings the date to the numeric form and computes the start values.
  /// Throws EConvertError.
  void parseStart();

 protected:
  /// What the stored kinds' constructors finish with: empty date and time,
  /// no replacement, no samples, not recording.
  void initSeries();
  void forgetCache() const;
  void setUnitText(std::string_view unit) { unitText_ = cutText(unit, 10); }
  void setDateTimeTexts(std::string_view date, std::string_view time);

  bool loaded_ = false;
  int32_t currentRaw_ = 0;
  MultiMess* switchedTo_ = nullptr;
  std::string unitText_;
  double channel_;
  double offset_;
  double factor_;
  // The last point getPoint fetched (kinds that fill it).
  mutable int32_t cacheIndex_ = -1;
  mutable double cacheTime_ = 0.0;
  mutable int32_t cacheRaw_ = 0;
  int32_t maxSeen_ = 0;
  bool running_ = false;
  std::string date_;
  std::string time_;
  TDateTime startDateTime_ = 0.0;
  TDateTime startTime_ = 0.0;
};

/// A series of up to 8,000 samples held inline. Sample i (from 1) has time
/// i * interval seconds and lives in slot i mod 8000; index 0 stands for the
/// start, a reading of 0 at time 0. In ring mode (the default) the oldest
/// samples are overwritten; without it samples beyond the 8,000th are dropped.
class RingMess : public MultiMess {
 public:
  static constexpr int32_t kSlots = 8000;

  RingMess(std::string_view name, double channel, double offset, double factor, std::string_view unitText,
           double interval);

  void clearData() override;
  /// In ring mode with 8,000 or more samples the oldest still held; else 0.
  int32_t firstIndex() const override;
  int32_t lastIndex() const override { return lastIndex_; }
  double timeOf(int32_t index) const override;
  SeriesPoint getPoint(int32_t index) const override;
  void appendRaw(int32_t raw) override;
  /// The common fields, interval, last index and all 8,000 slots.
  void store(std::string& out) const override;
  /// Interval, last index and the 8,000 slots.
  void loadData(const ReadBytes& read) override;

  virtual int32_t sampleCount() const { return lastIndex_; }
  virtual void setNoRing() { ring_ = false; }
  virtual void setInterval(double seconds) { interval_ = seconds; }
  virtual bool isFull() const { return lastIndex_ >= kSlots; }

  /// Appends a reading taken at `time` to a recording series, first filling
  /// the sampling intervals missed since the series' own clock (start date
  /// and time + lastIndex * interval) with readings interpolated from the
  /// current one, without announcement; never more than the free capacity.
  void appendAtTime(int32_t raw, TDateTime time);

  double interval() const { return interval_; }
  bool ringMode() const { return ring_; }

 protected:
  int32_t lastIndex_ = 0;
  double interval_;
  bool ring_ = true;
  std::array<int32_t, kSlots> data_{};
};

/// A ring series that reads the short block of version 2.29 files: interval,
/// last index and one discarded word, no samples.
class RingMessDummy : public RingMess {
 public:
  using RingMess::RingMess;
  void loadData(const ReadBytes& read) override;
};

/// A point of a collection-backed series.
struct TDataPoint {
  double x = 0.0;
  int32_t raw = 0;
};

/// The point collection of CollMess (limit 1000, growth step 100).
class Tt_dataCollection : public TCollection<TDataPoint> {
 public:
  Tt_dataCollection() : TCollection(1000, 100) {}
};

/// A series of points (x, raw) appended one by one with appendAt; indices
/// 0 .. number of points - 1. Its points are not stored in blocks.
class CollMess : public MultiMess {
 public:
  CollMess(std::string_view name, double channel, double offset, double factor, std::string_view unitText);
  ~CollMess() override;

  /// While recording: a new point at x, then append(raw) stores raw in it,
  /// adds it and announces DATA_ADD.
  void appendAt(int32_t raw, double x);
  /// Stores raw in the point made by appendAt and adds it; nothing when no
  /// point waits to be added.
  void appendRaw(int32_t raw) override;
  /// While recording and after a first appendAt: rewrites the raw reading of
  /// the last point, then RECALC.
  void setCurrent(int32_t raw) override;
  void clearData() override;
  int32_t firstIndex() const override { return 0; }
  int32_t lastIndex() const override { return points_.Count() - 1; }
  double timeOf(int32_t index) const override;
  SeriesPoint getPoint(int32_t index) const override;

  /// Releases a point record.
  virtual void disposePoint(TDataPoint* point) { delete point; }

  const Tt_dataCollection& points() const { return points_; }

 private:
  Tt_dataCollection points_;
  TDataPoint* lastPoint_ = nullptr;          // the last point appendAt made; owned by points_ once added
  std::unique_ptr<TDataPoint> pending_;      // made by appendAt, not yet added
};

}  // namespace zovo
