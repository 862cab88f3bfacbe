// Models, views and the one registry that forwards every change of a model to
// the views registered on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/collect.h"

namespace zovo {

/// The kind of change a model announces.
enum class TAspect : uint8_t {
  UNDEF,
  DATA_INIT,       ///< recording started
  REDRAW,
  REINDEX,
  RECALC,          ///< the current value changed; also what a view hears when its suspension changes
  DATA_ADD,        ///< a sample was appended
  DESTROID,        ///< the model goes away: each view ends its registration on it
  MODEL_SWITCHED,  ///< the model is replaced: each view moves its registration
};

/// "DATA_ADD" and so on (diagnostics and tests).
const char* aspectName(TAspect aspect);

/// Cuts a UTF-8 text to at most `maxChars` characters (the short texts of
/// names, units, dates).
std::string cutText(std::string_view text, size_t maxChars);

class TMVCModel;
class TMVCView;
using PMVCModel = TMVCModel*;
using PMVCView = TMVCView*;

/// Something that can change. Its changes go to the registry Dependencies().
/// Destroying a model drops every registration still held on it, so no
/// view can hear of a later model that happens to get its address.
/// Main thread.
class TMVCModel {
 public:
  TMVCModel() = default;
  virtual ~TMVCModel();
  TMVCModel(const TMVCModel&) = delete;
  TMVCModel& operator=(const TMVCModel&) = delete;

  /// Announces a change: Dependencies().Update(aspect, this).
  void notify(TAspect aspect);
  /// The name, or "undefined" when the model has none.
  std::string getName() const;
  /// True once a view registered on the model; never cleared.
  bool hasViews() const { return hasViews_; }

 protected:
  /// Sets the name (cut to 32 characters; empty means none).
  void setName(std::string_view name) { name_ = cutText(name, 32); }
  const std::string& rawName() const { return name_; }

 private:
  friend class TDependencies;
  std::string name_;
  bool hasViews_ = false;
};

/// Something that shows a model and wants to hear of its changes. A view
/// registers itself (Dependencies().AddDependent) and unregisters itself;
/// destroying it drops whatever registrations it still holds. Main thread.
class TMVCView {
 public:
  /// Copies at most 32 characters of the name; not visible.
  explicit TMVCView(std::string_view name) : name_(cutText(name, 32)) {}
  virtual ~TMVCView();
  TMVCView(const TMVCView&) = delete;
  TMVCView& operator=(const TMVCView&) = delete;

  /// Called by the registry with the change kind and the model that changed.
  /// On DESTROID and MODEL_SWITCHED a view must end (or move) its
  /// registration on that model.
  virtual void update(TAspect aspect, TMVCModel* model);

  /// The name, or "undefined" when empty.
  std::string getName() const;
  bool isVisible() const { return visible_; }
  void setVisible(bool on) { visible_ = on; }
  /// Dependencies().suspendView(this, flag).
  void suspend(bool flag);

 private:
  std::string name_;
  bool visible_ = false;
};

/// One registration: `View` hears the changes of `Model` unless suspended.
struct TDependencyEntry {
  TMVCModel* Model = nullptr;
  TMVCView* View = nullptr;
  bool suspended = false;
  uint64_t serial = 0;  // order of creation; lets one pass notify each entry once
};

/// The registry pairing models with views, in registration order. The same
/// pair may be registered more than once; each entry is notified. Models
/// and views are never released by it. Main thread.
class TDependencies : public TCollection<TDependencyEntry> {
 public:
  /// Limit 200, growth step 50.
  TDependencies() : TCollection(200, 50) {}

  /// Appends an entry (model, view, not suspended) and sets the model's hasViews.
  void AddDependent(TMVCModel* model, TMVCView* view);
  /// Removes every entry of exactly this model and view; nothing when none.
  void RemoveDependent(TMVCModel* model, TMVCView* view);
  /// Removes every entry of this view (a view going away).
  void RemoveView(TMVCView* view);
  /// Removes every entry of this model (a model going away).
  void RemoveModel(TMVCModel* model);

  /// Tells the views of `model`, in registration order, of a change; a
  /// suspended entry is passed over. Views may add and remove registrations
  /// while they are told: each entry of the model is told at most once per
  /// call, and entries added during the call are told too, except for
  /// DESTROID and MODEL_SWITCHED, which reach only the entries that existed
  /// when the call began. So the call always ends, also when a view keeps
  /// its registration or an entry is suspended.
  void Update(TAspect aspect, TMVCModel* model);
  /// Sets `suspended` of every entry of `view` and tells the view RECALC
  /// with the entry's model, once per entry, whether suspending or resuming.
  void suspendView(TMVCView* view, bool suspend);

  /// The view of the last entry of `model`; nullptr when none.
  TMVCView* FindView(const TMVCModel* model) const;
  /// True when some entry (suspended or not) has this model.
  bool isActive(const TMVCModel* model) const;
  TMVCView* getView(int32_t i) const { return At(i)->View; }
  TMVCModel* getModel(int32_t i) const { return At(i)->Model; }

  /// Writes the diagnostic listing "Depend.txt" into `folder` (the log
  /// folder by default), replacing it. Throws EFileWriteError.
  void print_List(const std::filesystem::path& folder = {}) const;
  /// The text of that listing (Windows-1252 bytes).
  std::string listText() const;

 private:
  template <typename Match, typename Act>
  void visitOnce(Match match, bool onlyExisting, Act act);

  uint64_t nextSerial_ = 1;
};

/// The program's one registry, kept in the program state
/// (platform/program_state.h): every model's notify and every view's suspend
/// go to it. A model or view that outlives the state leaves the registry
/// current by then, where it finds no entry of its own. Main thread.
TDependencies& Dependencies();

}  // namespace zovo
