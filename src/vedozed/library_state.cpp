// The library-wide state.
#include "vedozed/library_state.h"

namespace vedozed {

LibraryState& libraryState() {
  // Never destroyed: FGFRAME.System points into it, and the camera system's
  // threads may still run while static objects go.
  static LibraryState* const state = new LibraryState;
  return *state;
}

void resetLibraryState() {
  LibraryState& s = libraryState();
  s.communicationInterface = kNoInterface;
  s.cameraSerialAvailable = false;
  s.ethernetLineAvailable = false;
  s.tickFrequency = 0;
  s.statusByteIntervallTicks = 0;
  s.cameraListAcquired = false;
  s.nonDelayMode = false;
  s.extraction = false;
  s.moduleInformationMode = false;
  s.mono12Packed = false;
  s.run = false;
  s.frameReady = true;
  s.consumed = false;
  s.newData = false;
  s.synchronised = false;
  s.publishedFrameCount = 0;
  s.pending.clear();
  {
    std::lock_guard lock(s.rxLock);
    s.handOver.clear();
    s.handOverFlags = 0;
  }
  std::lock_guard lock(s.syncLock);
  s.publishedFrame = FGFRAME{};
  s.publishedFlags = 0;
  s.publishedCheck = 0;
  s.moduleTable = ModuleTable{};
}

}  // namespace vedozed
