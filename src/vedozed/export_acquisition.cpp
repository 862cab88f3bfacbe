// Exports of acquisition, frame hand-over and status-byte extraction.
#include <cerrno>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "platform/message_log.h"
#include "platform/text_format.h"
#include "vedozed/export_guard.h"
#include "vedozed/frame_check.h"
#include "vedozed/library_state.h"
#include "vedozed/serial_dispatch.h"
#include "vedozed/vedozed.h"

using namespace vedozed;

namespace {

uint64_t failed(const VimbaCamera& c) { return toApiErrorFlags(c.errorWord()); }


// Reads and drops what waits on the serial line, until it is quiet.
void drainLine(ImplementationVedozed& h) {
  constexpr int kMaxReads = 64;
  for (int i = 0; i < kMaxReads && !genericSerialReadBytes(h).empty(); ++i) {
  }
}

// Frame fetch of getFrame, under the handle mutex: worker mode copies the
// published record, direct mode takes the oldest queued frame.
uint64_t fetchFrame(ImplementationVedozed& h, FGFRAME& frame) {
  LibraryState& s = libraryState();
  VimbaCamera& cam = h.camera;
  uint64_t result = 0;
  uint64_t frameId = 0;
  int32_t check = 0;
  // A camera that went away has no frame to hand out and none to take back
  // (the release is refused while it is lost): the answer is the loss, as
  // the exports with the lost test give it, until the client restored it.
  if (cam.cameraLost()) return api::kCameraHandleInvalid;
  if (s.run) {
    if (!s.frameReady || s.consumed) {
      result = api::kFrameInvalid;
    } else {
      std::lock_guard lock(s.syncLock);
      frame = s.publishedFrame;
      result = s.publishedFlags;
      frameId = frame.FrameId;
      if (!frame.System) {
        frame.System = s.moduleTable.data();
        for (const ModuleInfo& m : s.moduleTable) {
          if (m.address == 0) continue;
          logMsg("MODULE " + std::to_string(m.address) + " " + std::to_string(m.voltage) + " " +
                 std::to_string(m.current) + " " + std::to_string(m.temperature) + " " +
                 std::to_string(m.ledTemperature) + " " + std::to_string(m.fanSpeed) + " " +
                 std::to_string(m.ledTemperatureRealMeasurement) + " " + std::to_string(m.ledTemperatureForML));
        }
      }
      // The worker's check value of the frame: unpacking the frame again
      // here, under the handle mutex, cost the hand-over a millisecond a
      // frame, more than a camera at 200 frames a second leaves it.
      check = s.publishedCheck;
    }
  } else if (s.frameReady) {
    result = api::kCallReleaseFrame;
  } else {
    frame.pData = nullptr;
    FrameData f;
    if (!cam.getFrame(f)) return failed(cam);
    check = s.mono12Packed ? frameQuersumme(f.data, f.size, cam.lastWidth(), cam.lastHeight()) : 0;
    frame.pData = f.data;
    frame.Length = f.size;
    frame.TimeStamp = static_cast<uint32_t>(f.timestamp);
    frame.FrameId = static_cast<uint32_t>(f.frameId);
    frame.Flags = VEDOZED_NO_STATUS_BYTE;
    frame.Accquisitioncount = f.acquisitionCount;
    frame.ML_Pulse = static_cast<uint16_t>(((f.measuringLightByte >> 1) & 1) + 2 * check);
    frameId = f.frameId;
    s.frameReady.exchange(true);
  }

  uint32_t waiting = 0;
  if (cam.getCurrentFrameCount(waiting))
    s.publishedFrameCount.exchange(waiting);
  else
    waiting = 0;
  if (result == 0) logMsg("ID: " + std::to_string(frameId));
  logMsg("BUFFERCOUNT: " + std::to_string(waiting) + " / " + std::to_string(cam.bufferCount()));
  if (result != 0) {
    logMsg("Statusbyte probably not received yet. " + errorFlagNames(result));
  } else if (s.mono12Packed) {
    const unsigned ml = frame.ML_Pulse & 1u;
    logMsg("QUERSUMME: " + std::to_string(static_cast<uint16_t>(check)) + " | FrameId: " +
           std::to_string(frame.FrameId) + zovo::formatC(" | Status: 0x%02x | ML_Pulse: %u", frame.Flags, ml));
    if ((frame.Flags & 0x40) && (frame.Flags & 0x08) && !ml)
      logMsg("SYNC ERROR => ML mode is turned on and status byte says current image is with ML, but ML_Pulse is not set!");
    if (ml && (frame.Flags & 0x08) && !(frame.Flags & 0x40))
      logMsg("SYNC ERROR => ML mode is turned on and ML_Pulse is set, but status bytes bit for ML active is not set!");
  }
  if (result == 0) logMsg("NO ERROR");
  return result;
}

// Frame release of releaseFrame, under the handle mutex.
uint64_t giveFrameBack(ImplementationVedozed& h) {
  LibraryState& s = libraryState();
  logMsg(s.frameReady ? "OK" : "INVALID");
  if (s.run) {
    if (s.frameReady) s.consumed.exchange(true);  // the worker requeues its frame
    return 0;
  }
  // Only a lent frame goes back; with none lent there is nothing to requeue.
  if (h.camera.frameHeld() && !h.camera.releaseFrame()) return failed(h.camera);
  s.frameReady.exchange(false);
  return 0;
}

// startAcquisition under the handle mutex.
uint64_t startUnderMutex(ImplementationVedozed& h) {
  LibraryState& s = libraryState();
  VimbaCamera& cam = h.camera;
  if (!cam.initStreaming()) {
    const uint64_t flags = failed(cam);
    logMsg("hnd->initStreaming() failed " + std::to_string(flags));
    return flags;
  }
  const bool extraction = s.extraction;
  const bool overEthernet = s.communicationInterface == SERIAL_OVER_ETHERNET;
  // A start that will be refused changes nothing: a running acquisition
  // keeps its controller settings (the switching sequence below would stop
  // the controller's trigger and records).
  if (cam.isStreaming()) {
    cam.startStreaming();  // answers NOT_STREAMING
    const uint64_t flags = failed(cam);
    logMsg("hnd->startStreaming() failed " + std::to_string(flags));
    return flags;
  }
  if (extraction && overEthernet) {
    logMsg("startAcquisition deactivating trigger and status byte.");
    if (!genericSerialWrite(h, kTriggerAndStatusOff, kSequenceTimeoutMs)) {
      const uint64_t flags = toApiErrorFlags(genericSerialGetError(h));
      logMsg("genericSerialWrite(trigger_and_status_off) failed " + std::to_string(flags));
      return flags;
    }
  }
  if (!cam.startStreaming()) {
    const uint64_t flags = failed(cam);
    logMsg("hnd->startStreaming() failed " + std::to_string(flags));
    return flags;
  }
  s.frameReady.exchange(false);
  if (extraction) {
    // Stale bytes go now, before the controller starts sending records:
    // the records of the first frames must not be dropped with them.
    drainLine(h);
    if (overEthernet) {
      logMsg("startAcquisition activating trigger and status byte.");
      if (!genericSerialWrite(h, kTriggerAndStatusOn, kSequenceTimeoutMs)) {
        const uint64_t flags = toApiErrorFlags(genericSerialGetError(h));
        logMsg("genericSerialWrite(trigger_and_status_on) failed " + std::to_string(flags));
        cam.stopStreaming();
        return flags;
      }
    }
    h.transport.takeReconnected();  // the sequence just went out
    logMsg("Starting frame handler thread.");
    s.run.exchange(true);
    s.consumed.exchange(false);
    s.newData.exchange(false);
    s.synchronised.exchange(false);
    s.publishedFrameCount.exchange(0);
    h.worker.start(h);
  }
  return 0;
}

// The system refused what the start needs, a thread (the camera system's
// frame delivery, the status-record worker) or memory: nothing of the start
// is left running (the exports are in direct mode, as after
// stopAcquisition), the log names the refusal as the program words it, and
// the caller gets OUT_OF_MEMORY with errno the system's reason. Under the
// handle mutex.
uint64_t refusedStart(ImplementationVedozed& h, const std::exception_ptr& refusal, int systemError) {
  LibraryState& s = libraryState();
  s.run.exchange(false);
  s.frameReady.exchange(true);
  s.consumed.exchange(true);
  if (h.camera.isStreaming()) h.camera.stopStreaming();
  logMsg("startAcquisition failed: " + zovo::exceptionText(refusal, "unknown error"));
  errno = systemError;  // last: nothing after it may change errno
  return api::kOutOfMemory;
}

}  // namespace

extern "C" {

uint64_t setAcquisitionFramebufferSize(VedozedHandle hnd, uint32_t n) {
  return runExport("setAcquisitionFramebufferSize", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) -> uint64_t {
    logMsg("SIZE: " + std::to_string(n));
    if (n < 5) return api::kParameterInvalid;
    h.camera.setBufferCount(n);
    return 0;
  });
}

uint64_t startAcquisition(VedozedHandle hnd) {
  return runExport("startAcquisition", hnd, kNoMutex, [&](ImplementationVedozed& h) -> uint64_t {
    std::lock_guard control(h.workerControl);
    // A worker left over from a lost camera is joined before the handle
    // mutex is taken; a running acquisition keeps its worker (the start
    // below then fails as already streaming).
    if (!h.camera.isStreaming()) h.worker.stop();
    std::lock_guard lock(h.handleMutex);
    try {
      return startUnderMutex(h);
    } catch (const std::system_error& e) {
      if (e.code() != std::errc::resource_unavailable_try_again && e.code() != std::errc::not_enough_memory) throw;
      return refusedStart(h, std::current_exception(), e.code().value());
    } catch (const std::bad_alloc&) {
      return refusedStart(h, std::current_exception(), ENOMEM);
    }
  });
}

uint64_t stopAcquisition(VedozedHandle hnd) {
  return runExport("stopAcquisition", hnd, kNoMutex, [&](ImplementationVedozed& h) -> uint64_t {
    std::lock_guard control(h.workerControl);
    LibraryState& s = libraryState();
    s.run.exchange(false);
    h.worker.stop();  // the worker needs the handle mutex to finish its cycle
    s.frameReady.exchange(true);
    s.consumed.exchange(true);
    logMsg("Calling: hnd->stopStreaming()");
    std::lock_guard lock(h.handleMutex);
    if (!h.camera.stopStreaming()) return failed(h.camera);
    logMsg("hnd->stopStreaming() without error");
    return 0;
  });
}

uint64_t getFrame(VedozedHandle hnd, FGFRAME* frame) {
  return runExport("getFrame", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    if (!frame) return api::kParameterInvalid;
    return fetchFrame(h, *frame);
  });
}

uint64_t releaseFrame(VedozedHandle hnd) {
  return runExport("releaseFrame", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) { return giveFrameBack(h); });
}

uint64_t getCurrentFrameCount(VedozedHandle hnd, uint32_t* count) {
  return runExport("getCurrentFrameCount", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) -> uint64_t {
    if (!count) return api::kParameterInvalid;
    LibraryState& s = libraryState();
    if (s.run) {
      *count = s.publishedFrameCount;
      logMsg("value: " + std::to_string(*count));
      return 0;
    }
    uint32_t waiting = 0;
    if (!h.camera.getCurrentFrameCount(waiting)) return failed(h.camera);
    *count = waiting;
    return 0;
  });
}

uint64_t clearFramebuffer(VedozedHandle hnd) {
  return runExport("clearFramebuffer", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    const uint64_t passes = 2ull * h.camera.bufferCount();
    for (uint64_t pass = 0; pass < passes; ++pass) {
      FGFRAME frame{};
      if (fetchFrame(h, frame) == 0) giveFrameBack(h);
      uint32_t waiting = 0;
      if (h.camera.getCurrentFrameCount(waiting) && waiting == 0) {
        libraryState().publishedFrameCount.exchange(0);
        return 0;
      }
    }
    return api::kTimeout;
  });
}

uint64_t setFramebufferDepth(VedozedHandle hnd, int32_t depth) {
  return runExport("setFramebufferDepth", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) -> uint64_t {
    static const char* const kFormats[] = {"Mono8", "Mono12", "Mono12Packed"};
    LibraryState& s = libraryState();
    s.mono12Packed = false;
    if (depth < 0 || depth > 2) return api::kFunctionNotSupported;
    if (!h.camera.setFramebufferDepth(kFormats[depth])) return failed(h.camera);
    if (depth == 2) s.mono12Packed = true;
    return 0;
  });
}

uint64_t setStatusByteExtraction(VedozedHandle hnd, bool on) {
  return runExport("setStatusByteExtraction", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    logMsg(std::string("Set status byte extraction: ") + (on ? "active" : "not activated"));
    if (h.camera.isStreaming()) {
      logMsg("Error: already streaming");
      return api::kInternalError;
    }
    libraryState().extraction = on;
    return 0;
  });
}

uint64_t isStatusByteSynchronized(VedozedHandle hnd, bool* result) {
  return runExport("isStatusByteSynchronized", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    (void)h;
    if (!result) return api::kParameterInvalid;
    *result = libraryState().synchronised;
    return 0;
  });
}

}  // extern "C"
