// The RGB-Fit and High Sens. pages' logic.
#include "main/rgb_fit_form.h"

#include <algorithm>
#include <cmath>

#include "fit/rgb_fit.h"
#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device_family.h"
#include "main/aoi_editor.h"
#include "main/corrections.h"
#include "main/image_views.h"
#include "main/measure_controls.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/record_road.h"
#include "model/rgb_gain.h"
#include "model/string_grid.h"
#include "model/zoom_rec.h"
#include "platform/message_log.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

constexpr uint32_t kGrey = 0xC0C0C0;
constexpr uint32_t kOutline = 0xFFFFFF;

/// Runs `fn` when the scope ends, however it ends.
template <typename Fn>
struct Finally {
  Fn fn;
  ~Finally() { fn(); }
};
template <typename Fn>
Finally(Fn) -> Finally<Fn>;

/// Sets a choice without running its handler.
void setQuietly(Choice& c, int index) {
  std::function<void()> h = std::move(c.onChange);
  c.setIndex(index);
  c.onChange = std::move(h);
}

}  // namespace

// ---- RGB-Fit ---------------------------------------------------------------------------

RgbFitForm::RgbFitForm(ProgramContext& run, MeasureControls& measure, Corrections& corrections, AoiEditor& editor,
                       ImageViews& views)
    : rgbColor(run.controls().rgb.color),
      aoiReset(views.resetOverlays),
      run_(run),
      measure_(measure),
      corrections_(corrections),
      editor_(editor) {
  rgbColor.onChange = [this] { rgbColorClick(); };
  fitColor.onChange = [this] { fitColorClick(true); };
  ref1.onClick = [this] { refClick(1, ref1.checked()); };
  ref2.onClick = [this] { refClick(2, ref2.checked()); };
  ref3.onClick = [this] { refClick(3, ref3.checked()); };
  for (SpinValue* s : {&GF, &DF, &BF, &RF}) s->onChange = [this] { fitColorClick(false); };
  resetBrightness.onClick = [this] {
    for (SpinValue* s : {&GF, &DF, &RF, &BF}) s->setValue(100);
  };
  rgbAvNr.onChange = [this] { rgbAvNrChange(); };
  measureButton.onClick = [this] { measureClick(); };
  tableOfRefs.onClick = [this] { tableOfRefsClick(); };
  rgbGain.onClick = [this] { rgbGainClick(); };
  fitCorr.onClick = [this] { fitCorrClick(); };
  help.onClick = [this] {
    if (openHelp) openHelp(kHelpTopic);
  };
  // The AOI group's "Reset" of the image, which also redraws this picture.
  ProgramEvents& ev = run_.events();
  const std::weak_ptr<bool> alive = alive_;
  ev.aoiPictureRedrawn.add([this, alive] {
    if (!alive.lock()) return;
    const TVovozuzi* dev = run_.device();
    if (dev && dev->getHead() == RGBhead) updateRGBPicture();
  });
  // The RGB head starts on blue, applied and shown; its saved references
  // take the place of the defaults.
  ev.headControls.add([this, alive] {
    if (!alive.lock()) return;
    TVovozuzi* dev = run_.device();
    const bool rgb = dev && dev->getHead() == RGBhead;
    rgbColor.setVisible(rgb);
    if (!rgb) return;
    setQuietly(rgbColor, 2);
    rgbColorClick();
    loadReferenceTable();
  });
  ev.measureChanged.add([this, alive](bool on) {
    if (alive.lock()) measureChanged(on);
  });
  // Without Measure the records keep their colour: the RGB head's choice shows.
  ev.offlineControls.add([this, alive] {
    if (!alive.lock()) return;
    const TVovozuzi* dev = run_.device();
    if (dev && dev->getHead() == RGBhead) rgbColor.setVisible(true);
  });
  rgbColor.setVisible(false);
  fitScreen.setBitCount(24);
}

RgbFitForm::~RgbFitForm() {
  rgbColor.onChange = nullptr;
}

void RgbFitForm::busy(bool on) {
  if (busyCursor) busyCursor(on);
}

void RgbFitForm::measureChanged(bool on) {
  // The measurement, the gains and the head's colour need live capture.
  const TVovozuzi* dev = run_.device();
  if (!dev || dev->getHead() != RGBhead) return;
  measureButton.setEnabled(on);
  rgbGain.setEnabled(on);
  rgbColor.setEnabled(on);
  // Shown measuring or not: the records keep their colour.
  rgbColor.setVisible(true);
}

double RgbFitForm::brightnessWeight(int p, bool blue) { return (200 - p) * (blue ? 0.06 : 0.03) + 0.25; }

uint32_t RgbFitForm::fitColour(double wR, double wD, double wG, double wB, int sRed, int sBrown, int sChloro,
                               int sCyano) {
  auto level = [](double v) { return uint32_t(std::clamp(std::nearbyint(v), 0.0, 255.0)); };
  const uint32_t r = level(wR * sRed + wD * sBrown);
  const uint32_t g = level(wG * sChloro + wD * sBrown);
  const uint32_t b = level(wB * sCyano);
  return r << 16 | g << 8 | b;
}

void RgbFitForm::rgbColorClick() {
  auto* dev = dynamic_cast<TVovozuzi_Orbix_rgb*>(run_.device());
  const int i = rgbColor.index();
  if (!dev || !dev->canRGB() || !run_.controls().measure.checked() || i < 0) return;
  static constexpr TrgbColor kColours[] = {RGBred, RGBgreen, RGBblue, RGBwhite};
  dev->set_RGB(kColours[i]);
  // The image correction of the colour: "W" shares blue's.
  measure_.imageCorrGroup.setIndex(i == 3 ? 3 : i + 1);
}

void RgbFitForm::fitColorClick(bool fromGroup) {
  if (fitColor.index() == kFit) {
    fitScreen.setBitCount(24);
    if (fromGroup) {
      fitScreen.withPlanes([](FrameBox::Planes& p) { std::fill(p.colours.begin(), p.colours.end(), kGrey); });
      fitScreen.invalidate();
      if (run_.env().processMessages) run_.env().processMessages();
    }
  } else {
    // The palette of the image view.
    std::array<RgbQuad, 256> palette{};
    run_.screen().withBitmap([&palette](const Dib8& d) { palette = d.palette(); });
    fitScreen.withBitmap([&palette](Dib8& d) { d.palette() = palette; });
    fitScreen.setBitCount(8);
  }
  updateRGBPicture();
}

size_t RgbFitForm::fitToZoom() {
  const TzoomRec& z = run_.zoom();
  const int w = std::clamp(int(z.Fwidth), 1, int(kImageWidth)), h = std::clamp(int(z.Fheight), 1, int(kImageHeight));
  if (fitScreen.width() != w || fitScreen.height() != h) fitScreen.setSize(w, h);
  return size_t(std::clamp(z.ZoomOffset(), 0, int(kImagePixels) - 1));
}

void RgbFitForm::drawAois(Dib8& dib, bool withMeans) {
  TVideoRptSet& set = run_.recordSet();
  const MainControls& c = run_.controls();
  // The bitmap shows the zoom window: the AOIs move by its start.
  const TzoomRec& z = run_.zoom();
  const int dx = z.zoomed ? z.FstartX : 0, dy = z.zoomed ? z.FstartY : 0;
  const auto eachAoi = [&](const std::function<void(int32_t, TBereich&)>& fn) {
    for (int32_t i = 0; i < set.Rangecount(); ++i) {
      TBereich& B = set.Bereich(i);
      if (dx || dy) B.move(-dx, -dy);
      Finally back{[&B, dx, dy] {
        if (dx || dy) B.move(dx, dy);
      }};
      fn(i, B);
    }
  };
  // The means come from the picture itself, before any outline is drawn
  // over it.
  if (withMeans) {
    aoiMeans_.assign(size_t(set.Rangecount()), 0.0);
    eachAoi([&](int32_t i, TBereich& B) { aoiMeans_[size_t(i)] = B.getDIBMean(dib); });
  }
  if (set.Rangecount() == 0 || !c.showAoi.checked()) return;
  eachAoi([&](int32_t i, TBereich& B) {
    const double mean = withMeans ? aoiMeans_[size_t(i)] : 255.0;
    B.drawOnDIB(dib, mean, withMeans && c.filledAoi.checked());
  });
}

void RgbFitForm::updateRGBPicture() {
  const int k = fitColor.index();
  if (k == kFit) {
    updateFitPicture();
    return;
  }
  if (k < 0) return;
  if (!work_) work_ = newFrame();
  run_.rgbData().getRGB(k + 1, work_.get());
  const Bildfeld& img = *work_;
  const size_t first = fitToZoom();
  fitScreen.withPlanes([&](FrameBox::Planes& p) {
    const int bw = p.bitmap.width();
    for (int y = 0; y < p.bitmap.height(); ++y) {
      const size_t s = first + size_t(y) * kImageWidth;
      if (s + size_t(bw) > kImagePixels) break;
      uint8_t* row = p.bitmap.scanLine(y);
      for (int x = 0; x < bw; ++x) {
        // A palette index: larger values are shown at the top of the scale.
        const uint16_t v = std::min<uint16_t>(img[s + size_t(x)], 255);
        row[x] = uint8_t(v);
        p.frame[size_t(x) + size_t(y) * size_t(bw)] = v;
      }
    }
    drawAois(p.bitmap, true);
  });
  fitScreen.invalidate();
}

void RgbFitForm::updateFitPicture() {
  const double wR = brightnessWeight(RF.value(), false), wD = brightnessWeight(DF.value(), false),
               wG = brightnessWeight(GF.value(), false), wB = brightnessWeight(BF.value(), true);
  TRGBdata& data = run_.rgbData();
  const int avNr = rgbAvNr.value();
  data.getFit(Schloro, fit_[1], avNr);
  data.getFit(Sbrown, fit_[2], avNr);
  data.getFit(Scyano, fit_[3], avNr);
  data.getFit(Sred, fit_[0], avNr);
  const Bildfeld &red = *fit_[0], &chloro = *fit_[1], &brown = *fit_[2], &cyano = *fit_[3];
  const size_t first = fitToZoom();
  fitScreen.withPlanes([&](FrameBox::Planes& p) {
    const int bw = p.bitmap.width();
    for (int y = 0; y < p.bitmap.height(); ++y) {
      const size_t s = first + size_t(y) * kImageWidth;
      if (s + size_t(bw) > kImagePixels) break;
      for (int x = 0; x < bw; ++x) {
        const size_t i = s + size_t(x);
        p.colours[size_t(x) + size_t(y) * size_t(bw)] = fitColour(wR, wD, wG, wB, red[i], brown[i], chloro[i], cyano[i]);
      }
    }
    // The AOI outlines (not filled), drawn on a blank bitmap and set white.
    // The bitmap needs a palette: on one of zeros every colour, the white of
    // the outline too, would be drawn as index 0, the blank.
    Dib8 outline(p.bitmap.width(), p.bitmap.height());
    outline.setGreyPalette();
    drawAois(outline, false);
    const uint8_t* o = outline.bits();
    for (size_t i = 0; i < p.colours.size() && i < size_t(outline.width()) * size_t(outline.height()); ++i)
      if (o[i]) p.colours[i] = kOutline;
  });
  fitScreen.invalidate();
  busy(false);
}

void RgbFitForm::refClick(int n, bool on) {
  run_.rgbData().FreigabeBasisFunction(n, on);
  busy(true);
  Finally restore{[this] { busy(false); }};
  updateRGBPicture();
}

void RgbFitForm::rgbAvNrChange() {
  busy(true);
  Finally restore{[this] { busy(false); }};
  run_.rgbData().calcFitFrames(rgbAvNr.value());
  updateRGBPicture();
}

void RgbFitForm::loadReferenceTable() {
  const std::filesystem::path file = run_.dataPath() / kRefTable;
  std::error_code ec;
  if (!RGBFit() || !std::filesystem::exists(file, ec)) return;
  StringGrid grid(4, 4);
  try {
    grid.loadFromFile(file);
  } catch (const std::exception& e) {
    run_.timeMessage(e.what(), MsgType::Warning, mbOK, 10000, kResultOk);
    return;
  }
  run_.rgbData().setFromGrid(grid);
}

void RgbFitForm::tableOfRefsClick() {
  if (!refDlg_) return;
  TRGBdata& data = run_.rgbData();
  data.copyToGrid(refDlg_->grid());
  const int r = refDlg_->show();
  if (r != kResultOk && r != kResultYes) return;
  try {
    refDlg_->save(run_.dataPath() / kRefTable);
  } catch (const std::exception& e) {
    run_.messageDlg(e.what(), MsgType::Error, mbOK);
  }
  if (r == kResultYes)
    data.setDefaultReferences();
  else
    data.setFromGrid(refDlg_->grid());
  busy(true);
  Finally restore{[this] { busy(false); }};
  data.calcFitFrames(rgbAvNr.value());
  updateRGBPicture();
}

void RgbFitForm::rgbGainClick() {
  if (!gainDlg_) return;
  MainControls::Rgb& g = run_.controls().rgb;
  gainDlg_->show("RGB Gain", true, g.redGain, g.blueGain, 0.3, 2.0);
  // What the dialog holds when it closes are the gains (also after a
  // measurement and Cancel).
  g.redGain = gainDlg_->red();
  g.blueGain = gainDlg_->blue();
}

void RgbFitForm::fitCorrClick() {
  if (!gainDlg_) return;
  // The gain dialog is borrowed: it holds the gains again however this ends.
  const MainControls::Rgb& g = run_.controls().rgb;
  Finally restore{[this, &g] { gainDlg_->setValues(g.redGain, g.blueGain); }};
  TRGBdata& data = run_.rgbData();
  double red = 1, blue = 1;
  data.getFitCorr(red, blue);
  if (gainDlg_->show("Fit Correction", false, red, blue, 0.5, 2.0) != kResultOk) return;
  data.setFitCorr(gainDlg_->red(), gainDlg_->blue());
  busy(true);
  Finally cursor{[this] { busy(false); }};
  data.calcFitFrames(rgbAvNr.value());
  updateRGBPicture();
}

void RgbFitForm::colourImagesLoaded() {
  busy(true);
  Finally restore{[this] { busy(false); }};
  run_.rgbData().calcFitFrames(rgbAvNr.value());
  setQuietly(fitColor, kFit);
  fitColorClick(false);
}

void RgbFitForm::colourExposure(int k, double fFactor) {
  TDCAMCamera* cam = run_.camera();
  // The head's colour (and its image correction).
  rgbColor.setIndex(k);
  // The head's light settles with the shortest damping, on the instrument's
  // time (the clock its frames come on).
  Acquisition& acquisition = run_.acquisition();
  SpinValue& damping = measure_.damping;
  const int keptDamping = damping.value();
  damping.setValue(2);
  acquisition.clock().sleepMs(2000);
  damping.setValue(keptDamping);
  FrameBuffer& shown = run_.picture().shownImageBuffer();
  if (cam) {
    // Frames of the colour before may still wait for an acquisition thread
    // that lags behind the camera: the average takes none of them.
    acquisition.awaitFramesAfterNow(*cam);
    acquisition.snapFoStrAv(*cam, run_.controls().highSens.foAverNr.value() * 100);
    cam->setF_Faktor(fFactor);
    cam->currentFrame(Frametyp::diff, shown);
  }
  run_.rgbData().setRGB(k + 1, shown.get());
  setQuietly(fitColor, k);
  fitColorClick(false);
}

void RgbFitForm::measureClick() {
  TDCAMCamera* cam = run_.camera();
  if (!run_.controls().measure.checked() || !cam) return;
  busy(true);
  measureButton.setEnabled(false);
  TimerState& capture = run_.picture().captureTimer();
  capture.setEnabled(false);
  run_.rgbData().reset();
  const double f = cam->getF_Faktor();
  Finally restore{[this, cam, f, &capture] {
    cam->setF_Faktor(f);
    capture.setEnabled(true);
    measureButton.setEnabled(true);
    busy(false);
  }};
  // Setting the item it already has runs no handler: run them once.
  if (rgbColor.index() == 0) {
    rgbColorClick();
    corrections_.ImageCorrGroupClick();
  }
  const MainControls::Rgb& g = run_.controls().rgb;
  colourExposure(kRed, f * g.redGain);
  colourExposure(kGreen, f);
  colourExposure(kBlue, f * g.blueGain);
  cam->setF_Faktor(f);
  run_.rgbData().calcFitFrames(rgbAvNr.value());
  setQuietly(fitColor, kFit);
  fitColorClick(false);
}

void RgbFitForm::measureRGBgainLoc() {
  TDCAMCamera* cam = run_.camera();
  if (!run_.controls().measure.checked() || !cam) return;
  TVideoRptSet& set = run_.recordSet();
  if (set.Rangecount() == 0) {
    run_.timeMessage("Please define an AOI.", MsgType::Warning, mbOK, 10000, kResultOk);
    return;
  }
  busy(true);
  TimerState& capture = run_.picture().captureTimer();
  capture.setEnabled(false);
  run_.rgbData().reset();
  const double f = cam->getF_Faktor();
  Finally restore{[this, cam, f, &capture] {
    cam->setF_Faktor(f);
    capture.setEnabled(true);
    busy(false);
  }};
  double m[3] = {0, 0, 0};
  for (int k = kRed; k <= kBlue; ++k) {
    colourExposure(k, f);
    m[k] = aoiMeans_.empty() ? 0.0 : aoiMeans_[0];
  }
  const auto gains = rgbGainsFromMeans(m[0], m[1], m[2]);
  if (!gains) {
    run_.timeMessage(kNoGainSignal, MsgType::Warning, mbOK, 10000, kResultOk);
    return;
  }
  MainControls::Rgb& g = run_.controls().rgb;
  g.redGain = gains->first;
  g.blueGain = gains->second;
  if (gainDlg_) gainDlg_->setValues(g.redGain, g.blueGain);
}

// ---- High Sens. --------------------------------------------------------------------------

HighSensForm::HighSensForm(ProgramContext& run, MeasureControls& measure, RecordRoad& road)
    : run_(run), measure_(measure), road_(road) {
  MainControls& mc = run_.controls();
  auto& hs = mc.highSens;
  hs.mlIntensM.onChange = [&mc] { mc.mlIntens.setValue(mc.highSens.mlIntensM.value()); };
  hs.dampingM.onChange = [this] {
    measure_.damping.setValue(run_.controls().highSens.dampingM.value());
  };
  hs.frequencyM.onChange = [&mc] { mc.frequency.setIndex(mc.highSens.frequencyM.index()); };
  hs.gainLowM.onChange = [&mc] {
    if (mc.highSens.spMl20.checked()) mc.gain.setValue(mc.highSens.gainLowM.value());
  };
  std::function<void()> before = std::move(hs.spMl20.onClick);
  hs.spMl20.onClick = [this, before] {
    if (before) before();
    specialGroup.setVisible(run_.controls().highSens.spMl20.checked());
  };
  specialGroup.setVisible(hs.spMl20.checked());
  adjFactorClick.onClick = [this] {
    if (!inputReal) return;
    double& a = run_.controls().highSens.adjFactor;
    if (auto v = inputReal("Adjustment Factor", a, kAdjFactorMin, kAdjFactorMax)) a = *v;
    showValues();
  };
  fmLimitClick.onClick = [this] {
    if (!inputReal) return;
    double& l = run_.controls().highSens.fmLimit;
    if (auto v = inputReal("Fm Limit", l, 0.0, 1.0)) {
      l = *v;
      showValues();
      if (yieldFilterRefresh) yieldFilterRefresh();
    }
  };
  fmLimitReset.onClick = [this] {
    run_.controls().highSens.fmLimit = 0.1;
    showValues();
    if (yieldFilterRefresh) yieldFilterRefresh();
  };
  measureAdjFactor.onClick = [this] { measureAdjFactorClick(); };
  defaultParameters.onClick = [this] { run_.controls().defaultSettings.click(); };
  const std::pair<Action*, int> helps[] = {
      {&specialHelp, kSpecialHelpTopic}, {&fmLimitHelp, kFmLimitHelpTopic}, {&foAveragingHelp, kFoAveragingHelpTopic}};
  for (const auto& [button, topic] : helps)
    button->onClick = [this, topic] {
      if (openHelp) openHelp(topic);
    };
  showValues();
}

void HighSensForm::showValues() {
  const auto& hs = run_.controls().highSens;
  adjFactorLabel.setText(formatC("%5.3f", hs.adjFactor));
  fmLimitLabel.setText(formatC("%4.2f", hs.fmLimit));
}

void HighSensForm::shown() {
  MainControls& mc = run_.controls();
  mc.highSens.dampingM.setValue(measure_.damping.value());
  mc.highSens.mlIntensM.setValue(mc.mlIntens.value());
  mc.highSens.frequencyM.setIndex(mc.frequency.index());
  mc.highSens.gainLowM.setValue(mc.gain.value());
  specialGroup.setVisible(mc.highSens.spMl20.checked());
  showValues();
}

void HighSensForm::measureAdjFactorClick() {
  TVideoRptSet& set = run_.recordSet();
  if (measuring_ || set.Rangecount() == 0 || !run_.controls().measure.checked()) return;
  // The measurement empties the record set: unsaved records are not dropped
  // without asking, and where nobody is to be asked (a peer holds the
  // program) not at all.
  if (set.Anzahl() > 0 && set.needsStoring()) {
    if (run_.NoDialog)
      return run_.notice(LogCategory::Records,
                         "The Fm normalization empties the record set: it was not measured, the unsaved records stay",
                         MsgType::Warning, 10000);
    if (run_.messageDlg("The Fm normalization empties the record set. Discard the unsaved records?",
                        MsgType::Confirmation, mbYes | mbNo) != kResultYes)
      return;
  }
  keptNoDialog_ = run_.NoDialog;
  keptFactor_ = run_.controls().highSens.adjFactor;
  run_.NoDialog = true;
  measuring_ = true;
  measureAdjFactor.setEnabled(false);
  try {
    road_.NewRecordButtonClick();
    run_.controls().highSens.adjFactor = 1.0;
    showValues();
    // On the standard Fm' at the routine's settings may lie below F (a
    // factor above 1).
    road_.request(RecordKind::Pulse, [this](const RecordOutcome& o) { finishNormalization(o); }, false);
  } catch (...) {
    finishNormalization(RecordOutcome{});
    throw;
  }
}

void HighSensForm::finishNormalization(const RecordOutcome& outcome) {
  if (!measuring_) return;
  double& factor = run_.controls().highSens.adjFactor;
  std::string why;
  {
    // Whatever happened: the set emptied, a new record begun, NoDialog and
    // the button as before.
    Finally restore{[this] {
      run_.NoDialog = keptNoDialog_;
      measuring_ = false;
      measureAdjFactor.setEnabled(true);
      showValues();
    }};
    TVideoRptSet& set = run_.recordSet();
    // F / Fm' of one fluorescence at the two settings; a leaf's (its Fm' far
    // above F) is no factor, and neither is a pulse without a record: the
    // factor stays as it was.
    if (outcome.status != RecordOutcome::Made) {
      why = "no record was made: " + recordOutcomeReason(outcome, OutcomeReader::Log);
    } else if (const TVideoFldat* rec = set.record(set.Anzahl()); !rec) {
      why = "no record was made";
    } else {
      const double fm = rec->data.FmStr[0], f = rec->data.FoStr[0];
      const double measured = fm > 0 ? f / fm : std::nan("");  // an Fm' without value is NaN
      if (measured >= kAdjFactorMin && measured <= kAdjFactorMax)
        factor = measured;
      else if (std::isfinite(measured))
        why = formatC("F / Fm' of AOI 1 is %5.3f, outside %.1f to %.1f: a fluorescence standard under the head gives it",
                      measured, kAdjFactorMin, kAdjFactorMax);
      else
        why = "AOI 1 has no Fm'";
    }
    if (!why.empty()) factor = keptFactor_;
    set.reset(false);
    road_.NewRecordButtonClick();
  }
  // Told once NoDialog is as before: the user at the window sees it.
  if (!why.empty())
    run_.notice(LogCategory::Settings, formatC("The Fm normalization factor stays %5.3f: ", factor) + why,
                MsgType::Warning, 10000);
}

}  // namespace zovo
