// What "Extended Settings" shows of the picture: with its box "Histogram"
// the histogram of the shown image with its mean ("Mw:") and standard
// deviation ("s:"), with its box "Radial" the image's radial profile, both
// drawn into the window's 256 x 256 picture. The live picture's refresh
// draws them; Qt-free: the window shows the boxes, fields and picture.
#pragma once

#include "main/controls.h"
#include "model/frames.h"
#include "platform/dib.h"

namespace zovo {

class TzoomRec;

/// GUI thread.
class ExtendedDisplays {
 public:
  static constexpr int kPictureSize = 256;
  /// The histogram's bars are normalised to this height, the profile's not.
  static constexpr int kHistogramHeight = 177;
  /// Where the mean raw value is written below "___".
  static constexpr int kMeanTextX = 0, kMeanTextY = 40;

  /// The picture as the window shows it: grey palette, white at start. Its
  /// listeners follow every drawing.
  class Picture : public ControlState {
   public:
    Picture();
    const Dib8& dib() const { return dib_; }

   private:
    friend class ExtendedDisplays;
    Dib8 dib_;
  };

  Toggle histogram, radial;
  TextField mw, s;
  Picture picture;

  /// The displays whose box is checked, of the shown image over the zoom
  /// window (the whole image when the zoom is out): the histogram first,
  /// then the radial profile over it.
  void show(const Bildfeld& shown, const TzoomRec& zoom);
};

}  // namespace zovo
