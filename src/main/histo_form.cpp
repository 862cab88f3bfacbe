// The "Histo" window's content.
#include "main/histo_form.h"

#include "platform/dib_canvas.h"

namespace zovo {

THistoFrm::THistoFrm() : image_(kWidth, kHeight) { image_.setGreyPalette(); }

void THistoFrm::FormShow() {
  Dib8Canvas canvas(image_);
  canvas.rectangle(0, 0, 400, 256);
}

}  // namespace zovo
