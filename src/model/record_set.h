// Record sets: the header of a set, its records and user markers, the
// record set with change tracking and the growable record array, and the
// point in time of date and time texts. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/date_hex.h"
#include "model/record_blocks.h"

namespace zovo {

/// The kind of record set, stored in one byte.
enum class RecordTyp : uint8_t { LC, IC, ICR, MAN, UNKNOWN, ASP, TRUN, Taver };

/// The set measurements are appended to, or one loaded from a file.
enum class TsetTyp : uint8_t { OnlineSet = 0, OfflineSet = 1 };

/// The point in time of a date text ("dd.mm.yy", "dd-MON-yy" or
/// "ddMONyyyy") and a time text ("hh:nn:ss"). ERangeError when the date text
/// is shorter than the positions its form is recognised by; EConvertError
/// when the texts are no date and time.
TDateTime dateTimeFromTexts(std::string_view dateText, std::string_view timeText);

/// The header of a record set.
class THeader {
 public:
  THeader() = default;
  virtual ~THeader() = default;
  THeader(const THeader&) = delete;
  THeader& operator=(const THeader&) = delete;

  /// Date "01JAN2010", time "00:00:00", no comment or settings, kind
  /// UNKNOWN, unchanged; Anz, PARmin and PARmax stay. keepFoFm is the
  /// imaging header's.
  virtual void reset(bool keepFoFm);
  /// "LC ", "IC ", "IC+" or three blanks.
  std::string TypStr() const;
  int32_t Anzahl() const { return Anz; }

  /// Stores the date in the numeric form; marks the header changed.
  /// ERangeError (nothing changed) for a text too short to recognise.
  void set_Date(std::string_view s);
  void set_time(std::string_view s);
  /// Leading blanks removed; a stored comment of several lines is cut at
  /// its first line break; changed only when the text differs.
  void set_Comment(std::string_view s);
  virtual void set_SettingString(std::string_view s) { Settings = std::string(s); }

  const std::string& get_NumDate() const { return Date; }
  std::string get_AlphaDate() const { return numDateToAlpha(Date); }
  const std::string& get_time() const { return Time; }
  const std::string& get_Comment() const { return Comment; }
  const std::string& get_Settings() const { return Settings; }
  TDateTime get_DateTime() const { return textToDateTime(Date, Time); }

  bool hasChanged() const { return changed; }
  void isStored() { changed = false; }
  void setunchanged() { changed = false; }

  /// Copies kind, counts, PAR range, texts and the changed flag.
  virtual void copyTo(THeader& newH) const;

  RecordTyp Typ = RecordTyp::UNKNOWN;
  int32_t Anz = 0;
  int32_t PARmin = 0, PARmax = 0;

 protected:
  bool changed = false;
  std::string Comment, Settings;
  std::string Date = "01JAN2010", Time = "00:00:00";
};

/// The header with the kinetic part and the set's file name.
class TKineticHeader : public THeader {
 public:
  TKineticHeader() = default;
  /// The base reset, then log_tau 7, t_Faktor 1, ML 0, no file name.
  void reset(bool keepFoFm) override;
  void copyTo(THeader& newH) const override;

  const std::string& get_Fname() const { return Fname; }
  const std::string& get_Fpath() const { return Fpath; }
  void set_Fname(std::string_view path, std::string_view name) {
    Fpath = std::string(path);
    Fname = std::string(name);
  }
  int32_t get_ML() const { return ML; }
  void set_ML(int32_t i) { ML = i; }

  /// The header block of a record file.
  HeaderBlock saveToStream() const;
  /// Resets, takes a record file's header block and counts as unchanged.
  virtual void loadFromStream(const HeaderBlock& b);
  /// Exchanges everything the two headers hold (a file is read into a
  /// header of its own and swapped in when it was read).
  void swap(TKineticHeader& other) noexcept;

  std::string PARListFname;
  int32_t log_tau = 7;
  uint8_t t_Faktor = 1;

 private:
  int32_t ML = 0;
  std::string Fname, Fpath;
};

/// One record: the date and time it was taken.
class TFldat {
 public:
  TFldat() = default;
  virtual ~TFldat() = default;
  TFldat(const TFldat&) = delete;
  TFldat& operator=(const TFldat&) = delete;

  /// Copies date and time into Fldata (nothing for null).
  virtual void copyTo(TFldat* Fldata) const;
  /// A new record of the same class holding the same values (frames
  /// shared where the class shares them in copyTo).
  virtual std::unique_ptr<TFldat> clone() const;
  virtual int32_t PAR() const { return 0; }

  std::string Date, Time;
};

/// A user marker on the set's time axis.
class TMarker {
 public:
  TMarker(double pos, std::string text) : Position(pos), Text(std::move(text)) {}
  double getPosition() const { return Position; }
  const std::string& getText() const { return Text; }

  double Position = 0.0;
  std::string Text;
};

/// A record set with its markers and change tracking.
class TFluSet {
 public:
  TFluSet() = default;
  virtual ~TFluSet() = default;
  TFluSet(const TFluSet&) = delete;
  TFluSet& operator=(const TFluSet&) = delete;

  /// Binds the header (not owned), its count 1 with keepFoFm else 0, the set
  /// kind; unchanged; markers released.
  virtual void newSet(THeader* Hdr, TsetTyp TheSetTyp, bool keepFoFm);
  /// The header's reset; unchanged.
  void reset(bool keepFoFm);
  THeader* get_Header() const { return Header; }
  bool isOnlineSet() const { return SetTyp == TsetTyp::OnlineSet; }
  int32_t Anzahl() const { return Header ? Header->Anz : 0; }
  virtual bool full() { return false; }
  virtual double time(int32_t) const { return 0.0; }
  TDateTime getStartTS() const;
  bool needsStoring() const { return data_changed || (Header && Header->hasChanged()); }
  void isStored();

  // ---- Markers ----
  void newMarker(double Pos, std::string S);
  /// Takes ownership of M.
  void addMarker(std::unique_ptr<TMarker> M);
  int32_t MarkCount() const { return int32_t(MarkerList.size()); }
  /// Marker i from 0; ERangeError outside the list.
  TMarker& UserMarker(int32_t i) const;
  /// The first marker at exactly pos, else the last; ERangeError when none.
  TMarker& findMarker(double pos) const;
  /// Releases the last marker at exactly Pos (nothing when none).
  void removeMarker(double Pos);
  void deleteLastMArker();
  void clearMarker() { MarkerList.clear(); }

  /// Copies the header into Fset's header (both must exist) and the changed
  /// flag and kind.
  virtual void copyTo(TFluSet& Fset) const;
  virtual void apply_Fs_Factor(double c) = 0;
  virtual void apply_F_Factor(double c) = 0;

  bool data_changed = false;
  TsetTyp SetTyp = TsetTyp::OnlineSet;

 protected:
  THeader* Header = nullptr;
  std::vector<std::unique_ptr<TMarker>> MarkerList;
};

/// A record set with a growable array of records, counted from 1.
class TFRptSet : public TFluSet {
 public:
  static constexpr int32_t kSlotStep = 1000;

  TFRptSet() { Fl.resize(kSlotStep); }

  /// Releases the records (all, or all but the first with keepFoFm), then
  /// the base newSet; the count is 1 only when a first record is kept.
  void newSet(THeader* Hdr, TsetTyp setTyp, bool keepFoFm) override;
  /// Stores the record after the last (the array grows by 1000 slots when
  /// full) and counts it; the set owns it. Needs a header.
  virtual void append(std::unique_ptr<TFldat> Fldata);
  /// Record i from 1; null beyond the count; ERangeError below 1.
  TFldat* get_Fldata(int32_t i) const;
  /// Seconds from the header's date and time to record i's; 0 when earlier
  /// or out of range.
  double time(int32_t i) const override;
  virtual int32_t MaxPAR() const;
  int32_t MinPAR() const;
  /// Starts dest as a set of this set's header and kind holding copies of
  /// this set's records. Each set owns its own record objects.
  void copyTo2(TFRptSet& dest) const;
  int32_t FlMax() const { return int32_t(Fl.size()); }

 protected:
  std::vector<std::unique_ptr<TFldat>> Fl;
};

}  // namespace zovo
