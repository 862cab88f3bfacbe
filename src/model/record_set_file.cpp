// Saving and loading the imaging record set as a record file.
#include "model/record_set_file.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "model/aoi.h"
#include "model/date_hex.h"
#include "model/zlib_stream.h"
#include "platform/numerics.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

const uint16_t* pixels(const Bildfeld* f) { return f ? f->data() : nullptr; }
const uint16_t* pixels(const WorkingFrame* f) { return f ? f->data() : nullptr; }

// The set as the file writer takes it.
class SetSource : public RecordFileSource {
 public:
  SetSource(const TVideoRptSet& set, const TVideoHeader& header, const LiveSeriesLookup& liveSeries)
      : set_(set), header_(header), liveSeries_(liveSeries) {}

  HeaderBlock header() const override { return header_.saveToStream(); }
  std::array<const uint16_t*, 4> headerFrames() const override {
    const auto f = header_.frames();
    return {pixels(f[0]), pixels(f[1]), pixels(f[2]), pixels(f[3])};
  }
  int32_t recordCount() const override { return set_.Anzahl(); }
  RecordBlock record(int32_t i, const uint16_t*& F, const uint16_t*& Fm) const override {
    const TVideoFldat* r = set_.record(i);
    F = pixels(r->data.FoStrFrame.get());
    Fm = pixels(r->data.FmStrFrame.get());
    return r->saveToStream();
  }
  int32_t markerCount() const override { return set_.MarkCount(); }
  MarkerBlock marker(int32_t i) const override {
    const TMarker& m = set_.UserMarker(i);
    return {m.getPosition(), m.getText()};
  }
  int32_t aoiCount() const override { return set_.Rangecount(); }
  std::string aoiClassName(int32_t i) const override { return std::string(set_.Bereich(i).className()); }
  std::vector<AoiPoint> aoiPoints(int32_t i) const override { return set_.Bereich(i).outline(); }
  bool hasSeries(int32_t i) const override {
    const RingMess* s = liveSeries_ ? liveSeries_(i) : nullptr;
    return s && s->lastIndex() > 0;
  }
  void writeSeries(int32_t i, ByteSink& out) const override {
    std::string block;
    liveSeries_(i)->store(block);
    out.write(block.data(), block.size());
  }

 private:
  const TVideoRptSet& set_;
  const TVideoHeader& header_;
  const LiveSeriesLookup& liveSeries_;
};

// What the evaluation can take from a file. A corrected Fm' is a signal of
// the 12-bit converter (within +-5); the evaluation adds it to the measured
// Fm' and converts the sum to a 32-bit count, so a correction whose count
// does not fit there with room to spare, or that is no number, cannot be
// evaluated. A marker's position is seconds from the set's start, and its
// date must be one the report can write. A live series samples every half
// second (a millisecond is far below any sampling the charts can draw) and
// holds at most 8,000 samples.
constexpr double kMaxCorrection = double(1 << 30) * raw12Factor;
constexpr double kMaxMarkerSeconds = 1e6 * 86400.0;
constexpr double kMinSeriesInterval = 1e-3;

void checkRecord(const RecordBlock& r) {
  for (size_t k = 0; k < r.FmStr_corr.size(); ++k) {
    const double c = r.FmStr_corr[k];
    if (c != -1 && !(std::fabs(c) <= kMaxCorrection))
      throw ERangeError("Corrected Fm' " + formatC("%g", c) + " of AOI " + std::to_string(k + 1) +
                        " cannot be evaluated");
  }
}

// The set as the file reader fills it: a set and header of their own, which
// the program's set and header take over once the file was read.
class SetTarget : public RecordFileTarget {
 public:
  SetTarget(TVideoRptSet& set, TVideoHeader& header, const RecordSetLoadOptions& options,
            RecordSetLoadResult& result)
      : set_(set), header_(header), options_(options), result_(result) {}

  std::array<uint16_t*, 4> headerFrames() override {
    for (auto& f : headerFrames_) f = newFrame();
    return {headerFrames_[0]->data(), headerFrames_[1]->data(), headerFrames_[2]->data(),
            headerFrames_[3]->data()};
  }

  void header(HeaderBlock&& h, const RecordFileLayout& layout) override {
    oldLayout_ = layout.oldRecords;
    FrameBuffer keptFo, keptFm;
    if (options_.transferFoFm) {
      keptFo = std::move(header_.FoFrame);
      keptFm = std::move(header_.FmFrame);
    }
    header_.loadFromStream(h);
    header_.setFrames(std::move(headerFrames_));
    if (options_.transferFoFm) {
      header_.FoFrame = std::move(keptFo);
      header_.FmFrame = std::move(keptFm);
    }
    set_.newSet(&header_, TsetTyp::OfflineSet, false);
  }

  std::array<uint16_t*, 2> beginRecord() override {
    // The file's block fills each frame; only an 8-bit block leaves the word
    // after the image, which the frame then holds as 0.
    F_ = newWorkingFrameForOverwrite();
    Fm_ = newWorkingFrameForOverwrite();
    F_->back() = Fm_->back() = 0;
    return {F_->data(), Fm_->data()};
  }

  void endRecord(RecordBlock&& r) override {
    checkRecord(r);
    std::unique_ptr<TVideoFldat> rec;
    if (oldLayout_) {
      rec = std::make_unique<TVideoFldat_old>();
      for (size_t k = 0; k < r.oldValues.size(); ++k) {
        rec->data.FoStr[k] = r.oldValues[k][0];
        rec->data.FmStr[k] = r.oldValues[k][1];
        rec->data.Yield[k] = r.oldValues[k][2];
        rec->data.NPQ[k] = r.oldValues[k][3];
      }
    } else {
      rec = std::make_unique<TVideoFldat_eSP>();
    }
    rec->loadFromStream(r, std::move(F_), std::move(Fm_));
    set_.append(std::move(rec));
  }

  void abandonRecord() override {
    F_.reset();
    Fm_.reset();
  }

  void marker(MarkerBlock&& m) override {
    if (!(std::fabs(m.Position) <= kMaxMarkerSeconds))
      throw ERangeError("Marker position " + formatC("%g", m.Position) + " s cannot be placed");
    set_.addMarker(std::make_unique<TMarker>(m.Position, std::move(m.Text)));
  }

  void aoi(const std::string& className, std::vector<AoiPoint>&& points) override {
    std::unique_ptr<TBereich> B = createAoi(className);
    B->loadFromStream(points);
    if (set_.Rangecount() + int32_t(aois_.size()) >= TVideoRptSet::kMaxRanges)
      throw ERangeError("The set holds 100 AOIs already");
    aois_.push_back(std::move(B));
  }

  /// The AOIs the file held, added to the set with one recalculation of its
  /// records (they arrive after the records).
  void addAois() { set_.addRanges(aois_); }

  void series(int32_t aoiIndex, const std::vector<uint8_t>& block) override {
    // Read into a series of its own first: what cannot be read or used is
    // damage, and the live series change only once the file was read.
    RingMess s("", 0, 0, 1, "", 0.5);
    std::string_view bytes(reinterpret_cast<const char*>(block.data()), block.size());
    s.load(memoryReader(bytes));
    if (!std::isfinite(s.interval()) || s.interval() < kMinSeriesInterval)
      throw ERangeError("Series interval " + formatC("%g", s.interval()) + " s cannot be used");
    if (s.lastIndex() > RingMess::kSlots)
      throw ERangeError("Series of " + std::to_string(s.lastIndex()) + " samples, more than a series holds");
    series_.emplace_back(aoiIndex, block);
  }

  /// The live series take what the file gave them; unless the AOIs were
  /// kept, every live series is emptied first, as with the AOIs' reset.
  void commitSeries(const LiveSeriesLookup& liveSeries) {
    if (!liveSeries) return;
    if (!options_.transferAOIs)
      for (int32_t k = 0; k < kRecordAoiSlots; ++k)
        if (RingMess* s = liveSeries(k)) s->clearData();
    for (const auto& [k, block] : series_) {
      RingMess* s = liveSeries(k);
      if (!s) continue;
      std::string_view bytes(reinterpret_cast<const char*>(block.data()), block.size());
      s->load(memoryReader(bytes));
    }
  }

  void weed(TWeed&& w) override { result_.weed = std::move(w); }

 private:
  TVideoRptSet& set_;
  TVideoHeader& header_;
  const RecordSetLoadOptions& options_;
  RecordSetLoadResult& result_;
  std::array<FrameBuffer, 4> headerFrames_;
  SharedWorkingFrame F_, Fm_;
  std::vector<std::unique_ptr<TBereich>> aois_;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> series_;
  bool oldLayout_ = false;
};

/// A copy of a frame of the header (zeros for none).
FrameBuffer frameCopy(const FrameBuffer& f) {
  FrameBuffer c = newFrame();
  if (f) copyFrame(f.get(), c.get());
  return c;
}

TVideoHeader& headerOf(const TVideoRptSet& set) {
  TVideoHeader* h = set.videoHeader();
  if (!h) throw ERangeError("The record set has no header");
  return *h;
}

}  // namespace

std::string recordSetFileName(std::string_view chosen) {
  std::string name(chosen.substr(0, chosen.find('.')));
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

void writeRecordSet(ByteSink& out, TVideoRptSet& set, const LiveSeriesLookup& liveSeries,
                    const RecordFileDeviceTexts& texts, const RecordFileProgress& progress) {
  TVideoHeader& header = headerOf(set);
  header.update_SettingFactors(set.applied_F_factor, set.applied_Fm_factor);
  writeRecordFile(out, SetSource(set, header, liveSeries), texts, progress);
}

void saveRecordSet(const std::filesystem::path& file, TVideoRptSet& set, const LiveSeriesLookup& liveSeries,
                   const RecordFileDeviceTexts& texts, const RecordFileProgress& progress) {
  writeCompressedFile(file, [&](ByteSink& out) { writeRecordSet(out, set, liveSeries, texts, progress); });
  set.isStored();
}

RecordSetLoadResult readRecordSet(ByteSource& in, bool frames16, TVideoRptSet& set, TVideoHeader& header,
                                  const LiveSeriesLookup& liveSeries, const RecordSetLoadOptions& options) {
  // The file is read into a set and header of their own, evaluated as the
  // program's set evaluates; only a file read to its end (damage included)
  // replaces what the set holds, so an error leaves it whole.
  TVideoHeader loadedHeader;
  TVideoRptSet loaded(nullptr);
  loaded.copySettingsFrom(set);
  if (options.transferFoFm) {
    // A missing frame is kept as an empty one.
    loadedHeader.FoFrame = frameCopy(header.FoFrame);
    loadedHeader.FmFrame = frameCopy(header.FmFrame);
  }
  if (options.transferAOIs) {
    // Copies of the AOIs evaluate the records; the set takes them over with
    // the records, in the same order and under the same numbers.
    for (int32_t k = 0; k < set.Rangecount(); ++k) {
      const TBereich& B = set.Bereich(k);
      std::unique_ptr<TBereich> copy = createAoi(B.className());
      copy->loadFromStream(B.outline());
      loaded.addRange(copy);
    }
  }
  RecordSetLoadResult result;
  SetTarget target(loaded, loadedHeader, options, result);
  result.report = readRecordFile(in, frames16, target, {.transferAOIs = options.transferAOIs});
  target.addAois();
  if (options.wholeFileOnly && result.damaged()) {
    result.taken = false;
    return result;
  }

  // The set reads its count from the header it is bound to: bind it to
  // this one (a caller's fresh set may have none yet), then take over.
  set.newSet(&header, TsetTyp::OfflineSet, false);
  header.swap(loadedHeader);
  set.swapContents(loaded);
  if (!options.transferAOIs) set.relistRanges();
  target.commitSeries(liveSeries);
  return result;
}

RecordSetLoadResult loadRecordSet(const std::filesystem::path& file, TVideoRptSet& set, TVideoHeader& header,
                                  const LiveSeriesLookup& liveSeries, const RecordSetLoadOptions& options) {
  FileSource raw(file);
  InflateSource in(raw);
  RecordSetLoadResult result = readRecordSet(in, hasXzvkExtension(file), set, header, liveSeries, options);
  if (!result.taken) return result;
  // The folder with its separator, so that folder + name + extension names
  // the file and its companions.
  std::string folder = file.parent_path().string();
  if (!folder.empty()) folder += '/';
  header.set_Fname(folder, file.stem().string());
  set.isStored();
  return result;
}

}  // namespace zovo
