// The program's state: the values there is one of per program, in one owner.
//
// Full scale and the frame format, the PAR sensor, the light table, the RGB
// fit, the default clock and USB driver, the values the GigE3 controllers
// share with the acquisition thread and the like are each a "part": a plain
// default-constructible type that its own layer declares next to the code
// that uses it. A ProgramState owns one of each part, made on first use with
// its default constructor (so a part's start values are its member
// initialisers) and freed with the state, in reverse order of making. The
// owner lives here, in the lowest layer, so that every layer can keep its
// part beside its code without reaching upward.
//
// The one reset is a fresh ProgramState: the program installs one for its
// whole run with a ProgramStateScope at the top of main, and every test gets
// a fresh one of its own (the tests' main installs a scope around each test).
// Code outside any scope (tools, benchmarks, static initialisers) shares a
// state made on first use that lasts to the end of the process.
//
// The accessors of the values keep their names (fullScale(), setFullScale(),
// gige3Shared(), PARSensor() ...); only their storage moved here.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace zovo {

class ProgramState {
 public:
  ProgramState();
  /// Frees the parts in reverse order of their making (see freeParts).
  ~ProgramState();
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  /// This state's part of type Part, made on first use. Any thread; a part's
  /// own members say which threads may touch them.
  template <class Part>
  Part& part();

  /// The installed state, else the process's own (made on first use, never
  /// freed: threads that outlive main may still ask it). Any thread.
  static ProgramState& current();

 private:
  friend class ProgramStateScope;

  static constexpr size_t kMaxParts = 64;
  using Deleter = void (*)(void*);

  static size_t newSlot();
  template <class Part>
  static size_t slotOf() {
    static const size_t slot = newSlot();
    return slot;
  }
  void* make(size_t slot, void* (*create)(), Deleter destroy);
  /// Frees the parts, last made first. A part's destructor may ask for
  /// another part: one already freed is made afresh and freed in turn.
  void freeParts();

  std::array<std::atomic<void*>, kMaxParts> parts_{};
  std::recursive_mutex makeMu_;  // guards made_; a part's constructor may ask for another part
  struct Made {
    size_t slot = 0;
    Deleter destroy = nullptr;
  };
  std::vector<Made> made_;  // in order of making
};

/// Installs a fresh ProgramState for its lifetime; at its end frees the
/// state's parts (the state still installed, so that parts which reach
/// other parts on their way out find this state's) and puts back the state
/// that was installed before. The program holds one for its
/// whole run; the tests' main holds one around each test. Scopes nest; make
/// and end them on one thread while no other thread uses the state.
class ProgramStateScope {
 public:
  ProgramStateScope();
  ~ProgramStateScope();
  ProgramStateScope(const ProgramStateScope&) = delete;
  ProgramStateScope& operator=(const ProgramStateScope&) = delete;

  ProgramState& state() { return state_; }

 private:
  ProgramState state_;
  ProgramState* previous_;
};

/// The current state's part of type Part. Any thread.
template <class Part>
Part& programPart() {
  return ProgramState::current().part<Part>();
}

template <class Part>
Part& ProgramState::part() {
  const size_t slot = slotOf<Part>();
  if (void* p = parts_[slot].load(std::memory_order_acquire)) return *static_cast<Part*>(p);
  return *static_cast<Part*>(make(
      slot, []() -> void* { return new Part(); }, [](void* p) { delete static_cast<Part*>(p); }));
}

}  // namespace zovo
