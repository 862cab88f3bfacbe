// The imaging record set and its per-AOI parameters.
#include "model/video_record_set.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>

#include "model/date_hex.h"
#include "model/yield_image.h"
#include "platform/memory_info.h"
#include "platform/message_log.h"
#include "platform/numerics.h"
#include "platform/paths.h"
#include "platform/program_state.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

// The main window's masking mode and PS limit (a part of the program state).
struct VideoSetSettings {
  // Defaults: AOI masks come from the yield image, and the PS limit is 50.
  RangeMaskType rangeMask = RangeMaskType::fromYield;
  double psLimit = 50.0;
};

// One instance belongs to the program state, and every accessor below reads and writes it.
VideoSetSettings& videoSetSettings() { return programPart<VideoSetSettings>(); }

}  // namespace

RangeMaskType currentRangeMask() { return videoSetSettings().rangeMask; }
void setCurrentRangeMask(RangeMaskType mask) { videoSetSettings().rangeMask = mask; }
double PSLimit() { return videoSetSettings().psLimit; }
void setPSLimit(double limit) { videoSetSettings().psLimit = limit; }

namespace {

int32_t aoiIndex(int32_t i) { return rangeChecked<int32_t>(i, 0, kRecordAoiSlots - 1); }

// A missing frame gives a null pixel pointer. `allAtLeast` treats that as no image, and `getMeans`
// receives it as it is.
const uint16_t* pixelsOf(const Bildfeld* f) { return f ? f->data() : nullptr; }
const uint16_t* pixelsOf(const WorkingFrame* f) { return f ? f->data() : nullptr; }

// A value that is not there.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The pixels an AOI's means walk: its mask's when it has one.
const TBereich& meanPixels(const TBereich& B) { return B.getMask() ? *B.getMask() : B; }

// Every pixel of A's runs lies at or above `level` in the 640 x 480 image
// (false for no image and for no pixel): an Fm' of such an AOI is clipped,
// as the parameter images treat a pixel at t254 or above.
bool allAtLeast(const TBereich& A, const uint16_t* image, int32_t level) {
  // No image means no saturated Fm'.
  if (!image) return false;
  bool any = false;
  for (const ThLine& r : A.lines()) {
    // Runs are clipped to the 640 x 480 picture. Example: a run at Y = 5 from X1 = -3 to X2 = 2
    // walks x = 0..2, and a run at Y = 500 is skipped.
    if (r.Y < 0 || r.Y >= kImageHeight) continue;
    const uint16_t* row = image + size_t(r.Y) * kImageWidth;
    for (int32_t x = std::max(r.X1, 0); x <= std::min(r.X2, kImageWidth - 1); ++x) {
      if (row[x] < level) return false;
      any = true;
    }
  }
  // Stays false when no run reaches into the picture, so an AOI entirely outside the image is not
  // called clipped.
  return any;
}

// Fo or Fm of an AOI as the header keeps it, from the mean of its pixels A
// over the frame: no value where it has no pixel or a mean beyond the AOI
// signal, nor an Fm whose every pixel is saturated.
double darkSignal(const TBereich& A, const uint16_t* frame, double mean, bool fm) {
  if (A.Count() == 0 || !signalHolds(mean)) return kNoValue;
  // Only Fm is tested for saturation; for Fo a valid mean is enough.
  if (fm && allAtLeast(A, frame, ImageThresholds().t254)) return kNoValue;
  return meanToSignal(mean);
}

// "2", "2-4", "1, 3, 7-9": ascending record numbers in short.
std::string numberRanges(const std::vector<int32_t>& n) {
  // Worked example: [1, 3, 7, 8, 9] gives "1" for i = 0, then ", 3", then j runs from 2 to 4,
  // giving ", 7-9". Equal neighbours are not merged: [2, 2] gives "2, 2".
  std::string text;
  for (size_t i = 0; i < n.size();) {
    size_t j = i;
    while (j + 1 < n.size() && n[j + 1] == n[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(n[i]);
    if (j > i) text += "-" + std::to_string(n[j]);
    i = j + 1;
  }
  return text;
}

// The writers use keys with a leading comma. `readSavedFactors` searches without the comma, so it
// finds these entries as well as entries written without one.
constexpr const char* kFoKey = ", ff";
constexpr const char* kFmKey = ", fmf";

// Replaces key and the number after it, or appends key and the number.
void writeFactor(std::string& settings, const char* key, double factor) {
  // `%5.3f` gives e.g. ", ff1.250", and for factors of 10 or more, six digits such as ",
  // ff12.500".
  const std::string entry = key + formatC("%5.3f", factor);
  const size_t at = settings.find(key);
  if (at == std::string::npos) {
    settings += entry;
    return;
  }
  // The old number ends at the first character that is not a space, sign, digit or point. Example:
  // in "a, ff1.000, b", the comma after 1.000 ends it, giving "a, ff1.250, b".
  size_t end = at + std::string_view(key).size();
  while (end < settings.size() && std::string_view(" +-0123456789.").find(settings[end]) != std::string_view::npos)
    ++end;
  settings.replace(at, end - at, entry);
}

// The five characters after key as a factor; 1.0 when absent, not a number
// or not above 0.
double readFactor(const std::string& settings, const char* key) {
  const size_t at = settings.find(key);
  if (at == std::string::npos) return 1.0;
  // Reads exactly five characters. "1.250" is read whole, while "12.500" is read as "12.50".
  const std::string text = settings.substr(at + std::string_view(key).size(), 5);
  // A comma inside the five characters means the number was shorter and another entry follows, so
  // the default 1.0 is used.
  if (text.find(',') != std::string::npos) return 1.0;
  const std::optional<double> v = parseReal(text);
  return v && *v > 0 ? *v : 1.0;
}

}  // namespace

void frame8To16(const uint8_t* source8, Bildfeld& frame) {
  // Spreads 0..255 over 0..1020.
  for (size_t i = 0; i < kImagePixels; ++i) frame[i] = uint16_t(source8[i] * 4);
}

void frame16To8(const Bildfeld& frame, uint8_t* target8) {
  // Example: with a shift of 2, the value 1020 gives 255. Values that still exceed 255 after the
  // shift are clamped to 255.
  const int shift = displayShift();
  for (size_t i = 0; i < kImagePixels; ++i) target8[i] = uint8_t(std::min(frame[i] >> shift, 255));
}

std::string ToSlashPath(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

uint8_t plantDetectFrame(Bildfeld& frame, const PlantDetectionFunctions& lib,
                         const std::filesystem::path& folder) {
  const char* kLogName = "Plantdetect.txt";
  std::error_code ec;
  // Removes the previous log first, so the file afterwards holds only this run's output. Failing
  // to remove it is ignored.
  std::filesystem::remove(folder / kLogName, ec);
  std::string dir = ToSlashPath(folder.string());
  // The directory handed to the library gets forward slashes and a trailing slash.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  lib.use_log_file(dir.c_str(), kLogName);
  uint8_t threshold = 0;  // the library chooses it
  std::vector<uint8_t> image(kImagePixels);
  frame16To8(frame, image.data());
  const uint8_t status =
      lib.plant_detect_process_from_buffer(image.data(), kImageWidth, kImageHeight, 0, &threshold);
  // Only on status 0 is the frame replaced by the library's 8-bit result, scaled times 4.
  // Otherwise the frame keeps its pixels. The log is closed in both cases.
  if (status == 0) frame8To16(image.data(), frame);
  lib.close_log_file();
  return status;
}

// ---- TVideoHeader ----

void TVideoHeader::reset(bool keepFoFm) {
  // With `keepFoFm`, the frames, per-AOI Fo and Fm, and saved factors all survive; only the base
  // header's reset applies.
  TKineticHeader::reset(keepFoFm);
  if (keepFoFm) return;
  savedFo_Factor = savedFm_Factor = 1.0;
  FoFrame.reset();
  FmFrame.reset();
  IRFrame.reset();
  RedFrame.reset();
  Fo.fill(0.0);
  Fm.fill(0.0);
}

void TVideoHeader::swap(TVideoHeader& other) noexcept {
  TKineticHeader::swap(other);
  FoFrame.swap(other.FoFrame);
  FmFrame.swap(other.FmFrame);
  IRFrame.swap(other.IRFrame);
  RedFrame.swap(other.RedFrame);
  Fo.swap(other.Fo);
  Fm.swap(other.Fm);
  std::swap(savedFo_Factor, other.savedFo_Factor);
  std::swap(savedFm_Factor, other.savedFm_Factor);
}

void TVideoHeader::set_SettingString(std::string_view s) {
  // The saved factors are read again each time the settings text is replaced, so they match that
  // text.
  TKineticHeader::set_SettingString(s);
  readSavedFactors();
}

void TVideoHeader::readSavedFactors() {
  // " ff" and " fmf" as the settings text carries them.
  savedFo_Factor = readFactor(get_Settings(), " ff");
  savedFm_Factor = readFactor(get_Settings(), " fmf");
}

double TVideoHeader::get_Fo(int32_t i) const { return Fo[size_t(aoiIndex(i))]; }
double TVideoHeader::get_Fm(int32_t i) const { return Fm[size_t(aoiIndex(i))]; }

// Returns 0 when no entry is positive.
double TVideoHeader::max_Fm() const {
  double m = 0.0;
  for (const double v : Fm)
    if (v > m) m = v;  // an entry without value (NaN) is never larger
  return m;
}

void TVideoHeader::calc_Fo(int32_t i, const TBereich& B) {
  const size_t k = size_t(aoiIndex(i));
  // The mean walks the AOI's mask pixels when it has a mask. A header without an Fo frame gives a
  // null image here.
  Fo[k] = darkSignal(meanPixels(B), pixelsOf(FoFrame.get()), B.getBildfeldMean(FoFrame.get()), false);
}

void TVideoHeader::calc_Fm(int32_t i, const TBereich& B) {
  const size_t k = size_t(aoiIndex(i));
  Fm[k] = darkSignal(meanPixels(B), pixelsOf(FmFrame.get()), B.getBildfeldMean(FmFrame.get()), true);
}

double TVideoHeader::get_FvFm(int32_t i) const {
  const double fo = get_Fo(i), fm = get_Fm(i);
  if (std::isnan(fo) || std::isnan(fm)) return kNoValue;
  return fvFm(fo, fm, ImageThresholds());
}

// A factor of 0 leaves its key untouched in the text.
void TVideoHeader::update_SettingFactors(double F_factor, double Fm_factor) {
  std::string s = get_Settings();
  if (F_factor != 0) writeFactor(s, kFoKey, F_factor);
  if (Fm_factor != 0) writeFactor(s, kFmKey, Fm_factor);
  // The text only: the saved factors say what the records' unscaled frames
  // carry, and those stay as they are. A file written with this text holds
  // the scaled frames, and reading it takes the factors from the text.
  TKineticHeader::set_SettingString(s);
}

// The order is Fo, Fm, IR, red; `setFrames` takes the same order.
std::array<const Bildfeld*, 4> TVideoHeader::frames() const {
  return {FoFrame.get(), FmFrame.get(), IRFrame.get(), RedFrame.get()};
}

void TVideoHeader::setFrames(std::array<FrameBuffer, 4> f) {
  FoFrame = std::move(f[0]);
  FmFrame = std::move(f[1]);
  IRFrame = std::move(f[2]);
  RedFrame = std::move(f[3]);
}

// ---- TVideoFldat ----

void TVideoFldat::copyTo(TFldat* Fldata) const {
  TFldat::copyTo(Fldata);
  // The base fields are copied for every target. The imaging data and ETR correction are copied
  // only when the target is an imaging record.
  if (auto* v = dynamic_cast<TVideoFldat*>(Fldata)) {
    v->data = data;
    v->Video_ETR_Korr = Video_ETR_Korr;
  }
}

std::unique_ptr<TFldat> TVideoFldat::clone() const {
  auto c = std::make_unique<TVideoFldat>();
  copyTo(c.get());
  return c;
}

// Uses the record's PAR with AOI m's yield and absorptivity.
double TVideoFldat::ETR(int32_t m) const {
  const size_t i = size_t(aoiIndex(m));
  return electronTransportRate(data.PAR, data.Yield[i], data.Abs[i], Video_ETR_Korr);
}

// The block holds no frames; `loadFromStream` receives them as separate arguments.
RecordBlock TVideoFldat::saveToStream() const {
  RecordBlock b;
  b.Date = Date;
  b.Time = Time;
  b.No = data.No;
  b.PAR = data.PAR;
  b.FmStr_corr = data.FmStr_corr;
  return b;
}

void TVideoFldat::loadFromStream(const RecordBlock& b, SharedWorkingFrame F, SharedWorkingFrame Fm) {
  Date = b.Date;
  Time = b.Time;
  data.No = b.No;
  data.PAR = b.PAR;
  data.FmStr_corr = b.FmStr_corr;
  data.FoStrFrame = std::move(F);
  data.FmStrFrame = std::move(Fm);
  // A plant mask derived from earlier frames no longer applies, so `plantMask` derives it again on
  // demand.
  data.maskFrame.reset();
}

// ---- TVideoRptSet ----

class TVideoRptSet::ValuesChange {
 public:
  // Counts nested changes. The count of uncaught exceptions is recorded at construction.
  explicit ValuesChange(TVideoRptSet& set) : set_(set), unwinding_(std::uncaught_exceptions()) { ++set_.changing_; }
  ~ValuesChange() {
    // The callback runs only when the outermost change ends, and not when that end comes from an
    // exception thrown after construction. An `addRange` that calls `recalcRangesData` therefore
    // notifies once.
    if (--set_.changing_ == 0 && std::uncaught_exceptions() == unwinding_ && set_.valuesChanged_) set_.valuesChanged_();
  }
  ValuesChange(const ValuesChange&) = delete;
  ValuesChange& operator=(const ValuesChange&) = delete;

 private:
  TVideoRptSet& set_;
  int unwinding_;
};

TVideoRptSet::TVideoRptSet(AoiCurveList* TheRangeListBox)
    : RangeListBox(TheRangeListBox),
      notice_([](const std::string& text) { logInfo(LogCategory::Records, text); }),
      memoryProbe_(availableMemoryBytes) {}

void TVideoRptSet::newSet(THeader* Hdr, TsetTyp setTyp, bool keepFoFm) {
  TVideoHeader* vh = dynamic_cast<TVideoHeader*>(Hdr);
  // Checked before the base `newSet` runs, so a wrong header type leaves the set unchanged. A null
  // header is accepted and leaves `vHeader_` null.
  if (Hdr && !vh) throw ERangeError("The imaging record set needs an imaging header");
  TFRptSet::newSet(Hdr, setTyp, keepFoFm);
  vHeader_ = vh;
  if (vh) {
    // The loaded frames already carry the saved factors, so those count as applied.
    applied_Fm_factor = vh->savedFm_Factor;
    applied_F_factor = vh->savedFo_Factor;
  }
  Fhas_eSP = false;
}

void TVideoRptSet::append(std::unique_ptr<TFldat> Fldata) {
  auto* rec = dynamic_cast<TVideoFldat*>(Fldata.get());
  if (!rec) throw ERangeError("The imaging record set takes imaging records only");
  data_changed = true;
  // Calculated before the base append, using the number the record will have once appended. Number
  // 1 gives the header its per-AOI Fo and Fm.
  calcRangeSet(*rec, Anzahl() + 1);
  // Only the first AOI's correction slot is checked; -1 there means the record has no e-SP
  // correction. `Fhas_eSP` stays set until the next `newSet`.
  const bool eSP = rec->data.FmStr_corr[0] != -1;
  TFRptSet::append(std::move(Fldata));
  // With non-homogeneous AOIs, the first record gets its own masks at once.
  if (Anzahl() == 1 && !homogenAOI) sethomogenAOIs(false);
  if (eSP) Fhas_eSP = true;
}

bool TVideoRptSet::full() {
  if (Anzahl() >= kMaxRecords) return true;
  // Under Linux an allocation succeeds long before memory runs out, so the
  // kernel's estimate of available memory is the budget to check.
  const std::optional<uint64_t> available = memoryProbe_ ? memoryProbe_() : std::nullopt;
  // Without a probe or an estimate, only the record count limits the set. Otherwise fewer than two
  // frames' worth of free memory counts as full.
  return available && *available < 2 * kFrameBytes;
}

TBereich& TVideoRptSet::Bereich(int32_t i) const {
  if (i < 0 || i >= Rangecount()) throw ERangeError("List index out of bounds (" + std::to_string(i) + ")");
  return *RangeList[size_t(i)];
}

bool TVideoRptSet::visibleRange(int32_t i) const { return RangeListBox && RangeListBox->selected(i); }

void TVideoRptSet::announceRanges() {
  if (RangeListBox) RangeListBox->click();
}

bool TVideoRptSet::takeRange(std::unique_ptr<TBereich>& B) {
  // On false, `B` keeps its object, whether it was null or the list was full. On true, `B` is left
  // empty.
  if (!B || Rangecount() >= kMaxRanges) return false;
  RangeList.push_back(std::move(B));
  TBereich& added = *RangeList.back();
  const int32_t n = Rangecount();
  // Ids are 1-based. Header Fo and Fm are computed at the 0-based index n - 1.
  added.setId(n);
  if (RangeListBox) {
    RangeListBox->addItem(std::to_string(n));
    RangeListBox->setSelected(RangeListBox->itemCount() - 1, true);
  }
  announceRanges();
  if (vHeader_) {
    data_changed = true;
    vHeader_->calc_Fo(n - 1, added);
    vHeader_->calc_Fm(n - 1, added);
  }
  return true;
}

bool TVideoRptSet::addRange(std::unique_ptr<TBereich>& B) {
  const ValuesChange change(*this);
  if (!takeRange(B)) return false;
  // All records are recalculated with the new AOI only when a header exists.
  if (vHeader_) recalcRangesData();
  return true;
}

size_t TVideoRptSet::addRanges(std::vector<std::unique_ptr<TBereich>>& list) {
  const ValuesChange change(*this);
  size_t taken = 0;
  while (taken < list.size() && takeRange(list[taken])) ++taken;
  if (taken > 0 && vHeader_) recalcRangesData();
  return taken;
}

void TVideoRptSet::deleteLastRange() {
  const ValuesChange change(*this);
  if (RangeList.empty()) return;
  data_changed = true;
  RangeList.pop_back();
  // The records' values are not recalculated here.
  if (RangeListBox && RangeListBox->itemCount() > 0) RangeListBox->deleteItem(RangeListBox->itemCount() - 1);
}

void TVideoRptSet::deleteRange(int32_t i) {
  const ValuesChange change(*this);
  if (i < 0 || i >= Rangecount()) return;
  data_changed = true;
  RangeList.erase(RangeList.begin() + i);
  // Each record's e-SP corrections belong to the AOIs they were measured
  // with: the ones after the deleted AOI move down with their AOIs.
  for (int32_t n = 1; n <= Anzahl(); ++n)
    if (TVideoFldat* r = record(n)) {
      V_Darray& corr = r->data.FmStr_corr;
      // Example: with the AOI at index 1 deleted, corrections a, b, c, d become a, c, d, and the
      // last slot gets -1.
      std::copy(corr.begin() + i + 1, corr.end(), corr.begin() + i);
      corr.back() = -1.0;
    }
  if (RangeListBox) {
    RangeListBox->deleteItem(i);
    // The box is rebuilt: each remaining AOI is renumbered 1..n, both as its id and as a selected
    // entry.
    RangeListBox->clear();
  }
  for (int32_t j = 0; j < Rangecount(); ++j) {
    RangeList[size_t(j)]->setId(j + 1);
    if (RangeListBox) {
      RangeListBox->addItem(std::to_string(j + 1));
      RangeListBox->setSelected(j, true);
    }
  }
  announceRanges();
  // Runs even without a header, which `recalcRangesData` does not test.
  recalcRangesData();
}

void TVideoRptSet::clearRanges() {
  const ValuesChange change(*this);
  if (RangeListBox) RangeListBox->clear();
  RangeList.clear();
  announceRanges();
  if (vHeader_) {
    // Header Fo and Fm are cleared, but the records keep their values until the next
    // recalculation.
    vHeader_->Fo.fill(0.0);
    vHeader_->Fm.fill(0.0);
  }
}

void TVideoRptSet::relistRanges() {
  if (!RangeListBox) return;
  RangeListBox->clear();
  for (int32_t j = 0; j < Rangecount(); ++j) {
    RangeListBox->addItem(std::to_string(j + 1));
    RangeListBox->setSelected(j, true);
  }
  announceRanges();
}

void TVideoRptSet::copySettingsFrom(const TVideoRptSet& other) {
  // Only evaluation settings and hooks are copied: no records, AOIs or header.
  SPkorrektur = other.SPkorrektur;
  yFilter = other.yFilter;
  yNr = other.yNr;
  Y_refNr = other.Y_refNr;
  homogenAOI = other.homogenAOI;
  plantDetection_ = other.plantDetection_;
  notice_ = other.notice_;
  memoryProbe_ = other.memoryProbe_;
}

void TVideoRptSet::swapContents(TVideoRptSet& other) noexcept {
  // Records, markers, AOIs and factor state change places; the header pointer and the settings
  // stay with each set.
  Fl.swap(other.Fl);
  MarkerList.swap(other.MarkerList);
  RangeList.swap(other.RangeList);
  std::swap(SetTyp, other.SetTyp);
  std::swap(data_changed, other.data_changed);
  std::swap(applied_Fm_factor, other.applied_Fm_factor);
  std::swap(applied_F_factor, other.applied_F_factor);
  std::swap(Fhas_eSP, other.Fhas_eSP);
}

namespace {

// Every mean an AOI needs in a record, in one walk over its runs: F, Fm',
// red, NIR and, for the set's first record, the header's Fm and Fo; where
// its mask leaves no pixel, the same over the AOI's own pixels.
struct AoiSample {
  // Index order: F, Fm', red, NIR, header Fm, header Fo. `means` and `wholeMeans` use the same
  // indices.
  std::array<const uint16_t*, 6> images{};
  const TBereich* mean = nullptr;   // the pixels its means walk: its mask's when it has one
  std::unique_ptr<TBereich> whole;  // the AOI's own, where its mask leaves none
  double means[6] = {}, wholeMeans[6] = {};
  PixelFacts facts;

  const TBereich* pixels(AoiSource s) const {
    // `None` gives no pixels, `Whole` gives the AOI's own pixels, and anything else gives the mask
    // pixels.
    return s == AoiSource::None ? nullptr : s == AoiSource::Whole ? whole.get() : mean;
  }
  const double* meansOf(AoiSource s) const { return s == AoiSource::Whole ? wholeMeans : means; }
};

AoiSample sampleAoi(const TBereich& B, const VideoDataRec& d, const TVideoHeader* h, bool headerFoFm,
                    bool firstRecordWithFm, const ImageThresholds& t) {
  AoiSample s;
  // `headerFoFm` is true only together with a header, so `h` is not null where the last two
  // entries read it.
  s.images = {pixelsOf(d.FoStrFrame.get()),
              pixelsOf(d.FmStrFrame.get()),
              h ? pixelsOf(h->RedFrame.get()) : nullptr,
              h ? pixelsOf(h->IRFrame.get()) : nullptr,
              headerFoFm ? pixelsOf(h->FmFrame.get()) : nullptr,
              headerFoFm ? pixelsOf(h->FoFrame.get()) : nullptr};
  s.mean = &meanPixels(B);
  // All six means come from one walk over the mask pixels.
  B.getMeans(s.images, kWorkingFrameWords, s.means);
  PixelFacts& f = s.facts;
  f.maskLeavesPixels = s.mean->Count() > 0;
  f.inPicture = f.maskLeavesPixels || B.Count() > 0;
  f.firstRecordWithFm = firstRecordWithFm;
  const double* m = s.means;
  if (f.maskLeavesPixels) {
    // Clipping is judged on the same pixels whose means are used.
    f.fmPrimeClipped = allAtLeast(*s.mean, s.images[1], t.t254);
  } else if (f.inPicture) {
    B.copyLines(s.whole);
    s.whole->getMeans(s.images, kWorkingFrameWords, s.wholeMeans);
    f.fmPrimeClipped = allAtLeast(B, s.images[1], t.t254);
    m = s.wholeMeans;
  }
  // F and Fm' feed `judgePixels`, which picks the pixel source and the gap.
  f.F = m[0];
  f.Fms = m[1];
  return s;
}

void storeValues(VideoDataRec& d, size_t k, const AoiValues& v) {
  d.gap[k] = v.gap;
  d.Abs[k] = v.Abs;
  d.Yield[k] = v.Yield;
  d.PS[k] = v.PS;
  d.calcFoStr[k] = v.calcFoStr;
  d.NPQ[k] = v.NPQ;
  d.qN[k] = v.qN;
  d.qP[k] = v.qP;
  d.qL[k] = v.qL;
  d.Y_NO[k] = v.Y_NO;
  d.Y_NPQ[k] = v.Y_NPQ;
}

}  // namespace

void TVideoRptSet::calcRangeSet(TVideoFldat& rec, int32_t No) {
  VideoDataRec& d = rec.data;
  d.No = No;
  // Fresh thresholds and a fresh pulse reference for each record. The AOIs run in index order, so
  // AOI 0 sets the pulse ratio before the others use it.
  const ImageThresholds t;
  PulseReference pulse;
  for (int32_t i = 0; i < Rangecount(); ++i) calcAoi(d, i, No == 1, t, pulse);
  // Runs after all AOIs, since each inhibition needs the reference AOI's yield.
  calcInhibition(d);
}

void TVideoRptSet::calcAoi(VideoDataRec& d, int32_t i, bool firstRecord, const ImageThresholds& t,
                           PulseReference& pulse) {
  const size_t k = size_t(i);
  TVideoHeader* h = vHeader_;
  // Quenching values need a header with an Fm frame.
  const bool quenching = h && h->FmFrame;
  // The Fo, Fm record gives the header its per-AOI Fo and Fm.
  const bool headerFoFm = firstRecord && h;
  const AoiSample s = sampleAoi(*RangeList[k], d, h, headerFoFm, firstRecord && quenching, t);
  const PixelVerdict verdict = judgePixels(s.facts, t);
  const TBereich* fPixels = s.pixels(verdict.source);
  const double* m = s.meansOf(verdict.source);
  d.FoStr[k] = fPixels && signalHolds(m[0]) ? meanToSignal(m[0]) : kNoValue;
  const bool hasFmPrime = fPixels && verdict.gap != AoiGap::Saturated;
  d.FmStr[k] = hasFmPrime ? meanToSignal(m[1]) : kNoValue;
  // -1 marks a missing e-SP correction. An existing correction is added only to an Fm' that has a
  // value.
  if (hasFmPrime && d.FmStr_corr[k] != -1) d.FmStr[k] += d.FmStr_corr[k];
  if (headerFoFm) {
    // The header's Fo and Fm use the pixels the verdict chose, and fall back to the mask pixels
    // when it chose none.
    const TBereich& P = fPixels ? *fPixels : *s.mean;
    h->Fm[k] = darkSignal(P, s.images[4], m[4], true);
    h->Fo[k] = darkSignal(P, s.images[5], m[5], false);
  }
  const double headerFo = h ? h->Fo[k] : 0.0, headerFm = h ? h->Fm[k] : 0.0;
  // Header values are kept on the signal scale; the calculation works on the mean scale, as the
  // levels below do.
  double Fm = signalToMean(headerFm);
  if (SPkorrektur) Fm = pulseCorrected(d, i, Fm, pulse);

  AoiInputs in;
  in.gap = withDarkPair(verdict.gap, quenching, headerFo, headerFm);
  // Levels in order: header Fo, the possibly pulse-corrected Fm, F, Fm'.
  in.levels = {signalToMean(headerFo), Fm, signalToMean(d.FoStr[k]), signalToMean(d.FmStr[k])};
  in.red = m[2];
  in.nir = m[3];
  in.par = d.PAR;
  in.quenching = quenching;
  in.psLimit = PSLimit();
  storeValues(d, k, aoiValues(in, t));
}

double TVideoRptSet::pulseCorrected(VideoDataRec& d, int32_t i, double Fm, PulseReference& pulse) const {
  // AOI 1 is the reference of the pulse: its own Fm' becomes its F. Not
  // possible while AOI 1 has no F or Fm' or the header no Fo or Fm.
  const TVideoHeader* h = vHeader_;
  if (i == 0) {
    const double fo0 = h ? h->Fo[0] : 0.0, fm0 = h ? h->Fm[0] : 0.0;
    pulse.usable = std::isfinite(d.FoStr[0]) && std::isfinite(d.FmStr[0]) && d.FmStr[0] != 0 &&
                   std::isfinite(fo0) && std::isfinite(fm0) && fm0 != 0;
    // Worked example: F = 400 and Fm' = 800 on AOI 1 give a ratio of 0.5. AOI 1's Fm' then becomes
    // 400, its F. With header Fo[0] = 300 and Fm[0] = 1200, an Fm of 1000 becomes 300 * 1000 /
    // 1200 = 250.
    if (pulse.usable) pulse.ratio = d.FoStr[0] / d.FmStr[0];
  }
  // For AOIs after the first, this uses the state AOI 0 left in the same `pulse`.
  if (!pulse.usable) return Fm;
  d.FmStr[size_t(i)] *= pulse.ratio;
  return h->Fo[0] * Fm / h->Fm[0];
}

void TVideoRptSet::calcInhibition(VideoDataRec& d) const {
  // A reference outside the AOI list gives 0 to every AOI.
  const bool refListed = Y_refNr >= 0 && Y_refNr < Rangecount();
  const double yref = refListed ? d.Yield[size_t(Y_refNr)] : 0.0;
  for (int32_t i = 0; i < Rangecount(); ++i) {
    const size_t k = size_t(i);
    const Inhibition inh = inhibitionOf(d.Yield[k], refListed, yref);
    d.Inh[k] = inh.value;
    // An earlier gap from the AOI's own values takes precedence over the inhibition's.
    if (d.gap[k] == AoiGap::None) d.gap[k] = inh.gap;
  }
}

void TVideoRptSet::recalcRangesData() {
  const ValuesChange change(*this);
  // The masks the AOIs hold belong to the record calculated last, and to
  // where the AOIs were then: the masked evaluation derives every record's
  // own masks again, over the AOIs as they are now.
  if (!homogenAOI) {
    for (int32_t n = 1; n <= Anzahl(); ++n) recalcMaskedRangeSet(n, currentRangeMask());
    return;
  }
  // Homogeneous AOIs keep their current masks, and each record is recalculated with them.
  for (int32_t n = 1; n <= Anzahl(); ++n)
    if (TVideoFldat* r = record(n)) calcRangeSet(*r, n);
}

void TVideoRptSet::calcRangeMasks(const Bildfeld* Bild, uint8_t Limit) {
  // `Limit` is passed to each AOI's `calcMask` with the image.
  for (auto& B : RangeList) B->calcMask(Bild, Limit);
}

void TVideoRptSet::calcRangeMasks(const WorkingFrame* Bild, uint8_t Limit) {
  for (auto& B : RangeList) B->calcMask(Bild, Limit);
}

TVideoRptSet::PlantMask TVideoRptSet::plantMask(TVideoFldat& rec, int32_t i) {
  VideoDataRec& d = rec.data;
  // The mask is cached in the record; only the first call per record runs the library.
  if (!d.maskFrame) {
    if (!d.FoStrFrame || !d.FmStrFrame) return PlantMask::Failed;
    // Copies are handed to the library, because `plantDetectFrame` overwrites the frame it
    // receives.
    FrameBuffer fromF = newFrame(), fromFm = newFrame();
    copyWorkingFrame(d.FoStrFrame.get(), fromF.get());
    copyWorkingFrame(d.FmStrFrame.get(), fromFm.get());
    const std::filesystem::path folder = logFolder();
    const uint8_t sF = plantDetectFrame(*fromF, *plantDetection_, folder);
    const uint8_t sFm = plantDetectFrame(*fromFm, *plantDetection_, folder);
    // Both detections run before the check. The status reported is F's when F failed, otherwise
    // Fm''s.
    if (sF != 0 || sFm != 0) {
      notice_("Plant detection failed (status " + std::to_string(sF != 0 ? sF : sFm) +
              "): AOIs evaluated without plant mask");
      return PlantMask::Failed;
    }
    // A pixel counts where either detection found plant.
    addFrameSaturating(fromF.get(), fromFm.get(), 255);
    d.maskFrame = workingCopy(fromFm.get());
  }
  const WorkingFrame& m = *d.maskFrame;
  // Only the picture's `kImagePixels` words are checked for plant.
  if (std::any_of(m.begin(), m.begin() + kImagePixels, [](uint16_t v) { return v != 0; })) return PlantMask::Found;
  // A mask of nothing would leave nothing to evaluate.
  notice_("Plant detection found no plant in record " + std::to_string(i) + ": the AOIs keep their masks");
  return PlantMask::NoPlant;
}

void TVideoRptSet::recalcMaskedRangeSet(int32_t i, RangeMaskType Mask) {
  TVideoFldat* rec = record(i);
  if (!rec) return;
  VideoDataRec& d = rec->data;
  // A library that is missing or not bound falls back to masks from F.
  if (Mask == RangeMaskType::fromPlantdetection && !(plantDetection_ && plantDetection_->bound())) {
    notice_("Plant detection not available: AOI masks from Fo");
    Mask = RangeMaskType::fromFo;
  }
  switch (Mask) {
    case RangeMaskType::fromYield: {
      FrameBuffer F, Fm, yield = newFrame();
      if (d.FoStrFrame) copyWorkingFrame(d.FoStrFrame.get(), (F = newFrame()).get());
      if (d.FmStrFrame) copyWorkingFrame(d.FmStrFrame.get(), (Fm = newFrame()).get());
      // Frames the record lacks stay null in this call.
      calcYieldImageAveraged(Fm.get(), F.get(), 2, yield.get(), Fm.get());
      calcRangeMasks(yield.get(), 1);
      break;
    }
    case RangeMaskType::fromFo:
      calcRangeMasks(d.FoStrFrame.get(), 10);
      break;
    case RangeMaskType::fromPlantdetection:
      switch (plantMask(*rec, i)) {
        case PlantMask::Found: calcRangeMasks(d.maskFrame.get(), 1); break;
        // With no plant found, the AOIs keep the masks they held before this record.
        case PlantMask::NoPlant: break;
        // A failed detection passes no image to the masks.
        case PlantMask::Failed: calcRangeMasks(nullptr, 0); break;
      }
      break;
  }
  // The record is recalculated with the masks set just above, so masks and values belong to the
  // same record.
  calcRangeSet(*rec, i);
}

void TVideoRptSet::sethomogenAOIs(bool ishomogen) {
  const ValuesChange change(*this);
  homogenAOI = ishomogen;
  if (Anzahl() == 0) return;
  if (!ishomogen) {
    for (int32_t n = 1; n <= Anzahl(); ++n) recalcMaskedRangeSet(n, currentRangeMask());
  } else {
    const TVideoFldat* first = record(1);
    // Back to homogeneous: the masks are computed once from record 1's F frame, then all records
    // are recalculated. The nested `ValuesChange` notifies only once.
    calcRangeMasks(first ? first->data.FoStrFrame.get() : nullptr, 0);
    recalcRangesData();
  }
}

void TVideoRptSet::setYieldFilter(bool aktiv, int32_t Nr) {
  const ValuesChange change(*this);
  yFilter = aktiv;
  yNr = Nr;
  // Records from 2 on are recalculated; record 1 keeps its values.
  for (int32_t n = 2; n <= Anzahl(); ++n)
    if (TVideoFldat* r = record(n)) calcRangeSet(*r, n);
}

double TVideoRptSet::Y_ref(const TVideoFldat& fldata) const {
  const double y = fldata.data.Yield[size_t(aoiIndex(Y_refNr))];
  // A reference yield without a value counts as 0.
  return std::isnan(y) ? 0.0 : y;
}

void TVideoRptSet::setETR_Korr(double x) {
  const ValuesChange change(*this);
  for (int32_t n = 1; n <= Anzahl(); ++n)
    if (TVideoFldat* r = record(n)) r->setETR_KORR(x);
}

// Returns 0 when no ETR is positive.
double TVideoRptSet::MaxETR() const {
  double m = 0.0;
  for (int32_t n = 1; n <= Anzahl(); ++n)
    if (const TVideoFldat* r = record(n))
      for (int32_t i = 0; i < Rangecount(); ++i)
        if (const double e = r->ETR(i); e > m) m = e;  // an ETR without value (NaN) is never larger
  return m;
}

std::string TVideoRptSet::gapNotice(int32_t from, int32_t to, size_t maxLines) const {
  // What is missing: everything, all but F, all but F and Fm', the
  // quenching values, qL with Y(NO) and Y(NPQ), Y(NO) and Y(NPQ), qL, or the
  // inhibition alone.
  constexpr const char* kWhat[] = {"no value",           "no value but F",           "no value but F and Fm'",
                                   "no quenching values", "no qL, Y(NO) or Y(NPQ)", "no Y(NO) or Y(NPQ)",
                                   "no qL",               "no inhibition"};
  // The records of each AOI, reason and what is missing, in AOI order.
  std::map<std::tuple<int32_t, AoiGap, int>, std::vector<int32_t>> gaps;
  // No more AOIs are read than a record has slots.
  const int32_t aois = std::min(Rangecount(), kRecordAoiSlots);
  // Clamped to 1..`Anzahl()`, so a `from` of 0 starts at the first record.
  for (int32_t n = std::max(from, 1); n <= std::min(to, Anzahl()); ++n) {
    const TVideoFldat* r = record(n);
    if (!r) continue;
    for (int32_t i = 0; i < aois; ++i) {
      const size_t k = size_t(i);
      const AoiGap g = r->data.gap[k];
      if (g == AoiGap::None) continue;
      const VideoDataRec& d = r->data;
      // Example: F, Fm', yield and NPQ have values, qL has none, Y(NO) has one, giving 6, "no qL".
      const int what = std::isnan(d.FoStr[k])   ? 0
                       : std::isnan(d.FmStr[k]) ? 1
                       : std::isnan(d.Yield[k]) ? 2
                       : std::isnan(d.NPQ[k])   ? 3
                       : std::isnan(d.qL[k])    ? (std::isnan(d.Y_NO[k]) ? 4 : 6)
                       : std::isnan(d.Y_NO[k])  ? 5
                                                : 7;
      // The map orders groups by AOI, then by gap, then by what is missing. Records within a group
      // are appended in increasing number, which `numberRanges` needs.
      gaps[{i, g, what}].push_back(n);
    }
  }
  std::string text;
  size_t lines = 0;
  for (const auto& [key, records] : gaps) {
    // Example: 5 groups with `maxLines` 3 give three lines and then "... and 2 more."
    if (lines == maxLines) {
      text += "\n... and " + std::to_string(gaps.size() - lines) + " more.";
      break;
    }
    const auto& [i, g, what] = key;
    if (!text.empty()) text += "\n";
    text += "AOI " + std::to_string(i + 1) + " has " + kWhat[what] + " in record" +
            (records.size() > 1 ? "s " : " ") + numberRanges(records) + ": " + std::string(aoiGapReason(g)) + ".";
    ++lines;
  }
  return text;
}

void TVideoRptSet::scaleFrames(bool fm, double c) {
  const ValuesChange change(*this);
  // A non-finite factor throws before anything changes.
  if (!std::isfinite(c)) throw ERangeError("Invalid correction factor");
  if (!vHeader_) return;
  // Undoing first makes scaling start from the unscaled frames each time.
  undoFactor(fm);
  (fm ? applied_Fm_factor : applied_F_factor) = c;
  // The frames already carry the saved factor. With saved 1.2, a factor of 1.2 gives ratio 1, and
  // 1.5 gives 1.25.
  const double ratio = c / (fm ? vHeader_->savedFm_Factor : vHeader_->savedFo_Factor);
  for (int32_t n = 1; n <= Anzahl(); ++n) {
    TVideoFldat* r = record(n);
    if (!r) continue;
    VideoDataRec& d = r->data;
    // The dark Fo, Fm record keeps its Fm.
    if (fm && d.PAR < 10) continue;
    SharedWorkingFrame& frame = fm ? d.FmStrFrame : d.FoStrFrame;
    SharedWorkingFrame& saved = fm ? d.savedFmStrFrame : d.savedFoStrFrame;
    if (!frame) continue;
    if (!saved) saved = newWorkingFrameForOverwrite();
    *saved = *frame;
    for (size_t i = 0; i < kImagePixels; ++i)
      (*frame)[i] = uint16_t(std::clamp(roundPixel((*frame)[i] * ratio), 0.0, 65535.0));
  }
  recalcRangesData();
}

void TVideoRptSet::undoFactor(bool fm) {
  const ValuesChange change(*this);
  if (!vHeader_) return;
  (fm ? applied_Fm_factor : applied_F_factor) = fm ? vHeader_->savedFm_Factor : vHeader_->savedFo_Factor;
  for (int32_t n = 1; n <= Anzahl(); ++n) {
    TVideoFldat* r = record(n);
    if (!r) continue;
    VideoDataRec& d = r->data;
    const SharedWorkingFrame& saved = fm ? d.savedFmStrFrame : d.savedFoStrFrame;
    SharedWorkingFrame& frame = fm ? d.FmStrFrame : d.FoStrFrame;
    // Records without a kept copy are left as they are. A kept copy whose frame is gone is
    // restored as a new working frame.
    if (!saved) continue;
    if (frame)
      *frame = *saved;
    else
      frame = workingCopy(saved.get());
  }
  recalcRangesData();
}

// Fs here is the Fm' factor: it scales the Fm' frames.
void TVideoRptSet::apply_Fs_Factor(double c) { scaleFrames(true, c); }
void TVideoRptSet::apply_F_Factor(double c) { scaleFrames(false, c); }
void TVideoRptSet::undo_Fm_Factor() { undoFactor(true); }
void TVideoRptSet::undo_F_Factor() { undoFactor(false); }

}  // namespace zovo
