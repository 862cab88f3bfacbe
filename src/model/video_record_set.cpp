// The imaging record set and its per-AOI parameters.
#include "model/video_record_set.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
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
  RangeMaskType rangeMask = RangeMaskType::fromYield;
  double psLimit = 50.0;
};

VideoSetSettings& videoSetSettings() { return programPart<VideoSetSettings>(); }

}  // namespace

RangeMaskType currentRangeMask() { return videoSetSettings().rangeMask; }
void setCurrentRangeMask(RangeMaskType mask) { videoSetSettings().rangeMask = mask; }
double PSLimit() { return videoSetSettings().psLimit; }
void setPSLimit(double limit) { videoSetSettings().psLimit = limit; }

namespace {

// Signal units per frame-mean unit: 8 at display shift 0, 4 at 1, 2 at 2.
double signalScale() { return 8.0 / double(1 << displayShift()); }

int32_t aoiIndex(int32_t i) { return rangeChecked<int32_t>(i, 0, kRecordAoiSlots - 1); }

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
  if (!image) return false;
  bool any = false;
  for (const ThLine& r : A.lines()) {
    if (r.Y < 0 || r.Y >= kImageHeight) continue;
    const uint16_t* row = image + size_t(r.Y) * kImageWidth;
    for (int32_t x = std::max(r.X1, 0); x <= std::min(r.X2, kImageWidth - 1); ++x) {
      if (row[x] < level) return false;
      any = true;
    }
  }
  return any;
}

// Fo or Fm of an AOI as the header keeps it, from the mean of its pixels A
// over the frame: no value where it has no pixel or a mean beyond the AOI
// signal, nor an Fm whose every pixel is saturated.
double darkSignal(const TBereich& A, const uint16_t* frame, double mean, bool fm) {
  if (A.Count() == 0 || !signalHolds(mean)) return kNoValue;
  if (fm && allAtLeast(A, frame, ImageThresholds().t254)) return kNoValue;
  return meanToSignal(mean);
}

// "2", "2-4", "1, 3, 7-9": ascending record numbers in short.
std::string numberRanges(const std::vector<int32_t>& n) {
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

constexpr const char* kFoKey = ", ff";
constexpr const char* kFmKey = ", fmf";

// Replaces key and the number after it, or appends key and the number.
void writeFactor(std::string& settings, const char* key, double factor) {
  const std::string entry = key + formatC("%5.3f", factor);
  const size_t at = settings.find(key);
  if (at == std::string::npos) {
    settings += entry;
    return;
  }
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
  const std::string text = settings.substr(at + std::string_view(key).size(), 5);
  if (text.find(',') != std::string::npos) return 1.0;
  const std::optional<double> v = parseReal(text);
  return v && *v > 0 ? *v : 1.0;
}

}  // namespace

double meanToSignal(double m) { return raw12ToValue(nearest(signalScale() * m) + 2048); }

bool signalHolds(double m) { return nearest(signalScale() * m) + 2048 <= 4095; }

double signalToMean(double x) {
  // A value that is not there stays so.
  if (std::isnan(x)) return x;
  return valueToRaw12(x) / signalScale();
}

std::string_view aoiGapReason(AoiGap gap) {
  switch (gap) {
    case AoiGap::None: break;
    case AoiGap::OutsidePicture: return "it has no pixel in the picture";
    case AoiGap::MaskedOut: return "its mask leaves no pixel";
    case AoiGap::Saturated: return "its Fm' is saturated";
    case AoiGap::NoFmAboveFo: return "it has no Fm above its Fo";
    case AoiGap::FmPrimeNotAboveF: return "its Fm' is not above its F";
    case AoiGap::FoZero: return "its Fo is 0";
    case AoiGap::NoReferenceYield: return "the reference AOI of the inhibition has no Y(II) above 0";
  }
  return {};
}

std::string_view aoiGapLabel(AoiGap gap) {
  switch (gap) {
    case AoiGap::None: break;
    case AoiGap::OutsidePicture: return "no pixel";
    case AoiGap::MaskedOut: return "mask empty";
    case AoiGap::Saturated: return "Fm' saturated";
    case AoiGap::NoFmAboveFo: return "Fm not above Fo";
    case AoiGap::FmPrimeNotAboveF: return "Fm' not above F";
    case AoiGap::FoZero: return "Fo 0";
    case AoiGap::NoReferenceYield: return "no ref. Y(II)";
  }
  return {};
}

void frame8To16(const uint8_t* source8, Bildfeld& frame) {
  for (size_t i = 0; i < kImagePixels; ++i) frame[i] = uint16_t(source8[i] * 4);
}

void frame16To8(const Bildfeld& frame, uint8_t* target8) {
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
  std::filesystem::remove(folder / kLogName, ec);
  std::string dir = ToSlashPath(folder.string());
  if (!dir.empty() && dir.back() != '/') dir += '/';
  lib.use_log_file(dir.c_str(), kLogName);
  uint8_t threshold = 0;  // the library chooses it
  std::vector<uint8_t> image(kImagePixels);
  frame16To8(frame, image.data());
  const uint8_t status =
      lib.plant_detect_process_from_buffer(image.data(), kImageWidth, kImageHeight, 0, &threshold);
  if (status == 0) frame8To16(image.data(), frame);
  lib.close_log_file();
  return status;
}

// ---- TVideoHeader ----

void TVideoHeader::reset(bool keepFoFm) {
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

double TVideoHeader::max_Fm() const {
  double m = 0.0;
  for (const double v : Fm)
    if (v > m) m = v;  // an entry without value (NaN) is never larger
  return m;
}

void TVideoHeader::calc_Fo(int32_t i, const TBereich& B) {
  const size_t k = size_t(aoiIndex(i));
  Fo[k] = darkSignal(meanPixels(B), pixelsOf(FoFrame.get()), B.getBildfeldMean(FoFrame.get()), false);
}

void TVideoHeader::calc_Fm(int32_t i, const TBereich& B) {
  const size_t k = size_t(aoiIndex(i));
  Fm[k] = darkSignal(meanPixels(B), pixelsOf(FmFrame.get()), B.getBildfeldMean(FmFrame.get()), true);
}

double TVideoHeader::get_FvFm(int32_t i) const {
  const ImageThresholds t;
  const double fo = get_Fo(i), fm = get_Fm(i);
  if (std::isnan(fo) || std::isnan(fm)) return kNoValue;
  if (signalToMean(fm) <= t.t12 || fm == 0 || signalToMean(fm - fo) <= t.t1) return 0.0;
  return (fm - fo) / fm;
}

void TVideoHeader::update_SettingFactors(double F_factor, double Fm_factor) {
  std::string s = get_Settings();
  if (F_factor != 0) writeFactor(s, kFoKey, F_factor);
  if (Fm_factor != 0) writeFactor(s, kFmKey, Fm_factor);
  // The text only: the saved factors say what the records' unscaled frames
  // carry, and those stay as they are. A file written with this text holds
  // the scaled frames, and reading it takes the factors from the text.
  TKineticHeader::set_SettingString(s);
}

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

double TVideoFldat::ETR(int32_t m) const {
  const size_t i = size_t(aoiIndex(m));
  const double abs = data.Abs[i];
  return data.PAR * data.Yield[i] * (abs > 0 ? 0.5 * abs : Video_ETR_Korr);
}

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
  data.maskFrame.reset();
}

// ---- TVideoRptSet ----

class TVideoRptSet::ValuesChange {
 public:
  explicit ValuesChange(TVideoRptSet& set) : set_(set), unwinding_(std::uncaught_exceptions()) { ++set_.changing_; }
  ~ValuesChange() {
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
  if (Hdr && !vh) throw ERangeError("The imaging record set needs an imaging header");
  TFRptSet::newSet(Hdr, setTyp, keepFoFm);
  vHeader_ = vh;
  if (vh) {
    applied_Fm_factor = vh->savedFm_Factor;
    applied_F_factor = vh->savedFo_Factor;
  }
  Fhas_eSP = false;
}

void TVideoRptSet::append(std::unique_ptr<TFldat> Fldata) {
  auto* rec = dynamic_cast<TVideoFldat*>(Fldata.get());
  if (!rec) throw ERangeError("The imaging record set takes imaging records only");
  data_changed = true;
  calcRangeSet(*rec, Anzahl() + 1);
  const bool eSP = rec->data.FmStr_corr[0] != -1;
  TFRptSet::append(std::move(Fldata));
  if (Anzahl() == 1 && !homogenAOI) sethomogenAOIs(false);
  if (eSP) Fhas_eSP = true;
}

bool TVideoRptSet::full() {
  if (Anzahl() >= kMaxRecords) return true;
  // Under Linux an allocation succeeds long before memory runs out, so the
  // kernel's estimate of available memory is the budget to check.
  const std::optional<uint64_t> available = memoryProbe_ ? memoryProbe_() : std::nullopt;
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
  if (!B || Rangecount() >= kMaxRanges) return false;
  RangeList.push_back(std::move(B));
  TBereich& added = *RangeList.back();
  const int32_t n = Rangecount();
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
      std::copy(corr.begin() + i + 1, corr.end(), corr.begin() + i);
      corr.back() = -1.0;
    }
  if (RangeListBox) {
    RangeListBox->deleteItem(i);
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
  recalcRangesData();
}

void TVideoRptSet::clearRanges() {
  const ValuesChange change(*this);
  if (RangeListBox) RangeListBox->clear();
  RangeList.clear();
  announceRanges();
  if (vHeader_) {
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
  Fl.swap(other.Fl);
  MarkerList.swap(other.MarkerList);
  RangeList.swap(other.RangeList);
  std::swap(SetTyp, other.SetTyp);
  std::swap(data_changed, other.data_changed);
  std::swap(applied_Fm_factor, other.applied_Fm_factor);
  std::swap(applied_F_factor, other.applied_F_factor);
  std::swap(Fhas_eSP, other.Fhas_eSP);
}

void TVideoRptSet::calcRangeSet(TVideoFldat& rec, int32_t No) {
  VideoDataRec& d = rec.data;
  d.No = No;
  const ImageThresholds t;
  const double N = t.fs;
  TVideoHeader* h = vHeader_;
  const bool quenching = h && h->FmFrame;
  double pulseRatio = 0.0;  // F / Fm' of AOI 1 for the pulse correction
  bool pulseCorrection = false;
  for (int32_t i = 0; i < Rangecount(); ++i) {
    const TBereich& B = *RangeList[size_t(i)];  // its means use its mask when it has one
    const TBereich& A = meanPixels(B);
    const size_t k = size_t(i);
    // An AOI value that is not there: the values that need the set's Fm
    // above Fo, and `more`.
    auto blank = [&d, k](std::initializer_list<V_Darray*> more) {
      for (V_Darray* v : {&d.calcFoStr, &d.NPQ, &d.qN, &d.qP, &d.qL, &d.Y_NPQ, &d.Y_NO}) (*v)[k] = kNoValue;
      for (V_Darray* v : more) (*v)[k] = kNoValue;
    };
    // Every mean this AOI needs, in one walk over its runs: F, Fm', red, NIR
    // and, for the Fo, Fm record, the header's Fm and Fo.
    const bool headerFoFm = No == 1 && h;
    const uint16_t* images[6] = {pixelsOf(d.FoStrFrame.get()),
                                 pixelsOf(d.FmStrFrame.get()),
                                 h ? pixelsOf(h->RedFrame.get()) : nullptr,
                                 h ? pixelsOf(h->IRFrame.get()) : nullptr,
                                 headerFoFm ? pixelsOf(h->FmFrame.get()) : nullptr,
                                 headerFoFm ? pixelsOf(h->FoFrame.get()) : nullptr};
    double means[6];
    B.getMeans(images, kWorkingFrameWords, means);

    // What the AOI's pixels allow: a mean of no pixel is no measurement,
    // and an Fm' of saturated pixels none either (the parameter images
    // leave such pixels out alike), nor a mean beyond the AOI signal (F's
    // too: it is saturated as well).
    const bool measured = A.Count() > 0;
    AoiGap gap = AoiGap::None;
    // The pixels F is taken over: the AOI's (its mask's). A mask that leaves
    // none is told by its cause, seen over the AOI's own pixels: where every
    // one of them has its Fm' saturated (all leaf, no background saturates),
    // F is their mean; where an Fm' not above F (in the set's first record an
    // Fm not above Fo) leaves the yield that makes the mask none, F and Fm'
    // are their means, as over the whole AOI.
    const TBereich* fPixels = measured ? &A : nullptr;
    std::unique_ptr<TBereich> whole;
    double wholeMeans[6] = {};
    if (!measured && B.Count() == 0) {
      gap = AoiGap::OutsidePicture;
    } else if (!measured) {
      B.copyLines(whole);
      whole->getMeans(images, kWorkingFrameWords, wholeMeans);
      if (allAtLeast(B, images[1], t.t254)) {
        gap = AoiGap::Saturated;
        fPixels = whole.get();
      } else if (No == 1 && quenching && wholeMeans[1] > t.t5 && wholeMeans[1] - wholeMeans[0] <= t.t1) {
        // The set's first record: its F is the Fo and its Fm' the Fm.
        gap = AoiGap::NoFmAboveFo;
        fPixels = whole.get();
      } else if (const double wF = signalToMean(meanToSignal(wholeMeans[0])),
                 wFm = signalToMean(meanToSignal(wholeMeans[1]));
                 wFm > t.t5 && wF - wFm > t.t1 && signalHolds(wholeMeans[0]) && signalHolds(wholeMeans[1])) {
        // An Fm' below its F leaves the yield, and so the mask, nothing.
        gap = AoiGap::FmPrimeNotAboveF;
        fPixels = whole.get();
      } else {
        gap = AoiGap::MaskedOut;
      }
    } else if (allAtLeast(A, images[1], t.t254) || !signalHolds(means[1]) || !signalHolds(means[0])) {
      gap = AoiGap::Saturated;
    }
    const double* m = fPixels && fPixels != &A ? wholeMeans : means;
    d.FoStr[k] = fPixels && signalHolds(m[0]) ? meanToSignal(m[0]) : kNoValue;
    const bool hasFmPrime = fPixels && gap != AoiGap::Saturated;
    d.FmStr[k] = hasFmPrime ? meanToSignal(m[1]) : kNoValue;
    if (hasFmPrime && d.FmStr_corr[k] != -1) d.FmStr[k] += d.FmStr_corr[k];
    if (headerFoFm) {
      const TBereich& P = fPixels ? *fPixels : A;
      h->Fm[k] = darkSignal(P, images[4], m[4], true);
      h->Fo[k] = darkSignal(P, images[5], m[5], false);
    }
    const double headerFo = h ? h->Fo[k] : 0.0, headerFm = h ? h->Fm[k] : 0.0;
    // The quenching parameters stand on the dark-adapted pair: none without
    // an Fm of the AOI (NaN) or with one not above its Fo. An Fm of 0 is a
    // set without its Fo, Fm measurement, evaluated as one without Fm frame.
    if (gap == AoiGap::None && quenching && headerFm != 0 && !(headerFm > headerFo)) gap = AoiGap::NoFmAboveFo;
    d.gap[k] = gap;
    const double Fo = signalToMean(headerFo);
    double Fm = signalToMean(headerFm);
    if (SPkorrektur) {
      // AOI 1 is the reference of the pulse: its own Fm' becomes its F. Not
      // possible while AOI 1 has no F or Fm' or the header no Fo or Fm.
      if (i == 0) {
        const double fo0 = h ? h->Fo[0] : 0.0, fm0 = h ? h->Fm[0] : 0.0;
        pulseCorrection = std::isfinite(d.FoStr[0]) && std::isfinite(d.FmStr[0]) && d.FmStr[0] != 0 &&
                          std::isfinite(fo0) && std::isfinite(fm0) && fm0 != 0;
        if (pulseCorrection) pulseRatio = d.FoStr[0] / d.FmStr[0];
      }
      if (pulseCorrection) {
        d.FmStr[k] *= pulseRatio;
        Fm = h->Fo[0] * Fm / h->Fm[0];
      }
    }

    if (!fPixels) {
      // No pixel: no value at all.
      blank({&d.Yield, &d.PS, &d.Abs});
      continue;
    }

    // Absorptivity from the red and NIR remission.
    const double red = m[2];
    const double ir = m[3];
    d.Abs[k] = red > 0 && ir > red && ir > 15 ? 1 - red / ir : 0.0;

    if (gap == AoiGap::Saturated) {
      // F alone: nothing that needs Fm'.
      blank({&d.Yield, &d.PS});
      continue;
    }

    const double Fms = signalToMean(d.FmStr[k]);
    const double F = signalToMean(d.FoStr[k]);
    const bool same = Fm == Fms && Fo == F;

    // An Fm' below F beyond the noise is no pulse's: nothing is made from
    // it (a yield of 0 there would look measured). An Fm' within the noise
    // of F (dead tissue) is a yield of 0, and a dark one (not above t5) the
    // fully quenched leaf.
    if (Fms > t.t5 && F - Fms > t.t1) {
      if (gap == AoiGap::None) gap = AoiGap::FmPrimeNotAboveF;
      d.gap[k] = gap;
      blank({&d.Yield, &d.PS});
      continue;
    }
    // Y(II), Genty. A header Fm without value is not tested, as no Fm. The
    // dark-adapted check stands on the set's Fm: with one not above its Fo
    // it has no ground, and neither has the yield it would make 0.
    if (gap == AoiGap::NoFmAboveFo && Fm <= t.t12) {
      blank({&d.Yield, &d.PS});
      continue;
    }
    if ((Fm != 0 && Fm <= t.t12) || Fms <= t.t5 || Fms - F <= t.t1)
      d.Yield[k] = 0.0;
    else
      d.Yield[k] = (Fms - F) / Fms;

    d.PS[k] = d.Abs[k] > 0 ? d.PAR * d.Yield[k] * d.Abs[k] / 2 : 0.0;
    if (d.PS[k] > PSLimit()) d.PS[k] = PSLimit();

    if (gap == AoiGap::NoFmAboveFo) {
      blank({});
      continue;
    }

    // NPQ, Bilger and Bjorkman, held as NPQ / 4.
    if (quenching) {
      double L;
      if (Fms <= t.t5)
        L = Fm <= t.t25 ? 0.0 : N;
      else
        L = Fm - Fms <= t.t2 ? 0.0 : nearest((Fm - Fms) / Fms * N / 4);
      d.NPQ[k] = L / N;
    }

    // Fo', Oxborough and Baker (no value without the header's Fo or Fm).
    const double dd = Fm != 0 && Fms != 0 ? (Fm - Fo) / Fm + Fo / Fms : 0.0;
    const double FoStr = dd > 0 ? Fo / dd : Fo;
    d.calcFoStr[k] = FoStr / N;

    if (!quenching) {
      d.NPQ[k] = d.qN[k] = d.qP[k] = d.qL[k] = 0.0;
      d.Y_NO[k] = 1.0;
      d.Y_NPQ[k] = 0.0;
      continue;
    }
    // qN, with the guards of the qN image: Fm' above t5 and above Fo' by
    // more than t2, the result within 0..1.
    if (Fm <= t.t12 || Fms <= t.t5 || Fms - FoStr <= t.t2) {
      d.qN[k] = 0.0;
    } else {
      const double L = Fm - FoStr <= 0 || Fm - Fms <= t.t2 ? 0.0 : nearest((Fm - Fms) / (Fm - FoStr) * N);
      d.qN[k] = std::clamp(L, 0.0, N) / N;
    }
    // qP, at most 1 as in the qP image.
    if (Fm <= t.t12) {
      d.qP[k] = 0.0;
    } else {
      double L;
      if (Fms - FoStr <= t.t2)
        L = same && Fm > t.t25 ? N : 0.0;
      else
        L = Fms - F <= t.t2 ? 0.0 : nearest((Fms - F) / (Fms - FoStr) * N);
      d.qP[k] = std::min(L, N) / N;
    }
    // qL, Kramer et al.; none where Fo' and F are both 0 (an Fo of 0 in the
    // set's first record, whose F is the Fo): 0 over 0.
    if (F <= 0 && !(FoStr > 0)) {
      d.qL[k] = kNoValue;
      if (gap == AoiGap::None) d.gap[k] = gap = AoiGap::FoZero;
    } else if (F <= 0)
      d.qL[k] = 0.0;
    else
      d.qL[k] = FoStr >= F ? d.qP[k] : d.qP[k] * FoStr / F;
    // Y(NO), Kramer et al. Without an Fo its term (Fm / Fo - 1) x qL is 0
    // times infinity (qL is 0 with Fo' 0): no value, and no Y(NPQ).
    if (Fm <= t.t12 || Fms <= t.t5) {
      d.Y_NO[k] = 1.0;
    } else if (!(Fo > 0)) {
      d.Y_NO[k] = d.Y_NPQ[k] = kNoValue;
      if (gap == AoiGap::None) d.gap[k] = AoiGap::FoZero;
      continue;
    } else {
      const double s = 4 * d.NPQ[k] + 1 + (Fm / Fo - 1) * d.qL[k];
      d.Y_NO[k] = std::min(s > 0 ? 1 / s : 0.0, 1.0);
    }
    d.Y_NPQ[k] = std::max(0.0, 1 - d.Yield[k] - d.Y_NO[k]);
  }
  // Inhibition against the reference AOI; none for an AOI without Y(II), nor
  // for any while the reference has no Y(II) above 0 (a quotient over 0).
  // A reference outside the AOI list gives 0 to every AOI.
  const bool refListed = Y_refNr >= 0 && Y_refNr < Rangecount();
  const double yref = refListed ? d.Yield[size_t(Y_refNr)] : 0.0;
  for (int32_t i = 0; i < Rangecount(); ++i) {
    const size_t k = size_t(i);
    const double y = d.Yield[k];
    if (std::isnan(y)) {
      d.Inh[k] = kNoValue;
    } else if (!refListed) {
      d.Inh[k] = 0.0;
    } else if (!(yref > 0)) {
      d.Inh[k] = kNoValue;
      if (d.gap[k] == AoiGap::None) d.gap[k] = AoiGap::NoReferenceYield;
    } else {
      d.Inh[k] = (yref - y) / yref;
    }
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
  for (int32_t n = 1; n <= Anzahl(); ++n)
    if (TVideoFldat* r = record(n)) calcRangeSet(*r, n);
}

void TVideoRptSet::calcRangeMasks(const Bildfeld* Bild, uint8_t Limit) {
  for (auto& B : RangeList) B->calcMask(Bild, Limit);
}

void TVideoRptSet::calcRangeMasks(const WorkingFrame* Bild, uint8_t Limit) {
  for (auto& B : RangeList) B->calcMask(Bild, Limit);
}

TVideoRptSet::PlantMask TVideoRptSet::plantMask(TVideoFldat& rec, int32_t i) {
  VideoDataRec& d = rec.data;
  if (!d.maskFrame) {
    if (!d.FoStrFrame || !d.FmStrFrame) return PlantMask::Failed;
    FrameBuffer fromF = newFrame(), fromFm = newFrame();
    copyWorkingFrame(d.FoStrFrame.get(), fromF.get());
    copyWorkingFrame(d.FmStrFrame.get(), fromFm.get());
    const std::filesystem::path folder = logFolder();
    const uint8_t sF = plantDetectFrame(*fromF, *plantDetection_, folder);
    const uint8_t sFm = plantDetectFrame(*fromFm, *plantDetection_, folder);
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
  if (std::any_of(m.begin(), m.begin() + kImagePixels, [](uint16_t v) { return v != 0; })) return PlantMask::Found;
  // A mask of nothing would leave nothing to evaluate.
  notice_("Plant detection found no plant in record " + std::to_string(i) + ": the AOIs keep their masks");
  return PlantMask::NoPlant;
}

void TVideoRptSet::recalcMaskedRangeSet(int32_t i, RangeMaskType Mask) {
  TVideoFldat* rec = record(i);
  if (!rec) return;
  VideoDataRec& d = rec->data;
  if (Mask == RangeMaskType::fromPlantdetection && !(plantDetection_ && plantDetection_->bound())) {
    notice_("Plant detection not available: AOI masks from Fo");
    Mask = RangeMaskType::fromFo;
  }
  switch (Mask) {
    case RangeMaskType::fromYield: {
      FrameBuffer F, Fm, yield = newFrame();
      if (d.FoStrFrame) copyWorkingFrame(d.FoStrFrame.get(), (F = newFrame()).get());
      if (d.FmStrFrame) copyWorkingFrame(d.FmStrFrame.get(), (Fm = newFrame()).get());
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
        case PlantMask::NoPlant: break;
        case PlantMask::Failed: calcRangeMasks(nullptr, 0); break;
      }
      break;
  }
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
    calcRangeMasks(first ? first->data.FoStrFrame.get() : nullptr, 0);
    recalcRangesData();
  }
}

void TVideoRptSet::setYieldFilter(bool aktiv, int32_t Nr) {
  const ValuesChange change(*this);
  yFilter = aktiv;
  yNr = Nr;
  for (int32_t n = 2; n <= Anzahl(); ++n)
    if (TVideoFldat* r = record(n)) calcRangeSet(*r, n);
}

double TVideoRptSet::Y_ref(const TVideoFldat& fldata) const {
  const double y = fldata.data.Yield[size_t(aoiIndex(Y_refNr))];
  return std::isnan(y) ? 0.0 : y;
}

void TVideoRptSet::setETR_Korr(double x) {
  const ValuesChange change(*this);
  for (int32_t n = 1; n <= Anzahl(); ++n)
    if (TVideoFldat* r = record(n)) r->setETR_KORR(x);
}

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
  const int32_t aois = std::min(Rangecount(), kRecordAoiSlots);
  for (int32_t n = std::max(from, 1); n <= std::min(to, Anzahl()); ++n) {
    const TVideoFldat* r = record(n);
    if (!r) continue;
    for (int32_t i = 0; i < aois; ++i) {
      const size_t k = size_t(i);
      const AoiGap g = r->data.gap[k];
      if (g == AoiGap::None) continue;
      const VideoDataRec& d = r->data;
      const int what = std::isnan(d.FoStr[k])   ? 0
                       : std::isnan(d.FmStr[k]) ? 1
                       : std::isnan(d.Yield[k]) ? 2
                       : std::isnan(d.NPQ[k])   ? 3
                       : std::isnan(d.qL[k])    ? (std::isnan(d.Y_NO[k]) ? 4 : 6)
                       : std::isnan(d.Y_NO[k])  ? 5
                                                : 7;
      gaps[{i, g, what}].push_back(n);
    }
  }
  std::string text;
  size_t lines = 0;
  for (const auto& [key, records] : gaps) {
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
  if (!std::isfinite(c)) throw ERangeError("Invalid correction factor");
  if (!vHeader_) return;
  undoFactor(fm);
  (fm ? applied_Fm_factor : applied_F_factor) = c;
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
    if (!saved) continue;
    if (frame)
      *frame = *saved;
    else
      frame = workingCopy(saved.get());
  }
  recalcRangesData();
}

void TVideoRptSet::apply_Fs_Factor(double c) { scaleFrames(true, c); }
void TVideoRptSet::apply_F_Factor(double c) { scaleFrames(false, c); }
void TVideoRptSet::undo_Fm_Factor() { undoFactor(true); }
void TVideoRptSet::undo_F_Factor() { undoFactor(false); }

}  // namespace zovo
