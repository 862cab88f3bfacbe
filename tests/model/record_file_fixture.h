// An in-memory record set that is both what the record-file writer takes a
// file from and what the reader pours one into; and series blocks by hand.
#pragma once

#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/frame_block.h"
#include "model/record_file.h"

namespace zovo::test {

using Frame = std::vector<uint16_t>;

// Only the first kFileFramePixels are patterned; the rest stays 0. Values wrap below 1024, the i /
// 640 term shifts each 640-pixel row, and the seed sets each frame apart.
inline Frame patternFrame(uint32_t seed) {
  Frame f(kFramePixels, 0);
  for (size_t i = 0; i < kFileFramePixels; ++i) f[i] = static_cast<uint16_t>((i * 7 + seed * 131 + i / 640) % 1024);
  return f;
}

/// The raw series block of the ring series, written field by field.
struct SeriesFields {
  int32_t currentRaw = 0;
  double channel = 0, offset = 0, factor = 1;
  std::string name, unit, date, time;
  double interval = 0.5;
  int32_t lastIndex = 0;
  std::vector<int32_t> samples;  // up to 8000; the rest 0
};

// The layout is 28 bytes of numbers, then four texts of a length byte plus a fixed capacity (33 +
// 3 x 11), then 8 + 4 bytes, which gives 106. After that come 8000 samples of 4 bytes (32106 in
// all) or, in the short form, one 4-byte word (110).
inline std::vector<uint8_t> seriesBlock(const SeriesFields& s, bool shortForm = false) {
  std::vector<uint8_t> b;
  auto put = [&](const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  };
  auto putText = [&](const std::string& t, size_t capacity) {
    // The length byte is the text's full length, while only up to capacity characters are copied.
    // The rest of the field is 0xCC filler.
    b.push_back(static_cast<uint8_t>(t.size()));
    std::string field(capacity, '\xCC');  // bytes beyond the length are ignored
    std::memcpy(field.data(), t.data(), std::min(t.size(), capacity));
    put(field.data(), capacity);
  };
  put(&s.currentRaw, 4);
  put(&s.channel, 8);
  put(&s.offset, 8);
  put(&s.factor, 8);
  putText(s.name, 32);
  putText(s.unit, 10);
  putText(s.date, 10);
  putText(s.time, 10);
  put(&s.interval, 8);
  put(&s.lastIndex, 4);
  if (shortForm) {
    const int32_t word = 0x5A5A5A5A;
    put(&word, 4);
  } else {
    std::vector<int32_t> slots(8000, 0);
    std::copy(s.samples.begin(), s.samples.end(), slots.begin());
    put(slots.data(), slots.size() * 4);
  }
  return b;
}

struct MemRecord {
  RecordBlock block;
  Frame F, Fm;
};

struct MemAoi {
  std::string className;
  std::vector<AoiPoint> points;
  // An empty block means the AOI has no samples; the fields are kept so a test can check the block
  // it reads back.
  std::vector<uint8_t> series;  // empty: no samples
  SeriesFields fields;          // what `series` was made from, where a test made it

  // The fields and the encoded block are set together so they can't disagree.
  void setSeries(const SeriesFields& f) {
    fields = f;
    series = seriesBlock(f);
  }
};

/// A record set in memory.
class MemorySet : public RecordFileSource, public RecordFileTarget {
 public:
  HeaderBlock hdr;
  std::array<Frame, 4> headerFrameData;
  std::vector<MemRecord> records;
  std::vector<MarkerBlock> markers;
  std::vector<MemAoi> aois;
  std::optional<TWeed> weedRecord;
  bool headerApplied = false;
  /// endRecord throws for this record number (1-based), like a failed append.
  int failAppendAt = 0;

  // ---- RecordFileSource
  HeaderBlock header() const override { return hdr; }
  std::array<const uint16_t*, 4> headerFrames() const override {
    std::array<const uint16_t*, 4> f{};
    // An empty stored frame is handed out as nullptr.
    for (int k = 0; k < 4; ++k) f[k] = headerFrameData[k].empty() ? nullptr : headerFrameData[k].data();
    return f;
  }
  int32_t recordCount() const override { return static_cast<int32_t>(records.size()); }
  // Record numbers are 1-based, while markers and AOIs are 0-based; at() throws std::out_of_range
  // for a number outside the set.
  RecordBlock record(int32_t i, const uint16_t*& F, const uint16_t*& Fm) const override {
    const MemRecord& r = records.at(i - 1);
    F = r.F.data();
    Fm = r.Fm.data();
    return r.block;
  }
  int32_t markerCount() const override { return static_cast<int32_t>(markers.size()); }
  MarkerBlock marker(int32_t i) const override { return markers.at(i); }
  int32_t aoiCount() const override { return static_cast<int32_t>(aois.size()); }
  std::string aoiClassName(int32_t i) const override { return aois.at(i).className; }
  std::vector<AoiPoint> aoiPoints(int32_t i) const override { return aois.at(i).points; }
  bool hasSeries(int32_t i) const override { return !aois.at(i).series.empty(); }
  void writeSeries(int32_t i, ByteSink& out) const override {
    out.write(aois.at(i).series.data(), aois.at(i).series.size());
  }

  // ---- RecordFileTarget
  std::array<uint16_t*, 4> headerFrames() override {
    // headerFrames must come before header(): it hands out zeroed pending buffers, and header()
    // moves them into headerFrameData.
    for (auto& f : pending_) f = blankFrame(std::move(f));
    return {pending_[0].data(), pending_[1].data(), pending_[2].data(), pending_[3].data()};
  }
  // Applying a header starts the set over: old frames are recycled and records, markers and AOIs
  // are cleared. weedRecord is left as it was.
  void header(HeaderBlock&& h, const RecordFileLayout&) override {
    hdr = std::move(h);
    for (int k = 0; k < 4; ++k) {
      recycle(headerFrameData[k]);
      headerFrameData[k] = std::move(pending_[k]);
    }
    for (MemRecord& r : records) recycle(r.F), recycle(r.Fm);
    records.clear();
    markers.clear();
    aois.clear();
    headerApplied = true;
  }
  // Each record starts as a blank MemRecord with zeroed frames, reusing any frames next_ still
  // holds.
  std::array<uint16_t*, 2> beginRecord() override {
    Frame F = blankFrame(std::move(next_.F)), Fm = blankFrame(std::move(next_.Fm));
    next_ = MemRecord{};
    next_.F = std::move(F);
    next_.Fm = std::move(Fm);
    return {next_.F.data(), next_.Fm.data()};
  }
  void endRecord(RecordBlock&& r) override {
    // failAppendAt is 1-based: with two records stored, the third endRecord throws when it is 3.
    // The throw comes before anything is stored, and the value 0 never matches.
    if (static_cast<int>(records.size()) + 1 == failAppendAt) throw std::range_error("append failed");
    next_.block = std::move(r);
    records.push_back(std::move(next_));
  }
  void abandonRecord() override {
    recycle(next_.F), recycle(next_.Fm);
    next_ = MemRecord{};
  }
  void marker(MarkerBlock&& m) override { markers.push_back(std::move(m)); }
  void aoi(const std::string& className, std::vector<AoiPoint>&& points) override {
    // A new AOI starts with no series and default fields; series() fills it later by index.
    aois.push_back({className, std::move(points), {}, {}});
  }
  void series(int32_t aoiIndex, const std::vector<uint8_t>& block) override { aois.at(aoiIndex).series = block; }
  void weed(TWeed&& w) override { weedRecord = std::move(w); }

 private:
  // A zeroed frame, from `f` or the frames of earlier reads: the tests that
  // read a file thousands of times stay quick in sanitizer builds, where a
  // fresh frame's element-wise zeroing dominates.
  Frame blankFrame(Frame&& f) {
    // Only a missing or wrongly sized frame is replaced from the spares; a full-sized one is just
    // zeroed.
    if (f.size() != kFramePixels && !spare_.empty()) {
      f = std::move(spare_.back());
      spare_.pop_back();
    }
    if (f.size() == kFramePixels)
      std::memset(f.data(), 0, f.size() * sizeof(uint16_t));
    else
      f = Frame(kFramePixels);
    return std::move(f);
  }
  // The frame ends up empty either way, so a recycled frame can't be handed out twice.
  void recycle(Frame& f) {
    if (f.size() == kFramePixels) spare_.push_back(std::move(f));
    f.clear();
  }

  std::array<Frame, 4> pending_;
  MemRecord next_;
  std::vector<Frame> spare_;
};

/// A set with every kind of content: 3 records, 2 markers, an AOI of each
/// shape, series on two of them.
inline MemorySet sampleSet() {
  MemorySet s;
  s.hdr.Typ = 1;
  s.hdr.PARmin = 0;
  s.hdr.PARmax = 701;
  s.hdr.Date = "24.12.21";
  s.hdr.Time = "10:11:12";
  s.hdr.Comment = "Blätter, Kammer 2";
  s.hdr.Settings = "ML 4, Gain 2, ff1.000, fmf1.250";
  s.hdr.log_tau = 9;
  s.hdr.t_Faktor = 3;
  for (int k = 0; k < 4; ++k) s.headerFrameData[k] = patternFrame(100 + k);
  for (int i = 1; i <= 3; ++i) {
    MemRecord r;
    r.block.Date = "24.12.21";
    r.block.Time = "10:1" + std::to_string(i) + ":00";
    r.block.No = i;
    // The PAR values are 0 for record 1, 200 for record 2 and 100 x 3 + 40000 = 40300 for record
    // 3.
    r.block.PAR = i == 1 ? 0 : 100 * i + 40000 * (i == 3);
    r.block.FmStr_corr[0] = i == 2 ? 0.125 : -1.0;
    r.block.FmStr_corr[100] = -3.5e-7 * i;
    r.F = patternFrame(i);
    r.Fm = patternFrame(10 + i);
    s.records.push_back(std::move(r));
  }
  // The second marker has a negative time and an empty text.
  s.markers = {{12.5, "Licht an"}, {-1.0, ""}};
  SeriesFields f;
  f.name = "Ft_1";
  f.unit = "rel.";
  f.date = "24.12.21";
  f.time = "10:11:12";
  f.currentRaw = 321;
  f.lastIndex = 5;
  f.samples = {0, 300, 310, -320, 330, 321};
  s.aois.push_back({"TBRec", {{10, 20}, {15, 30}}, {}, {}});
  s.aois.back().setSeries(f);
  s.aois.push_back({"TBEli", {{100, 100}, {140, 120}}, {}, {}});
  // The third AOI's series reuses the first series' fields, with a new name, channel and factor.
  f.name = "Ft_3";
  f.channel = 2.5;
  f.factor = 0.001;
  s.aois.push_back({"TBCir", {{180, 200}, {220, 220}}, {}, {}});
  s.aois.back().setSeries(f);
  s.aois.push_back({"TBPoly", {{300, 300}, {400, 310}, {350, 400}, {320, 350}}, {}, {}});
  return s;
}

}  // namespace zovo::test
