// The image writers of the remote commands, the automation runs and the
// scripts: one frame as an 8-bit grey TIFF, the shown picture of an image box
// as JPEG or PNG. Files are written crash-safe (a temporary file renamed over
// the target). Qt-free; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instrument/frame_sink.h"
#include "model/frames.h"

namespace zovo {

/// Writes <fileWithoutExtension>.tif: 640 x 480, 8-bit grey, uncompressed,
/// one image; an existing file is replaced. Each grey value is the pixel
/// shifted right by `shift`, at most 255: callers pass the display shift for
/// frames at full scale (the camera's 10-bit images) and 0 for frames that
/// are display-scaled already. A null frame gives a black image. Throws
/// ETiffError or EFileWriteError (a missing folder, no write access); the
/// target is then unchanged.
void saveTiff(const Bildfeld* frame, const std::string& fileWithoutExtension, int shift);

/// The picture a box shows (its palette applied, or its colours at 24 bits),
/// 0xRRGGBB per pixel, rows top-down; width and height are set.
std::vector<uint32_t> boxPicture(const FrameBox& box, int& width, int& height);

/// Writes the shown picture of the box as <fileWithoutExtension>.jpg
/// (quality 100) / .png (medium compression). Throws like saveTiff.
void saveJPEG(const FrameBox& box, const std::string& fileWithoutExtension);
void savePNG(const FrameBox& box, const std::string& fileWithoutExtension);

}  // namespace zovo
