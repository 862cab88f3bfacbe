// Picture files of the camera object: the demonstration pictures it shows
// without a camera, and the check of a correction image before it is taken.
#pragma once

#include <filesystem>

#include "platform/dib.h"

namespace zovo {

/// Loads a picture file (any format the image library reads) as 8-bit grey
/// values into `dib` (palette grey). False, and `dib` emptied, when the file
/// cannot be read.
bool loadGreyPicture(const std::filesystem::path& file, Dib8& dib);

/// Whether the file is a single-channel 16-bit grey TIFF of width x height.
bool isGrey16Tiff(const std::filesystem::path& file, int width, int height);

}  // namespace zovo
