// The pointer collection and the model-view registry.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "model/collect.h"
#include "model/mvc.h"
#include "model/recording_view.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

using test::Heard;
using test::NamedModel;
using test::RecordingView;

// Items that note their release, so tests see what FreeItem did.
struct Item {
  // Each Item stores where to report its value when it is destroyed. Without a vector, destruction
  // reports nothing.
  explicit Item(int v, std::vector<int>* freed = nullptr) : value(v), freed_(freed) {}
  // Appending the value on destruction records the order of releases, such as {2, 4, 3, 1, 5}
  // below.
  ~Item() {
    if (freed_) freed_->push_back(value);
  }
  int value;
  std::vector<int>* freed_;
};

// Lists every slot, with a null slot shown as -1. This lets a test tell a stored nullptr apart
// from a missing slot.
std::vector<int> values(const TCollection<Item>& c) {
  std::vector<int> out;
  for (int32_t i = 0; i < c.Count(); ++i) out.push_back(c.At(i) ? c.At(i)->value : -1);
  return out;
}

// Runs f and returns the text of the CollException it throws, or "(no error)", so the table below
// can compare exact messages. Other exception types pass out of this helper.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const CollException& e) {
    return e.what();
  }
  return "(no error)";
}

// Growth goes in steps of the delta and not one item at a time. From limit 0, the first Insert
// grows the limit to 50, and the 51st item grows it again to 100.
TEST(Collection, GrowsByDeltaFromNoStorage) {
  TCollection<Item> c(0, 50);
  EXPECT_EQ(c.Limit(), 0);
  c.Insert(new Item(1));
  EXPECT_EQ(c.Limit(), 50);
  for (int i = 2; i <= 51; ++i) c.Insert(new Item(i));
  EXPECT_EQ(c.Count(), 51);
  EXPECT_EQ(c.Limit(), 100);
  EXPECT_EQ(c.At(50)->value, 51);
}

TEST(Collection, InsertDeleteAndPackKeepOrder) {
  std::vector<int> freed;
  TCollection<Item> c(4, 4);
  Item* a = new Item(1, &freed);
  Item* b = new Item(2, &freed);
  c.Insert(a);
  c.Insert(nullptr);
  c.Insert(b);
  c.Insert(nullptr);
  // Null pointers can be stored. Pack drops them and closes the gaps in order, so [1, null, 2,
  // null] becomes [1, 2].
  c.Pack();
  EXPECT_EQ(values(c), (std::vector<int>{1, 2}));

  // AtInsert shifts the later items up. Putting 3 at index 1 of [1, 2] gives [1, 3, 2], and
  // putting 4 at index 0 then gives [4, 1, 3, 2], which leaves b at index 3.
  c.AtInsert(1, new Item(3, &freed));
  c.AtInsert(0, new Item(4, &freed));
  EXPECT_EQ(values(c), (std::vector<int>{4, 1, 3, 2}));
  EXPECT_EQ(c.IndexOf(b), 3);

  c.Delete(a);  // not released
  EXPECT_EQ(values(c), (std::vector<int>{4, 3, 2}));
  EXPECT_TRUE(freed.empty());
  // Clear finds b by pointer and releases it, and AtFree(0) releases 4 by position, which makes
  // the freed order 2 then 4.
  c.Clear(b);  // released
  c.AtFree(0);
  EXPECT_EQ(values(c), (std::vector<int>{3}));
  EXPECT_EQ(freed, (std::vector<int>{2, 4}));

  delete c.At(0);  // AtPut does not release what it replaces
  c.AtPut(0, a);
  c.Insert(new Item(5, &freed));
  // FreeAll releases in slot order: a (value 1) and then 5. Item 3 was already deleted by hand
  // before AtPut.
  c.FreeAll();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(freed, (std::vector<int>{2, 4, 3, 1, 5}));
}

TEST(Collection, DestructorReleasesItemsAndDeleteAllDoesNot) {
  std::vector<int> freed;
  std::vector<std::unique_ptr<Item>> forgotten;
  {
    // With limit 2 and delta 1, the third Insert grows the limit to 3. DeleteAll empties the list
    // but keeps that limit and does not delete 7, 8 or 9, which the unique_ptrs own. When the
    // scope ends, the destructor releases only 1 and 2.
    TCollection<Item> c(2, 1);
    for (int v : {7, 8, 9}) {
      forgotten.push_back(std::make_unique<Item>(v, &freed));
      c.Insert(forgotten.back().get());
    }
    c.DeleteAll();
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.Limit(), 3);
    c.Insert(new Item(1, &freed));
    c.Insert(new Item(2, &freed));
  }
  EXPECT_EQ(freed, (std::vector<int>{1, 2}));
}

TEST(Collection, ErrorsNameTheFaultAndLeaveTheListUnchanged) {
  // With delta 0, and limit 1 already holding one item, the list is full and cannot grow, so
  // Insert and any SetLimit below the count must fail.
  TCollection<Item> full(1, 0);
  full.Insert(new Item(1));
  Item* stray = new Item(2);
  const struct {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"At(Count)", [&] { full.At(1); }, "Collection error; wrong index: 1"},
      {"AtPut beyond", [&] { full.AtPut(3, stray); }, "Collection error; wrong index: 3"},
      {"AtInsert beyond", [&] { full.AtInsert(2, stray); }, "Collection error; wrong index: 2"},
      {"AtDelete negative", [&] { full.AtDelete(-2); }, "Collection error; wrong index: -2"},
      {"Delete absent", [&] { full.Delete(stray); }, "Collection error; wrong index: -1"},
      {"Clear absent", [&] { full.Clear(stray); }, "Collection error; wrong index: -1"},
      {"full, no delta", [&] { full.Insert(stray); }, "Collection overflow - cannot grow!"},
      {"shrink below count", [&] { full.SetLimit(0); }, "Collection underflow - cannot shrink!"},
      {"FirstThat", [&] { full.FirstThat([](Item*) { return true; }); }, "Noch nicht implementiert"},
      {"ForEach", [&] { full.ForEach([](Item*) {}); }, "Noch nicht implementiert"},
  };
  // Every case must throw its exact message and leave the contents [1] and the limit 1. This shows
  // each check happens before anything changes.
  for (const auto& c : cases) {
    EXPECT_EQ(messageOf(c.call), c.message) << c.what;
    EXPECT_EQ(values(full), (std::vector<int>{1})) << c.what;
    EXPECT_EQ(full.Limit(), 1) << c.what;
  }
  // At(-1) is checked for the exception type ERangeError instead of going through messageOf.
  EXPECT_THROW(full.At(-1), ERangeError);  // a negative index is the range error
  full.SetLimit(1);                        // the current limit changes nothing
  EXPECT_EQ(full.Limit(), 1);
  delete stray;
}

// ---- registry --------------------------------------------------------------

class Registry : public ::testing::Test {
 protected:
  // A reference to the one Dependencies() registry that every test shares. Nothing resets it here,
  // so each test relies on its models' and views' destructors to remove their entries, as
  // DestroyedViewsAndModelsLeaveNoEntries shows.
  TDependencies& deps_ = Dependencies();
  // RecordingViews append every update they hear here, which gives one ordered record across
  // several views.
  std::vector<Heard> journal_;
};

TEST_F(Registry, UpdateReachesOnlyTheModelsUnsuspendedViewsInOrder) {
  NamedModel m("m"), n("n");
  RecordingView first("first", journal_), second("second", journal_), third("third", journal_);
  deps_.AddDependent(&m, &first);
  deps_.AddDependent(&n, &second);
  deps_.AddDependent(&m, &third);
  EXPECT_TRUE(m.hasViews());

  // notify reaches m's entries in registration order and skips second, whose entry belongs to n.
  m.notify(TAspect::DATA_ADD);
  EXPECT_EQ(journal_, (std::vector<Heard>{{"first", TAspect::DATA_ADD, &m}, {"third", TAspect::DATA_ADD, &m}}));

  journal_.clear();
  // At(0) is the first entry, (m, first). The suspended flag belongs to the entry, so first stops
  // hearing m while third still does.
  deps_.At(0)->suspended = true;
  m.notify(TAspect::DATA_ADD);
  EXPECT_EQ(journal_, (std::vector<Heard>{{"third", TAspect::DATA_ADD, &m}}));
}

TEST_F(Registry, SuspendTellsTheViewRecalcOncePerEntry) {
  NamedModel m("m"), n("n");
  RecordingView v("v", journal_), other("other", journal_);
  deps_.AddDependent(&m, &v);
  deps_.AddDependent(&m, &other);
  deps_.AddDependent(&n, &v);
  // suspend(true) marks each of v's entries suspended and sends v one RECALC naming that entry's
  // model. The entry (m, other) is untouched and still hears REDRAW.
  v.suspend(true);
  EXPECT_EQ(journal_, (std::vector<Heard>{{"v", TAspect::RECALC, &m}, {"v", TAspect::RECALC, &n}}));
  EXPECT_TRUE(deps_.At(0)->suspended);
  EXPECT_FALSE(deps_.At(1)->suspended);
  EXPECT_TRUE(deps_.At(2)->suspended);
  m.notify(TAspect::REDRAW);
  EXPECT_EQ(journal_.back(), (Heard{"other", TAspect::REDRAW, &m}));
  v.suspend(false);
  EXPECT_FALSE(deps_.At(2)->suspended);
  // The journal held 3 messages (two RECALC and one REDRAW). Resuming adds 2 more, one for each of
  // v's entries.
  EXPECT_EQ(journal_.size(), 5u);
}

TEST_F(Registry, DoubleRegistrationHearsTwiceAndOneRemoveEndsBoth) {
  NamedModel m("m");
  RecordingView v("v", journal_);
  // Registering the same pair twice makes two entries, so one notify delivers twice. One
  // RemoveDependent removes both, bringing Count to 0.
  deps_.AddDependent(&m, &v);
  deps_.AddDependent(&m, &v);
  m.notify(TAspect::DATA_ADD);
  EXPECT_EQ(v.aspects().size(), 2u);
  deps_.RemoveDependent(&m, &v);
  EXPECT_EQ(deps_.Count(), 0);
  deps_.RemoveDependent(&m, &v);  // nothing left: nothing happens
}

TEST_F(Registry, FindViewIsActiveAndAccessors) {
  NamedModel m("m"), n("n");
  RecordingView a("a", journal_), b("b", journal_);
  EXPECT_EQ(deps_.FindView(&m), nullptr);
  EXPECT_FALSE(deps_.isActive(&m));
  // The entries are (m,a), (n,a) and (m,b). FindView(&m) gives b, and getModel and getView index
  // the entries in registration order.
  deps_.AddDependent(&m, &a);
  deps_.AddDependent(&n, &a);
  deps_.AddDependent(&m, &b);
  EXPECT_EQ(deps_.FindView(&m), &b);
  b.suspend(true);
  // isActive is true here while (m,a) is still unsuspended.
  EXPECT_TRUE(deps_.isActive(&m));
  EXPECT_EQ(deps_.getModel(1), &n);
  EXPECT_EQ(deps_.getView(2), &b);
}

// What a view does with its registration when it hears a model go away.
TEST_F(Registry, LeavingAspectsEndWhateverTheViewsDo) {
  // For both leaving aspects and every reaction, each unsuspended view hears exactly once, even
  // when it removes or re-adds its entry during the pass. The suspended entry (m,b) at index 1 is
  // skipped.
  for (const TAspect aspect : {TAspect::DESTROID, TAspect::MODEL_SWITCHED}) {
    for (const char* behaviour : {"unregisters", "stays", "re-registers", "suspended"}) {
      journal_.clear();
      NamedModel m("m"), other("other");
      RecordingView a("a", journal_), b("b", journal_), c("c", journal_);
      for (RecordingView* v : {&a, &b, &c}) {
        deps_.AddDependent(&m, v);
        // v and a copy of behaviour are captured by value because the loop variables change.
        // aspect is captured by reference and stays valid while the loop body runs.
        v->onUpdate = [&, v, behaviour = std::string(behaviour)](TAspect heard, TMVCModel* model) {
          if (heard != aspect) return;
          if (behaviour != "stays") deps_.RemoveDependent(model, v);
          if (behaviour == "re-registers") deps_.AddDependent(model, v);
        };
      }
      // b's entry for other must outlive whatever b does with its entry for m, which
      // isActive(&other) checks.
      deps_.AddDependent(&other, &b);
      if (std::string(behaviour) == "suspended") deps_.At(1)->suspended = true;

      m.notify(aspect);
      std::vector<std::string> told;
      for (const Heard& h : journal_) told.push_back(h.view);
      const std::vector<std::string> expected =
          std::string(behaviour) == "suspended" ? std::vector<std::string>{"a", "c"}
                                                : std::vector<std::string>{"a", "b", "c"};
      EXPECT_EQ(told, expected) << aspectName(aspect) << " " << behaviour;
      EXPECT_TRUE(deps_.isActive(&other));
      // Clears the remaining entries of both models before they and the views leave scope, so the
      // next round starts with an empty registry.
      deps_.RemoveModel(&m);
      deps_.RemoveModel(&other);
    }
  }
}

TEST_F(Registry, AViewRemovingAnotherDuringUpdateIsHonoured) {
  NamedModel m("m");
  RecordingView a("a", journal_), b("b", journal_), c("c", journal_);
  deps_.AddDependent(&m, &a);
  deps_.AddDependent(&m, &b);
  deps_.AddDependent(&m, &c);
  // a removes b before b's turn, so b hears nothing and its own self-removal never runs, while c
  // still hears.
  a.onUpdate = [&](TAspect, TMVCModel*) { deps_.RemoveDependent(&m, &b); };
  b.onUpdate = [&](TAspect, TMVCModel*) { deps_.RemoveDependent(&m, &b); };
  m.notify(TAspect::DATA_ADD);
  EXPECT_EQ(a.aspects().size(), 1u);
  EXPECT_TRUE(b.aspects().empty());
  EXPECT_EQ(c.aspects().size(), 1u);
  // A view that removes itself is not followed by a second round for the others.
  journal_.clear();
  // Only a and c are registered now. c removing itself ends the pass, and each of them has heard
  // exactly once.
  c.onUpdate = [&](TAspect, TMVCModel*) { deps_.RemoveDependent(&m, &c); };
  a.onUpdate = nullptr;
  m.notify(TAspect::RECALC);
  EXPECT_EQ(journal_, (std::vector<Heard>{{"a", TAspect::RECALC, &m}, {"c", TAspect::RECALC, &m}}));
}

TEST_F(Registry, DestroyedViewsAndModelsLeaveNoEntries) {
  NamedModel m("m");
  {
    RecordingView v("v", journal_);
    deps_.AddDependent(&m, &v);
    auto n = std::make_unique<NamedModel>("n");
    deps_.AddDependent(n.get(), &v);
    // Destroying n removes (n,v) and leaves (m,v). Leaving the scope destroys v and removes the
    // last entry, so the later notify reaches no one.
    n.reset();
    EXPECT_EQ(deps_.Count(), 1);
  }
  EXPECT_EQ(deps_.Count(), 0);
  m.notify(TAspect::DATA_ADD);
  EXPECT_TRUE(journal_.empty());
}

TEST_F(Registry, NamesAreCutAndDefaultToUndefined) {
  NamedModel unnamed;
  // Names longer than 32 characters are cut to 32, and a model without a name reports "undefined".
  RecordingView longName(std::string(40, 'x'), journal_);
  EXPECT_EQ(unnamed.getName(), "undefined");
  EXPECT_EQ(longName.getName(), std::string(32, 'x'));
  // cutText counts characters, not bytes, so ä counts as one of the four.
  EXPECT_EQ(cutText("Käse und Brot", 4), "Käse");
}

TEST_F(Registry, ListingGoesToTheLogFolder) {
  // TempHome provides the home folder whose log folder receives Depend.txt. The file is read in
  // binary so that line ends compare exactly as written.
  test::TempHome home;
  NamedModel m("Ft_1");
  RecordingView v("chart", journal_), hidden("grün", journal_);
  v.setVisible(true);
  deps_.AddDependent(&m, &v);
  deps_.AddDependent(&m, &hidden);
  hidden.suspend(true);
  deps_.print_List();
  std::ifstream in(home.path() / "log" / "Depend.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The header starts with the entry count, 2, and the columns are right-aligned. ü is written as
  // the single byte 0xFC, and the view state appears in the visible or suspended column.
  EXPECT_EQ(text.str(),
            "   2      Model            View     PModel       PView\n"
            "           Ft_1           chart   visible\n"
            "           Ft_1            gr\xFCn           suspended\n");
}

}  // namespace
}  // namespace zovo
