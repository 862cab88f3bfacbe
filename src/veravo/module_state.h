// The library's module state: one set of parameters, images and lists per
// process, created when the library is loaded and freed when it is unloaded.
#pragma once

#include "leaf_detection.h"
#include "leaf_segmentation.h"
#include "log.h"
#include "plant_detection.h"
#include "veravo.h"

namespace veravo {

struct ModuleState {
  SegmentationParams params = kDefaultParams;
  JobTimer timer;  // start and end of the current detection job
  LeafSegmentation segmentation;
  PlantDetection plants{timer};
  LeafDetection leaves{timer};
};

}  // namespace veravo
