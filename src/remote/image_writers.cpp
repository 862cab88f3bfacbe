// The image writers.
#include "remote/image_writers.h"

#include <algorithm>

#include "instrument/tiff_files.h"

namespace zovo {

void saveTiff(const Bildfeld* frame, const std::string& fileWithoutExtension, int shift) {
  FrameBuffer grey;
  if (frame) {
    // The TIFF keeps the low byte of each pixel: bring the values to 8 bits
    // first, so that a 10-bit image does not wrap around.
    grey = newFrame();
    const int s = std::clamp(shift, 0, 15);
    for (size_t i = 0; i < kImagePixels; ++i) (*grey)[i] = uint16_t(std::min((*frame)[i] >> s, 255));
  }
  frameToGreyTiff(grey.get(), fileWithoutExtension + ".tif");
}

std::vector<uint32_t> boxPicture(const FrameBox& box, int& width, int& height) {
  std::vector<uint32_t> rgb;
  const bool colours = box.bitCount() == 24;
  // withPlanes is the box's locked view of everything; it only reads here.
  const_cast<FrameBox&>(box).withPlanes([&](FrameBox::Planes& p) {
    width = p.bitmap.width();
    height = p.bitmap.height();
    const size_t n = size_t(width) * size_t(height);
    if (colours && p.colours.size() >= n) {
      rgb.assign(p.colours.begin(), p.colours.begin() + std::ptrdiff_t(n));
      return;
    }
    rgb.resize(n);
    const auto& pal = p.bitmap.palette();
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = p.bitmap.scanLine(y);
      for (int x = 0; x < width; ++x) {
        const RgbQuad& q = pal[row[x]];
        rgb[size_t(y) * size_t(width) + size_t(x)] = uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue;
      }
    }
  });
  return rgb;
}

namespace {

void writeBox(const FrameBox& box, const std::string& file, PictureFormat format) {
  int w = 0, h = 0;
  const std::vector<uint32_t> rgb = boxPicture(box, w, h);
  savePicture(rgb, w, h, format, file);
}

}  // namespace

void saveJPEG(const FrameBox& box, const std::string& fileWithoutExtension) {
  writeBox(box, fileWithoutExtension + ".jpg", PictureFormat::Jpeg);
}

void savePNG(const FrameBox& box, const std::string& fileWithoutExtension) {
  writeBox(box, fileWithoutExtension + ".png", PictureFormat::Png);
}

}  // namespace zovo
