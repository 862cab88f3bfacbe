// The blocks of a record file, field by field: header with its kinetic
// part and frames, records in the current and the oldest layout, markers,
// AOI outlines and the raw series blocks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/byte_stream.h"
#include "model/series.h"

namespace zovo {

/// Limits of what a file may say; anything beyond them is damage.
inline constexpr int32_t kMaxFileRecords = 650;
inline constexpr int32_t kMaxFileAois = 100;
/// Markers after the records: far more than a user sets on a chart.
inline constexpr int32_t kMaxFileMarkers = 10000;
/// Entries after the records other than markers (AOIs, their series, the
/// herbicide record); a file of the program has at most 201.
inline constexpr int32_t kMaxFileOtherEntries = 1000;
inline constexpr int32_t kMaxAoiPoints = 100;
/// AOI points lie on or around the 640 x 480 image; a coordinate outside
/// the 16-bit range comes from no drawing and is damage.
inline constexpr int32_t kMaxAoiCoordinate = 32767;
/// Per-AOI entries of a record (AOI indices 0 .. 100).
inline constexpr int kRecordAoiSlots = 101;
/// AOIs whose values the oldest record layout carries.
inline constexpr int kOldRecordAois = 16;

/// Class names of the entries after the records.
inline constexpr const char* kKineticEntry = "Kinetic";
inline constexpr const char* kMarkerEntry = "TMarker";
inline constexpr const char* kWeedEntry = "TWeed";
inline constexpr const char* kAoiClassNames[] = {"TBRec", "TBEli", "TBCir", "TBPoly"};

/// The header block and the kinetic part after it.
struct HeaderBlock {
  uint8_t Typ = 4;  ///< RecordTyp ordinal (UNKNOWN)
  int32_t Anz = 0;  ///< records that follow the header
  int32_t PARmin = 0, PARmax = 0;
  std::string Date, Time, Comment, Settings;
  int32_t log_tau = 7;
  uint8_t t_Faktor = 1;
};

/// Writes the header block (the comment followed by "_wS_", then the
/// settings text) and the kinetic part.
void writeHeaderBlock(ByteSink& out, const HeaderBlock& h);
/// Reads them. When the comment read contains "_wS_" its last four characters
/// are cut off and the settings text follows; otherwise there is no settings
/// text. Throws EReadError.
HeaderBlock readHeaderBlock(ByteSource& in);

/// The four header frames (Fo, Fm, IR, red), 16-bit blocks.
void writeHeaderFrames(ByteSink& out, const std::array<const uint16_t*, 4>& frames);
/// Reads the four header frames, 16-bit or 8-bit blocks, into frames of
/// 1,228,801 pixels. Throws EReadError.
void readHeaderFrames(ByteSource& in, const std::array<uint16_t*, 4>& frames, bool frames16);

/// The values of a record block.
struct RecordBlock {
  std::string Date, Time;
  int32_t No = 0, PAR = 0;
  /// Additive Fm' corrections per AOI index; -1 for none (all -1 when read
  /// from the oldest layout).
  std::array<double, kRecordAoiSlots> FmStr_corr;
  /// Only in the oldest layout: FoStr, FmStr, Yield, NPQ of AOI indices 0..15.
  std::array<std::array<double, 4>, kOldRecordAois> oldValues{};

  RecordBlock() { FmStr_corr.fill(-1.0); }
};

/// Writes a record in the current layout with 16-bit frames.
void writeRecordBlock(ByteSink& out, const RecordBlock& r, const uint16_t* F, const uint16_t* Fm);
/// Reads a record in the current layout (16-bit or 8-bit frames) or in the
/// oldest layout (always 8-bit frames) into frames of 1,228,801 pixels.
/// Throws EReadError.
RecordBlock readRecordBlock(ByteSource& in, uint16_t* F, uint16_t* Fm, bool oldLayout, bool frames16);

/// The entry name that opens every entry after the records.
void writeEntryName(ByteSink& out, const std::string& name);
std::string readEntryName(ByteSource& in);

/// A marker entry: "TMarker", the position, the text.
void writeMarkerEntry(ByteSink& out, double position, const std::string& text);
struct MarkerBlock {
  double Position = 0.0;
  std::string Text;
};
/// The marker block after its entry name.
MarkerBlock readMarkerBlock(ByteSource& in);

struct AoiPoint {
  int32_t x = 0, y = 0;
  bool operator==(const AoiPoint&) const = default;
};
/// An AOI entry: the class name, then the point count and x, y of each point.
void writeAoiEntry(ByteSink& out, const std::string& className, const std::vector<AoiPoint>& points);
/// The AOI block after its class name. A count outside 0 .. 100 is damage
/// (EReadError) before anything is read into the outline, and so is a
/// coordinate outside -32767 .. 32767.
std::vector<AoiPoint> readAoiBlock(ByteSource& in);
/// True for the AOI classes a file may name.
bool isAoiClassName(const std::string& name);

/// Reads a raw series block (the long or the short form); the ring series
/// reads its fields from it. A last index outside 0 .. 8000 (more samples
/// than a stored series without ring mode holds) is damage. Throws
/// EReadError.
std::vector<uint8_t> readSeriesBlock(ByteSource& in, bool shortForm);

}  // namespace zovo
