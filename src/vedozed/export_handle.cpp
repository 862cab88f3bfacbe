// Exports of the handle's life and of the last camera-system result.
#include <new>

#include "vedozed/export_guard.h"
#include "vedozed/library_state.h"
#include "vedozed/vedozed.h"

using namespace vedozed;

extern "C" {

VedozedHandle getHnd(void) {
  try {
    logCallLine("getHnd");
    return toHandle(new ImplementationVedozed);
  } catch (...) {
    // No error result exists: the handle is simply not there.
    return nullptr;
  }
}

void releaseHnd(VedozedHandle hnd) {
  try {
    logCallLine("releaseHnd");
    logMsg("next call is internal:");
    if (!hnd) return;
    stopAcquisition(hnd);
    libraryState().cameraListAcquired = false;
    delete &fromHandle(hnd);
    // The counts of the last lines are not left for a session that may not come.
    LogFile::instance().flushSummary();
  } catch (...) {
    try {
      logMsg(exceptionLine("", "releaseHnd", "Vedozed", __LINE__));
    } catch (...) {
    }
  }
}

uint64_t getLastVimbaError(VedozedHandle hnd, int32_t* code) {
  return runExport("getLastVimbaError", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    if (!code) return api::kParameterInvalid;
    *code = h.camera.lastVimbaResult();
    return 0;
  });
}

}  // extern "C"
