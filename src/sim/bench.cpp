// The bench: the frame trigger thread, the routing of controller bytes, and
// the process's bench.
#include "sim/bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/paths.h"
#include "sim/head_files.h"
#include "sim/measuring_head.h"
#include "sim/tcp_endpoint.h"

namespace zovo::sim {

namespace {

/// The width units of a measuring flash that a frame integrates: the flash
/// lasts 20 µs per width unit and counts only inside the exposure.
double flashInExposure(double exposureUs, int width) { return std::min(double(width), exposureUs / 20.0); }
/// Remission of the fluorescence standard's face, red and NIR alike.
constexpr double kStandardRemission = 0.5;
/// Counts per unit of remission and width unit of the NIR flash at the
/// reference gain: the absorptivity measurement's default NIR flash (13) at
/// the red gain's default (2 dB) shows the leaf at about 0.45 of full scale.
constexpr double kRemissionPerWidth = 90.0;
/// A measuring flash of one width unit carries 20 µs at 400,000 µmol m-2 s-1;
/// continuous light excites fluorescence in proportion to PAR x exposure.
constexpr double kFlashDose = 20.0 * 4e5;
/// The status record follows the frame's exposure by this much.
constexpr int64_t kStatusDelayNs = 1000000;
/// A real-time bench further behind its clock than this skips the triggers
/// it missed.
constexpr int64_t kMaxCatchUpNs = 100000000;
constexpr int64_t kParHistoryNs = 60000000000LL;

}  // namespace

Bench::Bench(BenchConfig config, Clock* clock)
    : config_(std::move(config)),
      clock_(clock ? *clock : systemClock()),
      fake_(dynamic_cast<FakeClock*>(&clock_)),
      start_(clock_.monotonic()),
      head_(fittedHead(config_.controller)),
      faults_(config_.faults, config_.seed),
      standard_(config_.standard.placed) {
  // The head on the controller is one of the heads there are: another
  // would be taken as RODUD without a word.
  if (!findMeasuringHead(config_.controller.rgbHead ? "RGB" : config_.controller.head)) {
    std::string names;
    for (const MeasuringHead& h : measuringHeads()) names += (names.empty() ? "" : ", ") + h.name;
    throw ConfigError("[Controller] Head: no such head '" + config_.controller.head + "' (" + names + ")");
  }
  for (size_t i = 0; i < config_.cameras.size(); ++i) {
    const CameraConfig& cc = config_.cameras[i];
    const CameraKind* kind = findCameraKind(cc.model);
    if (!kind)
      throw ConfigError("[" + std::string(i ? "Camera" + std::to_string(i + 1) : "Camera") + "] Model: unknown model '" +
                        cc.model + "'");
    cameras_.push_back(std::make_unique<SimCamera>(cc, *kind, static_cast<int>(i), faults_));
    scenes_.push_back(
        std::make_unique<LeafModel>(config_.leaf, kind->sensorWidth, kind->sensorHeight, config_.seed));
    renderers_.push_back(std::make_unique<FrameRenderer>(config_.leaf.readNoise, config_.leaf.shotNoise));
  }
  if (scenes_.empty()) scenes_.push_back(std::make_unique<LeafModel>(config_.leaf, 640, 480, config_.seed));
  if (config_.controller.present) {
    controller_ = std::make_unique<SimController>(
        config_.controller, config_.leaf, faults_,
        [this](Line line, const uint8_t* d, size_t n, int64_t t) { controllerOutput(line, d, n, t); });
    if (!cameras_.empty())
      cameras_[0]->setSerialOutput([this](const uint8_t* d, size_t n) { controllerReceiveLocked(Line::CameraUart, d, n); });
    if (config_.controller.usb) addUsbPort(UsbDevice::ControllerLine, config_.controller.usbIdentity);
  }
  if (config_.lightMeter.present) {
    meter_ = std::make_unique<LightMeter>(config_.lightMeter);
    addUsbPort(UsbDevice::LightMeter, config_.lightMeter.usb);
  }
  parHistory_.emplace_back(0, 0.0);
  period_ = computePeriod();
  // The events due at the start are handled before anyone can talk to the
  // bench, so that what a caller sends at time 0 always follows them.
  {
    std::vector<Capture> none;
    std::vector<std::pair<int, bool>> changes;
    const int64_t now = nowLocked();
    while ((unhandledFrom_ = processDue(now, none, changes)) <= now) {
    }
    processedUntil_ = now;
  }
  thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

Bench::~Bench() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  stopTcpEndpoint();
}

int64_t Bench::nowNs() const { return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.monotonic() - start_).count(); }
int64_t Bench::nowLocked() const { return nowNs(); }

// ---------------------------------------------------------------- the trigger

void Bench::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::vector<Capture> captures;
    std::vector<std::pair<int, bool>> changes;
    // `now` is the frame loop's time: the clock's, or where a stall holds it.
    int64_t now, next, wake;
    // A kick after this, while the events are handled, ends the sleep below:
    // the clock may have moved past `now` before the sleep begins.
    uint64_t seen;
    {
      std::lock_guard lock(kickMu_);
      seen = kicks_;
    }
    {
      std::lock_guard lock(mu_);
      now = faults_.loopTimeNs(nowLocked());
      receiveTcpLocked();  // what the host sent before now comes before the events
      next = processDue(now, captures, changes);
      unhandledFrom_ = next;
      wake = faults_.clockTimeNs(next);
    }
    std::vector<std::pair<int, bool>> outcome;  // camera, delivered
    for (auto& c : captures) {
      void* token = nullptr;
      uint8_t* buffer = c.sink->takeBuffer(c.info.imageSize, token);
      if (buffer) {
        renderers_[static_cast<size_t>(c.camera)]->render(c.job, buffer);
        c.sink->deliver(token, c.info);
      }
      outcome.emplace_back(c.camera, buffer != nullptr);
    }
    if (hostOnClock_)
      for (auto& c : captures) c.sink->handedOn();
    notifyCameraChanges(changes);
    {
      std::lock_guard lock(mu_);
      for (auto [camera, delivered] : outcome) {
        if (delivered) cameras_[static_cast<size_t>(camera)]->countDelivered();
        else cameras_[static_cast<size_t>(camera)]->countDropped();
      }
      // Events before `next` are handled; `next` itself may be due already
      // (one frame a round) and is taken in the next round without a sleep.
      processedUntil_ = next > now ? now : next - 1;
    }
    progress_.notify_all();
    if (waitingForRoom_) waitForStatusRoom(stop);
    if (next > now) sleepUntil(wake, seen, stop);
  }
}

bool Bench::statusRoom() const {
  if (!controller_ || cameras_.empty() || !controller_->statusOutputOn(Line::CameraUart)) return true;
  const SimCamera& cam = *cameras_[0];
  if (!cam.serialListening()) return true;
  // The host does not read the port: what does not fit overruns, as on a camera.
  if (ignoreRoomUntilTaken_ && cam.rxTaken() == roomIgnoredAt_) return true;
  return cam.serialRoom() >= SimController::kLongestStatusOutput;
}

void Bench::waitForStatusRoom(std::stop_token stop) {
  std::unique_lock lock(mu_);
  waitingForRoom_ = false;
  if (hostOnClock_) return waitForStatusRoomOnClock(lock, stop);
  const auto giveUp = std::chrono::steady_clock::now() + kRoomWaitLimit;
  uint64_t taken = cameras_[0]->rxTaken();
  while (!statusRoom() && !stop.stop_requested()) {
    const bool moved = hostRead_.wait_for(lock, kHostIdleLimit, [&] {
      return stop.stop_requested() || statusRoom() || cameras_[0]->rxTaken() != taken;
    });
    if (moved && cameras_[0]->rxTaken() != taken && std::chrono::steady_clock::now() < giveUp) {
      taken = cameras_[0]->rxTaken();  // the host reads: it will make room
      continue;
    }
    if (!moved) {
      ignoreRoomUntilTaken_ = true;
      roomIgnoredAt_ = cameras_[0]->rxTaken();
    }
    break;
  }
}

void Bench::waitForStatusRoomOnClock(std::unique_lock<std::mutex>& lock, std::stop_token stop) {
  const Clock::Duration giveUp = clock_.monotonic() + kRoomWaitLimit;
  Clock::Duration lastRead = clock_.monotonic();
  uint64_t taken = cameras_[0]->rxTaken();
  while (!statusRoom()) {
    lock.unlock();
    const bool slept = clock_.sleepFor(std::chrono::milliseconds(1), stop);
    lock.lock();
    if (!slept || statusRoom()) break;
    const Clock::Duration now = clock_.monotonic();
    if (cameras_[0]->rxTaken() != taken) {
      if (now >= giveUp) break;
      taken = cameras_[0]->rxTaken();  // the host reads: it will make room
      lastRead = now;
    } else if (now - lastRead >= kHostIdleLimit) {
      ignoreRoomUntilTaken_ = true;
      roomIgnoredAt_ = taken;
      break;
    }
  }
}

void Bench::sleepUntil(int64_t when, uint64_t seen, std::stop_token stop) {
  // A sleep takes a duration, counted from the clock's time when the sleep
  // begins; a test that moves a virtual clock between our reading of it and
  // the sleep would leave us sleeping past the event. So the driver kicks:
  // a kick since we read the time (`seen` kicks then) skips the sleep or
  // cuts it short.
  std::stop_source wake;
  std::stop_callback forward(stop, [&wake] { wake.request_stop(); });
  {
    std::lock_guard lock(kickMu_);
    wake_ = &wake;
  }
  const int64_t wait = when - nowNs();
  {
    std::lock_guard lock(kickMu_);
    if (kicks_ != seen || wait <= 0) {
      wake_ = nullptr;
      return;
    }
  }
  clock_.sleepFor(std::chrono::nanoseconds(wait), wake.get_token());
  std::lock_guard lock(kickMu_);
  wake_ = nullptr;
}

void Bench::kick() {
  std::lock_guard lock(kickMu_);
  ++kicks_;
  if (wake_) wake_->request_stop();
}

int64_t Bench::processDue(int64_t now, std::vector<Capture>& captures, std::vector<std::pair<int, bool>>& changes) {
  for (bool frameTaken = false;; ) {
    if (!fake_ && nextExposure_ < 0 && now - nextStart_ > kMaxCatchUpNs) {
      // A real-time bench that fell behind (a loaded machine) does not fire
      // the triggers it missed in one burst: it goes on from the last one
      // due, so frames and status records keep coming at their own times.
      nextStart_ += (now - nextStart_) / period_ * period_;
    }
    const int64_t changeMs = faults_.nextCameraChange(lastChangeMs_);
    const int64_t tChange = changeMs < 0 ? INT64_MAX : changeMs * 1000000;
    const int64_t tExposure = nextExposure_ >= 0 ? nextExposure_ : INT64_MAX;
    const int64_t tDelayed = controller_ ? controller_->nextDelayedNs() : INT64_MAX;
    const int64_t t = std::min({nextStart_, tExposure, tChange, tDelayed});
    // One frame a round: its status output and its delivery come before the
    // next frame's, so a receiver that reads as the frames come keeps up.
    if (t > now || frameTaken) return t;
    if (t == tDelayed) {
      // Replies and records held back by a fault; a late record, too, waits
      // for room on the camera's port while the host reads it.
      if (!statusRoom()) {
        waitingForRoom_ = true;
        return t;
      }
      controller_->releaseDelayed(t);
    } else if (t == tChange) {
      lastChangeMs_ = changeMs;
      const bool present = faults_.cameraPresent(changeMs);
      for (size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i]->present() != present) {
          cameras_[i]->setPresent(present);
          changes.emplace_back(static_cast<int>(i), present);
        }
    } else if (t == tExposure) {
      if (!statusRoom()) {
        // The camera's receive buffer cannot hold the frame's record: the
        // host reads it, so the bench waits for it (outside the lock).
        waitingForRoom_ = true;
        return t;
      }
      ignoreRoomUntilTaken_ = ignoreRoomUntilTaken_ && cameras_[0]->rxTaken() == roomIgnoredAt_;
      exposure(t, captures);
      frameTaken = true;
    } else {
      frameStart(t);
    }
  }
}

int64_t Bench::computePeriod() const {
  double rate = config_.frameRate;
  if (controller_) {
    const int ms = controller_->state(0).triggerPeriodMs;
    if (ms > 0) rate = 1000.0 / ms;
  }
  if (!cameras_.empty() && cameras_[0]->acquiring()) {
    const double fixed = cameras_[0]->fixedRate();
    if (fixed > 0) rate = fixed;
  }
  return std::max<int64_t>(1000, std::llround(1e9 / rate));
}

void Bench::frameStart(int64_t t) {
  syncTo(t);
  frameLight_ = controller_ ? controller_->beginFrame(tick_, t) : FrameLight{};
  recordPar(t);
  period_ = computePeriod();
  nextExposure_ = t + period_ / 2;
  nextStart_ = t + period_;
  ++tick_;
}

void Bench::exposure(int64_t t, std::vector<Capture>& captures) {
  syncTo(t);
  nextExposure_ = -1;
  if (keepFrameTruths_)
    frameTruths_.push_back({t, scenes_[0]->yields(LeafModel::kHealthy), scenes_[0]->yields(LeafModel::kStressed),
                            frameLight_.pulsePar});
  const bool triggerPulse = !controller_ || controller_->triggering();
  bool took = false;
  uint64_t primaryId = 0;
  for (size_t i = 0; i < cameras_.size(); ++i) {
    SimCamera& cam = *cameras_[i];
    if (!cam.present() || !cam.isOpen() || !cam.acquiring() || !cam.capturesWith(triggerPulse)) continue;
    const uint64_t id = cam.nextFrameId();
    const auto fault = i == 0 ? faults_.frameFault(id) : FaultPlan::FrameFault::None;
    if (i == 0) took = true, primaryId = id;
    if (fault == FaultPlan::FrameFault::Dropped) {
      cam.countDropped();
      continue;
    }
    const CaptureSettings cs = cam.captureSettings();
    Capture c;
    c.camera = static_cast<int>(i);
    c.sink = cam.sink();
    c.job = renderJob(static_cast<int>(i), cs, frameLight_);
    c.info.complete = fault != FaultPlan::FrameFault::Incomplete;
    c.info.width = cs.width;
    c.info.height = cs.height;
    c.info.offsetX = cs.offsetX;
    c.info.offsetY = cs.offsetY;
    c.info.format = cs.format;
    c.info.imageSize = imageBytes(cs.format, cs.width, cs.height);
    c.info.timestamp = cam.ticksOf(t);
    c.info.frameId = id;
    c.info.hasChunk = cs.chunk;
    if (cs.chunk) {
      auto& k = c.info.chunk;
      const uint32_t count = cam.acquisitionCount();
      const auto exposureUs = static_cast<uint32_t>(std::lround(cs.exposureUs));
      for (int b = 0; b < 4; ++b) {
        k[b] = static_cast<uint8_t>(count >> (24 - 8 * b));
        k[4 + b] = static_cast<uint8_t>(exposureUs >> (24 - 8 * b));
        k[12 + b] = static_cast<uint8_t>(id >> (24 - 8 * b));
      }
      // Byte 17: levels of the input lines; line 2 carries the controller's
      // measuring-light signal.
      k[17] = frameLight_.flash ? 0x02 : 0x00;
    }
    captures.push_back(std::move(c));
  }
  if (controller_) {
    controller_->sendStatus(frameLight_, took, primaryId, t + kStatusDelayNs);
    const int64_t ms = t / 1000000;
    const int junk = faults_.junkDue(lastJunkMs_, ms);
    lastJunkMs_ = ms;
    if (junk > 0) controller_->sendJunk(junk, t);
  }
}

RenderJob Bench::renderJob(int camera, const CaptureSettings& cs, const FrameLight& fl) const {
  const LeafModel& scene = *scenes_[static_cast<size_t>(camera)];
  const LeafModel& kinetics = *scenes_[0];
  const LeafConfig& L = config_.leaf;
  RenderJob job;
  job.healthy = scene.healthyWeight().data();
  job.stressed = scene.stressedWeight().data();
  job.sceneWidth = scene.width();
  job.sceneHeight = scene.height();
  job.offsetX = cs.offsetX * cs.binH;
  job.offsetY = cs.offsetY * cs.binV;
  job.width = cs.width;
  job.height = cs.height;
  job.binH = cs.binH;
  job.binV = cs.binV;
  job.format = cs.format;
  job.gamma = static_cast<float>(cs.gamma);
  job.noiseKey = config_.seed ^ (static_cast<uint64_t>(camera) << 56) ^ static_cast<uint64_t>(tick_);
  const double gain = std::pow(10.0, (cs.gainDb - L.referenceGain) / 20.0);
  double ml = 0, remission = 0;
  if (fl.flash) {
    const double lit = flashInExposure(cs.exposureUs, fl.flashWidth);
    if (fl.source == FlashSource::MeasuringLight) {
      ml = head_.mlStrength * head_.mlLight(lit) / L.referenceMlWidth;
    } else {
      remission = kRemissionPerWidth * lit * (fl.source == FlashSource::Red ? kRedPerNirWidth : 1.0);
      job.remission = (fl.source == FlashSource::Red ? scene.redRemission() : scene.nirRemission()).data();
    }
  }
  const SampleLight light = lightNow();
  const double continuous = (light.actinicPar + light.pulsePar) * cs.exposureUs / (L.referenceMlWidth * kFlashDose);
  if (standard_) {
    // The standard in place of the leaf: one fluorescence, whatever the
    // light, and one remission, every colour alike.
    job.healthy = job.stressed = scene.standardLayer().data();
    job.healthyGain = static_cast<float>(gain * (ml + continuous) * config_.standard.f);
    job.stressedGain = 0;
    if (job.remission) job.remission = scene.standardLayer().data();
    job.remissionGain = static_cast<float>(gain * remission * kStandardRemission);
    job.offset = static_cast<float>(L.blackLevel + cs.blackLevel);
    return job;
  }
  // The RGB head's coloured measuring light excites each population by its
  // own share; white (and the measuring light of every other head) excites
  // both fully.
  double mlHealthy = ml, mlStressed = ml;
  const int colour = controller_ ? controller_->rgbColour() : -1;
  const int channel = colour == ctrl::rgb::kRed ? 0 : colour == ctrl::rgb::kGreen ? 1 : colour == ctrl::rgb::kOff ? 2 : -1;
  if (channel >= 0) {
    mlHealthy *= L.rgbExcitation[size_t(channel)];
    mlStressed *= L.stressedRgbExcitation[size_t(channel)];
  }
  // Counts are the camera's own units (12 bits), which the program reads on
  // its scale of full scale 1023.
  job.healthyGain = static_cast<float>(gain * (mlHealthy + continuous) * kinetics.yields(LeafModel::kHealthy).f);
  job.stressedGain = static_cast<float>(gain * (mlStressed + continuous) * kinetics.yields(LeafModel::kStressed).f);
  job.remissionGain = static_cast<float>(gain * remission);
  job.offset = static_cast<float>(L.blackLevel + cs.blackLevel);
  return job;
}

void Bench::syncUpTo(int64_t t) { syncTo(std::min(t, unhandledFrom_)); }

void Bench::syncTo(int64_t t) {
  if (t <= leafTime_) return;
  // A leaf that the standard took the place of waits in the dark.
  scenes_[0]->advance(static_cast<double>(t - leafTime_) * 1e-9, standard_ ? SampleLight{} : lightNow());
  leafTime_ = t;
}

SampleLight Bench::lightNow() const {
  SampleLight l = controller_ ? controller_->continuousLight() : SampleLight{};
  l.pulsePar = frameLight_.pulsePar;
  l.pulseRun = (frameLight_.status & ctrl::status::kPhase) == ctrl::status::kPhasePulse;
  return l;
}

void Bench::recordPar(int64_t t) {
  const SampleLight l = lightNow();
  const double par = l.actinicPar + l.pulsePar;
  if (parHistory_.back().second != par) parHistory_.emplace_back(t, par);
  while (parHistory_.size() > 2 && parHistory_[1].first < t - kParHistoryNs) parHistory_.pop_front();
}

double Bench::parAt(int64_t t) const {
  double par = parHistory_.front().second;
  for (const auto& [time, value] : parHistory_) {
    if (time > t) break;
    par = value;
  }
  return par;
}

// ---------------------------------------------------------------- the controller's lines

void Bench::controllerReceiveLocked(Line line, const uint8_t* data, size_t n) {
  if (!controller_) return;
  const int64_t t = nowLocked();
  syncUpTo(t);
  controller_->receive(line, data, n, t);
  recordPar(t);
}

void Bench::controllerReceive(Line line, const uint8_t* data, size_t n) {
  std::lock_guard lock(mu_);
  controllerReceiveLocked(line, data, n);
}

void Bench::controllerOutput(Line line, const uint8_t* data, size_t n, int64_t t) {
  switch (line) {
    case Line::CameraUart:
      if (!cameras_.empty()) cameras_[0]->serialReceive(data, n, cameras_[0]->ticksOf(t));
      break;
    case Line::Usb:
      if (usb_.count(UsbDevice::ControllerLine) && usbLineMatches(UsbDevice::ControllerLine)) {
        auto& rx = usb_[UsbDevice::ControllerLine].rx;
        rx.insert(rx.end(), data, data + n);
      }
      break;
    case Line::Tcp:
      if (tcp_) tcp_->send(data, n);
      break;
  }
}

// ---------------------------------------------------------------- driving

void Bench::advanceFrames(int n) {
  if (!fake_) throw std::logic_error("Bench::advanceFrames needs a FakeClock");
  for (int done = 0; done < n;) {
    int64_t target, at;
    bool isExposure;
    {
      std::lock_guard lock(mu_);
      isExposure = nextExposure_ >= 0;
      target = isExposure ? nextExposure_ : nextStart_;
      at = faults_.clockTimeNs(target);
    }
    const int64_t d = at - nowNs();
    if (d > 0) fake_->advance(std::chrono::nanoseconds(d));
    kick();
    std::unique_lock lock(mu_);
    if (!progress_.wait_for(lock, std::chrono::seconds(20), [&] { return processedUntil_ >= target; }))
      throw std::runtime_error("The bench did not catch up with the clock");
    if (isExposure) ++done;
  }
}

void Bench::advanceTime(std::chrono::nanoseconds d) {
  if (!fake_) throw std::logic_error("Bench::advanceTime needs a FakeClock");
  fake_->advance(d);
  kick();
  std::unique_lock lock(mu_);
  const int64_t target = faults_.loopTimeNs(nowNs());
  if (!progress_.wait_for(lock, std::chrono::seconds(20), [&] { return processedUntil_ >= target; }))
    throw std::runtime_error("The bench did not catch up with the clock");
}

int64_t Bench::frameCount() const {
  std::lock_guard lock(mu_);
  return tick_;
}

int64_t Bench::framePeriodNs() const {
  std::lock_guard lock(mu_);
  return period_;
}

// ---------------------------------------------------------------- cameras

int Bench::cameraCount() const { return static_cast<int>(cameras_.size()); }

CameraListing Bench::cameraListing(int camera) const {
  std::lock_guard lock(mu_);
  const SimCamera& c = *cameras_.at(static_cast<size_t>(camera));
  return {c.id(), c.model(), c.name(), c.serial(), c.interfaceId(), c.kind().interface, c.present()};
}

void Bench::setCameraPresent(int camera, bool present) {
  {
    std::lock_guard lock(mu_);
    SimCamera& c = *cameras_.at(static_cast<size_t>(camera));
    if (c.present() == present) return;
    c.setPresent(present);
  }
  notifyCameraChanges({{camera, present}});
}

int Bench::addCameraListener(std::function<void(int, bool)> listener) {
  std::lock_guard lock(listenerMu_);
  listeners_[nextListener_] = std::move(listener);
  return nextListener_++;
}

void Bench::removeCameraListener(int id) {
  std::lock_guard lock(listenerMu_);
  listeners_.erase(id);
}

void Bench::notifyCameraChanges(const std::vector<std::pair<int, bool>>& changes) {
  if (changes.empty()) return;
  std::vector<std::function<void(int, bool)>> copy;
  {
    std::lock_guard lock(listenerMu_);
    for (auto& [id, f] : listeners_) copy.push_back(f);
  }
  for (auto [camera, present] : changes)
    for (auto& f : copy) f(camera, present);
}

// ---------------------------------------------------------------- USB devices

void Bench::addUsbPort(UsbDevice d, const UsbIdentityConfig& id) {
  UsbPort& p = usb_[d];
  p.info.description = id.description;
  p.info.serial = id.serial;
  p.info.location = id.location;
  p.info.comPort = id.comPort;
}

Bench::UsbPort& Bench::port(UsbDevice d) {
  auto it = usb_.find(d);
  if (it == usb_.end()) throw std::out_of_range("The bench has no such USB device");
  return it->second;
}

const Bench::UsbPort& Bench::port(UsbDevice d) const { return const_cast<Bench*>(this)->port(d); }

std::vector<std::pair<Bench::UsbDevice, UsbDeviceInfo>> Bench::usbDevices() const {
  std::lock_guard lock(mu_);
  std::vector<std::pair<UsbDevice, UsbDeviceInfo>> out;
  for (const auto& [d, p] : usb_) out.emplace_back(d, p.info);
  return out;
}

void Bench::usbSetLine(UsbDevice d, const UsbLineSettings& line) {
  std::lock_guard lock(mu_);
  port(d).line = line;
}

UsbLineSettings Bench::usbLine(UsbDevice d) const {
  std::lock_guard lock(mu_);
  return port(d).line;
}

bool Bench::usbLineMatches(UsbDevice d) const {
  // Both devices run at 115200 baud, 8 data bits, no parity; at other
  // settings what passes is garbled, and the devices see nothing they take.
  const UsbLineSettings& l = port(d).line;
  return l.baud == 115200 && l.dataBits == 8 && l.parity == 0;
}

void Bench::usbWrite(UsbDevice d, const uint8_t* data, size_t n) {
  std::lock_guard lock(mu_);
  UsbPort& p = port(d);
  if (!usbLineMatches(d)) return;
  if (d == UsbDevice::ControllerLine) {
    controllerReceiveLocked(Line::Usb, data, n);
  } else if (meter_) {
    const int64_t t = nowLocked();
    syncUpTo(t);
    std::vector<uint8_t> out;
    meter_->receive(data, n, t, [this](int64_t at) { return parAt(at); }, out);
    p.rx.insert(p.rx.end(), out.begin(), out.end());
  }
}

size_t Bench::usbRead(UsbDevice d, uint8_t* out, size_t max) {
  std::lock_guard lock(mu_);
  auto& rx = port(d).rx;
  const size_t n = std::min(max, rx.size());
  std::copy_n(rx.begin(), n, out);
  rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

size_t Bench::usbPending(UsbDevice d) const {
  std::lock_guard lock(mu_);
  return port(d).rx.size();
}

void Bench::usbPurge(UsbDevice d) {
  std::lock_guard lock(mu_);
  port(d).rx.clear();
}

// ---------------------------------------------------------------- TCP

uint16_t Bench::startTcpEndpoint(int port) {
  const uint16_t p = port < 0 ? config_.network.port : static_cast<uint16_t>(port);
  auto endpoint = std::make_unique<TcpEndpoint>(config_.network.address, p, [this] {
    std::lock_guard lock(mu_);
    receiveTcpLocked();
  });
  const uint16_t bound = endpoint->port();
  std::unique_ptr<TcpEndpoint> old;
  {
    std::lock_guard lock(mu_);
    old = std::move(tcp_);
    tcp_ = std::move(endpoint);
  }
  return bound;
}

void Bench::receiveTcpLocked() {
  if (tcp_) tcp_->receiveNow([this](const uint8_t* d, size_t n) { controllerReceiveLocked(Line::Tcp, d, n); });
}

void Bench::stopTcpEndpoint() {
  std::unique_ptr<TcpEndpoint> old;
  {
    std::lock_guard lock(mu_);
    old = std::move(tcp_);
  }
}

bool Bench::tcpClientConnected() const {
  std::lock_guard lock(mu_);
  return tcp_ && tcp_->connected();
}

// ---------------------------------------------------------------- truth

BenchTruth Bench::truth() const {
  std::lock_guard lock(mu_);
  BenchTruth t;
  const LeafModel& kinetics = *scenes_[0];
  t.healthy = kinetics.state(LeafModel::kHealthy);
  t.stressed = kinetics.state(LeafModel::kStressed);
  t.healthyYields = kinetics.yields(LeafModel::kHealthy);
  t.stressedYields = kinetics.yields(LeafModel::kStressed);
  t.light = controller_ ? controller_->continuousLight() : SampleLight{};
  t.pulsePar = frameLight_.pulsePar;
  if (cameras_.empty()) return t;
  const SimCamera& cam = *cameras_[0];
  const CaptureSettings cs = cam.captureSettings();
  const int width = controller_ ? std::max<int>(1, controller_->state(0).registers[165]) : 1;
  const double gain = std::pow(10.0, (cs.gainDb - config_.leaf.referenceGain) / 20.0);
  t.countsPerUnit = head_.mlStrength * gain * head_.mlLight(flashInExposure(cs.exposureUs, width)) /
                    config_.leaf.referenceMlWidth / (cs.format == PixelFormat::Mono8 ? 16 : 1);
  t.width = cs.width;
  t.height = cs.height;
  const size_t n = static_cast<size_t>(cs.width) * cs.height;
  t.fo.resize(n);
  t.fm.resize(n);
  t.absorptivity.resize(n);
  t.leaf.resize(n);
  const LeafModel& scene = *scenes_[0];
  const double cells = cs.binH * cs.binV;
  for (uint32_t y = 0; y < cs.height; ++y)
    for (uint32_t x = 0; x < cs.width; ++x) {
      double fo = 0, fm = 0, ab = 0;
      int on = 0;
      for (uint32_t by = 0; by < cs.binV; ++by)
        for (uint32_t bx = 0; bx < cs.binH; ++bx) {
          const uint32_t sx = (cs.offsetX + x) * cs.binH + bx, sy = (cs.offsetY + y) * cs.binV + by;
          if (standard_) {
            // The standard: Fo and Fm alike, no leaf.
            const double f = config_.standard.f * scene.standardLayer()[size_t(sy) * scene.width() + sx];
            fo += f, fm += f;
            continue;
          }
          fo += scene.trueFo(sx, sy);
          fm += scene.trueFm(sx, sy);
          ab += scene.trueAbsorptivity(sx, sy);
          on += scene.onLeaf(sx, sy) ? 1 : 0;
        }
      const size_t i = static_cast<size_t>(y) * cs.width + x;
      t.fo[i] = static_cast<float>(fo / cells * t.countsPerUnit);
      t.fm[i] = static_cast<float>(fm / cells * t.countsPerUnit);
      t.absorptivity[i] = static_cast<float>(ab / cells);
      t.leaf[i] = on * 2 > cells ? 1 : 0;
    }
  return t;
}

ControllerState Bench::controllerState() const {
  std::lock_guard lock(mu_);
  return controller_ ? controller_->state(nowLocked()) : ControllerState{};
}

std::optional<uint8_t> Bench::statusOfFrame(uint64_t frameId) const {
  std::lock_guard lock(mu_);
  return controller_ ? controller_->statusOfFrame(frameId) : std::nullopt;
}

PsiiState Bench::psiiState(LeafModel::Population p) const {
  std::lock_guard lock(mu_);
  return scenes_[0]->state(p);
}

void Bench::keepFrameTruths(bool on) {
  std::lock_guard lock(mu_);
  keepFrameTruths_ = on;
  if (!on) frameTruths_.clear();
}

std::vector<Bench::FrameTruth> Bench::frameTruths() const {
  std::lock_guard lock(mu_);
  return frameTruths_;
}

double Bench::parNow() const {
  std::lock_guard lock(mu_);
  const SampleLight l = lightNow();
  return l.actinicPar + l.pulsePar;
}

void Bench::placeStandard(bool on) {
  std::lock_guard lock(mu_);
  // The leaf had the head's light until now.
  syncUpTo(nowLocked());
  standard_ = on;
}

bool Bench::standardPlaced() const {
  std::lock_guard lock(mu_);
  return standard_;
}

void Bench::pressPushButton(int frames) {
  std::lock_guard lock(mu_);
  if (controller_) controller_->pressButton(frames);
}

// ---------------------------------------------------------------- the process's bench

namespace {
std::mutex gProcessMu;
std::shared_ptr<Bench> gProcessBench;
}  // namespace

std::shared_ptr<Bench> processBench() {
  std::lock_guard lock(gProcessMu);
  if (!gProcessBench) {
    auto bench = std::make_shared<Bench>(configFromEnvironment());
    // What the file held that could not be used was left out: said once.
    for (const std::string& refusal : bench->config().refusals)
      std::fprintf(stderr, "Simulated instrument: %s\n", refusal.c_str());
    // The instrument comes with its heads' files, as a real one does.
    deliverHeadFiles(programFolder(), bench->config());
    if (bench->config().network.enabled) {
      try {
        bench->startTcpEndpoint();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "Simulated instrument: %s\n", e.what());
      }
    }
    gProcessBench = std::move(bench);
  }
  return gProcessBench;
}

void setProcessBench(std::shared_ptr<Bench> bench) {
  std::lock_guard lock(gProcessMu);
  gProcessBench = std::move(bench);
}

}  // namespace zovo::sim
