// The paint box's frame and bitmap: values, display levels, whole frames and
// writers on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "instrument/frame_sink.h"
#include "platform/numerics.h"

namespace zovo {
namespace {

// Copies the display level out through withBitmap, so the bitmap is read only inside the callback
// the box runs.
uint8_t levelAt(const FrameBox& box, int x, int y) {
  uint8_t v = 0;
  box.withBitmap([&](const Dib8& dib) { v = dib.pixel(x, y); });
  return v;
}

// Each case sets the global full scale before a new box is made. The level is the value scaled to
// 0..255, so 512 of 1023 gives 128 and 3 of 1023 gives 0, and any value at or above full scale
// gives 255. getPixel returns the value capped at 65535.
TEST(FrameBox, ValuesAndDisplayLevels) {
  struct Case {
    int fullScale, value, level;
  } cases[] = {
      {1023, 1023, 255}, {1023, 512, 128}, {1023, 3, 0},     {4095, 4095, 255}, {255, 255, 255},
      {65535, 65535, 255},
      {1023, 2000, 255},   // above full scale: the level stays the brightest, not 2000 >> 2 = 500 wrapped
      {1023, 70000, 255},  // the value itself is kept as 16 bits
  };
  for (const auto& c : cases) {
    setFullScale(c.fullScale);
    FrameBox box;
    box.setPixel(10, 20, c.value);
    EXPECT_EQ(box.getPixel(10, 20), std::min(c.value, 65535)) << c.fullScale << " " << c.value;
    EXPECT_EQ(levelAt(box, 10, 20), c.level) << c.fullScale << " " << c.value;
  }
}

// The raw value is held apart from the 8-bit bitmap, so painting the bitmap leaves getPixel
// unchanged. Coordinates outside 640x480 read 0, and writes there leave pixel (0,0) at 0.
TEST(FrameBox, ValueSurvivesAnotherDrawingOfTheBitmap) {
  FrameBox box;
  box.setPixel(639, 479, 777);
  box.withBitmap([](Dib8& dib) { dib.fill(3); });  // the main thread paints over the bitmap
  EXPECT_EQ(box.getPixel(639, 479), 777);
  EXPECT_EQ(box.getPixel(640, 0), 0);  // outside
  box.setPixel(-1, 0, 5);
  box.setPixel(0, 480, 5);
  EXPECT_EQ(box.getPixel(0, 0), 0);
}

TEST(FrameBox, WholeFramesAndTheRepaintRequest) {
  FrameBox box;
  int requests = 0;
  box.setRepaintRequest([&] { ++requests; });
  auto frame = newFrame();
  // Pixel i holds i mod 1024, so pixel (5,1) at index 645 holds 645 and shows level 645 >> 2 =
  // 161.
  for (size_t i = 0; i < kImagePixels; ++i) (*frame)[i] = uint16_t(i % 1024);
  box.drawFrame(frame.get());
  box.invalidate();
  // drawFrame and invalidate together lead to exactly one repaint request.
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(box.getPixel(5, 1), int((5 + 640) % 1024));
  EXPECT_EQ(levelAt(box, 5, 1), ((5 + 640) % 1024) >> 2);
  // A null frame sets every stored value to 0.
  box.drawFrame(nullptr);
  EXPECT_EQ(box.getPixel(5, 1), 0);
  EXPECT_THROW(box.setSize(2000, 2000), ERangeError);
}

TEST(FrameBox, ReaderNeverSeesAHalfWrittenFrame) {
  FrameBox box;
  auto dark = newFrame();
  auto bright = newFrame();
  bright->fill(1023);
  std::atomic<bool> stop{false};
  // The writer alternates between the two frames until stop is set, while the main thread reads
  // the bitmap 200 times.
  std::jthread writer([&] {
    for (int i = 0; !stop; ++i) box.drawFrame(i % 2 ? bright.get() : dark.get());
  });
  int torn = 0;
  for (int round = 0; round < 200; ++round) {
    // Unequal first and last bytes would mean the bitmap held parts of two frames. drawFrame must
    // therefore not run during the whole callback.
    box.withBitmap([&](const Dib8& dib) {
      const uint8_t first = dib.bits()[0];
      const uint8_t last = dib.bits()[kImagePixels - 1];
      if (first != last) ++torn;
    });
  }
  stop = true;
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace zovo
