// The working image as records keep it: the 640 x 480 pixels and the one
// word after them, exactly what a record file stores of a frame. A record
// holds two of them, so a set of 650 records needs about 800 MB, not the
// 3.2 GB of full frame buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/frames.h"

namespace zovo {

/// Words of a working frame: the 307,200 pixels and one after them.
inline constexpr size_t kWorkingFrameWords = kImagePixels + 1;

using WorkingFrame = std::array<uint16_t, kWorkingFrameWords>;
using SharedWorkingFrame = std::shared_ptr<WorkingFrame>;

/// A zeroed working frame.
SharedWorkingFrame newWorkingFrame();
/// A working frame for a caller that writes every word (a file read): not
/// zeroed.
SharedWorkingFrame newWorkingFrameForOverwrite();
/// The first 307,201 words of a frame buffer as a working frame; null for
/// null. What a record takes of a camera frame.
SharedWorkingFrame workingCopy(const Bildfeld* frame);
/// The same of another working frame.
SharedWorkingFrame workingCopy(const WorkingFrame* frame);
/// dst's first 307,201 words := src's (cleared for a null src); the rest of
/// dst keeps its values. Nothing for a null dst. The way back into a frame
/// buffer, e.g. for the camera's images.
void copyWorkingFrame(const WorkingFrame* src, Bildfeld* dst);

}  // namespace zovo
