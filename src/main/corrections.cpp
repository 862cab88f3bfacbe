// The corrections of what the camera measures.
#include "main/corrections.h"

#include <algorithm>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/tiff_files.h"
#include "main/measure_controls.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "model/video_record_set.h"
#include "platform/text_format.h"

namespace zovo {

// The handlers keep `this` and the controls keep the handlers, so this object must outlive the
// controls in MeasureControls.
Corrections::Corrections(ProgramContext& run, MeasureControls& controls) : run_(run), c_(controls) {
  c_.fsFaktorClick.onClick = [this] { Fs_FaktorClick(); };
  c_.fFaktorClick.onClick = [this] { F_FaktorClick(); };
  c_.fKorrektur.onClick = [this] { F_KorrekturClick(); };
  c_.imageCorrGroup.onChange = [this] { ImageCorrGroupClick(); };
  c_.measureKorrFrame.onClick = [this] { MeasureKorrFrameButtonClick(); };
  c_.korrHelp.onClick = [this] { showCorrectionHelp(); };
  run_.controls().setZeroOffset.onClick = [this] { SetZeroOffset1Click(); };
}

// ---- Factors --------------------------------------------------------------------------------

bool Corrections::freeFactorchange() const {
  // For example, Measure off with five records still allows a change (view mode); Measure on with
  // an empty set allows it too.
  return !(run_.controls().measure.checked() && run_.recordSet().Anzahl() > 0);
}

void Corrections::teste_F_Faktorfreigabe() {
  const bool free = freeFactorchange();
  c_.fsKorrektur.setEnabled(free);
  c_.fKorrektur.setEnabled(free);
  // The labels look like edits while they can be changed.
  c_.fsFaktor.setEnabled(free);
  c_.fFaktor.setEnabled(free);
}

void Corrections::setFmFactor(double f) {
  fmFactor_ = f;
  c_.fsFaktor.setText(formatC("%5.3f", f));
}

void Corrections::setFFactor(double f) {
  fFactor_ = f;
  c_.fFaktor.setText(formatC("%5.3f", f));
  // Unlike setFmFactor, this also hands the new F factor to the camera when the " F Factor" box is
  // checked.
  F_KorrekturClick();
}

std::optional<double> Corrections::askFactor(const char* refused, const char* title, double now, double min,
                                             double max, double fallback) {
  if (!freeFactorchange()) {
    // The refusal is a warning that closes by itself after ten seconds.
    run_.timeMessage(refused, MsgType::Warning, mbOK, 10000, kResultOk);
    return std::nullopt;
  }
  // Without dialogs nothing is asked, and the factor and the set stay as they are.
  if (!dialogs_) return std::nullopt;
  return dialogs_->inputReal(title, now, min, max, "Recalc", "Default", fallback);
}

void Corrections::Fs_FaktorClick() {
  const std::optional<double> v = askFactor("For changing Fm factor start new record or go into View Mode!",
                                            "Fm Factor", fmFactor_, kFmFactorMin, kFmFactorMax, 1.0);
  // A closed dialog leaves the factor and every record untouched; a value is stored first, then
  // the whole set is recalculated with it.
  if (!v) return;
  setFmFactor(*v);
  recalcFmFactor();
}

void Corrections::F_FaktorClick() {
  const std::optional<double> v =
      askFactor("For changing F factor start new record!", "F Factor", fFactor_, kFFactorMin, kFFactorMax, 0.95);
  if (!v) return;
  setFFactor(*v);
  recalcFFactor();
}

void Corrections::recalcFmFactor() {
  run_.recordSet().apply_Fs_Factor(fmFactor_);
  afterFactorRecalc("Fm recalculation done.");
}

void Corrections::recalcFFactor() {
  run_.recordSet().apply_F_Factor(fFactor_);
  afterFactorRecalc("F recalculation done.");
}

void Corrections::afterFactorRecalc(const char* doneText) {
  TVideoRptSet& set = run_.recordSet();
  // The AOI values are worked out again from the changed records. `views_` is used without a
  // check, so setViews must have run.
  set.sethomogenAOIs(run_.controls().meanOverAoi.checked());
  // Every record's values changed: the kinetics chart is drawn again whole.
  views_->redrawCharts();
  if (!run_.controls().measure.checked()) views_->redrawShownRecord();
  // The notice is skipped for an empty set.
  if (set.Anzahl() > 0) run_.timeMessage(doneText, MsgType::Information, mbOK, 5000, kResultOk);
}

void Corrections::F_KorrekturClick() {
  // Unchecked, the camera gets 1.0; without a camera nothing is sent.
  if (TDCAMCamera* cam = run_.camera()) cam->setF_Faktor(c_.fKorrektur.checked() ? fFactor_ : 1.0);
}

// ---- Image correction and zero offset --------------------------------------------------------------

void Corrections::ImageCorrGroupClick() {
  TDCAMCamera* cam = run_.camera();
  const TVovozuzi* dev = run_.device();
  int item = c_.imageCorrGroup.index();
  // This head has only "Off" and the first memory. Index 2 or 3 is set back to 1; the changed
  // index runs this handler again, which does the work, so this run stops here.
  if (dev && dev->getHead() == VOROZ_RIZOV && item > 1) {
    c_.imageCorrGroup.setIndex(1);  // runs this handler again
    return;
  }
  // A correction frame can be measured only with a memory chosen and no binning on the camera.
  const bool binned = cam && cam->FcanBinning && run_.picture().binningBox().index() > 0;
  c_.measureKorrFrame.setEnabled(item > 0 && !binned);
  static const char* const kNames[] = {"", "CorrFrameMin", "CorrFrameActual", "CorrFrameMax"};
  static const char* const kRgbNames[] = {"", "CorrFrameRed", "CorrFrameGreen", "CorrFrameBlue"};
  // An index of -1 (nothing chosen) is handled as item 0: no name, and the correction is reset.
  item = std::clamp(item, 0, 3);
  // The name is kept even without a camera, so a later measurement saves under it.
  CorrFrameName_ = (dev && dev->getHead() == RGBhead ? kRgbNames : kNames)[item];
  if (!cam) return;
  if (item == 0)
    cam->resetKorr();
  else
    cam->loadKorrFrame(run_.dataPath() / (CorrFrameName_ + ".tif"));
}

void Corrections::showCorrectionHelp() {
  // There is no help in NoDialog mode or where no dialogs are set up.
  if (run_.NoDialog || !run_.env().dialogs) return;
  run_.dialogs().textDialog(
      "Image Correction",
      {"Wide lens apertures cause vignetting: the signal drops symmetrically towards the corners of the image.",
       "It shows with the correction \"Off\" on a homogeneously fluorescing sample.",
       "Three memory locations hold correction images. To measure one, choose its memory location first,",
       "then image a homogeneous fluorescence standard (with the RODUD head: several layers of white paper,",
       "out of focus) and press \"Measure\".",
       "With an epifluorescence microscope measure the correction after focusing."});
}

void Corrections::MeasureKorrFrameButtonClick() {
  showCorrectionHelp();
  if (run_.messageDlg("Do you want to measure a new correction Frame?", MsgType::Confirmation, mbYes | mbNo) !=
      kResultYes)
    return;
  TDCAMCamera* cam = run_.camera();
  // Without a camera the confirmation has no effect.
  if (!cam) return;
  views_->busyCursor(true);
  // The correction is reset first, so the frame taken next is uncorrected; the camera then builds
  // its correction from that frame, which is read back as the Korr frame.
  cam->resetKorr();
  FrameBuffer image;
  // It uses the difference frame when the image-type choice is enabled, else the background frame.
  cam->currentFrame(run_.controls().imageType.enabled() ? Frametyp::diff : Frametyp::back, image);
  cam->setPictureKorr(image.get());
  FrameBuffer korr;
  cam->currentFrame(Frametyp::Korr, korr);
  // The file gets the memory's name, so it overwrites the frame that ImageCorrGroupClick loads for
  // that memory.
  saveFrameAsTiff16(korr.get(), run_.dataPath() / (CorrFrameName_ + ".tif"));
  views_->busyCursor(false);
  run_.messageDlg("New correction Frame measured and saved.", MsgType::Information, mbOK);
}

void Corrections::SetZeroOffset1Click() {
  TDCAMCamera* cam = run_.camera();
  if (!cam) return;
  const int old = cam->getOffsetmV();
  std::optional<int> v;
  // When there are no dialogs, in NoDialog mode, or when the dialog is closed, the old offset is
  // sent to the camera again; a typed value must lie within 0 to 300 mV.
  if (dialogs_ && !run_.NoDialog) v = dialogs_->inputInteger("Offset for Fluorescence in mV [0..300] ", old, 0, 300);
  cam->setOffsetmV(v.value_or(old));
}

}  // namespace zovo
