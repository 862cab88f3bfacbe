// Working frames of the records.
#include "model/working_frame.h"

#include <algorithm>
#include <cstring>

namespace zovo {

SharedWorkingFrame newWorkingFrame() { return std::make_shared<WorkingFrame>(); }

SharedWorkingFrame newWorkingFrameForOverwrite() { return std::make_shared_for_overwrite<WorkingFrame>(); }

SharedWorkingFrame workingCopy(const Bildfeld* frame) {
  if (!frame) return nullptr;
  // Not zeroed, since the memcpy below writes all sizeof(WorkingFrame) bytes, which is every one
  // of the kWorkingFrameWords words; the frame buffer's words past those are left out.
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
  // A null src clears only the first kWorkingFrameWords words, the same span a copy would write,
  // so the rest of dst is untouched either way.
  if (src)
    std::memcpy(dst->data(), src->data(), sizeof(WorkingFrame));
  else
    std::fill_n(dst->begin(), kWorkingFrameWords, uint16_t{0});
}

}  // namespace zovo
