// The export of the record set.
#include "main/export_files.h"

#include <algorithm>
#include <numeric>

#include "instrument/frame_sink.h"
#include "instrument/tiff_files.h"
#include "main/live_series.h"
#include "main/main_charts.h"
#include "main/program_context.h"
#include "main/script_command_bindings.h"
#include "model/date_hex.h"
#include "model/report_grid.h"
#include "model/video_record_set.h"
#include "platform/atomic_file.h"
#include "platform/encoding.h"
#include "platform/text_format.h"
#include "remote/image_writers.h"
#include "script/run_cmd.h"

namespace zovo {

namespace {

/// Raw samples up to this mean no signal.
constexpr int32_t kNoSignal = 2048;

// With keepCr, "a\r\nb" becomes "a\rb". Without it, the same cell becomes "a  b", with both breaks
// turned to blanks. A ";" always becomes "," so it cannot split the cell.
std::string cleanCell(const std::string& cell, bool keepCr) {
  std::string out;
  out.reserve(cell.size());
  for (size_t i = 0; i < cell.size(); ++i) {
    const char ch = cell[i];
    if (ch == ';') {
      out += ',';
    } else if (ch == '\n' || (ch == '\r' && !keepCr)) {
      out += ' ';
    } else if (ch == '\r') {
      // A CR LF pair would end the row: the LF goes.
      out += '\r';
      if (i + 1 < cell.size() && cell[i + 1] == '\n') ++i;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

// Each cell is cleaned first and then converted to Windows-1252. The last cell of a row also gets
// its ";". Rows past kMaxCsvRows are dropped.
std::string gridToCsv(const StringGrid& grid, int firstValueColumn) {
  std::string text;
  const int rows = std::min(grid.rowCount(), kMaxCsvRows);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < grid.colCount(); ++c) {
      text += utf8ToCp1252(cleanCell(grid.cell(c, r), c >= firstValueColumn));
      text += ';';
    }
    text += "\r\n";
  }
  return text;
}

void writeGridCsv(const StringGrid& grid, const std::filesystem::path& file, int firstValueColumn) {
  writeFileAtomic(file, gridToCsv(grid, firstValueColumn));
}

// The times come from the first AOI's trace. Row k holds sample k of every AOI, and row 0 holds
// the headers. A last index of 3 gives 4 rows. The index is clamped so the grid never exceeds
// kMaxCsvRows rows.
void buildKineticGrid(StringGrid& grid, const LiveSeries& live, int aoiCount) {
  aoiCount = std::clamp(aoiCount, 0, 101);
  const RingMess& first = live.Ft(1);
  const int32_t last = std::clamp(first.lastIndex(), 0, kMaxCsvRows - 1);
  grid.clear();
  grid.setColCount(aoiCount + 1);
  grid.setRowCount(last + 1);
  grid.setCell(0, 0, "Time");
  for (int n = 1; n <= aoiCount; ++n) grid.setCell(n, 0, "F" + std::to_string(n));
  for (int32_t k = 1; k <= last; ++k) {
    grid.setCell(0, k, formatC("%8.3f", first.getPoint(k).time));
    for (int n = 1; n <= aoiCount; ++n) {
      const RingMess& s = live.Ft(n);
      const int32_t raw = s.getPoint(k).raw;
      // The signal value, as the kinetics chart draws the trace.
      grid.setCell(n, k, raw <= kNoSignal ? std::string(" 0.000") : formatC("%6.3f", raw12ToValue(raw)));
    }
  }
}

void buildDefaultReportGrid(StringGrid& grid, const TVideoRptSet& set) {
  TVideoGrid report;
  V_Barray visible{};
  // At most 101 AOIs are marked visible. The sort order is the identity 0, 1, 2, ...
  for (int32_t i = 0; i < std::min<int32_t>(set.Rangecount(), 101); ++i) visible[size_t(i)] = true;
  report.setVisibility(visible, gridItemBit(G_Fostr) | gridItemBit(G_Fmstr) | gridItemBit(G_yield) |
                                    gridItemBit(G_ETR));
  report.setMaxRange(set.Rangecount() - 1);
  TColSortFeld sort{};
  std::iota(sort.begin(), sort.end(), 0);
  report.create_Grid(grid, sort);
  // Missing records are skipped, and the markers are appended after all records.
  for (int32_t i = 1; i <= set.Anzahl(); ++i)
    if (const TFldat* r = set.get_Fldata(i)) report.append2grid(grid, *r);
  report.appendMarker2grid(grid, set, 0.0);
}

// Without a dot, substr takes the whole name: "run.1.csv" gives "run" and "run" stays "run". A
// leading dot gives an empty name, which the callers reject with an error.
std::string exportBaseName(const std::string& name) { return name.substr(0, name.find('.')); }

// The four header pages come first, or four black pages when the set has no header. Then two pages
// follow per record, so 3 records give 10 pages.
std::vector<const uint16_t*> tiffPagesOf(const TVideoRptSet& set) {
  std::vector<const uint16_t*> pages;
  const TVideoHeader* h = set.videoHeader();
  for (const Bildfeld* f : h ? h->frames() : std::array<const Bildfeld*, 4>{})
    pages.push_back(f ? f->data() : nullptr);
  for (int32_t i = 1; i <= set.Anzahl(); ++i) {
    const TVideoFldat* r = set.record(i);
    pages.push_back(r && r->data.FoStrFrame ? r->data.FoStrFrame->data() : nullptr);
    pages.push_back(r && r->data.FmStrFrame ? r->data.FmStrFrame->data() : nullptr);
  }
  return pages;
}

std::vector<uint32_t> shownPicture(const FrameBox& box, int& width, int& height) {
  return boxPicture(box, width, height);
}

ExportFiles::ExportFiles(ProgramContext& run, MainCharts& charts, FileDialogs& dialogs)
    : run_(run), charts_(charts), dialogs_(dialogs) {
  exportReport.onClick = [this] { ExportRptButtonClick(); };
  exportImages.onClick = [this] { ExportButtonClick(); };
  // By default the table export writes the report page's grid as it stands.
  reportGrid = [this]() -> const StringGrid* { return &charts_.reportGrid(); };
  charts_.exportReport.onClick = [this] { ExportRptButtonClick(); };
  // The images of the record set are exported while nothing is measured.
  run_.events().measureChanged.add([this, alive = std::weak_ptr<bool>(alive_)](bool on) {
    if (on && alive.lock()) exportImages.setEnabled(false);
  });
  run_.events().offlineControls.add([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) exportImages.setEnabled(true);
  });
  // The scripts' exports under the command's file name.
  run_.events().bindScriptCommands.add([this, alive = std::weak_ptr<bool>(alive_)](ScriptCommandBindings& b) {
    if (!alive.lock()) return;
    b.Export2TiffFromScript = [this, alive](const std::string& name) {
      if (alive.lock()) exportTiffTo(name);
    };
    b.Export2CSVFromScript = [this, alive](const std::string& name) {
      if (alive.lock()) exportReportFromScript(name, false);
    };
    b.Exportall2CSVFromScript = [this, alive](const std::string& name) {
      if (alive.lock()) exportReportFromScript(name, true);
    };
  });
}

// The charts' button handler captured this, so it is cleared here.
ExportFiles::~ExportFiles() { charts_.exportReport.onClick = nullptr; }

// A name without an existing parent folder, such as "report", falls back to the data path.
std::filesystem::path ExportFiles::folderOf(const std::string& fname) const {
  if (pathFromName) return pathFromName(fname);
  const std::filesystem::path folder = std::filesystem::path(fname).parent_path();
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec) ? folder : run_.dataPath();
}

void ExportFiles::ExportRptButtonClick() {
  if (run_.recordSet().Anzahl() <= 0) return;
  // Without dialogs and without remoteFileName the name is empty, so exportReportTo throws.
  if (run_.NoDialog) {
    exportReportTo(remoteFileName ? remoteFileName() : std::string());
    return;
  }
  FileDialogRequest r;
  r.title = "Export";
  r.filter = "Export file (*.csv)|*.csv";
  r.defaultExt = "csv";
  r.initialFolder = run_.dataPath();
  r.fileName = run_.recordHeader().get_Fname() + ".csv";
  const auto c = dialogs_.saveFile(r);
  if (!c) return;
  // dialogMode true adds the confirmation message after the table is written.
  writeReport(c->file.parent_path(), c->file.stem().string(), true);
}

// An empty set returns without writing or throwing. "C:/x/run.csv" is written as "run.csv" in the
// folder that folderOf chooses.
void ExportFiles::exportReportTo(const std::string& fname) {
  if (run_.recordSet().Anzahl() <= 0) return;
  const std::string name = std::filesystem::path(fname).stem().string();
  if (name.empty()) throw EFileWriteError("No file name to export the report to");
  writeReport(folderOf(fname), name, false);
}

void ExportFiles::exportReportFromScript(const std::string& fname, bool all) {
  // A set without records writes no file: the line is refused with why.
  if (run_.recordSet().Anzahl() <= 0) throw ELineRefused("The record set holds no record: nothing was exported");
  // The grid is rebuilt before writing, so the export follows the selection or the fixed "all"
  // columns.
  charts_.updateReportGrid(all);
  exportReportTo(fname);
}

// Progress has two steps: the report, then the kinetic file. kReportFixedColumns marks where the
// value columns start, and those columns keep a lone CR.
void ExportFiles::writeReport(const std::filesystem::path& folder, const std::string& name, bool dialogMode) {
  FileWorkDisplay show(dialogs_, "Exporting " + name + ".csv", 2);
  StringGrid own;
  const StringGrid* grid = reportGrid ? reportGrid() : nullptr;
  if (!grid) {
    buildDefaultReportGrid(own, run_.recordSet());
    grid = &own;
  }
  writeGridCsv(*grid, folder / (name + ".csv"), kReportFixedColumns);
  show.set(1);
  if (dialogMode)
    run_.timeMessage("Record data written to file " + name + ".csv", MsgType::Information, mbOK, 5000, kResultOk);
  LiveSeries& live = run_.liveSeries();
  // The kinetic file is written only when the first AOI's trace holds samples beyond index 0. Its
  // default first value column is 0, so every column keeps a lone CR.
  if (live.Ft(1).lastIndex() > 0) {
    StringGrid fast;
    buildKineticGrid(fast, live, run_.recordSet().Rangecount());
    writeGridCsv(fast, folder / (name + "_kinetic.csv"));
  }
  show.set(2);
}

void ExportFiles::ExportButtonClick() {
  std::filesystem::path folder = run_.dataPath();
  std::string name;
  // Without dialogs the filter stays 3, so remote image exports always write TIFF. Filter 1 is
  // JPEG and 2 is PNG; any other index writes TIFF.
  int filter = 3;
  if (run_.NoDialog) {
    const std::string fname = remoteFileName ? remoteFileName() : std::string();
    folder = folderOf(fname);
    name = std::filesystem::path(fname).filename().string();
  } else {
    FileDialogRequest r;
    r.title = "Export Images";
    r.filter = "JPEG Image (*.jpg)|*.jpg|PNG Image (*.png)|*.png|TIFF Images (*.tif)|*.tif";
    r.initialFolder = folder;
    r.fileName = run_.recordHeader().get_Fname();
    const auto c = dialogs_.saveFile(r);
    if (!c) return;
    folder = c->file.parent_path();
    name = c->file.filename().string();
    filter = c->filterIndex;
  }
  name = exportBaseName(name);
  if (name.empty()) throw EFileWriteError("No file name to export the images to");
  const std::filesystem::path base = folder / name;
  if (filter == 1) {
    // While the fit image is exported, only the current image is written. A negative jpegChoice
    // writes nothing. Choice 1 without the animation callbacks writes only the current image.
    const bool fit = rgbFitActive && rgbFitActive() && fitScreen;
    const int choice = fit || !jpegChoice ? 0 : jpegChoice();
    if (choice == 1 && animationMax && showAnimationPosition) {
      const int last = animationMax();
      // Each animation step is shown first, so the image exported is the one at that position,
      // saved as name_1, name_2, and so on.
      for (int pos = 1; pos <= last; ++pos) {
        showAnimationPosition(pos);
        saveJPEG(folder / (name + "_" + std::to_string(pos)));
      }
    } else if (choice >= 0) {
      saveJPEG(base);
    }
  } else if (filter == 2) {
    savePNG(base);
  } else {
    saveTiff(folder / (name + ".tif"));
  }
}

void ExportFiles::exportTiffTo(const std::string& fname) {
  // The folder part is dropped before cutting at the first dot, so a dot in a folder name cannot
  // shorten the name.
  const std::string name = exportBaseName(std::filesystem::path(fname).filename().string());
  if (name.empty()) throw EFileWriteError("No file name to export the images to");
  saveTiff(folderOf(fname) / (name + ".tif"));
}

void ExportFiles::savePicture(const std::filesystem::path& file, bool jpeg) {
  const bool fit = rgbFitActive && rgbFitActive() && fitScreen;
  int w = 0, h = 0;
  // The fit image is used only when the RGB-Fit page is active and fitScreen is set; otherwise the
  // main screen is exported.
  const std::vector<uint32_t> rgb = shownPicture(fit ? *fitScreen : run_.screen(), w, h);
  std::filesystem::path target = file;
  // The extension is appended to the full path, so a path without extension becomes <path>.jpg or
  // <path>.png.
  target += jpeg ? ".jpg" : ".png";
  FileWorkDisplay show(dialogs_, "Exporting " + target.filename().string(), 1);
  zovo::savePicture(rgb, w, h, jpeg ? PictureFormat::Jpeg : PictureFormat::Png, target);
}

void ExportFiles::saveJPEG(const std::filesystem::path& file) { savePicture(file, true); }
void ExportFiles::savePNG(const std::filesystem::path& file) { savePicture(file, false); }

void ExportFiles::saveTiff(const std::filesystem::path& file) {
  const std::vector<const uint16_t*> pages = tiffPagesOf(run_.recordSet());
  FileWorkDisplay show(dialogs_, "Exporting " + file.filename().string(), int(pages.size()));
  // Progress counts one step per page, and the writer's callback reports the pages done.
  saveFramesAsMultiTiff16(pages, file, [&show](size_t n) { show.set(int(n)); });
}

}  // namespace zovo
