// Cameras, features and frame delivery of the simulated backend.
#include "vedozed/sdk/sim_backend.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "sim/bench.h"
#include "vedozed/sdk/camera.h"
#include "vedozed/sdk/feature.h"
#include "vedozed/sdk/frame.h"
#include "vedozed/sdk/observers.h"

namespace zovo::sdk {

namespace {

// Maps each simulator status to the SDK's error code. Busy and InvalidAccess both become
// kInvalidAccess, and Gone becomes kInvalidHandle. A value outside the listed cases falls through
// to kUnexpectedFault.
ErrorCode toCode(sim::Status s) {
  switch (s) {
    case sim::Status::Ok: return kSuccess;
    case sim::Status::NotFound: return kNotFound;
    case sim::Status::WrongType: return kWrongFeatureType;
    case sim::Status::InvalidValue: return kInvalidValue;
    case sim::Status::InvalidAccess: return kInvalidAccess;
    case sim::Status::NotOpen: return kNotOpened;
    case sim::Status::Gone: return kInvalidHandle;
    case sim::Status::InvalidAddress: return kInvalidParameter;
    case sim::Status::Busy: return kInvalidAccess;
  }
  return kUnexpectedFault;
}

// An interface value outside the three listed cases is reported as InterfaceType::Unknown.
InterfaceType toInterfaceType(sim::CameraInterface i) {
  switch (i) {
    case sim::CameraInterface::FireWire: return InterfaceType::FireWire;
    case sim::CameraInterface::Ethernet: return InterfaceType::Ethernet;
    case sim::CameraInterface::Usb: return InterfaceType::Usb;
  }
  return InterfaceType::Unknown;
}

/// The identity of one camera object. A camera that is unplugged loses its
/// object for good; plugging it in makes a new one.
struct CameraHandle {
  std::weak_ptr<sim::Bench> bench;  // weak: a camera object kept past its bench finds it gone
  // The camera's slot on the bench. It is passed to withCamera and is also the position of the
  // camera's object in the backend's cameras_ vector.
  int index = 0;
  // Set once by SimCameraObject::markGone when the bench reports the camera unplugged, and never
  // cleared. A replug gets a new handle from makeCamera instead. It is atomic because caller
  // threads read it while the bench's thread sets it.
  std::atomic<bool> gone{false};

  /// Runs `f` on the bench's camera; kInvalidHandle when the camera or its
  /// bench is gone.
  template <typename F>
  ErrorCode with(F&& f) const {
    // Locking the weak pointer keeps the bench alive for the whole call to `f`.
    auto b = bench.lock();
    // An unplugged camera and a destroyed bench give the same result, kInvalidHandle, and `f` is
    // not run.
    if (gone || !b) return kInvalidHandle;
    return toCode(b->withCamera(index, std::forward<F>(f)));
  }
};

// ---------------------------------------------------------------- frames

/// The buffers of one acquisition and its delivery thread.
class DeliverySink final : public sim::FrameSink {
 public:
  // Each buffer is `bytes` long, and every buffer starts in queued_. Frames then move queued_ ->
  // filling_ (takeBuffer) -> delivered_ (deliver) -> observer (loop), and come back through
  // queue(). The delivery thread is started in the body, after every member and buffer exists.
  DeliverySink(int count, uint32_t bytes, FrameObserverPtr observer) : observer_(std::move(observer)) {
    for (int i = 0; i < count; ++i) {
      all_.push_back(std::make_shared<Frame>(bytes));
      queued_.push_back(all_.back());
    }
    thread_ = std::jthread([this](std::stop_token st) { loop(st); });
  }
  ~DeliverySink() override { stop(); }

  // Only the front buffer is tried; a larger buffer further back is not searched for. For example,
  // with 1000-byte buffers a 1200-byte request returns null, and so does any request after stop or
  // with nothing queued. The token is the Frame's address, which deliver later matches.
  uint8_t* takeBuffer(uint32_t bytes, void*& token) override {
    std::lock_guard lock(mu_);
    if (!running_ || queued_.empty() || queued_.front()->buffer().size() < bytes) return nullptr;
    FramePtr f = queued_.front();
    queued_.pop_front();
    filling_.push_back(f);
    token = f.get();
    return f->buffer().data();
  }

  // Called with a token from takeBuffer. A token not found in filling_ is ignored.
  void deliver(void* token, const sim::FrameInfo& info) override {
    {
      std::lock_guard lock(mu_);
      auto it = std::find_if(filling_.begin(), filling_.end(), [&](const FramePtr& f) { return f.get() == token; });
      if (it == filling_.end()) return;
      FramePtr f = *it;
      filling_.erase(it);
      // After stop, the frame has already left filling_ but is neither delivered nor requeued. It
      // then lives only in all_.
      if (!running_) return;
      FrameContent& c = f->content();
      c.status = info.complete ? FrameStatus::Complete : FrameStatus::Incomplete;
      c.imageSize = info.imageSize;
      c.width = info.width;
      c.height = info.height;
      c.offsetX = info.offsetX;
      c.offsetY = info.offsetY;
      c.pixelFormat = sim::pixelFormatText(info.format);
      c.timestamp = info.timestamp;
      c.frameId = info.frameId;
      c.hasAncillary = info.hasChunk;
      // Without a chunk the range is begin..begin, so any ancillary data left from an earlier use
      // of this buffer is cleared.
      c.ancillary.assign(info.chunk.begin(), info.hasChunk ? info.chunk.end() : info.chunk.begin());
      delivered_.push_back(std::move(f));
    }
    // The notify comes after the lock is released, so the woken delivery thread can take mu_ at
    // once.
    cv_.notify_all();
  }

  // The frame is accepted only if it belongs to this acquisition (it is in all_) and is in none of
  // the three queues, meaning the application holds it after delivery. Queuing the same frame
  // twice gives kInvalidParameter, as does any call after stop.
  ErrorCode queue(const FramePtr& frame) {
    std::lock_guard lock(mu_);
    if (!frame || !running_) return kInvalidParameter;
    if (std::find(all_.begin(), all_.end(), frame) == all_.end()) return kInvalidParameter;
    auto holds = [&](const std::deque<FramePtr>& d) { return std::find(d.begin(), d.end(), frame) != d.end(); };
    if (holds(queued_) || holds(filling_) || holds(delivered_)) return kInvalidParameter;
    queued_.push_back(frame);
    return kSuccess;
  }

  // Blocks the caller until every delivered frame has gone to the observer and its callback has
  // returned, or until the sink stops.
  void handedOn() override {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return (delivered_.empty() && !handing_) || !running_; });
  }

  // Lets callers detect that they are inside the observer's callback, where stop() would join its
  // own thread.
  bool onDeliveryThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  /// Ends delivery: waits for a running callback, then revokes every buffer.
  void stop() {
    {
      std::lock_guard lock(mu_);
      // running_ is cleared first, so takeBuffer, deliver and queue refuse work from here on.
      running_ = false;
    }
    // The stop request wakes loop's stop_token wait. notify_all also releases any handedOn waiter,
    // whose predicate now sees !running_.
    thread_.request_stop();
    cv_.notify_all();
    // join returns once any running callback has finished. On a second call the thread is no
    // longer joinable and only the clearing below runs.
    if (thread_.joinable()) thread_.join();
    // filling_ is kept, so a late deliver can still find its token and drop the frame.
    std::lock_guard lock(mu_);
    queued_.clear();
    delivered_.clear();
  }

 private:
  void loop(std::stop_token stop) {
    for (;;) {
      FramePtr f;
      {
        std::unique_lock lock(mu_);
        // The wait returns false only when a stop is requested and delivered_ is empty. Frames
        // delivered before stop are therefore still handed to the observer before the thread
        // exits.
        if (!cv_.wait(lock, stop, [&] { return !delivered_.empty(); })) return;
        f = std::move(delivered_.front());
        delivered_.pop_front();
        // handing_ is set under the same lock as the pop. Without it, handedOn could see an empty
        // delivered_ while the callback is still running.
        handing_ = true;
      }
      // The callback runs without mu_, so it may call queue() for the frame it was given.
      observer_->frameReceived(std::move(f));
      {
        std::lock_guard lock(mu_);
        handing_ = false;
      }
      // Wakes handedOn waiters now that handing_ is false.
      cv_.notify_all();
    }
  }

  FrameObserverPtr observer_;
  std::mutex mu_;  // guards running_ and the queues
  // condition_variable_any is required for the stop_token overload of wait used in loop.
  std::condition_variable_any cv_;
  bool running_ = true;
  bool handing_ = false;  // the observer has a frame
  // Owns every frame of this acquisition. queue() uses it as the membership set.
  std::vector<FramePtr> all_;
  // A frame is in at most one of these, or else it is held by the observer or the application.
  std::deque<FramePtr> queued_, filling_, delivered_;
  // Joined by stop(), which the destructor calls before any member is destroyed.
  std::jthread thread_;
};

// ---------------------------------------------------------------- features

class SimFeature final : public Feature {
 public:
  // Holds the camera's shared handle. A feature obtained before an unplug returns kInvalidHandle
  // afterwards.
  SimFeature(std::shared_ptr<CameraHandle> h, std::string name) : h_(std::move(h)), name_(std::move(name)) {}

  ErrorCode getName(std::string& name) const override {
    name = name_;
    return kSuccess;
  }
  ErrorCode getType(FeatureType& type) const override {
    sim::FeatureKind k{};
    // The kind is asked from the camera on every call and never cached. An unknown name returns
    // the mapped status and leaves `type` untouched.
    const ErrorCode rc = with([&](sim::SimCamera& c) { return c.featureKind(name_, k); });
    if (rc != kSuccess) return rc;
    switch (k) {
      case sim::FeatureKind::Integer: type = FeatureType::Integer; break;
      case sim::FeatureKind::Float: type = FeatureType::Float; break;
      case sim::FeatureKind::Enumeration: type = FeatureType::Enumeration; break;
      case sim::FeatureKind::String: type = FeatureType::String; break;
      case sim::FeatureKind::Boolean: type = FeatureType::Boolean; break;
      case sim::FeatureKind::Command: type = FeatureType::Command; break;
    }
    return kSuccess;
  }

  ErrorCode setValue(bool v) override { return set(v); }
  // Widening to int64_t makes the value use the same FeatureValue alternative as the int64_t
  // overload.
  ErrorCode setValue(int32_t v) override { return set(int64_t{v}); }
  ErrorCode setValue(int64_t v) override { return set(v); }
  ErrorCode setValue(double v) override { return set(v); }
  // A null pointer is rejected before a std::string is built from it.
  ErrorCode setValue(const char* v) override { return v ? set(std::string(v)) : kInvalidParameter; }

  ErrorCode getValue(bool& v) const override { return get(v); }
  ErrorCode getValue(int64_t& v) const override { return get(v); }
  ErrorCode getValue(double& v) const override { return get(v); }
  ErrorCode getValue(std::string& v) const override { return get(v); }

  ErrorCode getRange(int64_t& lo, int64_t& hi) const override {
    return with([&](sim::SimCamera& c) { return c.integerRange(name_, lo, hi); });
  }
  ErrorCode getRange(double& lo, double& hi) const override {
    return with([&](sim::SimCamera& c) { return c.floatRange(name_, lo, hi); });
  }
  ErrorCode getEntries(std::vector<std::string>& entries) const override {
    return with([&](sim::SimCamera& c) { return c.entries(name_, entries); });
  }
  ErrorCode runCommand() override {
    return with([&](sim::SimCamera& c) { return c.runCommand(name_); });
  }
  ErrorCode isCommandDone(bool& done) const override {
    return with([&](sim::SimCamera& c) { return c.commandDone(name_, done); });
  }

 private:
  // Every feature call goes through the shared handle, so the gone and bench checks of
  // CameraHandle::with apply to each one.
  template <typename F>
  ErrorCode with(F&& f) const {
    return h_->with(std::forward<F>(f));
  }
  // No type check happens here. Whatever status setFeature returns, for example WrongType, comes
  // back through toCode, which maps WrongType to kWrongFeatureType.
  ErrorCode set(const sim::FeatureValue& v) {
    return with([&](sim::SimCamera& c) { return c.setFeature(name_, v); });
  }
  // No conversion is done between types. For example, getValue(double&) on a feature holding an
  // int64_t returns kWrongFeatureType and leaves `out` unchanged.
  template <typename T>
  ErrorCode get(T& out) const {
    sim::FeatureValue v;
    const ErrorCode rc = with([&](sim::SimCamera& c) { return c.getFeature(name_, v); });
    if (rc != kSuccess) return rc;
    if (!std::holds_alternative<T>(v)) return kWrongFeatureType;
    out = std::get<T>(v);
    return kSuccess;
  }

  std::shared_ptr<CameraHandle> h_;
  std::string name_;
};

// ---------------------------------------------------------------- cameras

class SimInterface final : public Interface {
 public:
  // The id and type are fixed at creation. Later changes on the bench do not update an interface
  // object already handed out.
  SimInterface(std::string id, InterfaceType type) : id_(std::move(id)), type_(type) {}
  ErrorCode getId(std::string& id) const override {
    id = id_;
    return kSuccess;
  }
  ErrorCode getType(InterfaceType& type) const override {
    type = type_;
    return kSuccess;
  }

 private:
  std::string id_;
  InterfaceType type_;
};

// One object per bench slot, living until the camera is unplugged. The backend then marks it gone
// but keeps it in its slot until a replug replaces it.
class SimCameraObject final : public Camera {
 public:
  SimCameraObject(std::shared_ptr<CameraHandle> h, sim::CameraListing listing)
      : h_(std::move(h)), listing_(std::move(listing)) {}
  // Stops the delivery thread of an acquisition still running. The simulator is not told to stop.
  ~SimCameraObject() override {
    if (sink_) sink_->stop();
  }

  // gone is set before the sink is taken, so calls arriving meanwhile already fail. The sink is
  // stopped outside mu_. The stop is skipped on the delivery thread, where joining would wait on
  // itself.
  void markGone() {
    h_->gone = true;
    std::shared_ptr<DeliverySink> sink;
    {
      std::lock_guard lock(mu_);
      sink = std::move(sink_);
    }
    // Called on the bench's thread: the frames in flight are dropped.
    if (sink && !sink->onDeliveryThread()) sink->stop();
  }

  // Identity comes from the listing copied at creation. Once the camera is unplugged, every
  // identity getter returns kNotFound.
  ErrorCode getId(std::string& id) const override { return identity(id, listing_.id); }
  ErrorCode getModel(std::string& model) const override { return identity(model, listing_.model); }
  ErrorCode getName(std::string& name) const override { return identity(name, listing_.name); }
  ErrorCode getSerialNumber(std::string& serial) const override { return identity(serial, listing_.serial); }
  ErrorCode getInterfaceId(std::string& id) const override { return identity(id, listing_.interfaceId); }

  // Full and Read are accepted but open the camera in the same way, because c.open() takes no
  // mode. An unplugged camera gives kNotFound here, not kInvalidHandle.
  ErrorCode open(AccessMode mode) override {
    if (mode != AccessMode::Full && mode != AccessMode::Read) return kInvalidParameter;
    if (h_->gone) return kNotFound;
    return h_->with([](sim::SimCamera& c) { return c.open(); });
  }

  ErrorCode close() override {
    if (h_->gone) return kInvalidHandle;
    // Any acquisition is stopped first. Called from the delivery thread this step does nothing,
    // and the camera is still closed.
    stopContinuousImageAcquisition();
    return h_->with([](sim::SimCamera& c) { return c.close(); });
  }

  // The name is checked by asking for its kind, so an unknown feature gives the mapped NotFound.
  // Each call returns a new SimFeature object.
  ErrorCode getFeatureByName(const std::string& name, FeaturePtr& feature) override {
    sim::FeatureKind kind{};
    const ErrorCode rc = h_->with([&](sim::SimCamera& c) { return c.featureKind(name, kind); });
    if (rc != kSuccess) return rc;
    feature = std::make_shared<SimFeature>(h_, name);
    return kSuccess;
  }

  // mu_ is held for the whole start, so two concurrent starts cannot both create a sink. A second
  // start while one runs gives kInvalidAccess.
  ErrorCode startContinuousImageAcquisition(int bufferCount, const FrameObserverPtr& observer) override {
    if (bufferCount < 1 || !observer) return kInvalidParameter;
    std::lock_guard lock(mu_);
    if (sink_) return kInvalidAccess;
    uint32_t payload = 0;
    std::shared_ptr<DeliverySink> sink;
    const ErrorCode rc = h_->with([&](sim::SimCamera& c) {
      // Checked in this order: the camera is present, it is open, and it is not already acquiring
      // (Busy, which maps to kInvalidAccess). The buffers are then sized to the camera's payload.
      if (!c.present()) return sim::Status::Gone;
      if (!c.isOpen()) return sim::Status::NotOpen;
      if (c.acquiring()) return sim::Status::Busy;
      payload = c.payloadSize();
      sink = std::make_shared<DeliverySink>(bufferCount, payload, observer);
      return c.startAcquisition(sink);
    });
    if (rc != kSuccess) {
      // The sink exists when startAcquisition itself failed. Its delivery thread must be joined
      // before it is dropped.
      if (sink) sink->stop();
      return rc;
    }
    sink_ = std::move(sink);
    return kSuccess;
  }

  ErrorCode stopContinuousImageAcquisition() override {
    std::shared_ptr<DeliverySink> sink;
    {
      std::lock_guard lock(mu_);
      // From inside the frame callback this returns kInvalidCallContext, because stopping the sink
      // would join the calling thread.
      if (sink_ && sink_->onDeliveryThread()) return kInvalidCallContext;
      // Taking the sink out under the lock means that of two concurrent stops only one does the
      // work. The other finds no sink and returns kSuccess.
      sink = std::move(sink_);
    }
    if (!sink) return kSuccess;
    ErrorCode rc = kSuccess;
    // The simulator is told to stop before the sink is stopped. For an unplugged camera this step
    // is skipped and rc stays kSuccess.
    if (!h_->gone) rc = h_->with([](sim::SimCamera& c) { return c.stopAcquisition(); });
    sink->stop();
    return rc;
  }

  ErrorCode queueFrame(const FramePtr& frame) override {
    std::shared_ptr<DeliverySink> sink;
    {
      std::lock_guard lock(mu_);
      // The pointer is copied so the frame is queued without mu_. A concurrent stop then makes
      // queue() return kInvalidParameter.
      sink = sink_;
    }
    if (h_->gone) return kInvalidHandle;
    return sink ? sink->queue(frame) : kInvalidParameter;
  }

  ErrorCode readRegisters(const std::vector<uint64_t>& addresses, std::vector<uint64_t>& values) override {
    // Entries start at zero. When a read fails, the entries after it stay 0.
    values.assign(addresses.size(), 0);
    return forEachRegister(addresses, [&](sim::SimCamera& c, size_t i) {
      uint32_t v = 0;
      const sim::Status s = c.readRegister(addresses[i], v);
      values[i] = v;
      return s;
    });
  }

  ErrorCode writeRegisters(const std::vector<uint64_t>& addresses, const std::vector<uint64_t>& values) override {
    if (values.size() != addresses.size()) return kInvalidParameter;
    return forEachRegister(addresses, [&](sim::SimCamera& c, size_t i) {
      // Values wider than 32 bits fail as InvalidValue without being written. For example,
      // 0x100000000 at the third address, after two good writes, gives kPartialAccess.
      return values[i] > 0xFFFFFFFFu ? sim::Status::InvalidValue
                                     : c.writeRegister(addresses[i], static_cast<uint32_t>(values[i]));
    });
  }

  ErrorCode readMemory(uint64_t address, std::vector<uint8_t>& data, uint32_t& completed) override {
    completed = 0;
    // Reads exactly data.size() bytes into the caller's buffer. completed is all or nothing.
    const ErrorCode rc = h_->with([&](sim::SimCamera& c) { return c.readMemory(address, data.data(), data.size()); });
    if (rc == kSuccess) completed = static_cast<uint32_t>(data.size());
    return rc;
  }

  ErrorCode writeMemory(uint64_t address, const std::vector<uint8_t>& data, uint32_t& completed) override {
    completed = 0;
    const ErrorCode rc = h_->with([&](sim::SimCamera& c) { return c.writeMemory(address, data.data(), data.size()); });
    if (rc == kSuccess) completed = static_cast<uint32_t>(data.size());
    return rc;
  }

 private:
  ErrorCode identity(std::string& out, const std::string& value) const {
    if (h_->gone) return kNotFound;
    out = value;
    return kSuccess;
  }

  /// Runs `f` for each address in order, stopping at the first failure:
  /// that failure's code when it is the first address, else kPartialAccess.
  template <typename F>
  ErrorCode forEachRegister(const std::vector<uint64_t>& addresses, F&& f) {
    // An empty address list is rejected before the bench is touched.
    if (addresses.empty()) return kInvalidParameter;
    size_t done = 0;
    sim::Status failed = sim::Status::Ok;
    // The lambda always returns Ok, so rc reports only handle or bench failures. A register
    // failure travels in `failed` and `done` instead.
    const ErrorCode rc = h_->with([&](sim::SimCamera& c) {
      for (; done < addresses.size(); ++done) {
        failed = f(c, done);
        if (failed != sim::Status::Ok) break;
      }
      return sim::Status::Ok;
    });
    if (rc != kSuccess) return rc;
    if (failed == sim::Status::Ok) return kSuccess;
    // For example, with three addresses of which the second fails, done is 1 and the result is
    // kPartialAccess. If the first fails, the caller gets that failure's own mapped code.
    return done == 0 ? toCode(failed) : kPartialAccess;
  }

  std::shared_ptr<CameraHandle> h_;
  sim::CameraListing listing_;
  std::mutex mu_;  // guards sink_
  std::shared_ptr<DeliverySink> sink_;
};

// ---------------------------------------------------------------- the backend

class SimBackend final : public Backend {
 public:
  // `bench` may be null. start() then takes the process's bench.
  explicit SimBackend(std::shared_ptr<sim::Bench> bench) : bench_(std::move(bench)) {}
  ~SimBackend() override { stop(); }

  ErrorCode start(ChangeHandler onChange) override {
    try {
      // Getting the process's bench may throw. Its message is printed and the start fails as
      // kNoTransportLayer.
      if (!bench_) bench_ = sim::processBench();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Simulated instrument: %s\n", e.what());
      return kNoTransportLayer;
    }
    bool fails = false;
    // The bench's fault plan can make start-up fail on purpose.
    bench_->withFaults([&](sim::FaultPlan& f) { fails = f.sdkStartupFails(); });
    if (fails) return kNoTransportLayer;
    // Where the process runs on the bench's time, the library's own pauses
    // and time limits go by it too.
    if (bench_->clockSharedWithHost() && !ownClock_) {
      setDefaultClock(&bench_->clock());
      ownClock_ = true;
    }
    std::lock_guard lock(mu_);
    onChange_ = std::move(onChange);
    cameras_.clear();
    // One object is made for every slot, present or not. cameras() filters by presence when asked.
    for (int i = 0; i < bench_->cameraCount(); ++i) cameras_.push_back(makeCamera(i));
    // The listener is registered only after cameras_ is filled. Its callbacks take mu_ in
    // cameraChanged.
    listener_ = bench_->addCameraListener([this](int camera, bool present) { cameraChanged(camera, present); });
    return kSuccess;
  }

  void stop() override {
    if (ownClock_) {
      setDefaultClock(nullptr);
      ownClock_ = false;
    }
    // Without a registered listener the backend was never started or is already stopped, so a
    // second stop does nothing more than restore the clock.
    if (!bench_ || !listener_) return;
    // The listener is removed before the cameras are closed, so no plug event arrives while
    // closing. The cameras are closed outside mu_.
    bench_->removeCameraListener(listener_);
    listener_ = 0;
    std::vector<std::shared_ptr<SimCameraObject>> cams;
    {
      std::lock_guard lock(mu_);
      cams.swap(cameras_);
      onChange_ = nullptr;
    }
    for (auto& c : cams) c->close();
  }

  ErrorCode cameras(CameraPtrVector& out) override {
    std::lock_guard lock(mu_);
    out.clear();
    for (size_t i = 0; i < cameras_.size(); ++i)
      if (bench_->cameraListing(static_cast<int>(i)).present) out.push_back(cameras_[i]);
    return kSuccess;
  }

  // One interface per distinct interfaceId over all slots, present or not, in the order first
  // seen. For example, ids A, B, A give A and B. mu_ is not taken here.
  ErrorCode interfaces(InterfacePtrVector& out) override {
    out.clear();
    std::vector<std::string> seen;
    for (int i = 0; i < bench_->cameraCount(); ++i) {
      const sim::CameraListing l = bench_->cameraListing(i);
      if (std::find(seen.begin(), seen.end(), l.interfaceId) != seen.end()) continue;
      seen.push_back(l.interfaceId);
      out.push_back(std::make_shared<SimInterface>(l.interfaceId, toInterfaceType(l.interface)));
    }
    return kSuccess;
  }

 private:
  std::shared_ptr<SimCameraObject> makeCamera(int index) {
    // Each object gets a fresh handle, so the gone flag of an unplugged object is never shared
    // with its replacement.
    auto h = std::make_shared<CameraHandle>();
    h->bench = bench_;
    h->index = index;
    return std::make_shared<SimCameraObject>(h, bench_->cameraListing(index));
  }

  void cameraChanged(int camera, bool present) {
    CameraPtr changed;
    ChangeHandler handler;
    {
      std::lock_guard lock(mu_);
      // A slot index outside cameras_ is ignored, and no handler is called.
      if (camera < 0 || static_cast<size_t>(camera) >= cameras_.size()) return;
      if (present) {
        cameras_[static_cast<size_t>(camera)] = makeCamera(camera);
      } else {
        // On unplug the old object stays in its slot, marked gone, and it is that object the
        // handler receives.
        cameras_[static_cast<size_t>(camera)]->markGone();
      }
      changed = cameras_[static_cast<size_t>(camera)];
      // The handler is copied under the lock and called after it is released, so stop() clearing
      // onChange_ cannot pull it away mid-call.
      handler = onChange_;
    }
    if (handler) handler(changed, present ? CameraListChange::PluggedIn : CameraListChange::PluggedOut);
  }

  std::shared_ptr<sim::Bench> bench_;
  std::mutex mu_;  // guards cameras_ and onChange_
  std::vector<std::shared_ptr<SimCameraObject>> cameras_;
  ChangeHandler onChange_;
  // 0 means no listener is registered. stop() uses it as the started marker.
  int listener_ = 0;
  bool ownClock_ = false;  // the library's clock is the bench's
};

}  // namespace

// A null `bench` is resolved at start, not here.
std::unique_ptr<Backend> makeSimulatedBackend(std::shared_ptr<sim::Bench> bench) {
  return std::make_unique<SimBackend>(std::move(bench));
}

}  // namespace zovo::sdk
