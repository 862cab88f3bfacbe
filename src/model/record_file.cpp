// A whole record file.
#include "model/record_file.h"

#include <memory>

#include "model/filer.h"
#include "model/frame_block.h"
#include "model/zlib_stream.h"

namespace zovo {

namespace {

// A null frame is replaced by one shared all-zero frame of kFileFramePixels. It is built on the
// first call and reused by every later call.
const uint16_t* orZeros(const uint16_t* frame) {
  static const std::vector<uint16_t> zeros(kFileFramePixels, 0);
  return frame ? frame : zeros.data();
}

// Only the first damage is kept; later messages are dropped.
void noteDamage(RecordFileReadReport& report, const std::string& what) {
  if (report.damage.empty()) report.damage = what;
}

// Reads the entries after the records until the data end.
void readItems(ByteSource& in, RecordFileTarget& target, const RecordFileReadOptions& options,
               RecordFileReadReport& report) {
  // The index stays -1 until the first AOI is added. Kinetic entries seen before then are read and
  // discarded.
  int32_t aoiIndex = -1;
  int32_t markers = 0, others = 0;
  try {
    while (!in.atEnd()) {
      const uint64_t at = in.position();
      const std::string name = readEntryName(in);
      // Markers and other entries are counted apart, and the entry that crosses a limit throws.
      // For example, the 10,001st marker throws, while 10,000 markers plus 1,000 other entries
      // pass.
      if (name == kMarkerEntry ? ++markers > kMaxFileMarkers : ++others > kMaxFileOtherEntries)
        throw EReadError(name == kMarkerEntry ? "More than " + std::to_string(kMaxFileMarkers) + " markers"
                                              : "More than " + std::to_string(kMaxFileOtherEntries) +
                                                    " entries other than markers",
                         at);
      if (name == kKineticEntry) {
        // The block is always read, even when it is dropped, so the stream stays at the next entry
        // name.
        const auto block = readSeriesBlock(in, report.layout.shortSeries);
        // Version 2.29 blocks and a series before any AOI have no series to
        // go to: they are read and dropped.
        if (!report.layout.shortSeries && aoiIndex >= 0) target.series(aoiIndex, block);
      } else if (name == kMarkerEntry) {
        target.marker(readMarkerBlock(in));
      } else if (name == kWeedEntry) {
        TWeed w;
        w.loadFromStream(in);
        target.weed(std::move(w));
      } else if (isAoiClassName(name)) {
        auto points = readAoiBlock(in);
        // With transferAOIs the outline has still been read and checked, but no AOI is added and
        // aoiIndex stays unchanged.
        if (!options.transferAOIs) {
          // aoiIndex 99 means 100 AOIs have already been delivered, so the 101st throws.
          if (aoiIndex + 1 >= kMaxFileAois) throw EReadError("More than 100 AOIs", at);
          ++aoiIndex;
          target.aoi(name, std::move(points));
        }
      } else {
        throw EReadError("Unknown entry '" + name + "'", at);
      }
      // In transfer mode reading stops after the first entry, whatever its kind.
      if (options.transferAOIs) break;
    }
  } catch (const std::exception& e) {
    report.itemsDamaged = true;
    noteDamage(report, e.what());
  }
}

}  // namespace

void writeRecordFile(ByteSink& out, const RecordFileSource& src, const RecordFileDeviceTexts& texts,
                     const RecordFileProgress& progress) {
  writeRecordFileHead(out, texts.serialNumber, texts.runningTime);
  HeaderBlock h = src.header();
  // Anz is taken from recordCount so the header matches the number of records written next.
  h.Anz = src.recordCount();
  writeHeaderBlock(out, h);
  const auto frames = src.headerFrames();
  writeHeaderFrames(out, {orZeros(frames[0]), orZeros(frames[1]), orZeros(frames[2]), orZeros(frames[3])});
  for (int32_t i = 1; i <= h.Anz; ++i) {
    const uint16_t* F = nullptr;
    const uint16_t* Fm = nullptr;
    const RecordBlock r = src.record(i, F, Fm);
    writeRecordBlock(out, r, orZeros(F), orZeros(Fm));
    if (progress) progress(i, h.Anz);
  }
  for (int32_t i = 0; i < src.markerCount(); ++i) {
    const MarkerBlock m = src.marker(i);
    writeMarkerEntry(out, m.Position, m.Text);
  }
  for (int32_t i = 0; i < src.aoiCount(); ++i) {
    writeAoiEntry(out, src.aoiClassName(i), src.aoiPoints(i));
    // The Kinetic entry directly follows its AOI, because the reader gives each series to the most
    // recently read AOI.
    if (src.hasSeries(i)) {
      writeEntryName(out, kKineticEntry);
      src.writeSeries(i, out);
    }
  }
}

void saveRecordFile(const std::filesystem::path& file, const RecordFileSource& src,
                    const RecordFileDeviceTexts& texts, const RecordFileProgress& progress) {
  writeCompressedFile(file, [&](ByteSink& out) { writeRecordFile(out, src, texts, progress); });
}

RecordFileReadReport readRecordFile(ByteSource& in, bool frames16, RecordFileTarget& target,
                                    const RecordFileReadOptions& options) {
  RecordFileReadReport report;
  // Throws from the head or header leave the target untouched, because header() is called only
  // after the header and all four frames were read.
  report.layout = readRecordFileHead(in, frames16, &report.head);

  HeaderBlock h = readHeaderBlock(in);
  readHeaderFrames(in, target.headerFrames(), report.layout.frames16);
  // Anz is saved before h is moved into the target.
  const int32_t anz = h.Anz;
  target.header(std::move(h), report.layout);

  // With the count out of range the header is kept, but no records or entries are read.
  if (anz < 0 || anz > kMaxFileRecords) {
    report.recordsDamaged = report.itemsSkipped = true;
    noteDamage(report, "Record count " + std::to_string(anz) + " outside 0 .. 650");
    return report;
  }
  // Scratch is allocated once, and only after an append has failed. It holds F and Fm side by
  // side.
  std::unique_ptr<uint16_t[]> scratch;  // frames of records read only to step over them
  for (int32_t i = 1; i <= anz; ++i) {
    std::array<uint16_t*, 2> frames;
    if (report.recordsDamaged) {
      if (!scratch) scratch = std::make_unique_for_overwrite<uint16_t[]>(2 * kFileFramePixels);
      frames = {scratch.get(), scratch.get() + kFileFramePixels};
    } else {
      frames = target.beginRecord();
    }
    RecordBlock r;
    try {
      r = readRecordBlock(in, frames[0], frames[1], report.layout.oldRecords, report.layout.frames16);
    } catch (const std::exception& e) {
      // abandonRecord applies only when beginRecord gave this record's frames, not when scratch
      // was used.
      if (!report.recordsDamaged) target.abandonRecord();
      report.recordsDamaged = report.itemsSkipped = true;
      noteDamage(report, e.what());
      // A read failure leaves the stream mid-record, so the entries after the records cannot be
      // found and are skipped.
      return report;
    }
    if (report.recordsDamaged) continue;  // stepping over the rest after a failed append
    try {
      target.endRecord(std::move(r));
      ++report.recordsRead;
    } catch (const std::exception& e) {
      // The record was read completely: the data stay in step, so the
      // remaining records are stepped over and the entries still read.
      report.recordsDamaged = true;
      // The message names the record number i that the target refused.
      noteDamage(report, std::string("Record ") + std::to_string(i) + ": " + e.what());
    }
  }
  // Entries are still read after an append failure, since every record was fully consumed.
  readItems(in, target, options, report);
  return report;
}

RecordFileReadReport loadRecordFile(const std::filesystem::path& file, RecordFileTarget& target,
                                    const RecordFileReadOptions& options) {
  FileSource raw(file);
  InflateSource in(raw);
  // The extension alone decides 16-bit or 8-bit frames.
  return readRecordFile(in, hasXzvkExtension(file), target, options);
}

}  // namespace zovo
