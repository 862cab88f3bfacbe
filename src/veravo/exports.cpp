// The exported C functions: each is one guard around the module's work.
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "log.h"
#include "module_state.h"
#include "ply_recolour.h"
#include "status.h"
#include "veravo.h"

namespace veravo {

namespace {
// Built at load time, destroyed at unload.
ModuleState gState;

// A null C string becomes empty. A null folder then makes the path just the file name, and a null
// name reaches the callee as an empty name.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// Copies the parameters under their own lock, so processing works on a snapshot and set_param
// never waits for a whole run.
SegmentationParams currentParams() {
  std::lock_guard lock(gState.paramsLock);
  return gState.params;
}
}  // namespace

}  // namespace veravo

using namespace veravo;

extern "C" {

// In a build without logging this answers kNoLogBuild at once; the casts only mark the unused
// arguments.
VERAVO_API uint8_t use_log_file(const char* folder, const char* file_name) {
  if constexpr (!kLogging) {
    (void)folder;
    (void)file_name;
    return kNoLogBuild;
  } else {
    return guarded(kCannotOpen, [&] {
      // The current time is handed to the log file along with the folder and the name.
      return LogFile::instance().open(text(folder), text(file_name), std::time(nullptr));
    });
  }
}

VERAVO_API uint8_t close_log_file(void) {
  if constexpr (!kLogging) {
    return kNoLogBuild;
  } else {
    return guarded(kOk, [] {
      LogFile::instance().close();
      return kOk;
    });
  }
}

// A null pointer answers kNothingToWorkOn. The struct is copied byte for byte into a local first,
// so the lock covers only the assignment, and the logging afterwards reads the local copy.
VERAVO_API uint8_t set_param(const SegmentationParams* params) {
  return guarded(kNothingToWorkOn, [&] {
    log("(set_param) called");
    if (!params) return kNothingToWorkOn;
    SegmentationParams p;
    std::memcpy(&p, params, sizeof p);
    {
      std::lock_guard lock(gState.paramsLock);
      gState.params = p;
    }
    log("threshold_distance: ", p.threshold_distance);
    log("threshold_binary_mask: ", p.threshold_binary_mask);
    log("threshold_edge_fluorescence: ", p.threshold_edge_fluorescence);
    log("threshold_edge_height: ", p.threshold_edge_height);
    log("bounding_rect_expansion_factor: ", p.bounding_rect_expansion_factor);
    return kOk;
  });
}

// This export returns the parameters themselves, so the status from guarded is dropped and only
// its log line remains. The read itself happens under paramsLock.
VERAVO_API SegmentationParams get_param(void) {
  guarded(kOk, [] {
    log("(get_param) called");
    return kOk;
  });
  std::lock_guard lock(gState.paramsLock);
  return gState.params;
}

VERAVO_API uint8_t load_image(const char* folder, const char* file_name) {
  return guarded(kReadFailed, [&] {
    // segmentationLock serialises loading, height loading, processing and saving on the one
    // segmentation object, so a save never sees a run that is half done.
    std::lock_guard lock(gState.segmentationLock);
    return gState.segmentation.loadImage(text(folder), text(file_name));
  });
}

VERAVO_API uint8_t load_image_height(const char* folder, const char* file_name, uint32_t width,
                                     uint32_t height, uint32_t skip) {
  return guarded(kReadFailed, [&] {
    std::lock_guard lock(gState.segmentationLock);
    return gState.segmentation.loadHeight(text(folder), text(file_name), width, height, skip);
  });
}

VERAVO_API uint8_t process_image(void) {
  return guarded(kProcessingFailed, [] {
    // The snapshot is taken before segmentationLock, so this call never holds paramsLock and
    // segmentationLock together.
    const SegmentationParams params = currentParams();
    std::lock_guard lock(gState.segmentationLock);
    return gState.segmentation.process(params);
  });
}

VERAVO_API uint8_t save_image(const char* file_name) {
  return guarded(kWriteFailed, [&] {
    std::lock_guard lock(gState.segmentationLock);
    return gState.segmentation.save(text(file_name));
  });
}

VERAVO_API uint8_t plant_detect_load_image(const char* folder, const char* file_name) {
  return guarded(kReadFailed, [&] {
    // Plant detection has its own lock, so it runs alongside segmentation and leaf detection
    // instead of waiting for them.
    std::lock_guard lock(gState.plantsLock);
    return gState.plants.loadImage(text(folder), text(file_name));
  });
}

VERAVO_API uint8_t plant_detect_process(uint8_t mode) {
  return guarded(kProcessingFailed, [&] {
    std::lock_guard lock(gState.plantsLock);
    return gState.plants.process(mode);
  });
}

VERAVO_API uint8_t plant_detect_process_from_buffer(uint8_t* buffer, int32_t width, int32_t height,
                                                    uint8_t mode, uint8_t* threshold) {
  return guarded(kProcessingFailed, [&] {
    std::lock_guard lock(gState.plantsLock);
    return gState.plants.processBuffer(buffer, width, height, mode, threshold);
  });
}

VERAVO_API uint8_t plant_detect_save_processed_image(const char* file_name) {
  return guarded(kWriteFailed, [&] {
    std::lock_guard lock(gState.plantsLock);
    return gState.plants.save(text(file_name));
  });
}

VERAVO_API uint8_t leaf_detect_process_from_buffer(const uint8_t* buffer, uint32_t width,
                                                   uint32_t height, uint32_t threshold,
                                                   uint32_t contour_shrinkage) {
  return guarded(kProcessingFailed, [&] {
    // leavesLock keeps a contour lookup from reading the outlines while a new detection replaces
    // them.
    std::lock_guard lock(gState.leavesLock);
    return gState.leaves.process(buffer, width, height, threshold, contour_shrinkage);
  });
}

VERAVO_API uint8_t leaf_detect_get_contour(int32_t x, int32_t y, uint32_t* count, int32_t* xs,
                                           int32_t* ys) {
  return guarded(kProcessingFailed, [&] {
    std::lock_guard lock(gState.leavesLock);
    return gState.leaves.getContour(x, y, count, xs, ys);
  });
}

VERAVO_API uint8_t ply_change_colors(const char* folder, const char* file_name,
                                     const uint8_t* old_colors, uint8_t old_count,
                                     const uint8_t* new_colors, uint8_t new_count) {
  // No module lock is taken here, and none of gState is used.
  return guarded(kReadFailed, [&] {
    return plyChangeColors(text(folder), text(file_name), old_colors, old_count, new_colors,
                           new_count);
  });
}

VERAVO_API uint8_t ply_change_colors_auto(const char* folder, const char* file_name,
                                          const float* reference_point) {
  return guarded(kReadFailed, [&] {
    return plyChangeColorsAuto(text(folder), text(file_name), reference_point);
  });
}

}  // extern "C"
