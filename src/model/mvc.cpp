// Models, views and the registry.
#include "model/mvc.h"

#include <algorithm>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/program_state.h"
#include "platform/text_format.h"

namespace zovo {

const char* aspectName(TAspect aspect) {
  switch (aspect) {
    case TAspect::UNDEF: return "UNDEF";
    case TAspect::DATA_INIT: return "DATA_INIT";
    case TAspect::REDRAW: return "REDRAW";
    case TAspect::REINDEX: return "REINDEX";
    case TAspect::RECALC: return "RECALC";
    case TAspect::DATA_ADD: return "DATA_ADD";
    case TAspect::DESTROID: return "DESTROID";
    case TAspect::MODEL_SWITCHED: return "MODEL_SWITCHED";
  }
  return "?";
}

// A character is counted at each byte that is not a UTF-8 continuation byte (10xxxxxx), and the
// cut is made before such a lead byte, so a sequence is never split. "äbc" with maxChars 2 gives
// "äb".
std::string cutText(std::string_view text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a UTF-8 sequence starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == maxChars) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

// ---- models and views ------------------------------------------------------

TMVCModel::~TMVCModel() { Dependencies().RemoveModel(this); }

void TMVCModel::notify(TAspect aspect) { Dependencies().Update(aspect, this); }

std::string TMVCModel::getName() const { return name_.empty() ? "undefined" : name_; }

TMVCView::~TMVCView() { Dependencies().RemoveView(this); }

void TMVCView::update(TAspect, TMVCModel*) {}

std::string TMVCView::getName() const { return name_.empty() ? "undefined" : name_; }

void TMVCView::suspend(bool flag) { Dependencies().suspendView(this, flag); }

// ---- registry --------------------------------------------------------------

void TDependencies::AddDependent(TMVCModel* model, TMVCView* view) {
  // A serial is taken even if Insert fails. Once inserted, the entry belongs to the registry and
  // is released by AtFree.
  auto* e = new TDependencyEntry{model, view, false, nextSerial_++};
  if (model) model->hasViews_ = true;
  try {
    Insert(e);
  } catch (...) {
    delete e;
    throw;
  }
}

namespace {
template <typename Match>
void removeWhere(TDependencies& deps, Match match) {
  // Scanning backwards means freeing entry i does not shift the entries still to be tested.
  for (int32_t i = deps.Count() - 1; i >= 0; --i)
    if (match(*deps.At(i))) deps.AtFree(i);
}
}  // namespace

void TDependencies::RemoveDependent(TMVCModel* model, TMVCView* view) {
  removeWhere(*this, [&](const TDependencyEntry& e) { return e.Model == model && e.View == view; });
}

void TDependencies::RemoveView(TMVCView* view) {
  removeWhere(*this, [&](const TDependencyEntry& e) { return e.View == view; });
}

void TDependencies::RemoveModel(TMVCModel* model) {
  removeWhere(*this, [&](const TDependencyEntry& e) { return e.Model == model; });
}

// Each pass scans from index 0 for the first matching entry not yet visited,
// so registrations that a view adds or removes while it is called are seen.
// Entries are told apart by serial, never by address: an entry released by
// a view and a new one made in its place may share the memory.
template <typename Match, typename Act>
void TDependencies::visitOnce(Match match, bool onlyExisting, Act act) {
  // For DESTROID and MODEL_SWITCHED, only entries that existed before the call are visited, so a
  // view registering anew in response is not told. Other aspects also reach entries added during
  // the pass.
  const uint64_t limit = onlyExisting ? nextSerial_ : UINT64_MAX;
  // Each pass rescans from the start and checks the visited list, so a full notify takes time
  // quadratic in the number of entries.
  std::vector<uint64_t> visited;
  for (;;) {
    TDependencyEntry* next = nullptr;
    for (int32_t i = 0; i < Count() && !next; ++i) {
      TDependencyEntry* e = At(i);
      if (e->serial < limit && match(*e) &&
          std::find(visited.begin(), visited.end(), e->serial) == visited.end())
        next = e;
    }
    if (!next) return;
    visited.push_back(next->serial);
    act(*next);  // may release `next`; it is not touched afterwards
  }
}

void TDependencies::Update(TAspect aspect, TMVCModel* model) {
  const bool leaving = aspect == TAspect::DESTROID || aspect == TAspect::MODEL_SWITCHED;
  visitOnce([model](const TDependencyEntry& e) { return e.Model == model; }, leaving,
            [&](TDependencyEntry& e) {
              // Suspended entries are still marked visited; only the call to the view is skipped.
              if (!e.suspended) e.View->update(aspect, model);
            });
}

void TDependencies::suspendView(TMVCView* view, bool suspend) {
  visitOnce([view](const TDependencyEntry& e) { return e.View == view; }, true,
            [&](TDependencyEntry& e) {
              e.suspended = suspend;
              // The view gets RECALC for each of its models whether it is being suspended or
              // resumed.
              view->update(TAspect::RECALC, e.Model);
            });
}

TMVCView* TDependencies::FindView(const TMVCModel* model) const {
  // The scan runs from the back, so the answer is the last matching entry in the collection's
  // order.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (At(i)->Model == model) return At(i)->View;
  return nullptr;
}

bool TDependencies::isActive(const TMVCModel* model) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (At(i)->Model == model) return true;
  return false;
}

std::string TDependencies::listText() const {
  // Names go to Windows-1252 so the list file uses one byte per character.
  auto name8 = [](const std::string& utf8) { return utf8ToCp1252(utf8); };
  std::string out = formatC("%4d", Count()) + "      Model            View     PModel       PView\n";
  for (int32_t i = 0; i < Count(); ++i) {
    const TDependencyEntry& e = *At(i);
    const std::string model = e.Model ? name8(e.Model->getName()) : "undefined";
    const std::string view = e.View ? name8(e.View->getName()) : "undefined";
    out += formatC("%15s %15s  ", model.c_str(), view.c_str());
    out += (e.View && e.View->isVisible()) ? " visible" : "        ";
    if (e.suspended) out += " suspended";
    out += '\n';
  }
  return out;
}

void TDependencies::print_List(const std::filesystem::path& folder) const {
  // An empty folder means the program's log folder.
  writeFileAtomic((folder.empty() ? logFolder() : folder) / "Depend.txt", listText());
}

// ---- the program's registry -----------------------------------------------

TDependencies& Dependencies() { return programPart<TDependencies>(); }

}  // namespace zovo
