// The files and tables of the 3-D page: the leaves table with its palette,
// the plant summary "Plant.raw", the colour raw file "color.rac" and the
// fluorescence images of a 3-D data folder. Qt-free; main thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/frames.h"

namespace zovo {

/// The 19 leaf colours (0xRRGGBB) the rows of the leaves table get in order.
extern const std::array<uint32_t, 19> kLeafPalette;

/// The leaves table: a header row and one row of 10 texts per leaf, with
/// the palette colour of its first column (none: kNoColour).
class LeavesTable {
 public:
  static constexpr int kColumns = 10;
  static constexpr uint32_t kNoColour = 0xFFFFFFFFu;
  /// More rows than this in a file are damage.
  static constexpr size_t kMaxRows = 10000;
  enum Column { Parts, Position, Area, Angle, NormalX, NormalY, NormalZ, CenterX, CenterY, CenterZ };
  struct Row {
    std::array<std::string, kColumns> cells;
    uint32_t colour = kNoColour;
  };
  static const std::array<const char*, kColumns> kHeader;

  const std::vector<Row>& rows() const { return rows_; }
  std::vector<Row>& rows() { return rows_; }
  void clear() { rows_.clear(); }
  /// Orders the rows by the number in column `col`, ascending; texts that
  /// are no number go last, equal values keep their order.
  void sortByNumber(int col);
  /// Gives the first min(rows, 19) rows the palette colours 1, 2, ...
  void colourRows();
  /// The number in a cell (nullopt when the text is none).
  static std::optional<double> number(const std::string& cell);

  /// The table as CSV: the header row and the rows, each cell followed by
  /// ";", CR LF line ends; written crash-safe. Throws EFileWriteError.
  void saveCsv(const std::filesystem::path& file) const;
  /// Reads such a file: its first line is the header and is skipped; rows
  /// keep at most 10 cells. Colours are cleared. Answers false (and leaves
  /// the table empty) when the file cannot be read.
  bool loadCsv(const std::filesystem::path& file);

 private:
  std::vector<Row> rows_;
};

/// The plant summary of a 3-D data folder.
struct PlantSummary {
  std::string title;
  double plantArea = 0;
  int32_t numberOfLeaves = 0;
  int32_t numberOfResults = 0;
  double sphereRadius = 0;
  double sphereCenterX = 0, sphereCenterY = 0, sphereCenterZ = 0;
};
/// "Plant.raw": one zlib stream of filer values (text, area, leaves,
/// results, radius, centre X, Y, Z). The reader throws EReadError for a
/// damaged file; the writer writes crash-safe.
PlantSummary loadPlantSummary(const std::filesystem::path& file);
void savePlantSummary(const std::filesystem::path& file, const PlantSummary& s);

/// "color.rac": 960 rows of 1280 pixels of 3 bytes (red, green, blue),
/// pixel (x, y) being the picture's pixel (x / 2, y / 2); the first and the
/// last pixel are black. `rgb` holds width x height colours 0xRRGGBB; pixels
/// outside it are black. Written crash-safe.
inline constexpr int kRacWidth = 1280, kRacHeight = 960;
void saveColorRac(const std::filesystem::path& file, const std::vector<uint32_t>& rgb, int width, int height);

/// The fluorescence image of the scanner from the working image of `fm`
/// (which is not changed): each pixel times 16 (at most 65535) doubled into
/// a 2 x 2 block of a 1280 x 960 image; with `noMask` every pixel 3000.
std::vector<uint16_t> fluorescenceImage(const Bildfeld& fm, bool noMask);
/// Writes it as the 16-bit grey TIFFs "fluorescence.tif" and "mask.tif" in
/// `folder`. Throws ETiffError or EFileWriteError.
void writeFluorescenceImages(const std::vector<uint16_t>& image, const std::filesystem::path& folder);

}  // namespace zovo
