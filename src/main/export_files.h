// The export of the record set: the report table and the AOIs' live traces
// as semicolon-separated text, the images as JPEG, PNG or one multi-page
// 16-bit TIFF. With NoDialog (scripts, remote commands) the file name comes
// from the remote-command object and nothing is asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main/controls.h"
#include "main/file_dialogs.h"
#include "model/string_grid.h"

namespace zovo {

class LiveSeries;
class MainCharts;
class ProgramContext;
class TVideoRptSet;

/// The most rows a table file holds.
inline constexpr int kMaxCsvRows = 65536;

/// A grid as table text: every cell followed by ";", each row ended by CR LF,
/// Windows-1252, nothing quoted; at most kMaxCsvRows rows. So that no text
/// can break a row, a ";" in a cell becomes ",", and in the columns before
/// `firstValueColumn` a line break becomes a blank; cells from that column on
/// keep a lone CR (the corrected Fm' below Fm').
std::string gridToCsv(const StringGrid& grid, int firstValueColumn = 0);
/// Writes it crash-safe. Throws EFileWriteError.
void writeGridCsv(const StringGrid& grid, const std::filesystem::path& file, int firstValueColumn = 0);

/// The kinetic table of `aoiCount` AOIs: "Time", "F1" .. "Fn", then per
/// sample k = 1 .. the last index of "Ft_1" its time ("%8.3f" s) and each
/// AOI's value ("%6.3f"; " 0.000" for a raw sample of 2048 or less).
void buildKineticGrid(StringGrid& grid, const LiveSeries& live, int aoiCount);

/// The report of a record set as the report page shows it by default: every
/// AOI, the parameters F, Fm', Y(II) and ETR.
void buildDefaultReportGrid(StringGrid& grid, const TVideoRptSet& set);

/// The name part of an export: everything from its first "." on cut off.
std::string exportBaseName(const std::string& name);

/// The pages of the record set's TIFF: Fo, Fm, IR and red of the header,
/// then F and Fm' of each record (null: a black page).
std::vector<const uint16_t*> tiffPagesOf(const TVideoRptSet& set);

/// The image shown in a box as colours (0xRRGGBB), its palette applied.
std::vector<uint32_t> shownPicture(const class FrameBox& box, int& width, int& height);

/// GUI thread; the run context and the charts must outlive it.
class ExportFiles {
 public:
  /// `charts`: the report grid the table export writes and the report
  /// page's export button.
  ExportFiles(ProgramContext& run, MainCharts& charts, FileDialogs& dialogs);
  ~ExportFiles();
  ExportFiles(const ExportFiles&) = delete;
  ExportFiles& operator=(const ExportFiles&) = delete;

  /// "Export selected recording as csv-file" (enabled while the set has
  /// records) and "Export Images to jpg- or tiff-files".
  Action exportReport;
  Action exportImages;

  void ExportRptButtonClick();
  void ExportButtonClick();
  /// Without dialogs, under `fname` (folder by pathFromName, its name part).
  void exportReportTo(const std::string& fname);
  void exportTiffTo(const std::string& fname);
  /// The scripts' table exports: the report grid rebuilt for the selected
  /// AOIs with the page's columns, or (`all`) with the fixed column set of
  /// "export all", then written under `fname`. A set without records is
  /// refused (ELineRefused) and nothing is written.
  void exportReportFromScript(const std::string& fname, bool all);
  /// The image writers: the shown image (or the RGB-Fit page's image) as
  /// <file>.jpg / <file>.png.
  void saveJPEG(const std::filesystem::path& fileWithoutExtension);
  void savePNG(const std::filesystem::path& fileWithoutExtension);
  /// The multi-page TIFF of the set, with progress.
  void saveTiff(const std::filesystem::path& file);

  /// The grid the table export writes: the report page's as it stands; null:
  /// the default report of the set.
  std::function<const StringGrid*()> reportGrid;
  /// The remote-command object's file name (NoDialog).
  std::function<std::string()> remoteFileName;
  /// The folder a remote name's file goes to (the record files' pathFromName).
  std::function<std::filesystem::path(const std::string&)> pathFromName;
  /// "Jpeg Export": 0 "Current Image", 1 "All Images"; empty: current.
  std::function<int()> jpegChoice;
  /// The RGB-Fit page is active: its fit image is the one exported.
  std::function<bool()> rgbFitActive;
  class FrameBox* fitScreen = nullptr;
  /// The animation track bar: its maximum and stepping it (the shown image
  /// follows); empty: only the current image.
  std::function<int()> animationMax;
  std::function<void(int)> showAnimationPosition;

 private:
  std::filesystem::path folderOf(const std::string& fname) const;
  void writeReport(const std::filesystem::path& folder, const std::string& name, bool dialogMode);
  void savePicture(const std::filesystem::path& file, bool jpeg);

  ProgramContext& run_;
  MainCharts& charts_;
  FileDialogs& dialogs_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zovo
