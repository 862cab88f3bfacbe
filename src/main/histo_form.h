// "Histo": a histogram picture of 256 x 177 pixels with the mean ("Mw:") and
// the standard deviation ("s:") beside it. Qt-free: the window shows the
// picture and the fields kept here.
#pragma once

#include "main/controls.h"
#include "platform/dib.h"

namespace zovo {

/// GUI thread.
class THistoFrm {
 public:
  static constexpr int kWidth = 256, kHeight = 177;

  THistoFrm();

  /// The picture (grey palette).
  Dib8& image() { return image_; }
  const Dib8& image() const { return image_; }
  /// "Mw:" and "s:".
  TextField mw, s;

  /// On show: the picture is cleared with a rectangle (0, 0)-(400, 256) in
  /// the canvas's black pen and white brush, so that only its top and left
  /// edges show on the picture.
  void FormShow();

 private:
  Dib8 image_;
};

}  // namespace zovo
