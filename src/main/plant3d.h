// The 3-D plant page's logic: a 3-D data folder, its evaluation through the
// evaluation server, the leaves table, the recolouring of the segmented
// point cloud, the viewer, the plant plot, the fluorescence images and the
// rotary table bound at the first show. Qt-free; the page is a thin layer
// over it. GUI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/controls.h"
#include "main/plant3d_evaluation.h"
#include "main/plant3d_files.h"
#include "veravo/veravo.h"

namespace zovo {

class FileDialogs;
class ProgramContext;
class TTurnix;
class VeravoBinding;

/// The segmentation library's functions the 3-D page calls; unset ones are
/// skipped.
struct Plant3DLibrary {
  std::function<uint8_t(const char* folder, const char* fileName)> use_log_file;
  std::function<uint8_t()> close_log_file;
  std::function<uint8_t(const char* folder, const char* fileName, const float* reference)> ply_change_colors_auto;
  std::function<uint8_t(const char* folder, const char* fileName)> load_image;
  std::function<uint8_t(const SegmentationParams* params)> set_param;
  std::function<uint8_t()> process_image;
  std::function<uint8_t(const char* fileName)> save_image;
};

/// Those functions of the program's binding of the library.
Plant3DLibrary plant3DLibraryOf(const VeravoBinding& veravo);

/// The 3-D measuring window (projector, camera and rotary table): an outside
/// component the page drives when one is installed. It measures a plant
/// into a 3-D data folder.
class Plant3DMeasuring {
 public:
  virtual ~Plant3DMeasuring() = default;
  /// The mask limit and the leaf-area limits of the evaluation that follows
  /// the measurement.
  virtual void setLimits(int maskLimit, int minArea, int maxArea) = 0;
  /// Runs one measurement and waits for its end; answers the result flag
  /// (true: a data folder was measured). May throw when it fails.
  virtual bool measure() = 0;
  /// The data folder of the last measurement.
  virtual std::filesystem::path dataFolder() const = 0;
};

/// What the 3-D page works with besides the program.
struct Plant3DEnv {
  /// The 3-D measuring window (null or unset: none is installed).
  std::function<Plant3DMeasuring*()> measuring;
  /// The evaluation server (null: none is installed).
  std::function<EvaluationServer*()> server;
  /// The segmentation library's functions (null: not bound). Unset: those
  /// of the library the program bound (`ProgramContext::veravo`).
  std::function<const Plant3DLibrary*()> library;
  /// Runs an outside program with arguments and waits; answers its exit
  /// status (throws EProgramStart when it cannot start).
  std::function<int(const std::filesystem::path& program, const std::vector<std::string>& args)> runProgram;
  /// The folder of the plug-in libraries (the rotary table, the evaluation
  /// server).
  std::filesystem::path libraryFolder;
  /// The 3-D features are on: read from the program configuration when unset.
  std::function<bool()> enabled;
};

/// An image's grey values spread over 0 .. 255 by their cumulative
/// histogram (histogram equalization): the darkest value present becomes 0,
/// the brightest 255; an image of one value is all 0.
std::vector<uint8_t> equalizeHistogram(const std::vector<uint16_t>& pixels);

/// The presegmentation window's work: the Fm frame's fluorescence images
/// in the data folder segmented by the library at a leaf size, the result
/// back in "mask.tif".
class Presegmentation {
 public:
  /// "Leaf size" (1 .. 40).
  SpinValue leafSize{7, 1, 40};
  /// Recomputes: fluorescence images, load, parameters, process, save.
  /// Answers the saved mask's file when the library wrote it, else empty.
  std::filesystem::path recompute(class Plant3D& page);

  /// The window's picture: the saved mask with its histogram equalized.
  struct View {
    int width = 0, height = 0;
    std::vector<uint8_t> grey;  ///< row-major
  };
  /// The picture of the last recompute that saved a readable mask (empty
  /// before that).
  const View& view() const { return view_; }

 private:
  View view_;
};

/// A circle of the plant plot.
struct PlantPlotCircle {
  uint32_t colour;
  double x, y, radius;
};

class Plant3D {
 public:
  /// The data-folder name before a folder is chosen.
  static constexpr const char* kDefaultDataName = "Data_3D";
  static constexpr const char* kViewerProgram = "Viewer_3D";

  Plant3D(ProgramContext& run, FileDialogs& fileDialogs, Plant3DEnv env);
  ~Plant3D();
  Plant3D(const Plant3D&) = delete;
  Plant3D& operator=(const Plant3D&) = delete;

  // ---- Controls -------------------------------------------------------------
  Action load3DButton;  ///< "Open 3D file"
  Action openDataButton;  ///< "Open 3D data": chooses the data folder (load3D)
  TextField label3Ddir{"File:"};
  TextField PlantArea{"0"}, NumberOfLeaves{"0"}, SphereRadius{"0"}, SphereCenterX{"0"}, SphereCenterY{"0"},
      SphereCenterZ{"0"}, NumberOfResults{"0"};
  Action previewButton, updateFluorescenceButton, colorButton, leavesButton, evaluateButton, segmentationButton,
      presegmentationButton, plotTableButton, exportTableButton, measure3DButton;
  SpinValue Flimit{500, 100, 3000}, minArea{5, 5, 4000}, maxArea{600, 10, 4000};
  Toggle noMask;
  LeavesTable leaves;
  /// Called after the leaves table changed.
  std::function<void()> leavesChanged;
  /// Shows the plant plot modally; answers the chosen leaf colour, or
  /// nullopt when it closed without a choice.
  std::function<std::optional<uint32_t>(const std::vector<PlantPlotCircle>&)> showPlantPlot;
  /// Shows the picture (0xRRGGBB, width x height) modally in the window
  /// "color image".
  std::function<void(const std::vector<uint32_t>&, int, int)> showColorImage;
  /// Rows chosen in the plot (indexes into leaves.rows()).
  std::vector<size_t> selectedRows;
  /// The presegmentation window's work; `showPresegmentation` shows the
  /// window (it recomputes at each show).
  Presegmentation presegmentation;
  std::function<void()> showPresegmentation;

  // ---- Operations ---------------------------------------------------------------
  /// Opens the 3-D data folder of `dirname` (a file in it).
  void load3D(const std::filesystem::path& dirname);
  void Load_3DButtonClick();
  void OpenDataClick();
  void EvaluateClick();
  void SegmentationClick();
  void UpdateFluorescenceClick();
  void ColorClick();
  void LeavesClick();
  void PreviewClick();
  void ExportTableClick();
  void PlotTableClick();
  void PresegmentationClick();
  /// "Measure 3D": with a measuring window installed, measures a plant with
  /// the page's limits and opens the measured data folder.
  void Measure3DClick();
  /// An outside program's request of a 3-D measurement: the page becomes
  /// the active page, then "Measure 3D".
  void measure3DSignal();
  /// A double click on the main image: "Preview" when it is enabled.
  void imageDoubleClick();
  /// A click on a column header of the leaves table.
  void sortLeaves(int column);

  /// The circles of the plant plot, in the order drawn (by "Center Z").
  std::vector<PlantPlotCircle> plotCircles();
  /// Fills the leaves table and the result edits from the model.
  void fillLeavesTable(bool afterEvaluation);
  /// Gives the segmented point cloud the leaf palette.
  void recolourLeaves();
  /// Writes "fluorescence.tif" and "mask.tif" from the record header's Fm
  /// frame into the data folder (nothing when there is no Fm frame).
  void prepareFluorescence();

  // ---- State ----------------------------------------------------------------------
  /// The data folder: Data3D_Path / the data-folder name.
  std::filesystem::path dataFolder() const { return Data3D_Path / dataName; }
  std::filesystem::path Data3D_Path;
  std::string dataName = kDefaultDataName;
  TPlant3D_Evaluation* evaluation() const { return evaluation_.get(); }
  TTurnix* rotaryTable() const { return turnix_.get(); }
  /// What the page works with (its library folder may be changed before
  /// the first use of a library).
  Plant3DEnv& environment() { return env_; }
  bool enabled() const;

 private:
  void firstShow();
  void bindRotaryTable();
  void runViewer(const std::filesystem::path& file, const std::string& second = {});
  void loadSummaryAndTable();
  void setResultEdits(const PlantSummary& s);
  bool fileExists(const char* name) const;
  bool fmScaledColor() const;
  void calcModelFromControls();

  ProgramContext& run_;
  FileDialogs& fileDialogs_;
  Plant3DEnv env_;
  std::unique_ptr<TPlant3D_Evaluation> evaluation_;
  std::unique_ptr<TTurnix> turnix_;
  /// The program's hooks reach the page only while it lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zovo
