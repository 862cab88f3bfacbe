// The library's module state: one set of parameters, images and lists per
// process, created when the library is loaded and freed when it is unloaded.
#pragma once

#include <mutex>

#include "leaf_detection.h"
#include "leaf_segmentation.h"
#include "log.h"
#include "plant_detection.h"
#include "veravo.h"

namespace veravo {

/// Each module's calls hold that module's lock for their whole run, so calls
/// from several threads take turns instead of sharing half-made images.
/// Locks are taken one at a time (process_image copies the parameters under
/// their lock before it takes its own); the log and the job timer lock
/// themselves.
struct ModuleState {
  std::mutex paramsLock;  // guards params
  SegmentationParams params = kDefaultParams;
  JobTimer timer;  // start and end of the current detection job
  std::mutex segmentationLock;
  LeafSegmentation segmentation;
  std::mutex plantsLock;
  PlantDetection plants{timer};
  std::mutex leavesLock;
  LeafDetection leaves{timer};
};

}  // namespace veravo
