// Renders one camera frame from the scene: a weighted sum of the scene's
// layers, camera noise, and the pixel format's packing.
#pragma once

#include <cstdint>
#include <vector>

namespace zovo::sim {

enum class PixelFormat { Mono8, Mono12, Mono12Packed };

/// Bytes of pixel data of a width x height image.
uint32_t imageBytes(PixelFormat format, uint32_t width, uint32_t height);
/// The format of a feature text ("Mono8", ...); false for others.
bool pixelFormatFromText(const char* text, PixelFormat& format);
const char* pixelFormatText(PixelFormat format);

/// What a frame shows: value(x) = offset + healthyGain * healthy(x) +
/// stressedGain * stressed(x) + remissionGain * remission(x), in 12-bit
/// counts, before noise. Layers are row-major at `sceneWidth`.
struct RenderJob {
  const float* healthy = nullptr;
  const float* stressed = nullptr;
  const float* remission = nullptr;  ///< may be null when remissionGain is 0
  uint32_t sceneWidth = 0, sceneHeight = 0;
  uint32_t offsetX = 0, offsetY = 0;  ///< region of interest on the sensor
  uint32_t width = 0, height = 0;     ///< output size (after binning)
  uint32_t binH = 1, binV = 1;
  float offset = 0, healthyGain = 0, stressedGain = 0, remissionGain = 0;
  float gamma = 1;
  PixelFormat format = PixelFormat::Mono12;
  uint64_t noiseKey = 0;  ///< picks this frame's noise; the same key gives the same noise
};

/// Renders frames; holds the noise tables. Not thread-safe: one owner.
class FrameRenderer {
 public:
  /// Noise sigma^2 = readNoise^2 + shotNoise^2 * signal, in 12-bit counts.
  FrameRenderer(double readNoise12, double shotNoise12);
  /// Writes imageBytes(job.format, width, height) bytes to `out`.
  void render(const RenderJob& job, uint8_t* out);

 private:
  float read2_, shot2_;
  std::vector<uint16_t> row_;
  std::vector<float> sum_;
};

}  // namespace zovo::sim
