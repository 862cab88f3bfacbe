// Record sets.
#include "model/record_set.h"

#include <algorithm>
#include <utility>

#include "platform/numerics.h"

namespace zovo {

namespace {

// Character at a 1-based position, as the recognition of date forms reads it.
char charAt(std::string_view s, size_t pos) {
  // Positions count from 1, so 0 or any position past the end throws instead of reading.
  if (pos < 1 || pos > s.size()) throw ERangeError("Date text too short");
  return s[pos - 1];
}

// The numeric form of a date text recognised by its characters.
std::string numericDate(std::string_view s) {
  // "12.03.21" has '.' at 3 and 6 and is kept as it is; "12-MAR-21" has '-' at 3 and 7; anything
  // else goes to the alpha form. A text shorter than 3 throws even when it is meant in the alpha
  // form.
  if (charAt(s, 3) == '.' && charAt(s, 6) == '.') return std::string(s);
  if (charAt(s, 3) == '-' && charAt(s, 7) == '-') return dashDateToNum(s);
  return alphaDateToNum(s);
}

}  // namespace

TDateTime dateTimeFromTexts(std::string_view dateText, std::string_view timeText) {
  return textToDateTime(numericDate(dateText), timeText);
}

// ---- THeader ----

void THeader::reset(bool) {
  Date = "01JAN2010";
  Time = "00:00:00";
  Comment.clear();
  Settings.clear();
  Typ = RecordTyp::UNKNOWN;
  changed = false;
}

std::string THeader::TypStr() const {
  switch (Typ) {
    case RecordTyp::LC: return "LC ";
    case RecordTyp::IC: return "IC ";
    case RecordTyp::ICR: return "IC+";
    default: return "   ";
  }
}

void THeader::set_Date(std::string_view s) {
  // The conversion runs before the assignment, so a throw leaves Date and the changed flag
  // untouched.
  Date = numericDate(s);
  changed = true;
}

void THeader::set_time(std::string_view s) {
  Time = std::string(s);
  changed = true;
}

void THeader::set_Comment(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  // The stored comment is cut at its first carriage return before the comparison: with "abc\rdef"
  // stored, " abc" trims to "abc", matches, and leaves changed false.
  const size_t cr = Comment.find('\r');
  if (cr != std::string::npos) Comment.erase(cr, 255);
  if (Comment != s) {
    Comment = std::string(s);
    changed = true;
  }
}

void THeader::copyTo(THeader& newH) const {
  newH.Typ = Typ;
  newH.Anz = Anz;
  newH.PARmin = PARmin;
  newH.PARmax = PARmax;
  newH.Date = Date;
  newH.Time = Time;
  newH.Comment = Comment;
  newH.Settings = Settings;
  newH.changed = changed;
}

// ---- TKineticHeader ----

void TKineticHeader::reset(bool keepFoFm) {
  THeader::reset(keepFoFm);
  log_tau = 7;
  t_Faktor = 1;
  ML = 0;
  Fname.clear();
}

void TKineticHeader::copyTo(THeader& newH) const {
  THeader::copyTo(newH);
  // Into a kinetic target only ML is added; its log_tau, t_Faktor, PARListFname and file name stay
  // its own.
  if (auto* k = dynamic_cast<TKineticHeader*>(&newH)) k->ML = ML;
}

void TKineticHeader::swap(TKineticHeader& other) noexcept {
  // Every field is exchanged, file name and path included, so the header read from a file takes
  // over the program header's whole state.
  std::swap(Typ, other.Typ);
  std::swap(Anz, other.Anz);
  std::swap(PARmin, other.PARmin);
  std::swap(PARmax, other.PARmax);
  std::swap(changed, other.changed);
  Comment.swap(other.Comment);
  Settings.swap(other.Settings);
  Date.swap(other.Date);
  Time.swap(other.Time);
  PARListFname.swap(other.PARListFname);
  std::swap(log_tau, other.log_tau);
  std::swap(t_Faktor, other.t_Faktor);
  std::swap(ML, other.ML);
  Fname.swap(other.Fname);
  Fpath.swap(other.Fpath);
}

HeaderBlock TKineticHeader::saveToStream() const {
  HeaderBlock b;
  b.Typ = uint8_t(Typ);
  b.Anz = Anz;
  b.PARmin = PARmin;
  b.PARmax = PARmax;
  b.Date = Date;
  b.Time = Time;
  b.Comment = Comment;
  b.Settings = Settings;
  b.log_tau = log_tau;
  b.t_Faktor = t_Faktor;
  return b;
}

void TKineticHeader::loadFromStream(const HeaderBlock& b) {
  // The call is virtual, so a derived header's reset runs, and the file name is cleared until
  // set_Fname is called.
  reset(false);
  // A byte past Taver, such as 8, becomes UNKNOWN instead of an enum value with no name.
  Typ = b.Typ <= uint8_t(RecordTyp::Taver) ? RecordTyp(b.Typ) : RecordTyp::UNKNOWN;
  Anz = b.Anz;
  PARmin = b.PARmin;
  PARmax = b.PARmax;
  Date = b.Date;
  Time = b.Time;
  Comment = b.Comment;
  set_SettingString(b.Settings);
  log_tau = b.log_tau;
  t_Faktor = b.t_Faktor;
  // Cleared last, so the header counts as unchanged whatever the setters above did.
  changed = false;
}

// ---- TFldat ----

void TFldat::copyTo(TFldat* Fldata) const {
  if (!Fldata) return;
  Fldata->Date = Date;
  Fldata->Time = Time;
}

std::unique_ptr<TFldat> TFldat::clone() const {
  auto c = std::make_unique<TFldat>();
  copyTo(c.get());
  return c;
}

// ---- TFluSet ----

void TFluSet::newSet(THeader* Hdr, TsetTyp TheSetTyp, bool keepFoFm) {
  Header = Hdr;
  // With keepFoFm the count starts at 1, so a kept first record stays counted.
  if (Header) Header->Anz = keepFoFm ? 1 : 0;
  SetTyp = TheSetTyp;
  data_changed = false;
  clearMarker();
}

void TFluSet::reset(bool keepFoFm) {
  if (Header) Header->reset(keepFoFm);
  data_changed = false;
}

TDateTime TFluSet::getStartTS() const {
  if (!Header) throw ERangeError("Record set without header");
  return dateTimeFromTexts(Header->get_NumDate(), Header->get_time());
}

void TFluSet::isStored() {
  data_changed = false;
  if (Header) Header->isStored();
}

void TFluSet::newMarker(double Pos, std::string S) {
  MarkerList.push_back(std::make_unique<TMarker>(Pos, std::move(S)));
}

void TFluSet::addMarker(std::unique_ptr<TMarker> M) {
  if (M) MarkerList.push_back(std::move(M));
}

TMarker& TFluSet::UserMarker(int32_t i) const {
  if (i < 0 || i >= MarkCount()) throw ERangeError("List index out of bounds (" + std::to_string(i) + ")");
  return *MarkerList[size_t(i)];
}

TMarker& TFluSet::findMarker(double pos) const {
  // Positions are compared exactly; with no match the last marker is returned, and with no markers
  // UserMarker(-1) throws.
  for (const auto& m : MarkerList)
    if (m->Position == pos) return *m;
  return UserMarker(MarkCount() - 1);
}

void TFluSet::removeMarker(double Pos) {
  // The search runs from the end, so of several markers at Pos only the last is removed.
  for (auto it = MarkerList.rbegin(); it != MarkerList.rend(); ++it)
    if ((*it)->Position == Pos) {
      // std::next(it).base() is the forward iterator to the element it points at.
      MarkerList.erase(std::next(it).base());
      return;
    }
}

void TFluSet::deleteLastMArker() {
  if (!MarkerList.empty()) MarkerList.pop_back();
}

void TFluSet::copyTo(TFluSet& Fset) const {
  // Only the header, flag and kind are copied; markers and records are not.
  if (!Header || !Fset.Header) throw ERangeError("Record set without header");
  Header->copyTo(*Fset.Header);
  Fset.data_changed = data_changed;
  Fset.SetTyp = SetTyp;
}

// ---- TFRptSet ----

void TFRptSet::newSet(THeader* Hdr, TsetTyp setTyp, bool keepFoFm) {
  for (size_t i = keepFoFm ? 1 : 0; i < Fl.size(); ++i) Fl[i].reset();
  // Slot 0 always exists, because the constructor reserves 1000 slots and the array only grows.
  const bool keepsFirst = keepFoFm && Fl[0] != nullptr;
  TFluSet::newSet(Hdr, setTyp, keepsFirst);
}

void TFRptSet::append(std::unique_ptr<TFldat> Fldata) {
  if (!Header) throw ERangeError("Record set without header");
  // With 1000 records in 1000 slots the array grows to 2000 and record 1001 goes into slot 1000.
  if (Anzahl() >= FlMax()) Fl.resize(Fl.size() + kSlotStep);
  Fl[size_t(Anzahl())] = std::move(Fldata);
  ++Header->Anz;
}

TFldat* TFRptSet::get_Fldata(int32_t i) const {
  if (i < 1) throw ERangeError("Record number below 1");
  if (i > Anzahl() || i > FlMax()) return nullptr;
  return Fl[size_t(i - 1)].get();
}

double TFRptSet::time(int32_t i) const {
  if (i < 1 || i > Anzahl()) return 0.0;
  const TFldat* r = get_Fldata(i);
  if (!r) return 0.0;
  // The difference is in days, so half a day gives 43200 s; a record before the start gives 0.
  const double d = dateTimeFromTexts(r->Date, r->Time) - getStartTS();
  return d > 0 ? d * 86400.0 : 0.0;
}

int32_t TFRptSet::MaxPAR() const {
  int32_t m = 0;
  for (int32_t i = 1; i <= Anzahl(); ++i)
    if (const TFldat* r = get_Fldata(i)) m = i == 1 ? r->PAR() : std::max(m, r->PAR());
  return m;
}

int32_t TFRptSet::MinPAR() const {
  int32_t m = 0;
  for (int32_t i = 1; i <= Anzahl(); ++i)
    if (const TFldat* r = get_Fldata(i)) m = i == 1 ? r->PAR() : std::min(m, r->PAR());
  return m;
}

void TFRptSet::copyTo2(TFRptSet& dest) const {
  const int32_t n = Anzahl();
  // Copies first: dest's newSet may release records this set still reads
  // when both are bound to the same header.
  std::vector<std::unique_ptr<TFldat>> copies;
  for (int32_t i = 1; i <= n; ++i)
    if (const TFldat* r = get_Fldata(i)) copies.push_back(r->clone());
  // This releases dest's records and sets the header's count to 0; each append below counts one up
  // again.
  dest.newSet(Header, SetTyp, false);
  for (auto& c : copies) dest.append(std::move(c));
}

}  // namespace zovo
