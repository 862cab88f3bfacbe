// Faults to inject into the bench: named, scheduled by bench time or frame
// id, and drawn from the bench's seeded generator where they are rates.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/config.h"
#include "sim/random.h"

namespace zovo::sim {

/// Not thread-safe: the bench calls it under its lock.
class FaultPlan {
 public:
  enum class Echo { Normal, Lost, Wrong, Late };
  enum class FrameFault { None, Dropped, Incomplete };

  FaultPlan(const FaultConfig& config, uint64_t seed);

  /// The controller neither reads nor answers at this bench time.
  bool controllerSilent(int64_t benchMs) const;
  /// The controller sends no status record for a frame at this bench time
  /// (it answers its commands).
  bool statusRecordLost(int64_t benchMs) const;
  /// The fate of the next register echo (consumes one).
  Echo nextEcho();
  /// Junk bytes due in (fromMs, toMs].
  int junkDue(int64_t fromMs, int64_t toMs) const;
  uint8_t junkByte() { return static_cast<uint8_t>(junkRng_.next()); }
  /// The fate of the camera frame with this id.
  FrameFault frameFault(uint64_t frameId);
  /// The status byte of the frame with this id says the opposite of the
  /// frame's own measuring-light line about the flash (bit 6 inverted).
  bool statusMlFlipped(uint64_t frameId) const { return mlFlipped_.count(frameId) != 0; }
  /// The camera is plugged in at this bench time.
  bool cameraPresent(int64_t benchMs) const;
  /// The first bench millisecond after `afterMs` at which the camera is
  /// plugged or unplugged; -1 when none follows.
  int64_t nextCameraChange(int64_t afterMs) const;
  bool featureRefused(const std::string& name) const { return refused_.count(name) != 0; }
  bool featureMissing(const std::string& name) const { return missing_.count(name) != 0; }
  bool commandStuck(const std::string& name) const { return stuck_.count(name) != 0; }
  bool sdkStartupFails() const { return config_.sdkStartupFails; }
  int lateEchoMs() const { return config_.lateEchoMs; }
  /// The next battery reply fails its check nibble (consumes one).
  bool nextBatteryBroken() { return take(brokenBatteryLeft_); }
  bool badEepromChecksum() const { return config_.badEepromChecksum; }
  /// The next LED switch reply carries another mask (consumes one).
  bool nextLedMaskWrong() { return take(wrongLedLeft_); }
  /// How late the status record of this frame comes, in bench ns (0 without jitter).
  int64_t statusJitterNs(uint64_t frameId) const;
  /// The time the bench's frame loop has reached at bench time `ns`: within
  /// a stall (its milliseconds from .. to, both included) it stands at the
  /// stall's start, while the host goes on talking to the bench; at its end
  /// it handles what fell due meanwhile at once (a bench thread a loaded
  /// machine did not run).
  int64_t loopTimeNs(int64_t ns) const;
  /// The first bench time from which the frame loop's time is at least
  /// `loopNs`.
  int64_t clockTimeNs(int64_t loopNs) const;
  /// Line errors of the next byte that reaches the camera's port: bit 1
  /// framing, bit 2 parity, as the port's rx status has them (consumes one).
  uint32_t nextUartByteErrors();
  bool uartTxNeverReady() const { return config_.uartTxNeverReady; }

  // Added while the bench runs (tests).
  void addSilence(Window w) { config_.silence.push_back(w); }
  void loseEchoes(int n) { lostLeft_ += n; }
  void corruptEchoes(int n) { wrongLeft_ += n; }
  void delayEchoes(int n) { lateLeft_ += n; }
  void breakBatteryNibbles(int n) { brokenBatteryLeft_ += n; }
  void corruptLedMasks(int n) { wrongLedLeft_ += n; }
  void addUartErrors(int framing, int parity) { framingLeft_ += framing, parityLeft_ += parity; }
  void addJunk(int64_t atMs, int count) { config_.junk.emplace_back(atMs, count); }
  void dropFrame(uint64_t frameId) { dropped_.insert(frameId); }
  void makeIncomplete(uint64_t frameId) { incomplete_.insert(frameId); }
  void flipStatusMl(uint64_t frameId) { mlFlipped_.insert(frameId); }
  void refuseFeature(const std::string& name) { refused_.insert(name); }
  void allowFeature(const std::string& name) { refused_.erase(name); }
  void removeFeature(const std::string& name) { missing_.insert(name); }
  void jamCommand(const std::string& name) { stuck_.insert(name); }
  void addUnplug(Window w) { config_.unplugged.push_back(w); }
  void addStall(Window w) { config_.stalls.push_back(w); }
  void loseStatusRecords(Window w) { config_.lostStatusRecords.push_back(w); }

 private:
  static bool take(int& left) {
    if (left <= 0) return false;
    --left;
    return true;
  }

  FaultConfig config_;
  int lostLeft_, wrongLeft_, lateLeft_, brokenBatteryLeft_, wrongLedLeft_, framingLeft_, parityLeft_;
  std::set<uint64_t> dropped_, incomplete_, mlFlipped_;
  std::set<std::string> refused_, missing_, stuck_;
  Rng echoRng_, frameRng_, junkRng_;
};

}  // namespace zovo::sim
