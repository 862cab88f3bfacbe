// The Image page on a display (run under Xvfb): every image kind of a stored
// record in its display palette, the analysis band, and the pulse frame
// window. The screen's pixels are taken back and compared with the colour
// the palette gives the shown value; the pictures are left in the build
// folder for review ("image_<kind>_<display>.png").
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <chrono>
#include <filesystem>

#include "instrument/image_display.h"
#include "instrument/vedozed_library.h"
#include "main/record_browser.h"
#include "main/image_views.h"
#include "main/program.h"
#include "main/pulse_frames.h"
#include "main/ui/image_box_view.h"
#include "main/ui/image_page.h"
#include "main/ui/pulse_frame_window.h"
#include "platform/program_state.h"
#include "support/frame_fixtures.h"
#include "support/screen_shots.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

using test::onScreen;
using test::saveShot;
using test::waitFor;

using namespace std::chrono_literals;

QRgb rgb(uint32_t c) { return c & 0xFFFFFF; }

// Frames made of blocks of 80 x 80 pixels, each block one value: the screen
// shows each block as a patch of one colour, whatever its scale.
SharedWorkingFrame blocks(int base, int step) {
  return test::workingFrameOf([=](int x, int y) { return base + step * ((x / 80) + 8 * (y / 80)); });
}

class ImagePageOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.dialogs = &dialogs_;
    env_.programFolder = home_.path();
    env_.openCameraLibrary = [](const std::filesystem::path&) { return std::unique_ptr<VedozedApi>(); };
    env_.post = [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); };
    p_ = std::make_unique<Program>(std::move(env_));
    TVideoRptSet& rs = p_->recordSet();
    rs.setMemoryProbe([] { return std::optional<uint64_t>(uint64_t(1) << 34); });
    rs.setNotice([](const std::string&) {});
    TVideoHeader& h = p_->recordHeader();
    rs.newSet(&h, TsetTyp::OnlineSet, false);
    h.set_Date("05.03.24");
    h.set_time("10:00:00");
    // A leaf whose Fo, Fm and remission change from block to block.
    h.FoFrame = test::frameOf([](int x, int y) { return 150 + 4 * (x / 80) + 3 * (y / 80); });
    h.FmFrame = test::frameOf([](int x, int y) { return 700 + 30 * (x / 80) - 20 * (y / 80); });
    h.IRFrame = test::frameOf([](int x, int y) { return 600 + 40 * (x / 80) + 10 * (y / 80); });
    h.RedFrame = test::frameOf([](int x, int y) { return 100 + 20 * (y / 80) + 5 * (x / 80); });
    for (int k = 0; k < 2; ++k) {
      auto r = std::make_unique<TVideoFldat>();
      r->Date = "05.03.24";
      r->Time = k == 0 ? "10:01:00" : "10:02:00";
      r->data.PAR = 300 + 200 * k;
      r->data.FoStrFrame = blocks(250 + 20 * k, 3);
      r->data.FmStrFrame = blocks(500 - 40 * k, 6);
      rs.append(std::move(r));
    }
    page_ = std::make_unique<ImagePage>(p_->run(), p_->recordBrowser(), p_->imageViews(), p_->aoiEditor(),
                                        p_->absMeasurement());
    page_->resize(1100, 760);
    page_->show();
    ASSERT_TRUE(waitFor([&] { return page_->windowHandle() && page_->windowHandle()->isExposed(); }));
  }
  void TearDown() override {
    page_.reset();
    p_.reset();
  }

  /// The colour the screen shows at image pixel (x, y).
  QRgb screenAt(const QImage& shot, int x, int y) {
    ImageBoxView* v = page_->imageView();
    const QRect r = v->imageRect();
    const QPoint at = v->mapTo(page_.get(), r.topLeft()) +
                      QPoint((2 * x + 1) * r.width() / (2 * kImageWidth), (2 * y + 1) * r.height() / (2 * kImageHeight));
    return shot.pixel(at) & 0xFFFFFF;
  }

  test::TempDir home_;
  QuietDialogs dialogs_;
  ProgramEnv env_;
  std::unique_ptr<Program> p_;
  std::unique_ptr<ImagePage> page_;
};

TEST_F(ImagePageOnScreen, EveryImageKindInItsPalette) {
  MainControls& c = p_->controls();
  RecordBrowser& browser = p_->recordBrowser();
  const char* displays[] = {"bw", "color", "expanded", "fmscaled"};
  Palette32 falseColours{};
  makeFalseColourPalette(10, falseColours);
  int checked = 0;
  for (int kind = 0; kind < int(imageTypeItems().size()); ++kind) {
    // Each kind in one of the four displays, in turn.
    const int display = kind % 4;
    c.display.setIndex(display);
    c.imageType.setIndex(kind);
    browser.animateBar.setValue(2);
    browser.AnimateBarChange();
    const QImage shot = onScreen(*page_);
    const std::string name = "image_" + std::to_string(kind) + "_" + displays[display] + ".png";
    ASSERT_TRUE(saveShot(shot, name));
    // The centres of a few blocks: the colour of the shown value.
    const Bildfeld& shown = p_->picture().shownImage();
    const int shift = displayShift(), fs = fullScale();
    for (const auto& [x, y] : {std::pair{40, 40}, std::pair{360, 200}, std::pair{600, 440}}) {
      const uint16_t v = test::at(shown, x, y);
      const int level = std::min(std::min<int>(v, fs) >> shift, 255);
      const QRgb seen = screenAt(shot, x, y);
      if (display == kDisplayBW) {
        EXPECT_EQ(seen, qRgb(level, level, level) & 0xFFFFFF) << name << " at " << x << "," << y;
        ++checked;
      } else if (display == kDisplayColor) {
        EXPECT_EQ(seen, rgb(falseColours[size_t(level)])) << name << " at " << x << "," << y;
        ++checked;
      } else {
        // The expanded and the Fm-scaled colours: what the box holds.
        EXPECT_EQ(seen, page_->imageView()->image().pixel(x, y) & 0xFFFFFF) << name << " at " << x << "," << y;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 18 * 3);
}

// The analysis page paints the band between its limits red on a grey image.
TEST_F(ImagePageOnScreen, TheAnalysisBandIsRed) {
  MainControls& c = p_->controls();
  RecordBrowser& browser = p_->recordBrowser();
  c.display.setIndex(kDisplayBW);
  c.imageType.setIndex(kImageF);
  browser.animateBar.setValue(1);
  browser.AnimateBarChange();
  browser.sidePage.setIndex(1);
  // F of record 1: 250 + 3 b over the blocks b = 0 .. 47, displayed 62 .. 97.
  browser.lowBar.setValue(255 - 70);
  browser.highBar.setValue(255 - 80);
  const QImage shot = onScreen(*page_);
  ASSERT_TRUE(saveShot(shot, "image_analysis_band.png"));
  int red = 0, grey = 0;
  for (int b = 0; b < 48; ++b) {
    const int x = (b % 8) * 80 + 40, y = (b / 8) * 80 + 40;
    const int level = (250 + 3 * b) >> displayShift();
    const QRgb seen = screenAt(shot, x, y);
    if (level >= 70 && level <= 80) {
      EXPECT_EQ(seen, 0xFF0000u) << "block " << b;
      ++red;
    } else {
      EXPECT_EQ(seen, qRgb(level, level, level) & 0xFFFFFF) << "block " << b;
      ++grey;
    }
  }
  EXPECT_GT(red, 0);
  EXPECT_GT(grey, 0);
  int pixels = 0;
  for (int b = 0; b < 48; ++b) {
    const int level = (250 + 3 * b) >> displayShift();
    pixels += (level >= 70 && level <= 80) ? 80 * 80 : 0;
  }
  EXPECT_EQ(browser.areaPixels(), pixels);
}

// The pulse frame window with a pulse's frames: the screens show them.
TEST_F(ImagePageOnScreen, ThePulseFrameWindow) {
  std::array<FrameBuffer, kSpFrameCount> frames;
  PulseFrameSet set;
  for (int j = 0; j < kSpFrameCount; ++j) {
    frames[size_t(j)] = test::frameOf([j](int x, int y) {
      const int d = (x - 320) * (x - 320) + (y - 240) * (y - 240);
      return d < 150 * 150 ? 200 + 12 * j + (j % 2 ? 0 : 300) : 20;
    });
    set.frames[size_t(j)] = frames[size_t(j)].get();
    set.ids[size_t(j)] = uint32_t(5000 + j);
    set.status[size_t(j)] = uint8_t(j % 2 ? 0x40 : 0x31);
  }
  PulseFrameView& v = p_->imageViews().pulseFrames();
  Palette32 grey{};
  for (int i = 0; i < 256; ++i) grey[size_t(i)] = uint32_t(i) * 0x010101u;
  v.copyPalette(grey);
  v.showPulseFrames(set, 0, nullptr);
  PulseFrameWindow w(p_->imageViews());
  w.resize(1500, 800);
  w.show();
  ASSERT_TRUE(waitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
  const QImage shot = onScreen(w);
  ASSERT_TRUE(saveShot(shot, "pulse_frames.png"));
  for (int i : {1, 2}) {
    ImageBoxView* s = w.frameScreen(i);
    const QPoint centre = s->mapTo(&w, s->imageRect().center());
    const int level = std::min((200 + 12 * (i - 1) + (i % 2 ? 300 : 0)) >> displayShift(), 255);
    EXPECT_EQ(shot.pixel(centre) & 0xFFFFFF, qRgb(level, level, level) & 0xFFFFFF) << "F" << i;
  }
  ImageBoxView* d = w.diffScreen(1);
  const int diff = (300 - 12) >> displayShift();
  EXPECT_EQ(shot.pixel(d->mapTo(&w, d->imageRect().center())) & 0xFFFFFF, qRgb(diff, diff, diff) & 0xFFFFFF);
}

}  // namespace
}  // namespace zovo

int main(int argc, char** argv) {
  zovo::ProgramStateScope state;
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
