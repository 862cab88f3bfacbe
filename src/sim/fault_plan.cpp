// Scheduled and seeded faults.
#include "sim/fault_plan.h"

namespace zovo::sim {

FaultPlan::FaultPlan(const FaultConfig& config, uint64_t seed)
    : config_(config),
      lostLeft_(config.lostEchoes),
      wrongLeft_(config.wrongEchoes),
      dropped_(config.droppedFrames.begin(), config.droppedFrames.end()),
      incomplete_(config.incompleteFrames.begin(), config.incompleteFrames.end()),
      mlFlipped_(config.statusMlFlips.begin(), config.statusMlFlips.end()),
      refused_(config.refusedFeatures.begin(), config.refusedFeatures.end()),
      missing_(config.missingFeatures.begin(), config.missingFeatures.end()),
      stuck_(config.stuckCommands.begin(), config.stuckCommands.end()),
      echoRng_(seed, 11),
      frameRng_(seed, 12),
      junkRng_(seed, 13) {}

bool FaultPlan::controllerSilent(int64_t benchMs) const {
  for (const auto& w : config_.silence)
    if (benchMs >= w.from && benchMs <= w.to) return true;
  return false;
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
  // Both draws happen for every echo, so one rate does not shift the other's sequence.
  const bool lost = echoRng_.chance(config_.lostEchoRate);
  const bool wrong = echoRng_.chance(config_.wrongEchoRate);
  if (lost) return Echo::Lost;
  if (wrong) return Echo::Wrong;
  return Echo::Normal;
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

bool FaultPlan::cameraPresent(int64_t benchMs) const {
  for (const auto& w : config_.unplugged)
    if (benchMs >= w.from && benchMs <= w.to) return false;
  return true;
}

int64_t FaultPlan::nextCameraChange(int64_t afterMs) const {
  int64_t best = -1;
  for (const auto& w : config_.unplugged)
    for (int64_t t : {w.from, w.to + 1})
      if (t > afterMs && (best < 0 || t < best)) best = t;
  return best;
}

}  // namespace zovo::sim
