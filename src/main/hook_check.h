// A hooks struct names the hooks nothing bound: a test of the wired program
// asks each struct the window and the program fill, so that a hook the
// program calls behind its guard and nobody binds shows itself.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace zovo {

/// One hook of a struct: its name and whether it is bound.
struct HookState {
  const char* name;
  bool bound;
};

/// The names of the hooks that are empty.
inline std::vector<std::string> unboundHooks(std::initializer_list<HookState> hooks) {
  std::vector<std::string> out;
  for (const HookState& h : hooks)
    if (!h.bound) out.emplace_back(h.name);
  return out;
}

/// A struct of `count` hooks and nothing else (every std::function has the
/// same size): a hook added to the struct and not to its list fails the
/// build where the list is.
template <class Hooks>
constexpr bool holdsHooks(std::size_t count) {
  return sizeof(Hooks) == count * sizeof(std::function<void()>);
}

}  // namespace zovo
