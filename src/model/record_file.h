// A whole record file: the order of its blocks on writing, and on reading
// the version rules, the record limit, the entries after the records and
// what damage does to each part.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/byte_stream.h"
#include "model/record_blocks.h"
#include "model/record_file_head.h"
#include "model/weed.h"

namespace zovo {

/// The instrument texts of the file head, as the main window's labels show
/// them.
struct RecordFileDeviceTexts {
  std::string serialNumber = "XXXXNNNNX";
  std::string runningTime = "00000";
};

/// What the writer takes a file from. Records count from 1, markers and AOIs
/// from 0. Main thread.
class RecordFileSource {
 public:
  virtual ~RecordFileSource() = default;
  /// The header block; its `Anz` is replaced by recordCount().
  virtual HeaderBlock header() const = 0;
  /// Fo, Fm, IR and red frames; a null frame is written as a block of zeros.
  virtual std::array<const uint16_t*, 4> headerFrames() const = 0;
  virtual int32_t recordCount() const = 0;
  /// Record i (1 .. recordCount) and its F and Fm' frames (null: zeros).
  virtual RecordBlock record(int32_t i, const uint16_t*& F, const uint16_t*& Fm) const = 0;
  virtual int32_t markerCount() const = 0;
  virtual MarkerBlock marker(int32_t i) const = 0;
  virtual int32_t aoiCount() const = 0;
  virtual std::string aoiClassName(int32_t i) const = 0;
  virtual std::vector<AoiPoint> aoiPoints(int32_t i) const = 0;
  /// True when the live series of AOI i holds samples and is to be stored.
  virtual bool hasSeries(int32_t i) const = 0;
  /// Writes that series' raw block (32,106 bytes).
  virtual void writeSeries(int32_t i, ByteSink& out) const = 0;
};

/// Told after each record written: records written so far, records in all.
using RecordFileProgress = std::function<void(int32_t written, int32_t records)>;

/// Writes the uncompressed contents of a record file: head, header with its
/// kinetic part and frames, records (current layout, 16-bit), a marker entry
/// per marker, per AOI its class name and outline and, when its series holds
/// samples, "Kinetic" and the series block.
void writeRecordFile(ByteSink& out, const RecordFileSource& src, const RecordFileDeviceTexts& texts,
                     const RecordFileProgress& progress = {});

/// Saves a record file (".xzvk") as one zlib stream, compressed on worker
/// threads, through a temporary file beside `file`, renamed over it when
/// complete. Throws EFileWriteError (or
/// what the source throws); `file` is then unchanged.
void saveRecordFile(const std::filesystem::path& file, const RecordFileSource& src,
                    const RecordFileDeviceTexts& texts, const RecordFileProgress& progress = {});

/// What the reader pours a file into. Main thread.
class RecordFileTarget {
 public:
  virtual ~RecordFileTarget() = default;
  /// Where the four header frames (Fo, Fm, IR, red; 1,228,801 pixels each)
  /// are read to. They must not be the live header's frames: a header that
  /// fails to read must change nothing.
  virtual std::array<uint16_t*, 4> headerFrames() = 0;
  /// The header was read completely (frames included): make it the set's.
  virtual void header(HeaderBlock&& h, const RecordFileLayout& layout) = 0;
  /// Frames (at least 307,201 pixels each) for the F and Fm' frame of the
  /// record about to be read.
  virtual std::array<uint16_t*, 2> beginRecord() = 0;
  /// The record whose frames beginRecord gave was read: append it. May
  /// throw: the record then counts as damaged.
  virtual void endRecord(RecordBlock&& r) = 0;
  /// The record whose frames beginRecord gave could not be read: drop it.
  virtual void abandonRecord() = 0;
  virtual void marker(MarkerBlock&& m) = 0;
  /// An AOI of a known class; the AOIs of the file arrive in order, at most 100.
  virtual void aoi(const std::string& className, std::vector<AoiPoint>&& points) = 0;
  /// The series block of the AOI with index `aoiIndex` (0 for the first
  /// AOI of the file).
  virtual void series(int32_t aoiIndex, const std::vector<uint8_t>& block) = 0;
  virtual void weed(TWeed&& w) = 0;
};

/// How the entries after the records are read.
struct RecordFileReadOptions {
  /// Only the first entry is read, and an AOI entry adds no AOI (its outline
  /// is read and dropped): the program's "Transfer AOIs".
  bool transferAOIs = false;
};

/// What reading found.
struct RecordFileReadReport {
  RecordFileHead head;
  RecordFileLayout layout;
  int32_t recordsRead = 0;
  /// A record could not be read or appended, or the record count is outside
  /// 0 .. 650: the program warns "Vuv file damaged". The records before it
  /// stay.
  bool recordsDamaged = false;
  /// The entries after the records were not read because the data were out
  /// of step after a damaged record.
  bool itemsSkipped = false;
  /// The entries after the records ended with damage rather than at the end
  /// of the data (a cut or wrong entry, an unknown class name, a 101st AOI,
  /// more markers or other entries than kMaxFileMarkers and
  /// kMaxFileOtherEntries). The entries before it stay.
  bool itemsDamaged = false;
  /// The first damage found, with its position.
  std::string damage;
};

/// Reads the uncompressed contents of a record file into `target`.
/// Before the header has been handed over nothing changes and errors are
/// thrown: EwrongFileTyp ("No Vovozuzi file.", "File version unknown."),
/// EConvertError or ERangeError for a malformed version text, EReadError for
/// a damaged head or header. From then on damage is reported, not thrown.
RecordFileReadReport readRecordFile(ByteSource& in, bool frames16, RecordFileTarget& target,
                                    const RecordFileReadOptions& options = {});

/// Opens `file` and reads it with readRecordFile through one inflate
/// stream; 16-bit frames when its extension is ".xzvk", else 8-bit.
RecordFileReadReport loadRecordFile(const std::filesystem::path& file, RecordFileTarget& target,
                                    const RecordFileReadOptions& options = {});

}  // namespace zovo
