// Saving the imaging record set (header, records, markers, AOIs with their
// live series) as a record file, and loading one into it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "model/record_file.h"
#include "model/series.h"
#include "model/video_record_set.h"
#include "model/weed.h"

namespace zovo {

/// The live series of the AOI with index k (0-based; the series "Ft_" k + 1),
/// or null when there is none.
using LiveSeriesLookup = std::function<RingMess*(int32_t aoiIndex)>;

/// The name a set is saved under, from the name the user or a remote command
/// gave (without folder): every blank becomes "_", then everything from the
/// first "." on is cut off ("my data.old.xzvk" gives "my_data"). The file is
/// that name + ".xzvk", its RGB companion that name + ".rgb".
std::string recordSetFileName(std::string_view chosen);

/// Writes the uncompressed contents of a record file of the set, after the
/// applied correction factors went into the header's settings text. Marks
/// nothing stored. ERangeError when the set has no header. Main thread.
void writeRecordSet(ByteSink& out, TVideoRptSet& set, const LiveSeriesLookup& liveSeries,
                    const RecordFileDeviceTexts& texts = {}, const RecordFileProgress& progress = {});

/// Saves the set as a record file: the applied correction factors go into
/// the header's settings text first, then the file is written (compressed
/// on worker threads, `progress` told after each record) through a
/// temporary file beside `file` and renamed over it. Only then is the set
/// marked stored. A live series is stored when it holds samples (its last
/// index above 0). Throws EFileWriteError (the set then still needs
/// storing and `file` is unchanged), ERangeError when the set has no header.
/// Main thread.
void saveRecordSet(const std::filesystem::path& file, TVideoRptSet& set, const LiveSeriesLookup& liveSeries,
                   const RecordFileDeviceTexts& texts = {}, const RecordFileProgress& progress = {});

/// How a file is loaded into the set.
struct RecordSetLoadOptions {
  /// "Transfer FoFm": the header keeps its current Fo and Fm frames.
  bool transferFoFm = false;
  /// "Transfer AOIs": the set keeps its AOIs (the records are evaluated with
  /// them) and only the first entry after the records is read.
  bool transferAOIs = false;
  /// A file damaged after its header (see loadRecordSet) is not taken over:
  /// set, header and live series stay as they were, the report tells the
  /// damage.
  bool wholeFileOnly = false;
};

/// What loading found.
struct RecordSetLoadResult {
  RecordFileReadReport report;
  /// The set took the file over (false only with wholeFileOnly).
  bool taken = true;
  /// Damage was found after the header.
  bool damaged() const { return report.recordsDamaged || report.itemsDamaged; }
  /// A herbicide-test record the file carried (the last one).
  std::optional<TWeed> weed;
};

/// Reads the uncompressed contents of a record file into `set` on `header`
/// as loadRecordSet does, but names nothing and marks nothing stored.
RecordSetLoadResult readRecordSet(ByteSource& in, bool frames16, TVideoRptSet& set, TVideoHeader& header,
                                  const LiveSeriesLookup& liveSeries, const RecordSetLoadOptions& options = {});

/// Loads a record file into `set` on `header`. The file is read into a set
/// and header of their own, evaluated with the set's settings; once it was
/// read, the set and header take it over: the header as the file gave it
/// (with transferFoFm the current Fo and Fm frames), a loaded set holding
/// the records, then markers and AOIs (with transferAOIs the current AOIs,
/// which the records were evaluated with). Unless transferAOIs, every live
/// series is emptied and those the file carried are loaded. The header
/// takes the file's folder and name (without extension) and the set counts
/// as stored. Damage found after the header (a record that cannot be read,
/// a value the evaluation cannot take: corrected Fm', marker position,
/// series interval or length) is in the report; what was read before it
/// stays, unless wholeFileOnly keeps the set as it was. Throws, with set, header and live series unchanged: EwrongFileTyp
/// ("No Vovozuzi file.", "File version unknown."), EConvertError or
/// ERangeError for a malformed version text, EReadError for a file that
/// cannot be opened or whose head or header is damaged, and whatever else
/// stops the reading (memory). Main thread.
RecordSetLoadResult loadRecordSet(const std::filesystem::path& file, TVideoRptSet& set, TVideoHeader& header,
                                  const LiveSeriesLookup& liveSeries, const RecordSetLoadOptions& options = {});

}  // namespace zovo
