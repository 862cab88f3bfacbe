// Fuzz target: a PLY point cloud as the segmentation library reads it, and
// the leaf segments of what it read, as the automatic recolouring finds them.
// Input: the file's bytes.
#include <vector>

#include "ply_cloud.h"
#include "ply_recolour.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  veravo::PlyCloud cloud;
  if (!veravo::plyGetData(std::vector<uint8_t>(data, data + size), cloud)) return 0;
  const float reference[3] = {0, 0, 0};
  for (const veravo::LeafSegment& s : veravo::findLeafSegments(cloud.vertices, reference))
    veravo::leafAngle(s.dx, s.dy);
  return 0;
}
