// Working frames of the records.
#include "model/working_frame.h"

#include <algorithm>
#include <cstring>

namespace zovo {

namespace {

// A working frame on a cache line, as the frame buffers are; zeroed or not.
SharedWorkingFrame alignedWorkingFrame(bool zeroed) {
  void* p = ::operator new(sizeof(WorkingFrame), std::align_val_t{kFrameAlignment});
  WorkingFrame* w = zeroed ? new (p) WorkingFrame{} : new (p) WorkingFrame;
  return SharedWorkingFrame(w, AlignedFrameDelete{});
}

}  // namespace

SharedWorkingFrame newWorkingFrame() { return alignedWorkingFrame(true); }

SharedWorkingFrame newWorkingFrameForOverwrite() { return alignedWorkingFrame(false); }

SharedWorkingFrame workingCopy(const Bildfeld* frame) {
  if (!frame) return nullptr;
  SharedWorkingFrame w = newWorkingFrameForOverwrite();
  std::memcpy(w->data(), frame->data(), sizeof(WorkingFrame));
  return w;
}

SharedWorkingFrame workingCopy(const WorkingFrame* frame) {
  if (!frame) return nullptr;
  SharedWorkingFrame w = newWorkingFrameForOverwrite();
  *w = *frame;
  return w;
}

void copyWorkingFrame(const WorkingFrame* src, Bildfeld* dst) {
  if (!dst) return;
  if (src)
    std::memcpy(dst->data(), src->data(), sizeof(WorkingFrame));
  else
    std::fill_n(dst->begin(), kWorkingFrameWords, uint16_t{0});
}

}  // namespace zovo
