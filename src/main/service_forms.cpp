// The service forms.
#include "main/service_forms.h"

#include <algorithm>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/device_family.h"
#include "main/file_dialogs.h"
#include "main/program_context.h"
#include "model/zoom_rec.h"
#include "model/frames.h"
#include "platform/atomic_file.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

// BMP header fields are little-endian, so the low byte goes first.
void put16(std::string& b, uint32_t v) {
  b += char(v & 0xFF);
  b += char((v >> 8) & 0xFF);
}
// Two halves, low half first: 0x00010203 is written as the bytes 03 02 01 00.
void put32(std::string& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

}  // namespace

// Builds a whole 8-bit grey BMP in memory: a 14-byte file header, a 40-byte info header, a
// 256-entry palette, then the rows, each padded to a multiple of 4 bytes.
std::string bmp8Bytes(const std::vector<uint8_t>& pixels, int width, int height) {
  // Negative sizes become 0, which gives a file with headers and palette but no pixel rows.
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Rounds the row length up to a multiple of 4: a width of 5 gives a stride of 8, that is 3
  // padding bytes per row.
  const uint32_t stride = (uint32_t(width) + 3) & ~3u;
  // The pixel data begins after both headers and the 1024-byte palette: 14 + 40 + 1024 = 1078.
  const uint32_t offset = 14 + 40 + 256 * 4;
  const uint32_t imageBytes = stride * uint32_t(height);
  std::string b;
  b.reserve(offset + imageBytes);
  b += "BM";
  // Total file size; a 5 x 2 image gives 1078 + 8 * 2 = 1094.
  put32(b, offset + imageBytes);
  // The two reserved 16-bit words are zero.
  put32(b, 0);
  put32(b, offset);
  // 40 is the size of the info header that follows.
  put32(b, 40);
  put32(b, uint32_t(width));
  put32(b, uint32_t(height));  // bottom-up
  // One colour plane and 8 bits per pixel, so each pixel is a palette index.
  put16(b, 1);
  put16(b, 8);
  // 0 means no compression; the image size comes next.
  put32(b, 0);  // no compression
  put32(b, imageBytes);
  // 2835 pixels per metre, horizontally and vertically.
  put32(b, 2835);  // 72 dpi
  put32(b, 2835);
  // All 256 palette colours are in use; 0 important colours means all of them count.
  put32(b, 256);
  put32(b, 0);
  // Entry i is the grey (i, i, i) with a zero fourth byte, so each pixel's value reads directly as
  // its grey level.
  for (uint32_t i = 0; i < 256; ++i) put32(b, i | i << 8 | i << 16);
  // A positive height means bottom-up storage, so the last row of `pixels` is written first.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      // If `pixels` is shorter than width * height, the missing pixels are written as 0 (black)
      // and nothing is read past its end.
      b += char(i < pixels.size() ? pixels[i] : 0);
    }
    // Fills the row up to its stride with zero bytes.
    b.append(stride - uint32_t(width), '\0');
  }
  return b;
}

void writeBmp8(const std::filesystem::path& file, const std::vector<uint8_t>& pixels, int width, int height) {
  writeFileAtomic(file, bmp8Bytes(pixels, width, height));
}

// ---- Extended Settings ---------------------------------------------------------------------

const std::array<ExtendedSettings::BarInfo, ExtendedSettings::kBars>& ExtendedSettings::bars() {
  // A function-local static, built on the first call. Each entry holds the bar control's name and
  // its short label.
  static const std::array<BarInfo, kBars> b{{{"GainScrollBar", "Gain"},
                                             {"BrightScrollBar", "Bright"},
                                             {"PulseScrollBar", "Pulse"},
                                             {"widthScrollBar", "Win."},
                                             {"IR_ScrollBar", "IR"},
                                             {"AL_ScrollBar", "AL"},
                                             {"Red_ScrollBar", "Red"},
                                             {"FR_ScrollBar", "FR"},
                                             {"MLdelayScrollBar", "Trig_ML"},
                                             {"AL_MLScrollBar", "AL-ML"},
                                             {"TriggerDelay_ScrollBar", "Delay"}}};
  return b;
}

ExtendedSettings::ExtendedSettings(ProgramContext& run) : run_(run) {}

// Pulse, Width, AL, FR and ALML are the main controls' service bars, shared with the rest of the
// program; the other bars are this form's own spin values.
SpinValue& ExtendedSettings::bar(Bar b) {
  MainControls::ServiceBars& s = run_.controls().service;
  switch (b) {
    case Gain: return gain_;
    case Bright: return bright_;
    case Pulse: return s.pulse;
    case Width: return s.width;
    case IR: return ir_;
    case AL: return s.al;
    case Red: return red_;
    case FR: return s.fr;
    case MLdelay: return mlDelay_;
    case ALML: return s.alMl;
    case TriggerDelay:
    case kBars: break;
  }
  // TriggerDelay, kBars and any value outside the enum all end here, so a valid reference is
  // always returned.
  return triggerDelay_;
}

// The gain's upper limit is the camera's maximum when it lies between 2 and 999, and 10 otherwise
// or without a camera. For example, getMaxGain() returning 0 gives limits of 1 to 10.
void ExtendedSettings::takeCameraLimits() {
  TDCAMCamera* cam = run_.camera();
  const int max = cam ? cam->getMaxGain() : 10;
  gain_.setLimits(1, max >= 2 && max <= 999 ? max : 10);
}

// Gain is shown as plain digits; every other bar is padded to six characters, so 42 shows as "
// 42".
std::string ExtendedSettings::barText(Bar b) {
  const int v = bar(b).value();
  return b == Gain ? std::to_string(v) : formatC("%6d", v);
}

// The value read back after setValue, not the argument, is what goes to the device or camera.
void ExtendedSettings::barMoved(Bar b, int value) {
  SpinValue& s = bar(b);
  s.setValue(value);
  const int v = s.value();
  TVovozuzi* dev = run_.device();
  TDCAMCamera* cam = run_.camera();
  switch (b) {
    case Gain:
      if (cam) cam->setGain(v);
      break;
    case Bright:
      if (cam) cam->setBright(v);
      break;
    case Pulse:
      if (dev) dev->setMLPulsewidth(v);
      // Moving Pulse also moves the Width bar to the camera's window width for that pulse. The
      // recursive call then sets the camera's pulse width.
      if (cam) barMoved(Width, cam->calcWindowWidth(v));
      break;
    case Width:
      if (cam) cam->setPulseWidth(v);
      break;
    case IR:
      if (dev) dev->setIR(v);
      // IR sets the camera's pulse width directly and leaves the Width bar unchanged.
      if (cam) cam->setPulseWidth(cam->calcWindowWidth(v));
      break;
    case AL:
      if (dev) dev->setALLamp(v);
      break;
    case Red:
      if (dev) dev->setRed(v);
      break;
    case FR:
      if (dev) dev->setFR(v);
      break;
    case MLdelay:
      // Both delays go out as a single byte; values above 255 wrap modulo 256.
      if (dev) dev->setMLdelay(uint8_t(v));
      break;
    case ALML:
      if (dev) dev->setAL_MLdelay(uint8_t(v));
      break;
    case TriggerDelay:
      if (cam) cam->setTriggerDelay(v);
      break;
    case kBars: break;
  }
}

// Clears the correction, takes the current diff frame as the new correction, reads it back as the
// Korr frame, and saves the zoom window of it as a grey BMP. Does nothing without a camera.
void ExtendedSettings::PictureKorrClick() {
  TDCAMCamera* cam = run_.camera();
  if (!cam) return;
  FrameBuffer live, korr;
  cam->resetKorr();
  cam->currentFrame(Frametyp::diff, live);
  cam->setPictureKorr(live.get());
  cam->currentFrame(Frametyp::Korr, korr);
  // The correction image of the zoom window as 8-bit grey.
  const TzoomRec& z = run_.zoom();
  // The zoom window's size is capped at the image size.
  const int w = int(std::min<uint32_t>(z.Fwidth, kImageWidth));
  const int h = int(std::min<uint32_t>(z.Fheight, kImageHeight));
  // Shifting brings sensor values toward 8 bits; anything still above 255 is clamped at 255.
  const int shift = displayShift();
  std::vector<uint8_t> pixels(size_t(std::max(w, 0)) * size_t(std::max(h, 0)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Clamping the coordinates makes a zoom window that reaches past the image repeat its edge
      // pixels instead of reading outside the frame.
      const int fx = std::clamp(z.FstartX + x, 0, int(kImageWidth) - 1);
      const int fy = std::clamp(z.FstartY + y, 0, int(kImageHeight) - 1);
      const int v = (*korr)[size_t(fx) + size_t(fy) * kImageWidth] >> shift;
      pixels[size_t(y) * size_t(w) + size_t(x)] = uint8_t(std::clamp(v, 0, 255));
    }
  // Beside the head's other files, not wherever the process happens to stand.
  writeBmp8(run_.dataPath() / kKorrFrameFile, pixels, w, h);
}

void ExtendedSettings::RadialKorrClick() {
  if (TDCAMCamera* cam = run_.camera()) cam->calcRadialKorr(Frametyp::Korr);
}

void ExtendedSettings::ResetKorrClick() {
  if (TDCAMCamera* cam = run_.camera()) cam->resetKorr();
}

// ---- Live Video ---------------------------------------------------------------------------

LiveVideoForm::LiveVideoForm(ProgramContext& run) : run_(run) {
  timer.onTimer = [this] { tick(); };
}

// Example: a default gain of 8 on a RODUD head halves to 4; a display shift of 4 then adds 6 * 2,
// giving 16. Without a camera the result is 1.
int LiveVideoForm::redGainDefault() const {
  TDCAMCamera* cam = run_.camera();
  if (!cam) return 1;
  int g = cam->getdefaultIRgain();
  if (run_.device() && run_.device()->getHead() == RODUD) g /= 2;
  const int shift = displayShift();
  if (shift > 2) g += 6 * (shift - 2);
  return g;
}

void LiveVideoForm::show() {
  closed_ = false;
  shown_ = true;
  // The first tick selects the NIR light and re-applies the NIR bar's value to the device and
  // camera.
  firstTick_ = true;
  timer.setEnabled(true);
}

void LiveVideoForm::tick() {
  if (firstTick_) {
    firstTick_ = false;
    light.setIndex(0);
    NIRScroll(nirBar.value());
  }
  const TDCAMCamera* cam = run_.camera();
  if (!cam) return;
  // Only the check box of the selected light is updated; the other keeps its last state.
  if (light.index() == 0) nirOverload.setChecked(cam->checkOverload());
  if (light.index() == 1) redOverload.setChecked(cam->checkOverload());
}

void LiveVideoForm::NIRScroll(int value) {
  nirBar.setValue(value);
  // Moving a bar also selects its light: NIR here, red in RedScroll.
  if (light.index() != 0) light.setIndex(0);
  if (TVovozuzi* dev = run_.device()) dev->setIR(nirBar.value());
  if (TDCAMCamera* cam = run_.camera()) cam->setPulseWidth(cam->calcWindowWidth(nirBar.value()));
  nirField.setText(std::to_string(nirBar.value()));
}

void LiveVideoForm::RedScroll(int value) {
  redBar.setValue(value);
  if (light.index() != 1) light.setIndex(1);
  if (TVovozuzi* dev = run_.device()) dev->setRed(redBar.value());
  if (TDCAMCamera* cam = run_.camera()) cam->setPulseWidth(cam->calcWindowWidth(redBar.value()));
  redField.setText(std::to_string(redBar.value()));
}

void LiveVideoForm::NIRClick() {
  light.setIndex(0);
  // NIR uses the computed default gain, whereas RedClick takes the main controls' redGain.
  if (TDCAMCamera* cam = run_.camera()) cam->setGain(redGainDefault());
  if (TVovozuzi* dev = run_.device()) {
    // Both do* calls come before switchLEDs, which every LED change in this form is followed by.
    dev->doRed(false);
    dev->doIR(true);
    dev->switchLEDs();
  }
}

void LiveVideoForm::RedClick() {
  light.setIndex(1);
  if (TDCAMCamera* cam = run_.camera()) cam->setGain(run_.controls().redGain.value());
  if (TVovozuzi* dev = run_.device()) {
    dev->doIR(false);
    dev->doRed(true);
    dev->switchLEDs();
  }
}

void LiveVideoForm::CloseClick() {
  // Stops the timer first, so no tick checks for overload after the lights are off.
  timer.setEnabled(false);
  if (TVovozuzi* dev = run_.device()) {
    dev->doIR(false);
    dev->doRed(false);
    dev->switchLEDs();
  }
  shown_ = false;
  closed_ = true;
}

// ---- Diver ---------------------------------------------------------------------------------

DiverForm::DiverForm(ProgramContext& run) : run_(run) {
  diverCmd.onChange = [this] { cmdChanged(); };
  timer.onTimer = [this] { tick(); };
  // Without a camera the status byte reads as 0, so tick sees the button as released.
  statusByte = [this]() -> uint8_t {
    const TDCAMCamera* cam = run_.camera();
    return cam ? cam->lastStatusByte.load() : 0;
  };
}

void DiverForm::show() { timer.setEnabled(true); }

void DiverForm::cmdChanged() {
  const int i = diverCmd.index();
  // Index 0 turns the LED off and keeps the last colour; indexes 1 to 3 give red, lime and yellow.
  static const uint32_t kColours[] = {kRed, kRed, kLime, kYellow};
  ledOn_ = i > 0;
  if (i > 0 && i < 4) ledColour_ = kColours[i];
  // The port goes only to a TVovozuzi_Reva device. For any other device, or none, the dynamic_cast
  // yields null and nothing is sent.
  if (auto* reva = dynamic_cast<TVovozuzi_Reva*>(run_.device()); reva && i >= 0 && i < 4)
    reva->setPort(uint8_t(i));
}

void DiverForm::tick() {
  // Bit 7 of the status byte means the button is pressed; beep runs on every tick while it is
  // held.
  const bool down = statusByte && (statusByte() & 0x80) != 0;
  if (down) {
    pressed_ = true;
    if (beep) beep();
    buttonColour_ = kLime;
  } else {
    buttonColour_ = kSilver;
    pressed_ = false;
  }
}

// ---- Measure Abs. --------------------------------------------------------------------------

MeasureAbsForm::MeasureAbsForm(ProgramContext& run, LiveVideoForm& liveVideo) : run_(run), live_(liveVideo) {
  timer.onTimer = [this] { tick(); };
  window.setVisible(false);
}

// Indexes 0 to 5 map to 2 to 18 seconds (index 3 gives 6000 ms); any other index gives
// kDesignedMs.
int MeasureAbsForm::intervalMs(int index) {
  static const int kMs[] = {2000, 3000, 4000, 6000, 10000, 18000};
  return index >= 0 && index < 6 ? kMs[index] : kDesignedMs;
}

void MeasureAbsForm::arm(int ms) {
  timer.setInterval(ms);
  timer.setEnabled(true);
}

void MeasureAbsForm::show() {
  ticks_ = 0;
  nirOverload_ = redOverload_ = false;
  shown_ = true;
  window.setVisible(true);
  // The first step runs after kNirLightDelayMs.
  arm(kNirLightDelayMs);
}

void MeasureAbsForm::tick() {
  // The timer works as a one-shot: each tick disables it, and a step that continues re-arms it.
  if (!shown_ || !timer.enabled()) return;
  timer.setEnabled(false);
  TDCAMCamera* cam = run_.camera();
  // What the exposure shows is judged on frames captured after its settling
  // time, however far the acquisition thread lags behind the camera.
  if (cam && ticks_ > 0) run_.acquisition().awaitFramesAfterNow(*cam);
  // Tick 0 switches on NIR. Tick 1 reads the NIR overload, then either closes (nirOnly) or
  // switches to red. Any later tick reads the red overload, switches red off, warns if needed and
  // closes.
  switch (ticks_++) {
    case 0:
      // The NIR light; its exposure settles for the interval.
      live_.NIRClick();
      arm(intervalMs(intervalIndex));
      return;
    case 1:
      nirOverload_ = cam && cam->checkOverload();
      if (nirOnly) return close();
      // Re-applying the red bar's own value sends the red intensity and selects the red light
      // before RedClick sets the gain and switches the LEDs.
      live_.RedScroll(live_.redBar.value());
      live_.RedClick();
      arm(intervalMs(intervalIndex));
      return;
    default: break;
  }
  redOverload_ = cam && cam->checkOverload();
  if (TVovozuzi* dev = run_.device()) {
    dev->doRed(false);
    dev->switchLEDs();
  }
  // Warns only when either exposure overloaded and dialogs are allowed; the message is timed at
  // 3000 ms.
  if ((nirOverload_ || redOverload_) && !run_.NoDialog) {
    run_.dialogs().beep();
    run_.timeMessage(kOverload, MsgType::Warning, mbOK, 3000, kResultOk);
  }
  close();
}

void MeasureAbsForm::close() {
  // onClosed runs only when the form was showing, so a repeated close does not call it again.
  const bool wasShown = shown_;
  // Clearing nirOnly means the next showing measures both lights unless it is set again.
  nirOnly = false;
  timer.setEnabled(false);
  shown_ = false;
  window.setVisible(false);
  if (wasShown && onClosed) {
    // Calls a copy, so the callback may replace onClosed while it runs.
    const std::function<void()> closed = onClosed;
    closed();
  }
}

}  // namespace zovo
