// Picture files of the camera object: the demonstration pictures it shows
// without a camera, and the check of a correction image before it is taken.
#pragma once

#include <filesystem>
#include <string>

#include "platform/dib.h"

namespace zovo {

/// The largest picture the camera object reads: the frame's full size.
inline constexpr int kMaxPictureWidth = 1280;
inline constexpr int kMaxPictureHeight = 960;

/// Loads a BMP picture of at most kMaxPictureWidth x kMaxPictureHeight as
/// 8-bit grey values into `dib` (palette grey). Its bytes are checked before
/// the image library reads them (bmpFault). False, and `dib` emptied, when
/// it is not read; `refusal` (when given) then says why, empty when there is
/// no such file. Any thread.
bool loadGreyPicture(const std::filesystem::path& file, Dib8& dib, std::string* refusal = nullptr);

/// Whether the file is a single-channel 16-bit unsigned grey TIFF of width x
/// height whose header passes the check of the TIFF readers.
bool isGrey16Tiff(const std::filesystem::path& file, int width, int height);

}  // namespace zovo
