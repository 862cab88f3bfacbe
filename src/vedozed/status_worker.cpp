// The status-record worker: during acquisition with status-byte extraction
// it reads the controller line, separates status records from reply bytes,
// learns the offset between frame ids and record ids and publishes one frame
// at a time with the status byte of its record.
#include "vedozed/status_worker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "platform/clock.h"
#include "platform/text_format.h"
#include "vedozed/error_flags.h"
#include "vedozed/frame_check.h"
#include "vedozed/handle.h"
#include "vedozed/library_state.h"
#include "vedozed/log_file.h"
#include "vedozed/serial_dispatch.h"

namespace vedozed {

namespace {

constexpr int kSyncFrames = 6;
constexpr int kSyncTries = 99;
constexpr int kSyncAgreeing = 5;
// How many frame periods after its frame a record may come for the sync.
constexpr uint64_t kSyncPeriodsReached = 4;
constexpr int kMaxFindAttempts = 10;
constexpr int64_t kAgeLimitSeconds = 120;
// A record that has not come once this many later frames have come is not
// waited for any longer; nor once the frame was held this many frame
// periods (where no further frame comes).
constexpr uint32_t kLaterFramesWaited = 3;
constexpr int64_t kPeriodsWaited = 3;

void wlog(const std::string& text) { logMsg("! " + text); }

class WorkerRun {
 public:
  WorkerRun(std::stop_token stop, ImplementationVedozed& h) : stop_(std::move(stop)), h_(h), s_(libraryState()) {}

  void run() {
    // What waited on the line before the acquisition was dropped by
    // startAcquisition before the controller was told to send records;
    // everything from here on belongs to this acquisition.
    wlog("FILLBUFFER THREAD STARTED");
    while (!stop_.stop_requested() && s_.run) {
      if (!zovo::defaultClock().sleepFor(std::chrono::microseconds(StatusWorker::kPauseMicroseconds), stop_)) break;
      // Ends when the camera goes, not while a returned camera waits for
      // its client to reset the loss: the client restarts the acquisition
      // first, and a worker that ended then would leave it without frames.
      if (h_.camera.away()) break;
      cycle();
    }
    exit();
  }

 private:
  // Runs one stage of a cycle under its own guard; an exception is logged
  // and the cycle goes on with the next stage.
  template <class F>
  void stage(uint32_t line, const char* text, F&& f) {
    try {
      f();
    } catch (...) {
      logMsg(exceptionLine(text, "thread_FillBuffer", "thread_FillBuffer", line));
    }
  }

  bool readLine(std::vector<SerialRxData>& out) {
    if (s_.communicationInterface == CAMERA_UART) {
      // The camera's port shares the camera object with the exports.
      std::lock_guard lock(h_.handleMutex);
      if (genericSerialRead(h_, out)) return true;
      collectedFlags_ |= toApiErrorFlags(genericSerialGetError(h_));
      return false;
    }
    if (s_.communicationInterface == SERIAL_OVER_ETHERNET && !h_.transport.reconnect()) {
      // The controller dropped the connection and is not back yet (the loss
      // is logged once by the transport; the readers get the flag).
      collectedFlags_ |= api::kSerialLineNotAvailable;
      return false;
    }
    if (genericSerialRead(h_, out)) return true;
    collectedFlags_ |= toApiErrorFlags(genericSerialGetError(h_));
    return false;
  }

  // A controller that comes back on the TCP line may have restarted: it is
  // told again to trigger and send its records.
  void resumeAfterReconnection() {
    if (s_.communicationInterface != SERIAL_OVER_ETHERNET || !h_.transport.takeReconnected()) return;
    wlog("Serial over ethernet line back: activating trigger and status byte.");
    std::lock_guard lock(h_.handleMutex);
    if (!genericSerialWrite(h_, kTriggerAndStatusOn, kSequenceTimeoutMs))
      collectedFlags_ |= toApiErrorFlags(genericSerialGetError(h_));
  }

  void cycle() {
    stage(550, "Exception at for(auto c : _serialRxBuffer) in thread.", [&] {
      rx_.clear();
      if (readLine(rx_)) {
        if (!rx_.empty() && LogFile::instance().active()) {
          wlog("serialRead call");
          for (const SerialRxData& c : rx_) wlog(zovo::formatC("0x%02X ", c.data));
        }
      }
      collectedFlags_ &= ~api::kSerialNoDataAvailable;
    });
    stage(879, "Exception at for(auto byte : _serialRxBuffer) or _serialRxBuffer.clear() in thread.", [&] {
      for (const SerialRxData& b : rx_) parser_.feed(b, s_.moduleInformationMode, replies_, records_);
      rx_.clear();
      resumeAfterReconnection();
    });
    stage(897, "Exception at 'copy all serial data to global buffer' in thread.", [&] { handOver(); });
    if (!s_.synchronised) {
      stage(1037, "Exception at 'synchronize status byte id on first few frame timestamps' in thread.",
            [&] { synchronise(); });
      if (!s_.synchronised) return;
    }
    stage(1067, "Exception at 'delete old status bytes that may exist inside buffer' in thread.", [&] { age(); });
    stage(1364, "Exception at if(frameHandleValid && !statusByteFound) in thread.", [&] { frameStep(); });
  }

  void handOver() {
    if (s_.newData) return;  // the readers have not taken the last hand-over yet
    {
      std::lock_guard lock(s_.rxLock);
      s_.handOver.insert(s_.handOver.end(), replies_.begin(), replies_.end());
      s_.handOverFlags = collectedFlags_;
    }
    replies_.clear();
    collectedFlags_ = 0;
    s_.newData.exchange(true);
  }

  struct NotedFrame {
    uint64_t timestamp;
    uint64_t id;
  };

  void synchronise() {
    if (s_.communicationInterface != CAMERA_UART) {
      // The TCP line carries no timestamps: the controller numbers its
      // records one ahead of the camera's frames.
      // Logged before it is published, so a reader that sees the flag finds the line.
      idOffset_ = 1;
      wlog("Frame and status byte identifiers synchronized! Offset: 1 (constant)");
      s_.synchronised.exchange(true);
      return;
    }
    if (records_.size() <= 5) return;
    uint32_t waiting = 0;
    {
      std::lock_guard lock(h_.handleMutex);
      if (!h_.camera.getCurrentFrameCount(waiting)) return;
    }
    if (waiting <= 5) return;

    std::vector<NotedFrame> noted;
    for (int tries = 0; tries < kSyncTries && noted.size() < kSyncFrames; ++tries) {
      std::lock_guard lock(h_.handleMutex);
      FrameData f;
      if (h_.camera.getFrame(f)) {
        noted.push_back({f.timestamp, f.frameId});
        h_.camera.releaseFrame();
      }
    }
    if (noted.size() < kSyncFrames) return;

    const uint64_t window = s_.statusByteIntervallTicks;
    const uint64_t tickFrequency = s_.tickFrequency;
    for (const NotedFrame& f : noted)
      wlog("Synchronizing frame " + std::to_string(f.id) + " (ts: " + std::to_string(f.timestamp) + ")");
    // A frame's record comes after the frame, late by up to a few frame
    // periods where the controller is busy: within the reach, several
    // records may have come after a frame (its own and those of the frames
    // after it, and those of the frames before it that came late). The
    // offset is the one under which the noted frames' records came after
    // their frames, at least five of them within the reach, and earliest
    // (the next frames' records come a period later each); under an offset
    // one too small a record would come before its frame, which a record
    // never does.
    std::optional<uint16_t> chosen;
    double chosenDelay = 0;
    std::vector<std::pair<size_t, size_t>> chosenPairs;  // noted frame, record
    std::vector<uint16_t> candidates;
    for (size_t i = 0; i < noted.size(); ++i)
      for (const StatusByteRecord& r : records_)
        if (r.timestamp >= noted[i].timestamp && r.timestamp - noted[i].timestamp <= syncReach(noted, i, window))
          candidates.push_back(static_cast<uint16_t>(r.id - noted[i].id));
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const uint16_t offset : candidates) {
      std::vector<std::pair<size_t, size_t>> pairs;
      double delay = 0;
      bool possible = true;
      for (size_t i = 0; i < noted.size() && possible; ++i) {
        const uint16_t wanted = wantedRecordId(noted[i].id, offset);
        const auto r = std::find_if(records_.begin(), records_.end(), [&](const StatusByteRecord& x) { return x.id == wanted; });
        if (r == records_.end()) continue;
        if (r->timestamp < noted[i].timestamp) possible = false;
        else if (r->timestamp - noted[i].timestamp <= syncReach(noted, i, window)) {
          pairs.emplace_back(i, static_cast<size_t>(r - records_.begin()));
          delay += static_cast<double>(r->timestamp - noted[i].timestamp);
        }
      }
      if (!possible || pairs.size() < static_cast<size_t>(kSyncAgreeing)) continue;
      delay /= static_cast<double>(pairs.size());
      if (!chosen || delay < chosenDelay) chosen = offset, chosenDelay = delay, chosenPairs = pairs;
    }
    if (!chosen) return;
    std::vector<size_t> taken;
    for (const auto& [i, r] : chosenPairs) {
      const StatusByteRecord& rec = records_[r];
      const uint64_t diff = rec.timestamp - noted[i].timestamp;
      lastMatchedTimestamp_ = std::max(lastMatchedTimestamp_, rec.timestamp);
      const double ms = tickFrequency ? static_cast<double>(diff) * 1000.0 / static_cast<double>(tickFrequency) : 0.0;
      wlog("Selecting status byte " + std::to_string(rec.status) + " (id: " + std::to_string(rec.id) +
           " ts: " + std::to_string(rec.timestamp) + " | diff: " + std::to_string(diff) + " = " +
           zovo::formatC("%f", ms) + "ms)");
      taken.push_back(r);
    }
    // Logged as the last matched frame's record id less its frame id.
    const auto& [lastFrame, lastRecord] = chosenPairs.back();
    idOffset_ = static_cast<int64_t>(records_[lastRecord].id) - static_cast<int64_t>(noted[lastFrame].id);
    std::sort(taken.rbegin(), taken.rend());
    for (const size_t r : taken) records_.erase(records_.begin() + static_cast<long>(r));
    wlog("Frame and status byte identifiers synchronized! Offset: " + std::to_string(idOffset_) + " (last " +
         std::to_string(chosenPairs.size()) + " frames)");
    s_.synchronised.exchange(true);
  }

  // How long after noted frame i its record may come: a few frame periods
  // (the frames' own periods), at least the library's window.
  static uint64_t syncReach(const std::vector<NotedFrame>& noted, size_t i, uint64_t window) {
    return std::max(window, framePeriod(noted, i) * kSyncPeriodsReached);
  }

  // The period of noted frame i in camera ticks: the time to the next noted
  // frame (to the one before for the last) over their id difference; 0
  // where the timestamps do not tell.
  static uint64_t framePeriod(const std::vector<NotedFrame>& noted, size_t i) {
    if (noted.size() < 2) return 0;
    const size_t a = i + 1 < noted.size() ? i : i - 1, b = a + 1;
    if (noted[b].timestamp <= noted[a].timestamp || noted[b].id <= noted[a].id) return 0;
    return (noted[b].timestamp - noted[a].timestamp) / (noted[b].id - noted[a].id);
  }

  // Removes at most one record a cycle: one older than 120 s of camera time
  // than the last match, else one whose id is far behind the newest frame's
  // (records without timestamps never age by time).
  void age() {
    const uint64_t tickFrequency = s_.tickFrequency;
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      bool old = false;
      if (tickFrequency != 0) {
        const int64_t ticks = static_cast<int64_t>(lastMatchedTimestamp_ - it->timestamp);
        old = ticks / static_cast<int64_t>(tickFrequency) > kAgeLimitSeconds;
      }
      if (!old && haveNewestId_) {
        const uint16_t behind = static_cast<uint16_t>(newestWantedId_ - it->id);
        old = behind > StatusWorker::kFarBehindIds && behind < 0x8000;
      }
      if (old) {
        records_.erase(it);
        wlog("Removing old status byte. Frame drop happend?");
        return;
      }
    }
  }

  void frameStep() {
    if (s_.consumed) {
      s_.frameReady.exchange(false);
      {
        std::lock_guard lock(h_.handleMutex);
        h_.camera.releaseFrame();
      }
      frameHandleValid_ = false;
      statusByteFound_ = false;
      s_.consumed.exchange(false);
    }
    {
      std::lock_guard lock(h_.handleMutex);
      uint32_t waiting = 0;
      if (h_.camera.getCurrentFrameCount(waiting)) {
        s_.publishedFrameCount.exchange(waiting);
        waiting_ = waiting;
      }
    }
    if (s_.frameReady) return;
    if (!frameHandleValid_) {
      frame_ = FGFRAME{};
      FrameData f;
      bool ok;
      uint32_t width, height;
      {
        std::lock_guard lock(h_.handleMutex);
        ok = h_.camera.getFrame(f);
        width = h_.camera.lastWidth();
        height = h_.camera.lastHeight();
      }
      if (!ok) return;  // a failed take requeued its frame itself
      frameHandleValid_ = true;
      if (haveLastFrame_ && f.timestamp > lastTimestamp_ && f.frameId > frameId_)
        periodTicks_ = (f.timestamp - lastTimestamp_) / (f.frameId - frameId_);
      haveLastFrame_ = true;
      lastTimestamp_ = f.timestamp;
      heldSince_ = zovo::defaultClock().monotonic();
      frameId_ = f.frameId;
      const int32_t check = s_.mono12Packed ? frameQuersumme(f.data, f.size, width, height) : 0;
      frame_.Flags = VEDOZED_NO_STATUS_BYTE;
      frame_.ML_Pulse = static_cast<uint16_t>(((f.measuringLightByte >> 1) & 1) + 2 * check);
      frame_.pData = f.data;
      frame_.Length = f.size;
      frame_.TimeStamp = static_cast<uint32_t>(f.timestamp);
      frame_.FrameId = static_cast<uint32_t>(f.frameId);
      frame_.Accquisitioncount = f.acquisitionCount;
    }
    if (statusByteFound_) return;
    search();
  }

  void search() {
    const uint16_t wanted = wantedRecordId(frameId_, idOffset_);
    newestWantedId_ = wanted;
    haveNewestId_ = true;
    if (LogFile::instance().active()) {
      std::string line = "checking (" + std::to_string(frameId_) + "+" + std::to_string(idOffset_) + "=>" +
                         std::to_string(wanted) + "): ";
      for (const StatusByteRecord& r : records_) line += std::to_string(r.id) + zovo::formatC(" (0x%02X), ", r.status);
      wlog(line);
    }
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      if (it->id != wanted) continue;
      if (it->timestamp != 0 && it->timestamp < lastTimestamp_) {
        // A record never comes before its frame: the offset learnt was one
        // too small (records that all came late by more than a frame
        // period), and the frames would get their predecessors' status
        // bytes. The held frame goes back to the camera, and the offset is
        // learnt again.
        wlog("Status byte " + std::to_string(it->id) + " came before frame " + std::to_string(frameId_) +
             ": synchronizing again");
        {
          std::lock_guard lock(h_.handleMutex);
          h_.camera.releaseFrame();
        }
        frameHandleValid_ = false;
        findAttempts_ = 0;
        s_.synchronised.exchange(false);
        return;
      }
      lastMatchedTimestamp_ = it->timestamp;
      wlog("byte found");
      wlog("STATUSBYTE FOUND: " + std::to_string(it->status) + "(byteId: " + std::to_string(it->id) + " [" +
           std::to_string(it->timestamp) + "] frameId: " + std::to_string(frameId_) + ")");
      frame_.Flags = it->status;
      publish(&it->modules);
      records_.erase(it);
      return;
    }
    ++findAttempts_;
    wlog("Find status byte attempt: " + std::to_string(findAttempts_));
    if (recordOverdue()) {
      wlog("Unable to find status byte in serial data! (FrameId: " + std::to_string(frameId_) + ")");
      frame_.Flags = VEDOZED_NO_STATUS_BYTE;
      publish(nullptr);
    }
  }

  // Whether the held frame's record is not waited for any longer. A record
  // that comes within a frame period of its frame is waited for: until
  // later frames have come (looked for once more after the line was read
  // again), or, where none follow, for a few frame periods. Where the
  // period is not known yet, eleven searches.
  bool recordOverdue() const {
    if (findAttempts_ >= 2 && waiting_ >= kLaterFramesWaited) return true;
    const uint64_t tickFrequency = s_.tickFrequency;
    if (periodTicks_ == 0 || tickFrequency == 0) return findAttempts_ > kMaxFindAttempts;
    const auto held = zovo::defaultClock().monotonic() - heldSince_;
    const auto limit = std::chrono::nanoseconds(
        static_cast<int64_t>(static_cast<double>(periodTicks_) * 1e9 / static_cast<double>(tickFrequency)) *
        kPeriodsWaited);
    return held >= limit && findAttempts_ > 1;
  }

  void publish(const ModuleTable* modules) {
    {
      std::lock_guard lock(s_.syncLock);
      s_.publishedFrame = frame_;
      s_.publishedFlags = 0;
      if (modules)
        s_.moduleTable = *modules;
      else
        s_.moduleTable = ModuleTable{};
    }
    statusByteFound_ = true;
    findAttempts_ = 0;
    s_.frameReady.exchange(true);
  }

  // Leaves as stopAcquisition leaves the flags: once the worker has gone the
  // exports are in direct mode again (also when it ended because the camera
  // was lost), and a direct-mode getFrame answers CALL_RELEASE_FRAME until
  // streaming starts again. Nobody starts a new worker before this one is
  // joined, so clearing the run flag cannot end a newer acquisition.
  void exit() {
    if (frameHandleValid_) {
      std::lock_guard lock(h_.handleMutex);
      h_.camera.releaseFrame();
    }
    s_.run.exchange(false);
    s_.frameReady.exchange(true);
    s_.consumed.exchange(true);
    wlog("FILLBUFFER THREAD EXIT");
  }

  std::stop_token stop_;
  ImplementationVedozed& h_;
  LibraryState& s_;
  StatusRecordParser parser_;
  std::vector<SerialRxData> rx_;
  std::vector<SerialRxData> replies_;
  uint64_t collectedFlags_ = 0;
  std::deque<StatusByteRecord> records_;
  int64_t idOffset_ = 0;
  uint64_t lastMatchedTimestamp_ = 0;
  uint16_t newestWantedId_ = 0;
  bool haveNewestId_ = false;
  FGFRAME frame_{};
  uint64_t frameId_ = 0;
  // The last frame taken: its timestamp, and the frame period the
  // timestamps give (camera ticks, 0 until two frames came).
  bool haveLastFrame_ = false;
  uint64_t lastTimestamp_ = 0;
  uint64_t periodTicks_ = 0;
  zovo::Clock::Duration heldSince_{};
  uint32_t waiting_ = 0;  // frames in the camera's queue behind the held one
  bool frameHandleValid_ = false;
  bool statusByteFound_ = false;
  int findAttempts_ = 0;
};

}  // namespace

void thread_FillBuffer(std::stop_token stop, ImplementationVedozed& h) {
  try {
    WorkerRun(std::move(stop), h).run();
  } catch (...) {
    logMsg(exceptionLine("", "thread_FillBuffer", "thread_FillBuffer", __LINE__));
  }
}

void StatusWorker::start(ImplementationVedozed& h) {
  stop();  // callers joined any earlier worker before taking the handle mutex; this finds none
  thread_ = std::jthread([&h](std::stop_token stop) { thread_FillBuffer(std::move(stop), h); });
}

void StatusWorker::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

}  // namespace vedozed
