// The video mode of the main window.
#include "main/video_mode.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/image_display.h"
#include "main/main_controls.h"
#include "main/measure_controls.h"
#include "main/picture_pipeline.h"
#include "main/picture_thread.h"
#include "main/program_context.h"
#include "model/zoom_rec.h"
#include "remote/ebrin.h"

namespace zovo {

// The live video's screen: the acquisition thread's NIR frames go into the
// image box as the fluorescence picture does (the zoom window of the frame,
// clipped at full scale, each pixel's display level through the box's
// palette). The window is handed over from the GUI thread.
class LiveVideoScreen final : public FrameSink {
 public:
  explicit LiveVideoScreen(FrameBox& box) : box_(box) {}
  void setWindow(const TzoomRec& z) {
    x_ = std::clamp(int(z.FstartX), 0, kImageWidth - 1);
    y_ = std::clamp(int(z.FstartY), 0, kImageHeight - 1);
    w_ = std::clamp(int(z.Fwidth), 1, kImageWidth - x_.load());
    h_ = std::clamp(int(z.Fheight), 1, kImageHeight - y_.load());
  }
  int getPixel(int x, int y) const override { return box_.getPixel(x, y); }
  void setPixel(int x, int y, int value) override { box_.setPixel(x, y, value); }
  void drawFrame(const Bildfeld* frame) override {
    const int x0 = x_, y0 = y_;
    const int fs = std::clamp(fullScale(), 0, 65535), shift = displayShift();
    box_.withPlanes([&](FrameBox::Planes& p) {
      const int bw = p.bitmap.width();
      const int w = std::min({bw, w_.load(), kImageWidth - x0});
      const int h = std::min({p.bitmap.height(), h_.load(), kImageHeight - y0});
      for (int y = 0; y < h; ++y) {
        uint16_t* frow = p.frame.data() + size_t(y) * size_t(bw);
        uint8_t* brow = p.bitmap.scanLine(y);
        const size_t s = size_t(x0) + size_t(y0 + y) * kImageWidth;
        for (int x = 0; x < w; ++x) {
          const uint16_t v = uint16_t(std::min<int>(frame ? (*frame)[s + size_t(x)] : 0, fs));
          frow[x] = v;
          brow[x] = displayValue(v, shift);
        }
      }
    });
  }
  void invalidate() override { box_.invalidate(); }

 private:
  FrameBox& box_;
  std::atomic<int> x_{0}, y_{0}, w_{kImageWidth}, h_{kImageHeight};
};

VideoMode::VideoMode(ProgramContext& run, MeasureControls& measure) : run_(run), measure_(measure) {
  run_.controls().videoMode.onChange = [this] { VideoModeClick(); };
}

VideoMode::~VideoMode() {
  // The camera draws into the live video's screen no more (its thread
  // stopped before the video mode goes).
  if (TDCAMCamera* cam = run_.camera(); cam && liveVideo_ && cam->screen() == liveVideo_.get())
    cam->setScreen(&run_.screen());
}

FrameSink& VideoMode::liveVideoScreen() {
  if (!liveVideo_) liveVideo_ = std::make_unique<LiveVideoScreen>(run_.screen());
  liveVideo_->setWindow(run_.zoom());
  return *liveVideo_;
}

void VideoMode::followZoom() {
  if (liveVideo_) liveVideo_->setWindow(run_.zoom());
}

void VideoMode::VideoModeClick() {
  MainControls& c = run_.controls();
  c.measure.setEnabled(true);
  if (!c.measure.checked()) {
    c.measure.setChecked(true);
    run_.clock().sleepMs(1000);
  }
  if (c.videoMode.index() != 1) return F_VideoClick();
  // Without dialogs (a remote command, a script) the live video stays on
  // until the choice goes back to "Fluorescence"; no window is shown.
  if (run_.NoDialog || !showLiveVideo) {
    IR_VideoClick();
    if (lightLiveVideoNir) lightLiveVideoNir();
    return;
  }
  TEbrin* remote = run_.remote();
  if (remote) remote->setBusy(true);
  const bool saveWas = saveButtonEnabled ? saveButtonEnabled() : false;
  c.measure.setEnabled(false);
  run_.state().measureHeld = "Live Video is shown";
  if (setSaveButtonEnabled) setSaveButtonEnabled(false);
  IR_VideoClick();
  showLiveVideo();
  c.videoMode.setIndex(0);  // its change runs F_VideoClick
  c.imageType.setIndex(kImageFt);
  c.measure.setEnabled(true);
  if (setSaveButtonEnabled) setSaveButtonEnabled(saveWas);
  if (remote) remote->setBusy(false);
}

void VideoMode::IR_VideoClick() {
  MainControls& c = run_.controls();
  PicturePipeline& picture = run_.picture();
  if (TPictureThread* t = run_.pictureThread()) t->suspend();
  picture.captureTimer().setEnabled(false);
  measure_.batteryTimer.setEnabled(false);
  picture.diffBildStopButtonClick();
  // The NIR picture in the palette of the fluorescence picture, without the
  // figures of the fluorescence picture (they come back with it).
  picture.lutClick();
  picture.clearFigures();
  TDCAMCamera* cam = run_.camera();
  TVovozuzi* dev = run_.device();
  if (cam) cam->setDataMode(TDataMode::Data10);
  if (c.alButton.checked()) c.alButton.setChecked(false);
  if (c.extBox.checked()) c.extBox.setChecked(false);
  if (dev) {
    dev->doML(false);
    dev->doIR(true);
    dev->doRed(false);
  }
  if (cam) {
    cam->MLkorrektur = false;
    if (liveVideoRedGain) cam->setGain(liveVideoRedGain());
    cam->setDamping(nirDurationClass);
  }
  if (dev) dev->switchLEDs();
  if (cam) {
    const bool mono = (dev && dev->IR_Durchlicht) || (dev && (dev->getHead() == RGBhead || dev->getHead() == Ruvik));
    // The overlay threads draw whole frames: the live video's screen shows
    // the zoom window of them.
    cam->setScreen(&liveVideoScreen());
    cam->run(mono ? TCameraMode::monoOverlay : TCameraMode::diffOverlay);
  }
}

void VideoMode::F_VideoClick() {
  MainControls& c = run_.controls();
  MeasureControls& m = measure_;
  PicturePipeline& picture = run_.picture();
  if (closeLiveVideo) closeLiveVideo();
  TDCAMCamera* cam = run_.camera();
  TVovozuzi* dev = run_.device();
  // The light and camera settings again, through their handlers.
  if (c.frequency.onChange) c.frequency.onChange();
  if (c.gain.onChange) c.gain.onChange();
  if (c.mlIntens.onChange) c.mlIntens.onChange();
  if (dev) {
    dev->doML(c.mlButton.checked());
    dev->doIR(false);
    dev->doRed(false);
    dev->switchLEDs();
  }
  if (cam) {
    cam->run(TCameraMode::None);
    if (cam->screen() == liveVideo_.get()) cam->setScreen(&run_.screen());
    cam->setDamping(m.damping.value());
  }
  if (c.measure.checked())
    picture.enableCapture();
  else
    c.measure.setChecked(true);
  picture.captureTimer().setEnabled(true);
  run_.screen().withPlanes([](FrameBox::Planes& p) { p.bitmap.fill(0); });
  if (TPictureThread* t = run_.pictureThread()) t->resume();
  picture.lutClick();
  m.batteryTimer.setEnabled(true);
}

}  // namespace zovo
