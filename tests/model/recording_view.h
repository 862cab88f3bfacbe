// A view for tests that writes down what it hears, in order, into a shared journal.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/mvc.h"

namespace zovo::test {

struct Heard {
  std::string view;
  TAspect aspect;
  const TMVCModel* model;
  bool operator==(const Heard&) const = default;
};

class RecordingView : public TMVCView {
 public:
  RecordingView(std::string name, std::vector<Heard>& journal) : TMVCView(name), journal_(journal) {}

  /// Run after the view wrote down a change (to unregister, re-register ...).
  std::function<void(TAspect, TMVCModel*)> onUpdate;

  void update(TAspect aspect, TMVCModel* model) override {
    journal_.push_back({getName(), aspect, model});
    if (onUpdate) onUpdate(aspect, model);
  }

  /// The aspects this view heard, in order.
  std::vector<TAspect> aspects() const {
    std::vector<TAspect> out;
    for (const Heard& h : journal_)
      if (h.view == getName()) out.push_back(h.aspect);
    return out;
  }

 private:
  std::vector<Heard>& journal_;
};

/// A model with a name that tests can announce on.
class NamedModel : public TMVCModel {
 public:
  explicit NamedModel(std::string_view name = {}) { setName(name); }
};

}  // namespace zovo::test
