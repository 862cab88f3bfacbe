// Frame rendering with noise and pixel packing.
#include "sim/frame_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "sim/random.h"

namespace zovo::sim {

namespace {

// The table's positions are masked with kNoiseSize - 1, which works only while the size stays a
// power of two (2^18 = 262144).
constexpr uint32_t kNoiseBits = 18;
constexpr uint32_t kNoiseSize = 1u << kNoiseBits;

/// One shared table of standard normal numbers; a frame reads it from a
/// position its key picks. Never freed: the process's bench may still render
/// while the program's statics are being destroyed at exit.
const std::vector<float>& noiseTable() {
  static const std::vector<float>* const table = [] {
    // 4096 extra entries past kNoiseSize let a row that starts at any masked position read up to
    // 4096 values without wrapping.
    auto* t = new std::vector<float>(kNoiseSize + 4096);
    // A fixed seed makes the table the same in every run, so one noiseKey always gives the same
    // frame noise.
    Rng rng(0x5EED, 3);
    for (auto& v : *t) v = static_cast<float>(rng.normal());
    return t;
  }();
  return *table;
}

}  // namespace

// The product is taken in 64 bits. Mono12Packed rounds odd pixel counts up: 3 pixels give (9 + 1)
// / 2 = 5 bytes.
uint32_t imageBytes(PixelFormat format, uint32_t width, uint32_t height) {
  const uint64_t n = static_cast<uint64_t>(width) * height;
  switch (format) {
    case PixelFormat::Mono8: return static_cast<uint32_t>(n);
    case PixelFormat::Mono12: return static_cast<uint32_t>(n * 2);
    case PixelFormat::Mono12Packed: return static_cast<uint32_t>((n * 3 + 1) / 2);
  }
  return 0;
}

bool pixelFormatFromText(const char* text, PixelFormat& format) {
  if (!text) return false;
  if (!std::strcmp(text, "Mono8")) format = PixelFormat::Mono8;
  else if (!std::strcmp(text, "Mono12")) format = PixelFormat::Mono12;
  else if (!std::strcmp(text, "Mono12Packed")) format = PixelFormat::Mono12Packed;
  else return false;
  return true;
}

const char* pixelFormatText(PixelFormat format) {
  switch (format) {
    case PixelFormat::Mono8: return "Mono8";
    case PixelFormat::Mono12: return "Mono12";
    case PixelFormat::Mono12Packed: return "Mono12Packed";
  }
  return "";
}

FrameRenderer::FrameRenderer(double readNoise12, double shotNoise12)
    : read2_(static_cast<float>(readNoise12 * readNoise12)), shot2_(static_cast<float>(shotNoise12 * shotNoise12)) {}

void FrameRenderer::render(const RenderJob& job, uint8_t* out) {
  const std::vector<float>& noise = noiseTable();
  const uint64_t key = mix64(job.noiseKey);
  // The mixed key's low 32 bits pick the first row's start, and bits 32..47 pick the row step.
  uint32_t pos = static_cast<uint32_t>(key) & (kNoiseSize - 1);
  // An odd row step keeps rows of one frame from repeating each other's noise.
  const uint32_t rowStep = (static_cast<uint32_t>(key >> 32) & 0xFFFF) | 1;
  // The remission layer is read only when its gain is non-zero too.
  const bool remission = job.remission && job.remissionGain != 0;
  const bool binned = job.binH > 1 || job.binV > 1;
  // Binned pixels are averaged rather than summed: a 2 x 2 bin scales by 0.25.
  const float binScale = 1.0f / static_cast<float>(job.binH * job.binV);
  const float read2 = read2_, shot2 = shot2_;
  std::vector<uint16_t> gammaLut;
  // The gamma table maps 12-bit values to 12-bit values by v^(1/gamma). For gamma 2, v = 1024
  // gives 4095 * sqrt(0.25) = 2047.5, which rounds to 2048.
  if (job.gamma != 1.0f) {
    gammaLut.resize(4096);
    for (int v = 0; v < 4096; ++v)
      gammaLut[v] = static_cast<uint16_t>(std::lround(4095.0 * std::pow(v / 4095.0, 1.0 / job.gamma)));
  }
  row_.resize(job.width);
  sum_.resize(job.width);
  uint64_t packedPos = 0;
  const uint32_t w = job.width;

  for (uint32_t y = 0; y < job.height; ++y) {
    const float* n = noise.data() + pos;
    // Each row moves the start on by rowStep * 977, wrapped by the mask; n keeps pointing at this
    // row's start.
    pos = (pos + rowStep * 977u) & (kNoiseSize - 1);
    float* sum = sum_.data();
    if (!binned) {
      const size_t base = static_cast<size_t>(job.offsetY + y) * job.sceneWidth + job.offsetX;
      const float* h = job.healthy + base;
      const float* s = job.stressed + base;
      // Without remission, r aliases h and rg is 0, so the same loop runs and adds nothing for
      // that layer.
      const float* r = remission ? job.remission + base : h;
      const float rg = remission ? job.remissionGain : 0.0f;
      for (uint32_t x = 0; x < w; ++x)
        sum[x] = job.offset + job.healthyGain * h[x] + job.stressedGain * s[x] + rg * r[x];
    } else {
      for (uint32_t x = 0; x < w; ++x) {
        float acc = 0;
        for (uint32_t by = 0; by < job.binV; ++by) {
          const size_t base =
              static_cast<size_t>(job.offsetY + y * job.binV + by) * job.sceneWidth + job.offsetX + x * job.binH;
          for (uint32_t bx = 0; bx < job.binH; ++bx) {
            acc += job.healthyGain * job.healthy[base + bx] + job.stressedGain * job.stressed[base + bx];
            if (remission) acc += job.remissionGain * job.remission[base + bx];
          }
        }
        // The offset is added once, after averaging, so binning does not scale it.
        sum[x] = job.offset + acc * binScale;
      }
    }
    // Noise, clipping to 12 bits and rounding, written to vectorise.
    uint16_t* row = row_.data();
    for (uint32_t x = 0; x < w; ++x) {
      const float v = sum[x];
      // A negative signal adds no shot noise; only the read noise remains.
      const float sigma = std::sqrt(read2 + shot2 * std::max(v, 0.0f));
      const float noisy = std::min(std::max(v + sigma * n[x], 0.0f), 4095.0f);
      // Adding 0.5 before truncating rounds to the nearest count, since noisy is never negative.
      row[x] = static_cast<uint16_t>(static_cast<int32_t>(noisy + 0.5f));
    }
    if (!gammaLut.empty())
      for (uint32_t x = 0; x < w; ++x) row[x] = gammaLut[row[x]];

    switch (job.format) {
      case PixelFormat::Mono8: {
        uint8_t* o = out + static_cast<size_t>(y) * w;
        // Mono8 keeps the top 8 of the 12 bits: 4095 becomes 255.
        for (uint32_t x = 0; x < w; ++x) o[x] = static_cast<uint8_t>(row[x] >> 4);
        break;
      }
      case PixelFormat::Mono12: {
        // Little-endian 16-bit words, as the host holds them.
        static_assert(std::endian::native == std::endian::little);
        std::memcpy(out + static_cast<size_t>(y) * w * 2, row, static_cast<size_t>(w) * 2);
        break;
      }
      case PixelFormat::Mono12Packed: {
        // Two pixels in three bytes: B0 = p0 bits 11..4, B1 = p0 bits 3..0 |
        // p1 bits 3..0 << 4, B2 = p1 bits 11..4. Pixels run on across rows.
        uint32_t x = 0;
        // The pair loop runs only when this row starts on an even packed pixel. An odd width
        // leaves the row's last pixel to the tail loop. With width 3, that means the second row
        // starts at pixel 3, which is odd, so the whole row takes the per-pixel path.
        if (packedPos % 2 == 0) {
          uint8_t* o = out + packedPos / 2 * 3;
          for (; x + 1 < w; x += 2, o += 3) {
            const uint16_t p0 = row[x], p1 = row[x + 1];
            o[0] = static_cast<uint8_t>(p0 >> 4);
            o[1] = static_cast<uint8_t>((p0 & 0x0F) | (p1 & 0x0F) << 4);
            o[2] = static_cast<uint8_t>(p1 >> 4);
          }
          packedPos += x;
        }
        for (; x < w; ++x, ++packedPos) {
          const uint16_t p = row[x];
          uint8_t* o = out + packedPos / 2 * 3;
          if ((packedPos & 1) == 0) {
            o[0] = static_cast<uint8_t>(p >> 4);
            o[1] = static_cast<uint8_t>(p & 0x0F);
          } else {
            // The even pixel before this one already wrote its low nibble into o[1], so this
            // pixel's nibble is ORed into the upper half.
            o[1] = static_cast<uint8_t>(o[1] | ((p & 0x0F) << 4));
            o[2] = static_cast<uint8_t>(p >> 4);
          }
        }
        break;
      }
    }
  }
}

}  // namespace zovo::sim
