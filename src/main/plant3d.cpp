// The 3-D plant page's logic.
#include "main/plant3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "instrument/camera.h"
#include "instrument/tiff_files.h"
#include "io/turnix.h"
#include "main/export_files.h"
#include "main/file_dialogs.h"
#include "main/program_context.h"
#include "main/veravo_binding.h"
#include "model/byte_stream.h"
#include "platform/dyn_library.h"
#include "platform/ini_file.h"
#include "platform/message_log.h"
#include "platform/paths.h"
#include "platform/run_program.h"
#include "platform/text_format.h"
#include "remote/ebrin.h"

namespace zovo {

namespace {

// The files the evaluation leaves in the data folder. The page tests for them to decide which
// buttons to enable, and it hands them to the viewer. HeightImage.raw alone decides whether
// Preview, Color and Leaves can be used.
constexpr const char* kHeightImage = "HeightImage.raw";
constexpr const char* kColorPly = "Reconstruction_triangulized_color.ply";
constexpr const char* kRealcolorPly = "Reconstruction_triangulized_realcolor.ply";
constexpr const char* kLeavesPly = "Reconstruction_triangulized_segmented_Leaves.ply";
// How long, in milliseconds, the short error notices stay up and the export notice is held before
// it closes.
constexpr int kNoticeMs = 1500;

/// A real as the page shows it: fixed-point with `digits` decimals while it
/// has at most `precision` digits before the point, else in exponent form.
std::string fixedText(double v, int precision, int digits) {
  // Example: fixedText(1234.56, 5, 1) is below 10^5, so it prints "%.1f" as "1234.6".
  // fixedText(123456.0, 5, 1) is not, so it prints "%.4E" as "1.2346E+05". NaN and infinities
  // always take the exponent form because isfinite fails.
  if (std::isfinite(v) && std::fabs(v) < std::pow(10.0, precision)) return formatC("%.*f", digits, v);
  return formatC("%.*E", precision - 1, v);
}
// Five digits before the point and one decimal: the form of the summary fields and most cells of
// the leaves table.
std::string realText(double v) { return fixedText(v, 5, 1); }

// Reads a field's trimmed text as a real. Text that does not parse counts as 0, so an empty
// sphere-centre field puts the centre at 0.
double editValue(const TextField& f) { return parseReal(trimBlanks(f.text())).value_or(0.0); }

/// The evaluation server behind the program's default environment: loaded
/// once, on first use, from the library folder.
struct DefaultServer {
  // The server is made by the library's factory, so the destructor releases the server before the
  // library member is destroyed.
  DynamicLibrary library;
  std::unique_ptr<EvaluationServer> server;
  // Set before the load is tried, so a failed load is not repeated on later calls; the lambda then
  // keeps returning null.
  bool tried = false;
  ~DefaultServer() { server.reset(); }
};

}  // namespace

// Copies the seven entry points the page uses out of the binding. Any of them may be null, and
// each caller tests the ones it needs before calling.
Plant3DLibrary plant3DLibraryOf(const VeravoBinding& veravo) {
  Plant3DLibrary l;
  l.use_log_file = veravo.use_log_file;
  l.close_log_file = veravo.close_log_file;
  l.ply_change_colors_auto = veravo.ply_change_colors_auto;
  l.load_image = veravo.load_image;
  l.set_param = veravo.set_param;
  l.process_image = veravo.process_image;
  l.save_image = veravo.save_image;
  return l;
}

// Fills only the environment entries left empty: the library folder, the program runner (which
// returns the exit status), the evaluation server and the segmentation library.
Plant3D::Plant3D(ProgramContext& run, FileDialogs& fileDialogs, Plant3DEnv env)
    : run_(run), fileDialogs_(fileDialogs), env_(std::move(env)) {
  if (env_.libraryFolder.empty()) env_.libraryFolder = executableFolder();
  if (!env_.runProgram)
    env_.runProgram = [](const std::filesystem::path& prog, const std::vector<std::string>& args) {
      return runProgram(prog, args).exitStatus;
    };
  if (!env_.server) {
    // The program's own server: loaded once, on first use, from the library
    // folder.
    auto parts = std::make_shared<DefaultServer>();
    // Reads env_.libraryFolder at its first call, not at construction. The shared DefaultServer
    // lives as long as any copy of this function.
    env_.server = [this, parts]() -> EvaluationServer* {
      if (!parts->tried) {
        parts->tried = true;
        try {
          // If opening the library or resolving the factory throws ELibraryError, the server stays
          // null, and load3D then warns that no server is installed.
          parts->library = DynamicLibrary(env_.libraryFolder / kEvaluationServerLibrary);
          auto make = parts->library.resolve<EvaluationServer* (*)()>(kEvaluationServerFactory);
          parts->server.reset(make());
        } catch (const ELibraryError&) {
        }
      }
      return parts->server.get();
    };
  }
  if (!env_.library) {
    // The segmentation library the program bound at its first show (none
    // while the 3-D features are off).
    auto bound = std::make_shared<std::pair<const VeravoBinding*, Plant3DLibrary>>(nullptr, Plant3DLibrary{});
    // Returns null while the program holds no binding. Otherwise it returns the converted table,
    // rebuilt only when run_.veravo() returns a different binding than last time; the pair's first
    // member remembers that binding.
    env_.library = [this, bound]() -> const Plant3DLibrary* {
      const VeravoBinding* veravo = run_.veravo();
      if (!veravo) return nullptr;
      if (bound->first != veravo) *bound = {veravo, plant3DLibraryOf(*veravo)};
      return &bound->second;
    };
  }

  Flimit.setStep(100);
  minArea.setStep(5);
  maxArea.setStep(10);
  // The analysis buttons start disabled. load3D, fillLeavesTable and EvaluateClick enable them as
  // data and results appear.
  for (Action* a : {&previewButton, &updateFluorescenceButton, &colorButton, &leavesButton, &evaluateButton,
                    &segmentationButton, &presegmentationButton, &plotTableButton, &exportTableButton})
    a->setEnabled(false);
  load3DButton.onClick = [this] { Load_3DButtonClick(); };
  openDataButton.onClick = [this] { OpenDataClick(); };
  previewButton.onClick = [this] { PreviewClick(); };
  updateFluorescenceButton.onClick = [this] { UpdateFluorescenceClick(); };
  colorButton.onClick = [this] { ColorClick(); };
  leavesButton.onClick = [this] { LeavesClick(); };
  evaluateButton.onClick = [this] { EvaluateClick(); };
  segmentationButton.onClick = [this] { SegmentationClick(); };
  plotTableButton.onClick = [this] { PlotTableClick(); };
  exportTableButton.onClick = [this] { ExportTableClick(); };
  presegmentationButton.onClick = [this] { PresegmentationClick(); };
  measure3DButton.onClick = [this] { Measure3DClick(); };
  // Without a measuring window there is nothing "Measure 3D" could start.
  measure3DButton.setEnabled(env_.measuring && env_.measuring());

  ProgramEvents& ev = run_.events();
  // The program's events can fire after the page is gone. Each handler locks this weak pointer and
  // does nothing once alive_, which the page owns, has expired.
  const std::weak_ptr<bool> alive = alive_;
  ev.afterFormShow.add([this, alive] {
    if (alive.lock()) firstShow();
  });
  ev.measure3DSignal.add([this, alive] {
    if (alive.lock()) measure3DSignal();
  });
  ev.imageDoubleClick.add([this, alive] {
    if (alive.lock()) imageDoubleClick();
  });
}

Plant3D::~Plant3D() = default;

bool Plant3D::enabled() const {
  // An installed enabled function decides. Otherwise the "3D" key of the "Pages" section in the
  // configuration file decides, and the page is off when the key is absent.
  if (env_.enabled) return env_.enabled();
  return IniFile(run_.cfgName()).readBool("Pages", "3D", false);
}

void Plant3D::firstShow() {
  // The page and its libraries only with the 3-D features on.
  if (!enabled()) return;
  MainControls& c = run_.controls();
  // Shows the page tab and the Preview button. The rotary table is bound only when a camera exists
  // and reports OK.
  c.pageTab(ScreenPage::Plant3D).setVisible(true);
  previewButton.setVisible(true);
  updateFluorescenceButton.setEnabled(false);
  if (run_.camera() && run_.camera()->OK()) bindRotaryTable();
}

void Plant3D::bindRotaryTable() {
  // Three outcomes: the library is absent (one log line), the library is loaded but no table
  // answers (a warning), or the table is connected (a 3 s pause before use).
  turnix_ = std::make_unique<TTurnix>(false, env_.libraryFolder);
  if (!turnix_->loaded()) {
    // The library is the rotary table's maker's, no part of the system, and
    // so not there unless its table is: said once in the log, not in a box
    // at every start.
    logNotice(LogCategory::Settings, "[Pages] 3D=1: the rotary-table library " +
                                         (env_.libraryFolder / kTurnixLibraryName).string() +
                                         " is not there; the 3-D page works without the rotary table");
  } else if (!turnix_->connected()) {
    run_.timeMessage("No Rotary Table found!", MsgType::Warning, mbOK, 10000, kResultOk);
  } else {
    // The table needs a moment after it opened.
    run_.clock().sleepMs(3000);
  }
}

bool Plant3D::fileExists(const char* name) const {
  std::error_code ec;
  // Only regular files in the data folder count. The error_code form returns false for a missing
  // or unreadable folder instead of throwing.
  return std::filesystem::is_regular_file(dataFolder() / name, ec);
}

// Preview and Update Fluorescence act only while the display choice is the Fm-scaled colour
// display.
bool Plant3D::fmScaledColor() const { return run_.controls().display.index() == kDisplayFmScaled; }

void Plant3D::runViewer(const std::filesystem::path& file, const std::string& second) {
  // The file is the viewer's first argument; the second is appended only when it is non-empty. A
  // start failure becomes an error box, and any other exception goes on to the caller.
  std::vector<std::string> args{file.string()};
  if (!second.empty()) args.push_back(second);
  try {
    env_.runProgram(run_.progPath() / kViewerProgram, args);
  } catch (const EProgramStart& e) {
    // The viewer could not start: say so, and the handler goes on.
    run_.dialogs().messageDlg(e.what(), MsgType::Error, mbOK);
  }
}

// ---- The data folder ---------------------------------------------------------------

void Plant3D::load3D(const std::filesystem::path& dirname) {
  // The path names a file inside the data folder. Example: "/data/plantA/HeightImage.raw" gives
  // the folder "/data/plantA", Data3D_Path "/data" and dataName "plantA".
  const std::filesystem::path folder = dirname.parent_path();
  // These buttons go off before the folder check, so a choice whose folder is missing leaves them
  // off and keeps the previous data name.
  previewButton.setEnabled(false);
  updateFluorescenceButton.setEnabled(false);
  colorButton.setEnabled(false);
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;

  Data3D_Path = folder.parent_path();
  dataName = folder.filename().string();
  label3Ddir.setText(dataName);
  evaluateButton.setEnabled(true);

  // Dropped first, so a failed start leaves no evaluation; Evaluate and Segmentation return at
  // once while it is null.
  evaluation_.reset();
  EvaluationServer* server = env_.server ? env_.server() : nullptr;
  if (!server) {
    run_.timeMessage("No 3-D evaluation server is installed.", MsgType::Warning, mbOK, 10000, kResultOk);
  } else {
    try {
      Plant3DEvaluationEnv e{&run_.dialogs(), &run_.clock(), run_.env().processMessages};
      evaluation_ = std::make_unique<TPlant3D_Evaluation>(*server, e, dataFolder(), dataFolder() / "Calibration.calib");
    } catch (const std::exception&) {
      run_.timeMessage("External exception!", MsgType::Error, mbOK, kNoticeMs, kResultOk);
    }
  }

  // Here the height image enables the three viewer buttons; Update Fluorescence waits for
  // fillLeavesTable.
  if (fileExists(kHeightImage)) {
    previewButton.setEnabled(true);
    colorButton.setEnabled(true);
    leavesButton.setEnabled(true);
  }
  loadSummaryAndTable();
}

void Plant3D::setResultEdits(const PlantSummary& s) {
  // The summary fields from Plant.raw allow 15 digits before the point, so large values stay
  // fixed-point, unlike realText's five.
  PlantArea.setText(fixedText(s.plantArea, 15, 1));
  NumberOfLeaves.setText(std::to_string(s.numberOfLeaves));
  NumberOfResults.setText(std::to_string(s.numberOfResults));
  SphereRadius.setText(fixedText(s.sphereRadius, 15, 1));
  SphereCenterX.setText(fixedText(s.sphereCenterX, 15, 1));
  SphereCenterY.setText(fixedText(s.sphereCenterY, 15, 1));
  SphereCenterZ.setText(fixedText(s.sphereCenterZ, 15, 1));
}

void Plant3D::loadSummaryAndTable() {
  PlantSummary s;
  if (fileExists("Plant.raw")) {
    try {
      s = loadPlantSummary(dataFolder() / "Plant.raw");
      setResultEdits(s);
    } catch (const EReadError&) {
      // A read error shows a default-constructed summary.
      setResultEdits({});  // a damaged summary shows nothing
    }
  } else {
    // Without Plant.raw every field shows "0".
    for (TextField* f : {&PlantArea, &NumberOfLeaves, &SphereRadius, &SphereCenterX, &SphereCenterY, &SphereCenterZ,
                         &NumberOfResults})
      f->setText("0");
  }
  leaves.clear();
  const std::filesystem::path own = dataFolder() / ("Leaves_" + dataName + ".csv");
  // The table named after the data set (as Export writes it) is preferred, then the generic
  // Leaves.csv. If neither loads, the cleared table stays empty.
  if (!leaves.loadCsv(own)) leaves.loadCsv(dataFolder() / "Leaves.csv");
  leaves.colourRows();
  // Optional callback through which the view redraws the table. It is called after each change of
  // leaves or selectedRows wherever it is set.
  if (leavesChanged) leavesChanged();
}

// ---- The model ------------------------------------------------------------------------

void Plant3D::calcModelFromControls() {
  // Passes the F limit and the minimum and maximum area. Every caller checks evaluation_ first.
  evaluation_->calcModel(dataFolder(), Flimit.value(), minArea.value(), maxArea.value());
}

void Plant3D::fillLeavesTable(bool afterEvaluation) {
  selectedRows.clear();
  // Without a calculated result, the fields show 0, the table empties and the buttons keep their
  // state.
  if (!evaluation_ || !evaluation_->calculated || !evaluation_->EvalResult) {
    for (TextField* f : {&PlantArea, &NumberOfLeaves, &SphereRadius, &SphereCenterX, &SphereCenterY, &SphereCenterZ,
                         &NumberOfResults})
      f->setText("0");
    leaves.clear();
    if (leavesChanged) leavesChanged();
    return;
  }
  IEvaluationResult& r = *evaluation_->EvalResult;
  try {
    // Area and sphere fields change only after a full evaluation. After a re-segmentation they
    // keep their text, while the leaf count and the rows are refreshed.
    if (afterEvaluation) {
      PlantArea.setText(realText(r.plantArea()));
      SphereRadius.setText(realText(r.sphereRadius()));
      SphereCenterX.setText(realText(r.sphereCenterX()));
      SphereCenterY.setText(realText(r.sphereCenterY()));
      SphereCenterZ.setText(realText(r.sphereCenterZ()));
    }
    NumberOfLeaves.setText(std::to_string(r.numberOfLeaves()));
    const int32_t results = r.numberOfResults();
    NumberOfResults.setText(std::to_string(results));
    const double sx = r.sphereCenterX(), sy = r.sphereCenterY();
    leaves.clear();
    // The row count is the result count clamped to 0..kMaxRows, so a negative count gives no rows.
    const int32_t n = std::clamp<int32_t>(results, 0, int32_t(LeavesTable::kMaxRows));
    for (int32_t i = 1; i <= n; ++i) {
      std::shared_ptr<IEvaluationLeaf> leaf = evaluation_->Eval->leaf(i - 1);
      // A missing leaf throws. The handler below shows the notice and keeps the rows built so far,
      // which are still sorted and coloured.
      if (!leaf) throw EEvaluationError("No leaf " + std::to_string(i));
      // Out-of-range colour components are set to 255 on the leaf itself, so later readers of the
      // leaf see the corrected value.
      if (leaf->red() < 0 || leaf->red() > 255) leaf->setRed(255);
      if (leaf->green() < 0 || leaf->green() > 255) leaf->setGreen(255);
      if (leaf->blue() < 0 || leaf->blue() > 255) leaf->setBlue(255);
      LeavesTable::Row row;
      row.cells[LeavesTable::Parts] = realText(leaf->partNumber());
      // The leaf centre's bearing around the sphere centre in the x-y plane: atan2's -180..180
      // degrees shifted to 0..360. A leaf at +x maps to 180, at +y to 270, and at -y to 90.
      const double position =
          std::atan2(leaf->centerY() - sy, leaf->centerX() - sx) * 180.0 / std::numbers::pi + 180.0;
      row.cells[LeavesTable::Position] = realText(position);
      row.cells[LeavesTable::Area] = realText(leaf->area());
      row.cells[LeavesTable::Angle] = realText(leaf->angle());
      double nx = leaf->normalX(), ny = leaf->normalY(), nz = leaf->normalZ();
      // Scaled to unit length. A zero normal stays zero instead of being divided by zero; it is
      // shown with five decimals.
      const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (length != 0) {
        nx /= length;
        ny /= length;
        nz /= length;
      }
      row.cells[LeavesTable::NormalX] = fixedText(nx, 7, 5);
      row.cells[LeavesTable::NormalY] = fixedText(ny, 7, 5);
      row.cells[LeavesTable::NormalZ] = fixedText(nz, 7, 5);
      row.cells[LeavesTable::CenterX] = realText(leaf->centerX());
      row.cells[LeavesTable::CenterY] = realText(leaf->centerY());
      row.cells[LeavesTable::CenterZ] = realText(leaf->centerZ());
      leaves.rows().push_back(std::move(row));
    }
  } catch (const std::exception&) {
    run_.timeMessage("External exception!", MsgType::Error, mbOK, kNoticeMs, kResultOk);
  }
  leaves.sortByNumber(LeavesTable::Position);
  leaves.colourRows();
  const bool height = fileExists(kHeightImage);
  previewButton.setEnabled(height);
  updateFluorescenceButton.setEnabled(height);
  if (leavesChanged) leavesChanged();
}

void Plant3D::recolourLeaves() {
  const Plant3DLibrary* lib = env_.library ? env_.library() : nullptr;
  // Needs only ply_change_colors_auto; the log calls are optional. The centre comes from the edit
  // fields, so it is whatever they show now.
  if (!lib || !lib->ply_change_colors_auto) return;
  const std::string folder = dataFolder().string() + "/";
  const float centre[3] = {float(editValue(SphereCenterX)), float(editValue(SphereCenterY)),
                           float(editValue(SphereCenterZ))};
  if (lib->use_log_file) lib->use_log_file(folder.c_str(), "colorexchange.txt");
  lib->ply_change_colors_auto(folder.c_str(), kLeavesPly, centre);
  if (lib->close_log_file) lib->close_log_file();
}

void Plant3D::prepareFluorescence() {
  // Without an Fm frame in the record header, no fluorescence images are written.
  const Bildfeld* fm = run_.recordHeader().FmFrame.get();
  if (!fm) return;
  // The stored frame stays as it is: the images are made from a copy.
  writeFluorescenceImages(fluorescenceImage(*fm, noMask.checked()), dataFolder());
}

std::vector<uint8_t> equalizeHistogram(const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> out(pixels.size(), 0);
  if (pixels.empty()) return out;
  // Cumulative histogram over all 65536 16-bit values. Each pixel v maps to round((cdf(v) -
  // lowest) * 255 / (n - lowest)), where lowest is the count at the minimum. Example:
  // {10,20,20,30} gives cdf 1, 3, 4, a scale of 85, and outputs 0, 170, 170, 255.
  std::vector<uint64_t> cdf(65536, 0);
  for (uint16_t v : pixels) ++cdf[v];
  for (size_t i = 1; i < cdf.size(); ++i) cdf[i] += cdf[i - 1];
  const uint64_t lowest = cdf[*std::min_element(pixels.begin(), pixels.end())];
  const uint64_t n = pixels.size();
  // An empty input gives an empty output. When all pixels are equal, n equals lowest and every
  // output stays 0, which avoids dividing by zero.
  if (n == lowest) return out;  // one value: nothing to spread
  const double scale = 255.0 / double(n - lowest);
  for (size_t i = 0; i < pixels.size(); ++i)
    out[i] = uint8_t(std::nearbyint(double(cdf[pixels[i]] - lowest) * scale));
  return out;
}

std::filesystem::path Presegmentation::recompute(Plant3D& page) {
  page.prepareFluorescence();
  // The fluorescence images are rewritten first. Without all four library entry points nothing
  // else happens, and the returned path is empty.
  const Plant3DLibrary* lib = page.environment().library ? page.environment().library() : nullptr;
  if (!lib || !lib->load_image || !lib->set_param || !lib->process_image || !lib->save_image) return {};
  const std::string folder = page.dataFolder().string() + "/";
  lib->load_image(folder.c_str(), "mask.tif");
  SegmentationParams params{};
  // The leaf-size value is divided by 100: 150 gives a threshold distance of 1.5.
  params.threshold_distance = leafSize.value() / 100.0;
  params.threshold_binary_mask = 60;
  params.threshold_edge_fluorescence = 50;
  params.threshold_edge_height = 30;
  params.bounding_rect_expansion_factor = 10;
  lib->set_param(&params);
  // A nonzero result is treated as a failure below.
  const uint8_t processed = lib->process_image();
  std::filesystem::path saved;
  // A return of 0 counts as saved. Only then does the window get an 8-bit, equalised copy of the
  // mask; otherwise the returned path stays empty.
  if (lib->save_image("mask.tif") == 0) {
    saved = page.dataFolder() / "mask.tif";
    try {
      GreyImage16 mask = readGreyTiff16(saved);
      view_.width = mask.width;
      view_.height = mask.height;
      view_.grey = equalizeHistogram(mask.pixels);
    } catch (const ETiffError&) {
      // Not an image the window can show: it keeps its last picture.
    }
  }
  // A failed segmentation leaves the unsegmented images.
  if (processed != 0) page.prepareFluorescence();
  return saved;
}

// ---- Handlers ----------------------------------------------------------------------------

void Plant3D::OpenDataClick() {
  FileDialogRequest r;
  r.title = "Open 3D data";
  r.filter = "3-D data (*.raw, *.ini, *.tif)|*.raw;*.ini;*.tif|All files|*";
  // Starts in the program's folder until a data set has been loaded.
  r.initialFolder = Data3D_Path.empty() ? run_.progPath() : dataFolder();
  const std::optional<FileChoice> choice = fileDialogs_.openFile(r);
  // Only the chosen file's folder matters: load3D works on its parent.
  if (choice) load3D(choice->file);
}

void Plant3D::Load_3DButtonClick() {
  FileDialogRequest r;
  r.title = "Open 3D file";
  r.filter = "PLY|*.ply";
  r.defaultExt = "ply";
  r.initialFolder = dataFolder();
  const std::optional<FileChoice> choice = fileDialogs_.openFile(r);
  if (!choice) return;
  std::error_code ec;
  // The chosen PLY file's name goes to the label. PreviewClick then shows the data folder's height
  // image with the shown picture.
  if (std::filesystem::is_regular_file(choice->file, ec)) {
    label3Ddir.setText(choice->file.filename().string());
    previewButton.setEnabled(true);
    PreviewClick();
  } else {
    run_.timeMessage("Sorry, this file cannot be found.", MsgType::Warning, mbOK, 10000, kResultOk);
  }
}

void Plant3D::EvaluateClick() {
  if (!evaluation_) return;
  // Missing calibration files come from the program's "Calibration_3D".
  const std::filesystem::path source = run_.progPath() / "Calibration_3D";
  // Each pair is a target in the data folder and its source in Calibration_3D; GammaCorrection.txt
  // is made from Calfile.txt. Targets that already exist are kept.
  const std::pair<const char*, const char*> copies[] = {{"GammaCorrection.txt", "Calfile.txt"},
                                                        {"Calfile.txt", "Calfile.txt"},
                                                        {"Calibration.calib", "Calibration.calib"},
                                                        {"Inifile.ini", "Inifile.ini"}};
  for (const auto& [target, from] : copies)
    if (!fileExists(target)) copy3DFile(source / from, dataFolder() / target);

  // The order matters: the table's fill sets the sphere-centre fields that the recolouring reads.
  // The viewer is skipped when NoDialog is set.
  calcModelFromControls();
  fillLeavesTable(true);
  recolourLeaves();
  run_.dialogs().beep();
  if (!run_.NoDialog && fileExists(kRealcolorPly)) runViewer(dataFolder() / kRealcolorPly);

  if (fileExists(kHeightImage)) {
    previewButton.setEnabled(true);
    colorButton.setEnabled(true);
    leavesButton.setEnabled(true);
  }
  // Enabled after every evaluation, even when fillLeavesTable found no result.
  for (Action* a : {&presegmentationButton, &segmentationButton, &plotTableButton, &exportTableButton})
    a->setEnabled(true);
}

void Plant3D::SegmentationClick() {
  // The plant plot is modal: it is never open when "Segmentation" is
  // clicked, so there is no plot to close first.
  if (!evaluation_) return;
  // Re-segments with the current area limits only, keeps the summary fields, and rewrites the
  // fluorescence images afterwards.
  evaluation_->updateSegmentation(dataFolder(), minArea.value(), maxArea.value());
  fillLeavesTable(false);
  recolourLeaves();
  run_.dialogs().beep();
  runViewer(dataFolder() / kLeavesPly);
  prepareFluorescence();
}

void Plant3D::UpdateFluorescenceClick() {
  if (!fmScaledColor()) return;
  int w = 0, h = 0;
  // Each output pixel (x, y) takes the shown pixel (x/2, y/2): output (5, 3) takes (2, 1). Output
  // beyond twice the shown picture's size stays 0.
  const std::vector<uint32_t> shown = shownPicture(run_.screen(), w, h);
  std::vector<uint32_t> doubled(size_t(kRacWidth) * kRacHeight, 0);
  for (int y = 0; y < kRacHeight; ++y)
    for (int x = 0; x < kRacWidth; ++x)
      if (x / 2 < w && y / 2 < h) doubled[size_t(x) + size_t(y) * kRacWidth] = shown[size_t(x / 2) + size_t(y / 2) * size_t(w)];
  if (showColorImage) showColorImage(doubled, kRacWidth, kRacHeight);
  savePicture(doubled, kRacWidth, kRacHeight, PictureFormat::Tiff, dataFolder() / "color.tif");
  if (!evaluation_) return;
  // Calculates the model first when no calculation has run, so updateModel has a model to
  // recolour.
  if (!evaluation_->calculated) calcModelFromControls();
  evaluation_->updateModel(dataFolder());
  runViewer(dataFolder() / kColorPly);
}

void Plant3D::ColorClick() {
  // An existing real-colour model is just shown. Otherwise realcolor.tif replaces color.tif, the
  // model is updated or calculated, and it is shown if the file now exists.
  if (fileExists(kRealcolorPly)) {
    runViewer(dataFolder() / kRealcolorPly);
    return;
  }
  copy3DFile(dataFolder() / "realcolor.tif", dataFolder() / "color.tif");
  if (evaluation_) {
    if (evaluation_->calculated)
      evaluation_->updateModel(dataFolder());
    else
      calcModelFromControls();
  }
  if (fileExists(kRealcolorPly)) runViewer(dataFolder() / kRealcolorPly);
}

void Plant3D::LeavesClick() { runViewer(dataFolder() / kLeavesPly); }

void Plant3D::PreviewClick() {
  if (!fmScaledColor()) return;
  int w = 0, h = 0;
  const std::vector<uint32_t> shown = shownPicture(run_.screen(), w, h);
  const std::filesystem::path rac = dataFolder() / "color.rac";
  // Writes the shown picture as color.rac and passes it as the viewer's second argument, beside
  // the height image.
  saveColorRac(rac, shown, w, h);
  runViewer(dataFolder() / kHeightImage, rac.string());
  previewButton.setEnabled(true);
}

void Plant3D::ExportTableClick() {
  // Writes the table under the data set's name, which loadSummaryAndTable prefers when the folder
  // is opened again.
  leaves.saveCsv(dataFolder() / ("Leaves_" + dataName + ".csv"));
  copy3DFile(dataFolder() / "realcolor.tif", dataFolder() / ("realcolor_" + dataName + ".tif"));
  Dialogs& d = run_.dialogs();
  d.infoShow("Realcolor.tif and leaves table exported.", "OK");
  if (run_.env().processMessages) run_.env().processMessages();
  // Messages are processed first so the box paints before the sleep blocks for kNoticeMs.
  run_.clock().sleepMs(kNoticeMs);
  d.infoClose();
}

std::vector<PlantPlotCircle> Plant3D::plotCircles() {
  const double sx = editValue(SphereCenterX), sy = editValue(SphereCenterY);
  std::vector<PlantPlotCircle> circles;
  // The table goes back to its order by position however the plot ends.
  struct Resort {
    LeavesTable& t;
    // Restores the position order on every exit, exceptions included.
    ~Resort() { t.sortByNumber(LeavesTable::Position); }
  } resort{leaves};
  leaves.sortByNumber(LeavesTable::CenterZ);
  // Takes the first rows in centre-z order, no more than the NumberOfResults field; a negative or
  // unparsable count gives no circles.
  const size_t n = std::min<size_t>(leaves.rows().size(), size_t(std::max(0.0, editValue(NumberOfResults))));
  for (size_t i = 0; i < n; ++i) {
    const LeavesTable::Row& row = leaves.rows()[i];
    // Cells that do not parse count as 0.
    auto value = [&row](int col) { return LeavesTable::number(row.cells[size_t(col)]).value_or(0.0); };
    const double area = value(LeavesTable::Area);
    // Centres are relative to the sphere centre. The radius sqrt(area/π) gives each circle the
    // leaf's area, so an area of 12.566 gives a radius of 2.
    circles.push_back({row.colour, value(LeavesTable::CenterX) - sx, value(LeavesTable::CenterY) - sy,
                       std::sqrt(std::max(0.0, area) / std::numbers::pi)});
  }
  return circles;
}

void Plant3D::PlotTableClick() {
  const std::vector<PlantPlotCircle> circles = plotCircles();
  // The view is told here because plotCircles sorted the rows twice.
  if (leavesChanged) leavesChanged();
  if (!showPlantPlot) return;
  // The plot returns the chosen circle's colour, or nothing. Every row of that colour is selected,
  // so leaves sharing a colour are selected together.
  const std::optional<uint32_t> chosen = showPlantPlot(circles);
  selectedRows.clear();
  if (!chosen) return;
  for (size_t i = 0; i < leaves.rows().size(); ++i)
    if (leaves.rows()[i].colour == *chosen) selectedRows.push_back(i);
  if (leavesChanged) leavesChanged();
}

void Plant3D::PresegmentationClick() {
  if (showPresegmentation) showPresegmentation();
}

void Plant3D::Measure3DClick() {
  Plant3DMeasuring* m = env_.measuring ? env_.measuring() : nullptr;
  if (!m) return;  // no measuring window is installed
  // The measurement runs its own message loop: remote commands meanwhile
  // are answered "busy".
  TEbrin* remote = run_.remote();
  // The guard clears the busy state on every exit, including the failure return and an exception
  // from load3D.
  if (remote) remote->setBusy(true);
  struct Idle {
    TEbrin* r;
    ~Idle() {
      if (r) r->setBusy(false);
    }
  } idle{remote};
  bool measured = false;
  try {
    m->setLimits(Flimit.value(), minArea.value(), maxArea.value());
    measured = m->measure();
  } catch (const std::exception& e) {
    run_.timeMessage(std::string("3-D measurement failed: ") + e.what(), MsgType::Error, mbOK, 10000,
                         kResultOk);
    return;
  }
  // The height image's path in the measurement's data folder makes load3D open that folder.
  if (measured) load3D(m->dataFolder() / kHeightImage);
}

void Plant3D::measure3DSignal() {
  // The signal first switches to the 3-D page, then runs the same measurement as the button.
  run_.controls().screenPage.setIndex(int(ScreenPage::Plant3D));
  Measure3DClick();
}

void Plant3D::imageDoubleClick() {
  // A double-click previews only while Preview is enabled.
  if (previewButton.enabled()) PreviewClick();
}

void Plant3D::sortLeaves(int column) {
  // The busy cursor shows only during the sort; the view is told afterwards.
  fileDialogs_.busyCursor(true);
  leaves.sortByNumber(column);
  fileDialogs_.busyCursor(false);
  if (leavesChanged) leavesChanged();
}

}  // namespace zovo
