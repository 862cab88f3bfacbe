// Headers, records, markers and the growable record set.
#include "model/record_set.h"

#include <gtest/gtest.h>

#include "platform/numerics.h"

namespace zovo {
namespace {

// Leaves both factor overrides empty, so these tests see only the set's own handling of records,
// markers and headers.
class PlainSet : public TFRptSet {
 public:
  void apply_Fs_Factor(double) override {}
  void apply_F_Factor(double) override {}
};

// A record whose PAR is fixed when it is built; clone copies PAR, date and time, which lets
// copyTo2 give a second set equal but separate records.
class ParRecord : public TFldat {
 public:
  explicit ParRecord(int32_t par, std::string date = "01.01.10", std::string time = "00:00:00")
      : par_(par) {
    Date = std::move(date);
    Time = std::move(time);
  }
  int32_t PAR() const override { return par_; }
  std::unique_ptr<TFldat> clone() const override { return std::make_unique<ParRecord>(par_, Date, Time); }

 private:
  int32_t par_;
};

// A fresh header reads 01JAN2010 at midnight and is unchanged; TypStr is always three characters,
// and MAN gives blanks.
TEST(Header, StartsReset) {
  TKineticHeader h;
  EXPECT_EQ(h.TypStr(), "   ");
  EXPECT_EQ(h.get_NumDate(), "01JAN2010");
  EXPECT_EQ(h.get_AlphaDate(), "01JAN2010");
  EXPECT_EQ(h.get_time(), "00:00:00");
  EXPECT_FALSE(h.hasChanged());
  EXPECT_EQ(h.log_tau, 7);
  EXPECT_EQ(h.t_Faktor, 1);
  struct Case {
    RecordTyp t;
    const char* text;
  };
  for (const Case c : {Case{RecordTyp::LC, "LC "}, Case{RecordTyp::IC, "IC "},
                       Case{RecordTyp::ICR, "IC+"}, Case{RecordTyp::MAN, "   "}}) {
    h.Typ = c.t;
    EXPECT_EQ(h.TypStr(), c.text);
  }
}

// Each accepted form is stored as dd.mm.yy: "15-MAR-12" becomes "15.03.12". A date that is too
// short throws ERangeError and leaves both the date and the changed flag as they were.
TEST(Header, DatesAreStoredNumerically) {
  struct Case {
    const char* in;
    const char* stored;
  };
  for (const Case c : {Case{"01JAN2010", "01.01.10"}, Case{"15-MAR-12", "15.03.12"},
                       Case{"24.12.21", "24.12.21"}}) {
    THeader h;
    h.set_Date(c.in);
    EXPECT_EQ(h.get_NumDate(), c.stored) << c.in;
    EXPECT_TRUE(h.hasChanged());
  }
  THeader h;
  for (const char* tooShort : {"01", "01.1", "01-MAR"}) {
    EXPECT_THROW(h.set_Date(tooShort), ERangeError) << tooShort;
    EXPECT_EQ(h.get_NumDate(), "01JAN2010");
    EXPECT_FALSE(h.hasChanged());
  }
}

TEST(Header, CommentChangesOnlyWhenItDiffers) {
  THeader h;
  // Leading spaces are trimmed, so the "leaf 3" entered after isStored equals the stored text and
  // leaves the flag cleared.
  h.set_Comment("  leaf 3");
  EXPECT_EQ(h.get_Comment(), "leaf 3");
  EXPECT_TRUE(h.hasChanged());
  h.isStored();
  h.set_Comment("leaf 3");
  EXPECT_FALSE(h.hasChanged());
  // A stored comment of several lines: entering its first line again keeps
  // only that line and changes nothing.
  HeaderBlock b;
  b.Comment = "first\r\nsecond";
  TKineticHeader k;
  k.loadFromStream(b);
  k.set_Comment("first");
  EXPECT_EQ(k.get_Comment(), "first");
  EXPECT_FALSE(k.hasChanged());
}

// needsStoring follows the header's changed flag, and the set's isStored clears it again.
TEST(Header, NeedsStoringFollowsTheHeader) {
  TKineticHeader h;
  PlainSet set;
  set.newSet(&h, TsetTyp::OnlineSet, false);
  EXPECT_FALSE(set.needsStoring());
  h.set_time("12:00:00");
  EXPECT_TRUE(set.needsStoring());
  set.isStored();
  EXPECT_FALSE(set.needsStoring());
}

TEST(RecordSet, NewSetKeepingFoFmKeepsTheFirstRecord) {
  TKineticHeader h;
  PlainSet set;
  set.newSet(&h, TsetTyp::OnlineSet, false);
  for (int i = 1; i <= 5; ++i) set.append(std::make_unique<ParRecord>(i * 10));
  set.newMarker(3.0, "m");
  // Keeping Fo/Fm keeps only record 1 (PAR 10) and drops every marker.
  set.newSet(&h, TsetTyp::OnlineSet, true);
  EXPECT_EQ(set.Anzahl(), 1);
  EXPECT_EQ(set.get_Fldata(1)->PAR(), 10);
  EXPECT_EQ(set.get_Fldata(2), nullptr);
  EXPECT_EQ(set.MarkCount(), 0);
  // Nothing to keep: the count stays 0.
  PlainSet empty;
  empty.newSet(&h, TsetTyp::OnlineSet, true);
  EXPECT_EQ(empty.Anzahl(), 0);
}

TEST(RecordSet, ArrayGrowsByAThousand) {
  TKineticHeader h;
  PlainSet set;
  set.newSet(&h, TsetTyp::OfflineSet, false);
  EXPECT_FALSE(set.isOnlineSet());
  for (int i = 1; i <= 1001; ++i) set.append(std::make_unique<ParRecord>(i));
  // Storage grows in steps of 1000, so the 1001st append raises FlMax from 1000 to 2000. Indices
  // start at 1: index 0 throws, and one past the count gives null.
  EXPECT_EQ(set.FlMax(), 2000);
  EXPECT_EQ(set.get_Fldata(1001)->PAR(), 1001);
  EXPECT_EQ(set.get_Fldata(1002), nullptr);
  EXPECT_THROW(set.get_Fldata(0), ERangeError);
  EXPECT_EQ(set.MaxPAR(), 1001);
  EXPECT_EQ(set.MinPAR(), 1);
}

TEST(RecordSet, TimesFromTheHeaderStart) {
  TKineticHeader h;
  h.set_Date("05.06.21");
  h.set_time("10:00:00");
  PlainSet set;
  set.newSet(&h, TsetTyp::OnlineSet, false);
  set.append(std::make_unique<ParRecord>(0, "05.06.21", "10:00:00"));
  set.append(std::make_unique<ParRecord>(0, "05.06.21", "10:01:30"));
  set.append(std::make_unique<ParRecord>(0, "05.06.21", "09:59:00"));
  set.append(std::make_unique<ParRecord>(0, "05JUN2021", "10:00:10"));
  // time(i) counts seconds from the header's start: 10:01:30 gives 90, 09:59:00 comes before the
  // start and gives 0, and "05JUN2021" is read as the same day, giving 10. Index 0 and any index
  // past the count give 0, and an empty set has 0 for both MaxPAR and MinPAR.
  EXPECT_EQ(set.time(1), 0.0);
  EXPECT_NEAR(set.time(2), 90.0, 1e-6);
  EXPECT_EQ(set.time(3), 0.0);
  EXPECT_NEAR(set.time(4), 10.0, 1e-6);
  EXPECT_EQ(set.time(5), 0.0);
  EXPECT_EQ(set.time(0), 0.0);
  EXPECT_EQ(PlainSet().MaxPAR(), 0);
  EXPECT_EQ(PlainSet().MinPAR(), 0);
}

TEST(RecordSet, Markers) {
  TKineticHeader h;
  PlainSet set;
  set.newSet(&h, TsetTyp::OnlineSet, false);
  EXPECT_THROW(set.findMarker(1.0), ERangeError);
  set.newMarker(1.0, "a");
  set.newMarker(2.0, "b");
  set.newMarker(1.0, "c");
  EXPECT_EQ(set.findMarker(1.0).getText(), "a");
  EXPECT_EQ(set.findMarker(7.0).getText(), "c");  // none there: the last
  set.removeMarker(7.0);
  EXPECT_EQ(set.MarkCount(), 3);
  // This removes "c", leaving a and b. UserMarker counts from 0, so index 1 is "b"; after the last
  // marker is deleted only index 0 is left, and index 1 throws.
  set.removeMarker(1.0);  // the last one at 1.0
  EXPECT_EQ(set.MarkCount(), 2);
  EXPECT_EQ(set.UserMarker(1).getText(), "b");
  set.deleteLastMArker();
  EXPECT_EQ(set.MarkCount(), 1);
  EXPECT_THROW(set.UserMarker(1), ERangeError);
}

TEST(RecordSet, CopyToTwoGivesEachSetItsOwnRecords) {
  TKineticHeader h;
  PlainSet a, b;
  a.newSet(&h, TsetTyp::OfflineSet, false);
  a.append(std::make_unique<ParRecord>(5));
  a.append(std::make_unique<ParRecord>(6));
  // The copy shares the header pointer and the offline type, but its records are clones, so the
  // pointers differ.
  a.copyTo2(b);
  EXPECT_EQ(b.Anzahl(), 2);
  EXPECT_EQ(b.get_Header(), &h);
  EXPECT_FALSE(b.isOnlineSet());
  EXPECT_EQ(b.get_Fldata(2)->PAR(), 6);
  EXPECT_NE(a.get_Fldata(1), b.get_Fldata(1));
  // Each releases its own records (the sanitizer build checks the frees).
}

// The dotted, dashed and packed date forms all give the same instant. A date that is too short
// throws ERangeError, and a time that cannot be read throws EConvertError.
TEST(DateTimeTexts, RecognisesTheThreeForms) {
  const TDateTime base = dateTimeFromTexts("01.02.10", "12:00:00");
  EXPECT_DOUBLE_EQ(dateTimeFromTexts("01-FEB-10", "12:00:00"), base);
  EXPECT_DOUBLE_EQ(dateTimeFromTexts("01FEB2010", "12:00:00"), base);
  EXPECT_THROW(dateTimeFromTexts("1", "12:00:00"), ERangeError);
  EXPECT_THROW(dateTimeFromTexts("01.02.10", "noon"), EConvertError);
}

}  // namespace
}  // namespace zovo
