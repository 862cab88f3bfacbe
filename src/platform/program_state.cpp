// The program's state and the scope that installs a fresh one.
#include "platform/program_state.h"

#include <cstdio>
#include <cstdlib>

namespace zovo {

namespace {

std::atomic<ProgramState*> gInstalled{nullptr};
std::atomic<size_t> gSlots{0};

}  // namespace

ProgramState::ProgramState() = default;

ProgramState::~ProgramState() { freeParts(); }

void ProgramState::freeParts() {
  // One part at a time, without the lock while it goes: its destructor may
  // ask for another part, and one asked for again is made afresh and
  // freed by a later round.
  for (;;) {
    Made last;
    void* p = nullptr;
    {
      std::lock_guard lock(makeMu_);
      if (made_.empty()) return;
      last = made_.back();
      made_.pop_back();
      p = parts_[last.slot].exchange(nullptr, std::memory_order_acq_rel);
    }
    last.destroy(p);
  }
}

ProgramState& ProgramState::current() {
  if (ProgramState* s = gInstalled.load(std::memory_order_acquire)) return *s;
  static ProgramState* const process = new ProgramState;
  return *process;
}

size_t ProgramState::newSlot() {
  const size_t slot = gSlots.fetch_add(1);
  if (slot >= kMaxParts) {
    // A fixed table keeps the look-up lock-free; more part types than it
    // holds is a build fault, found at the first run.
    std::fputs("ProgramState: more part types than kMaxParts\n", stderr);
    std::abort();
  }
  return slot;
}

void* ProgramState::make(size_t slot, void* (*create)(), Deleter destroy) {
  std::lock_guard lock(makeMu_);
  if (void* p = parts_[slot].load(std::memory_order_acquire)) return p;  // made meanwhile
  void* p = create();
  try {
    made_.push_back({slot, destroy});
  } catch (...) {
    destroy(p);
    throw;
  }
  parts_[slot].store(p, std::memory_order_release);
  return p;
}

ProgramStateScope::ProgramStateScope() : previous_(gInstalled.exchange(&state_, std::memory_order_acq_rel)) {}

ProgramStateScope::~ProgramStateScope() {
  // Freed while still installed, so that parts which reach other parts on
  // their way out (a fit leaving the registry) find this state's.
  state_.freeParts();
  gInstalled.store(previous_, std::memory_order_release);
}

}  // namespace zovo
