// Scheduled and seeded faults.
#include "sim/fault_plan.h"

namespace zovo::sim {

namespace {

constexpr int64_t kNsPerMs = 1000000;

// The window "a..b" that holds bench millisecond `ms`: a window holds its
// milliseconds a through b, both included. nullptr where none does.
const Window* windowAt(const std::vector<Window>& windows, int64_t ms) {
  for (const Window& w : windows)
    if (ms >= w.from && ms <= w.to) return &w;
  return nullptr;
}

// The bench millisecond that bench nanosecond `ns` lies in.
int64_t msOf(int64_t ns) { return ns / kNsPerMs - (ns % kNsPerMs < 0 ? 1 : 0); }

}  // namespace

FaultPlan::FaultPlan(const FaultConfig& config, uint64_t seed)
    : config_(config),
      lostLeft_(config.lostEchoes),
      wrongLeft_(config.wrongEchoes),
      lateLeft_(config.lateEchoes),
      brokenBatteryLeft_(config.brokenBatteryNibbles),
      wrongLedLeft_(config.wrongLedMasks),
      framingLeft_(config.uartFramingErrors),
      parityLeft_(config.uartParityErrors),
      dropped_(config.droppedFrames.begin(), config.droppedFrames.end()),
      incomplete_(config.incompleteFrames.begin(), config.incompleteFrames.end()),
      mlFlipped_(config.statusMlFlips.begin(), config.statusMlFlips.end()),
      refused_(config.refusedFeatures.begin(), config.refusedFeatures.end()),
      missing_(config.missingFeatures.begin(), config.missingFeatures.end()),
      stuck_(config.stuckCommands.begin(), config.stuckCommands.end()),
      echoRng_(seed, 11),
      frameRng_(seed, 12),
      junkRng_(seed, 13) {}

bool FaultPlan::controllerSilent(int64_t benchMs) const { return windowAt(config_.silence, benchMs) != nullptr; }

bool FaultPlan::statusRecordLost(int64_t benchMs) const {
  return windowAt(config_.lostStatusRecords, benchMs) != nullptr;
}

FaultPlan::Echo FaultPlan::nextEcho() {
  if (lostLeft_ > 0) {
    --lostLeft_;
    return Echo::Lost;
  }
  if (wrongLeft_ > 0) {
    --wrongLeft_;
    return Echo::Wrong;
  }
  if (lateLeft_ > 0) {
    --lateLeft_;
    return Echo::Late;
  }
  // Both draws happen for every echo, so one rate does not shift the other's sequence.
  const bool lost = echoRng_.chance(config_.lostEchoRate);
  const bool wrong = echoRng_.chance(config_.wrongEchoRate);
  if (lost) return Echo::Lost;
  if (wrong) return Echo::Wrong;
  return Echo::Normal;
}

int64_t FaultPlan::statusJitterNs(uint64_t frameId) const {
  if (config_.statusJitterMs <= 0) return 0;
  // A fixed spread over the frame ids (no draw): 0 .. the limit, in steps of
  // a tenth of a millisecond.
  const uint64_t steps = static_cast<uint64_t>(config_.statusJitterMs) * 10 + 1;
  const uint64_t mixed = (frameId * 0x9E3779B97F4A7C15ull) >> 32;
  return static_cast<int64_t>(mixed % steps) * 100000;
}

int64_t FaultPlan::loopTimeNs(int64_t ns) const {
  const Window* stall = windowAt(config_.stalls, msOf(ns));
  return stall ? stall->from * kNsPerMs : ns;
}

int64_t FaultPlan::clockTimeNs(int64_t loopNs) const {
  // The loop reaches a time within a stall only at the stall's end (the
  // end of its last millisecond), unless it is the stall's start. Stalls
  // may follow one another: each one that holds the time back moves it on.
  int64_t t = loopNs;
  while (const Window* stall = windowAt(config_.stalls, msOf(t))) {
    if (t == stall->from * kNsPerMs) break;
    t = (stall->to + 1) * kNsPerMs;
  }
  return t;
}

uint32_t FaultPlan::nextUartByteErrors() {
  if (take(framingLeft_)) return 2;
  if (take(parityLeft_)) return 4;
  return 0;
}

int FaultPlan::junkDue(int64_t fromMs, int64_t toMs) const {
  int n = 0;
  for (const auto& [t, count] : config_.junk)
    if (t > fromMs && t <= toMs) n += count;
  return n;
}

FaultPlan::FrameFault FaultPlan::frameFault(uint64_t frameId) {
  const bool randomDrop = frameRng_.chance(config_.dropRate);
  if (dropped_.count(frameId) || randomDrop) return FrameFault::Dropped;
  if (incomplete_.count(frameId)) return FrameFault::Incomplete;
  return FrameFault::None;
}

bool FaultPlan::cameraPresent(int64_t benchMs) const { return windowAt(config_.unplugged, benchMs) == nullptr; }

int64_t FaultPlan::nextCameraChange(int64_t afterMs) const {
  int64_t best = -1;
  for (const auto& w : config_.unplugged)
    for (int64_t t : {w.from, w.to + 1})
      if (t > afterMs && (best < 0 || t < best)) best = t;
  return best;
}

}  // namespace zovo::sim
