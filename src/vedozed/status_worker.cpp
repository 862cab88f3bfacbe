// The status-record worker: during acquisition with status-byte extraction
// it reads the controller line, separates status records from reply bytes,
// learns the offset between frame ids and record ids and publishes one frame
// at a time with the status byte of its record.
#include "vedozed/status_worker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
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

// An offset is taken from at least this many frames paired with records.
constexpr size_t kSyncPairs = 5;
// Frames noted for the synchronisation at most; beyond, the oldest go. As
// many as a camera at 1000 frames a second needs to trust an offset.
constexpr size_t kMaxNoted = 1024;
// Of the frames noted, the newest this many give the offsets looked at (the
// controller's is among the offsets of each of them).
constexpr size_t kCandidateFrames = 32;
// Frames taken from the queue for the synchronisation in one cycle at most.
constexpr int kNotedPerCycle = 64;
// Frames in a row whose wanted record had come only before them: the ids no
// longer pair under the offset (the camera missed a trigger that the
// controller counted), which is learnt again.
constexpr int kBeforeFramesResync = 3;
// Frames published without a status byte whose late records are still named
// in the log.
constexpr size_t kMissedKept = 64;
// Frames noted without an offset at least before the log says why.
constexpr size_t kReportAfterFrames = 64;
// Records a search line of the log lists at most.
constexpr size_t kRecordsListed = 100;
// Over the camera's port, where no record and no frame came for this long
// (the trigger stopped), a held frame's record is not waited for any more.
// Long beside the limit: a host that did not run the worker for a while
// finds what came meanwhile when it reads again.
constexpr auto kQuietLimit = std::chrono::seconds(1);

void wlog(const std::string& text) { logMsg("! " + text); }

// Camera ticks as milliseconds with one decimal and the unit ("22.9 ms").
std::string tenthsOfMs(uint64_t ticks, uint64_t tickFrequency) {
  const double ms = tickFrequency ? static_cast<double>(ticks) * 1000.0 / static_cast<double>(tickFrequency) : 0.0;
  return zovo::formatC("%.1f ms", ms);
}

std::string milliseconds(uint64_t ticks, uint64_t tickFrequency) {
  const double ms = tickFrequency ? static_cast<double>(ticks) * 1000.0 / static_cast<double>(tickFrequency) : 0.0;
  return zovo::formatC("%f", ms);
}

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
  // A parsed record as the worker keeps it, with the modules it carries
  // only. One whose bytes came in a read that the camera's port reported
  // bytes lost or garbled in may carry another record's id or status, and
  // pairs with no frame.
  struct Pending {
    uint16_t id = 0;
    uint8_t status = 0;
    bool damaged = false;
    uint64_t timestamp = 0;
    std::vector<ModuleInfo> modules;
  };
  // What ended a frame's wait for its record (recordOverdue).
  enum class WaitEnded : uint8_t {
    No,           // it waits on
    LaterRecord,  // a record came later than the limit after the frame (camera time)
    FramesPast,   // as many later frames as the limit spans came before it was read
    HostClock,    // the limit passed on the host's clock (the TCP line gives no times)
    Quiet,        // nothing came on the line for a long while
  };
  // A frame handed out without its record: its id and timestamp, what ended
  // its wait, the limit then and the frames that waited behind it.
  struct Missed {
    uint64_t frameId;
    uint64_t timestamp;
    WaitEnded ended;
    uint64_t limitTicks;
    uint32_t framesBehind;
  };
  // A frame taken for the synchronisation: its id, timestamp and
  // measuring-light line.
  struct Noted {
    uint64_t id;
    uint64_t timestamp;
    bool ml;
  };
  // What the frames noted and the records say of one offset.
  struct Fit {
    size_t pairs = 0;       // frames whose record came after them within the limit
    size_t before = 0;      // frames whose record had come only before them
    size_t beyond = 0;      // frames whose record came later than the limit
    size_t disagree = 0;    // pairs whose measuring-light bit and line differ
    std::vector<std::pair<size_t, size_t>> matched;  // noted frame, record
  };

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

  bool stamped() const { return s_.communicationInterface == CAMERA_UART; }

  bool readLine(std::vector<SerialRxData>& out) {
    lineErrors_ = false;
    if (s_.communicationInterface == CAMERA_UART) {
      // The camera's port shares the camera object with the exports.
      std::lock_guard lock(h_.handleMutex);
      const bool read = genericSerialRead(h_, out);
      const uint32_t word = genericSerialGetError(h_);
      // Bytes lost to an overrun, or taken with a framing or parity error.
      lineErrors_ = (word & (internal::kSerialOverrun | internal::kSerialFraming | internal::kSerialParity)) != 0;
      if (read) return true;
      collectedFlags_ |= toApiErrorFlags(word);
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
      cycleReadAt_ = zovo::defaultClock().monotonic();
      if (readLine(rx_)) {
        if (!rx_.empty()) lastArrivalAt_ = cycleReadAt_;
        if (!rx_.empty() && LogFile::instance().active()) {
          wlog("serialRead call");
          for (const SerialRxData& c : rx_) wlog(zovo::formatC("0x%02X ", c.data));
        }
      }
      collectedFlags_ &= ~api::kSerialNoDataAvailable;
    });
    stage(879, "Exception at for(auto byte : _serialRxBuffer) or _serialRxBuffer.clear() in thread.", [&] {
      parse();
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

  void parse() {
    // Where bytes were lost, the record then half read lost some of its
    // bytes: it, and every record of a read with errors, pairs with no frame.
    const bool damaged = lineErrors_;
    if (damaged && !parser_.idle()) carryDamage_ = true;
    for (const SerialRxData& b : rx_) {
      parser_.feed(b, s_.moduleInformationMode, replies_, parsed_);
      for (; !parsed_.empty(); parsed_.pop_front()) {
        const StatusByteRecord& r = parsed_.front();
        Pending p{r.id, r.status, damaged || carryDamage_, r.timestamp,
                  std::vector<ModuleInfo>(r.modules.begin(), r.modules.begin() + r.moduleCount)};
        carryDamage_ = false;
        newestRecordTs_ = std::max(newestRecordTs_, p.timestamp);
        records_.push_back(std::move(p));
      }
    }
    if (damaged && !parser_.idle()) carryDamage_ = true;
    rx_.clear();
    // Beyond the records kept, the ones needed last go: those furthest
    // ahead of the frame looked for next (the frames are taken in the order
    // of their ids), before the offset is known the oldest.
    const std::optional<uint64_t> frame = s_.synchronised ? nextFrameId() : std::nullopt;
    while (records_.size() > StatusWorker::kMaxRecords) {
      auto last = records_.begin();
      if (frame) {
        const uint16_t next = wantedRecordId(*frame, idOffset_);
        for (auto it = records_.begin(); it != records_.end(); ++it)
          if (static_cast<uint16_t>(it->id - next) > static_cast<uint16_t>(last->id - next)) last = it;
      }
      records_.erase(last);
      wlog("Removing old status byte. Frame drop happend?");
    }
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

  // How late after its frame a record is waited for, in camera ticks: the
  // library's limit, at least one frame period.
  uint64_t limitTicks() const {
    const uint64_t f = s_.tickFrequency;
    if (f == 0) return periodTicks_ * 10;
    return std::max<uint64_t>(static_cast<uint64_t>(StatusWorker::kLatestRecordMs) * f / 1000, periodTicks_);
  }
  zovo::Clock::Duration limitTime() const {
    const uint64_t f = s_.tickFrequency;
    if (f == 0 || periodTicks_ == 0) return std::chrono::milliseconds(StatusWorker::kLatestRecordMs);
    return std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(limitTicks()) * 1e9 / static_cast<double>(f)));
  }
  std::string limitText() const {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(limitTime()).count()) + " ms";
  }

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
    noteFrames();
    if (noted_.size() < kSyncPairs) return;
    // The frame period: the shortest between frames noted one after the
    // other (a trigger that paused, or frames dropped, make others longer),
    // over which records of neighbouring frames could be mistaken.
    periodTicks_ = 0;
    for (size_t i = 1; i < noted_.size(); ++i) {
      const uint64_t span = noted_[i].timestamp - noted_[i - 1].timestamp;
      const uint64_t ids = noted_[i].id - noted_[i - 1].id;
      if (span > 0 && ids > 0 && (periodTicks_ == 0 || span / ids < periodTicks_)) periodTicks_ = span / ids;
    }
    if (periodTicks_ == 0) return;
    const uint64_t limit = limitTicks();
    // The records that can still belong to a noted frame.
    while (!records_.empty() && records_.front().timestamp + limit < noted_.front().timestamp)
      records_.pop_front();
    // A frame whose records have all come: one came later than the limit
    // after it (the port stamps the bytes in the order they arrive).
    size_t closed = 0;
    while (closed < noted_.size() && noted_[closed].timestamp + limit < newestRecordTs_) ++closed;
    // Looked at once the frames could be enough, then again after an
    // eighth more.
    const size_t least = std::max(kSyncPairs, framesToTrustAnOffset(2 * periodTicks_, limit));
    if (closed < least && !reportUnsynchronised_) return;
    if (looked_ && notedSinceLook_ < std::max<size_t>(1, closed / 8) && !reportUnsynchronised_) return;
    looked_ = true;
    notedSinceLook_ = 0;
    decide(closed, limit);
  }

  // Takes the frames waiting in the camera's queue for the synchronisation;
  // they never reach the client.
  void noteFrames() {
    uint32_t waiting = 0;
    {
      std::lock_guard lock(h_.handleMutex);
      if (!h_.camera.getCurrentFrameCount(waiting)) return;
    }
    for (int i = 0; i < kNotedPerCycle && waiting > 0; ++i, --waiting) {
      FrameData f;
      {
        std::lock_guard lock(h_.handleMutex);
        if (!h_.camera.getFrame(f)) return;  // a failed take requeued its frame itself
        h_.camera.releaseFrame();
      }
      if (!noted_.empty() && (f.frameId <= noted_.back().id || f.timestamp < noted_.back().timestamp)) continue;
      wlog("Synchronizing frame " + std::to_string(f.frameId) + " (ts: " + std::to_string(f.timestamp) + ")");
      noted_.push_back({f.frameId, f.timestamp, ((f.measuringLightByte >> 1) & 1) != 0});
      if (noted_.size() > kMaxNoted) noted_.pop_front();
      ++notedSinceLook_;
      // Twice the frames that could have told the offset, and still none:
      // the log says why, and again after as many more.
      const size_t enough = periodTicks_ ? framesToTrustAnOffset(2 * periodTicks_, limitTicks()) : 0;
      if (++notedSinceReport_ >= std::max<size_t>(kReportAfterFrames, 2 * enough)) reportUnsynchronised_ = true;
    }
  }

  // The offset of frame and record ids, from the frames noted whose records
  // have all come. A record never comes before its frame, so an offset
  // under which one would have is not the controller's; a too large one
  // pairs frames with later frames' records, which came after them too. So
  // the offset is the one under which no frame's record came before it and
  // under which the next smaller offsets are refuted: the one below by a
  // record that would have come before its frame, or, where the frames
  // carry the measuring-light line, by that line, which alternates and
  // would disagree with the records' measuring-light bit (and the one below
  // that by a record that came too early for it). A sample short of
  // records (lost to an overrun) refutes nothing and so gives no offset. A
  // controller whose records all came two periods late or more would look
  // like one with a smaller offset: the offset is trusted only after so
  // many frames paired within the limit that one of their records would
  // have come sooner.
  void decide(size_t closed, uint64_t limit) {
    struct Evidence {
      uint16_t id;
      uint64_t timestamp;
      size_t index;
    };
    std::vector<Evidence> byId;
    bool lit = false, dark = false, anyRecord = false;
    for (size_t i = 0; i < records_.size(); ++i) {
      const Pending& p = records_[i];
      anyRecord = true;
      if (p.damaged) continue;
      byId.push_back({p.id, p.timestamp, i});
      ((p.status & 0x40) ? lit : dark) = true;
    }
    auto order = [](const Evidence& a, const Evidence& b) {
      return a.id != b.id ? a.id < b.id : a.timestamp < b.timestamp;
    };
    std::sort(byId.begin(), byId.end(), order);
    bool mlFrames = false, darkFrames = false;
    for (size_t i = 0; i < closed; ++i) (noted_[i].ml ? mlFrames : darkFrames) = true;
    const bool parity = lit && dark && mlFrames && darkFrames;

    auto fit = [&](uint16_t offset) {
      Fit r;
      for (size_t i = 0; i < closed; ++i) {
        const Noted& n = noted_[i];
        const uint16_t want = wantedRecordId(n.id, static_cast<int16_t>(offset));
        auto it = std::lower_bound(byId.begin(), byId.end(), Evidence{want, 0, 0}, order);
        bool earlier = false;
        for (; it != byId.end() && it->id == want && it->timestamp < n.timestamp; ++it) earlier = true;
        if (it == byId.end() || it->id != want) {
          if (earlier) {
            ++r.before;
            break;  // it neither fits nor needs more to be refuted
          }
          continue;
        }
        if (it->timestamp - n.timestamp > limit) {
          ++r.beyond;  // not waited for: no pair, no evidence against
          continue;
        }
        ++r.pairs;
        r.matched.emplace_back(i, it->index);
        const bool recordLit = (records_[it->index].status & 0x40) != 0;
        if (parity && recordLit != n.ml) ++r.disagree;
      }
      return r;
    };
    auto fits = [&](const Fit& f) {
      return f.before == 0 && f.pairs >= kSyncPairs && (!parity || f.disagree * 8 <= f.pairs);
    };
    auto refuted = [&](const Fit& f) {
      return f.before > 0 || (parity && f.disagree >= 2 && f.disagree * 2 > f.pairs);
    };

    // The offsets some record gives a frame it came after within the limit.
    std::vector<uint16_t> candidates;
    {
      std::vector<Evidence> byTime = byId;
      std::sort(byTime.begin(), byTime.end(), [](const Evidence& a, const Evidence& b) { return a.timestamp < b.timestamp; });
      for (size_t i = closed > kCandidateFrames ? closed - kCandidateFrames : 0; i < closed; ++i) {
        auto it = std::lower_bound(byTime.begin(), byTime.end(), noted_[i].timestamp,
                                   [](const Evidence& e, uint64_t t) { return e.timestamp < t; });
        for (; it != byTime.end() && it->timestamp - noted_[i].timestamp <= limit; ++it)
          candidates.push_back(static_cast<uint16_t>(it->id - noted_[i].id));
      }
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    std::optional<uint16_t> chosen;
    Fit chosenFit;
    bool ambiguous = false;
    for (const uint16_t c : candidates) {
      Fit f = fit(c);
      if (!fits(f)) continue;
      if (!refuted(fit(static_cast<uint16_t>(c - 1)))) continue;
      if (parity && !refuted(fit(static_cast<uint16_t>(c - 2)))) continue;
      if (chosen) ambiguous = true;
      chosen = c;
      chosenFit = std::move(f);
    }
    const size_t needed =
        std::max(kSyncPairs, framesToTrustAnOffset((parity ? 2 : 1) * periodTicks_, limit));
    if (!chosen || ambiguous || chosenFit.pairs < needed) {
      if (reportUnsynchronised_) {
        reportUnsynchronised_ = false;
        notedSinceReport_ = 0;
        std::string why;
        if (!anyRecord) why = "no status byte came";
        else if (byId.empty()) why = "every status byte came with line errors";
        else if (candidates.empty()) why = "no status byte came within " + limitText() + " after a frame";
        else if (chosen && !ambiguous && noted_.size() < kMaxNoted) return;  // more frames will tell
        else if (chosen && !ambiguous) why = "too few frames for the offset " + std::to_string(static_cast<int16_t>(*chosen));
        else why = "no offset pairs every frame with a status byte that came after it within " + limitText();
        wlog("Unable to synchronize frame and status byte identifiers from the last " + std::to_string(noted_.size()) +
             " frames: " + why);
      }
      return;
    }

    const uint64_t tickFrequency = s_.tickFrequency;
    std::vector<size_t> taken;
    for (const auto& [i, r] : chosenFit.matched) {
      const Pending& rec = records_[r];
      const uint64_t diff = rec.timestamp - noted_[i].timestamp;
      wlog("Selecting status byte " + std::to_string(rec.status) + " (id: " + std::to_string(rec.id) +
           " ts: " + std::to_string(rec.timestamp) + " | diff: " + std::to_string(diff) + " = " +
           milliseconds(diff, tickFrequency) + "ms)");
      taken.push_back(r);
    }
    idOffset_ = static_cast<int16_t>(*chosen);
    std::sort(taken.rbegin(), taken.rend());
    for (const size_t r : taken) records_.erase(records_.begin() + static_cast<long>(r));
    // The noted frames are gone: the next frame taken follows the last.
    haveLastFrame_ = true;
    lastFrameId_ = noted_.back().id;
    lastTimestamp_ = noted_.back().timestamp;
    noted_.clear();
    looked_ = false;
    notedSinceLook_ = 0;
    notedSinceReport_ = 0;
    reportUnsynchronised_ = false;
    const uint16_t next = wantedRecordId(lastFrameId_ + 1, idOffset_);
    std::erase_if(records_, [&](const Pending& p) { return idsBehind(next, p.id) != 0; });
    wlog("Frame and status byte identifiers synchronized! Offset: " + std::to_string(idOffset_) + " (last " +
         std::to_string(chosenFit.pairs) + " frames)");
    s_.synchronised.exchange(true);
  }

  // The frame id whose record is looked for next (held, or after the last).
  std::optional<uint64_t> nextFrameId() const {
    if (frameHandleValid_) return frameId_;
    if (haveLastFrame_) return lastFrameId_ + 1;
    return std::nullopt;
  }

  // Frames are taken in the order of their ids, so a record behind the
  // frame looked for can never pair any more: every such record goes at
  // once (its frame was dropped, or its record came after the frame was
  // given up).
  void age() {
    const std::optional<uint64_t> frame = nextFrameId();
    if (!frame) return;
    const uint16_t next = wantedRecordId(*frame, idOffset_);
    for (auto it = records_.begin(); it != records_.end();) {
      const uint16_t behind = idsBehind(next, it->id);
      if (behind == 0) {
        ++it;
        continue;
      }
      const uint64_t itsFrame = *frame - behind;
      const auto missed =
          std::find_if(missed_.begin(), missed_.end(), [&](const Missed& m) { return m.frameId == itsFrame; });
      if (!it->damaged && missed != missed_.end() && stamped() && it->timestamp >= missed->timestamp) {
        wlog(lateRecordText(*it, *missed));
      } else {
        wlog("Removing old status byte. Frame drop happend?");
      }
      it = records_.erase(it);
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
        if (waiting > waiting_) lastArrivalAt_ = zovo::defaultClock().monotonic();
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
      if (haveLastFrame_ && f.timestamp > lastTimestamp_ && f.frameId > lastFrameId_) {
        // A shorter period is taken at once, a longer one an eighth at a
        // time: one gap (a trigger that paused) does not stretch the limit.
        const uint64_t period = (f.timestamp - lastTimestamp_) / (f.frameId - lastFrameId_);
        periodBeforeTicks_ = periodTicks_;
        periodTicks_ = periodTicks_ == 0 || period < periodTicks_ ? period : periodTicks_ + (period - periodTicks_) / 8;
      }
      haveLastFrame_ = true;
      lastTimestamp_ = f.timestamp;
      lastFrameId_ = f.frameId;
      heldSince_ = zovo::defaultClock().monotonic();
      frameId_ = f.frameId;
      findAttempts_ = 0;
      waitingSeen_ = 0;
      // getFrame logs the check value with the frame: it takes this one
      // rather than unpacking the frame a second time.
      check_ = s_.mono12Packed ? frameQuersumme(f.data, f.size, width, height) : 0;
      frame_.Flags = VEDOZED_NO_STATUS_BYTE;
      frame_.ML_Pulse = static_cast<uint16_t>(((f.measuringLightByte >> 1) & 1) + 2 * check_);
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
    if (LogFile::instance().active()) {
      std::string line = "checking (" + std::to_string(frameId_) + "+" + std::to_string(idOffset_) + "=>" +
                         std::to_string(wanted) + "): ";
      // The first of them: under load the list is long, and the line comes
      // every cycle.
      size_t listed = 0;
      for (const Pending& p : records_) {
        if (listed++ == kRecordsListed) break;
        line += std::to_string(p.id) + zovo::formatC(" (0x%02X), ", p.status);
      }
      if (records_.size() > kRecordsListed) line += "+" + std::to_string(records_.size() - kRecordsListed) + " more";
      wlog(line);
    }
    // Of the records with the wanted id, the first that came after the
    // frame (over the TCP line, which gives no times, the oldest). One that
    // came before the frame is not its record: a stale one, or the offset
    // no longer holds.
    auto found = records_.end();
    bool earlier = false;
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      if (it->damaged || it->id != wanted) continue;
      if (stamped() && it->timestamp < lastTimestamp_) {
        earlier = true;
        continue;
      }
      if (found == records_.end() || (stamped() && it->timestamp < found->timestamp)) found = it;
    }
    if (earlier) {
      wlog("Status byte " + std::to_string(wanted) + " came before frame " + std::to_string(frameId_) +
           ": not its own");
      std::erase_if(records_, [&](const Pending& p) {
        return !p.damaged && p.id == wanted && p.timestamp < lastTimestamp_;
      });
      found = records_.end();
      for (auto it = records_.begin(); it != records_.end(); ++it)
        if (!it->damaged && it->id == wanted && (found == records_.end() || it->timestamp < found->timestamp))
          found = it;
      earlierSeen_ = true;
    }
    if (found != records_.end()) {
      beforeFrames_ = 0;
      earlierSeen_ = false;
      wlog("byte found");
      wlog("STATUSBYTE FOUND: " + std::to_string(found->status) + "(byteId: " + std::to_string(found->id) +
           " [" + std::to_string(found->timestamp) + "] frameId: " + std::to_string(frameId_) + ")");
      frame_.Flags = found->status;
      publish(&found->modules);
      records_.erase(found);
      return;
    }
    ++findAttempts_;
    wlog("Find status byte attempt: " + std::to_string(findAttempts_));
    const WaitEnded ended = recordOverdue();
    if (ended == WaitEnded::No) return;
    beforeFrames_ = earlierSeen_ ? beforeFrames_ + 1 : 0;
    earlierSeen_ = false;
    if (beforeFrames_ >= kBeforeFramesResync) {
      // The frames' records come before them under this offset: it is
      // learnt again from the frames from here on.
      wlog("Status bytes came before their frames " + std::to_string(beforeFrames_) +
           " times in a row: synchronizing again");
      {
        std::lock_guard lock(h_.handleMutex);
        h_.camera.releaseFrame();
      }
      frameHandleValid_ = false;
      beforeFrames_ = 0;
      s_.synchronised.exchange(false);
      return;
    }
    wlog("Unable to find status byte in serial data! (FrameId: " + std::to_string(frameId_) + ")");
    const Missed missed{frameId_, lastTimestamp_, ended, limitTicks(), framesBehind_};
    wlog(gaveUpText(missed));
    missed_.push_back(missed);
    if (missed_.size() > kMissedKept) missed_.pop_front();
    frame_.Flags = VEDOZED_NO_STATUS_BYTE;
    publish(nullptr);
  }

  // Whether the held frame's record is not waited for any longer, and what
  // ended the wait: it would have come by now within the limit. Told by a
  // record that came later than the limit after the frame (the port stamps
  // bytes in the order they come, so every record of before it has been
  // read); by as many frames behind the held one, seen before the line was
  // read again, as the limit spans; over the TCP line, which gives no
  // times, by the host's clock; and over the port, where nothing comes at
  // all any more (the trigger stopped), by the host's clock after a longer
  // quiet.
  WaitEnded recordOverdue() {
    const uint64_t limit = limitTicks();
    if (stamped() && limit && newestRecordTs_ > lastTimestamp_ + limit) return WaitEnded::LaterRecord;
    const uint64_t framesInLimit = this->framesInLimit();
    framesBehind_ = waitingSeen_;
    waitingSeen_ = waiting_;
    if (framesBehind_ > framesInLimit) return WaitEnded::FramesPast;
    if (findAttempts_ < 2) return WaitEnded::No;
    if (!stamped()) return cycleReadAt_ - heldSince_ >= limitTime() ? WaitEnded::HostClock : WaitEnded::No;
    return cycleReadAt_ - std::max(heldSince_, lastArrivalAt_) >= kQuietLimit ? WaitEnded::Quiet : WaitEnded::No;
  }
  // The frames the limit spans, at the period the frames come at: a trigger
  // that paused stretched the period before the held frame (the estimate
  // after it), not the one of the frames after it, which the estimate
  // before it gives.
  uint64_t framesInLimit() const {
    const uint64_t period =
        periodBeforeTicks_ && periodBeforeTicks_ < periodTicks_ ? periodBeforeTicks_ : periodTicks_;
    return period ? (limitTicks() + period - 1) / period + 1 : 10;
  }

  // The log's words for a frame handed out without its record: what ended
  // its wait, in the time it was measured in.
  std::string gaveUpText(const Missed& m) const {
    const std::string frame = "Status byte of frame " + std::to_string(m.frameId);
    switch (m.ended) {
      case WaitEnded::FramesPast:
        return frame + " was not read before " + std::to_string(m.framesBehind) +
               " later frames had come, more than the " + limitText() + " a frame waits for its status byte span";
      case WaitEnded::Quiet: return frame + " did not come: " + quietText();
      case WaitEnded::HostClock:
      case WaitEnded::LaterRecord:
      case WaitEnded::No: break;
    }
    return frame + " did not come within " + limitText() + ", the limit a frame waits for its status byte";
  }

  // The log's words for the record of a frame handed out without it: how
  // late it came after the frame (camera time), and, where that was within
  // the limit, what had ended the frame's wait.
  std::string lateRecordText(const Pending& record, const Missed& m) const {
    const uint64_t late = record.timestamp - m.timestamp;
    const std::string head = "Status byte " + std::to_string(record.id) + " of frame " + std::to_string(m.frameId) +
                             " came " + tenthsOfMs(late, s_.tickFrequency) + " after it";
    const uint64_t limitMs = m.limitTicks * 1000 / std::max<uint64_t>(s_.tickFrequency, 1);
    const std::string limit = std::to_string(limitMs) + " ms a frame waits for its status byte";
    if (late > m.limitTicks) return head + ": later than the " + limit;
    std::string ended;
    switch (m.ended) {
      case WaitEnded::FramesPast: ended = std::to_string(m.framesBehind) + " later frames had come"; break;
      case WaitEnded::Quiet: ended = quietText(); break;
      case WaitEnded::LaterRecord:
      case WaitEnded::HostClock:
      case WaitEnded::No: ended = "a later status byte had come"; break;
    }
    return head + ", within the " + limit + ", but was read only after " + ended +
           ": the frame had been handed out without it";
  }
  static std::string quietText() {
    return "nothing came on the line for " +
           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kQuietLimit).count()) + " ms";
  }

  // The module table: the matched record's modules, the entries beyond them
  // (and all, without a record) zero.
  void publish(const std::vector<ModuleInfo>* modules) {
    {
      std::lock_guard lock(s_.syncLock);
      s_.publishedFrame = frame_;
      s_.publishedFlags = 0;
      s_.publishedCheck = check_;
      s_.moduleTable = ModuleTable{};
      if (modules) std::copy(modules->begin(), modules->end(), s_.moduleTable.begin());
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
  zovo::Clock::Duration cycleReadAt_{};
  bool lineErrors_ = false;   // the last read came with line errors
  bool carryDamage_ = false;  // the next record completed lost bytes
  std::deque<StatusByteRecord> parsed_;
  std::deque<Pending> records_;
  uint64_t newestRecordTs_ = 0;  // of the records read so far
  // The synchronisation's frames, and how many came since they were last
  // looked at.
  std::deque<Noted> noted_;
  bool looked_ = false;
  size_t notedSinceLook_ = 0;
  size_t notedSinceReport_ = 0;
  bool reportUnsynchronised_ = false;
  int64_t idOffset_ = 0;
  FGFRAME frame_{};
  int32_t check_ = 0;  // the held frame's check value (Mono12Packed), 0 without
  uint64_t frameId_ = 0;
  // The last frame taken: its id and timestamp, and the frame period the
  // timestamps give (camera ticks, 0 until two frames came).
  bool haveLastFrame_ = false;
  uint64_t lastFrameId_ = 0;
  uint64_t lastTimestamp_ = 0;
  uint64_t periodTicks_ = 0;
  uint64_t periodBeforeTicks_ = 0;  // the estimate before the last frame's
  zovo::Clock::Duration heldSince_{};
  zovo::Clock::Duration lastArrivalAt_{};  // a byte was read or a frame came
  uint32_t waiting_ = 0;      // frames in the camera's queue behind the held one
  uint32_t waitingSeen_ = 0;  // as many at the held frame's last search
  bool frameHandleValid_ = false;
  bool statusByteFound_ = false;
  int findAttempts_ = 0;
  bool earlierSeen_ = false;  // the held frame's wanted record had come before it
  int beforeFrames_ = 0;
  std::deque<Missed> missed_;  // the last frames published without their status byte
  uint32_t framesBehind_ = 0;  // the frames behind the held one at its search before the last
};

}  // namespace

size_t framesToTrustAnOffset(uint64_t spanTicks, uint64_t limitTicks) {
  constexpr double kMisreadChance = 1e-9;
  if (limitTicks == 0 || spanTicks >= limitTicks) return 0;
  const double late = 1.0 - static_cast<double>(spanTicks) / static_cast<double>(limitTicks);
  return static_cast<size_t>(std::ceil(std::log(kMisreadChance) / std::log(late)));
}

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
