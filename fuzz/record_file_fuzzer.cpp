// Fuzz target: a whole record file through the reader: head, version rules,
// header, records in either layout, the record limit and the entries after
// the records, into a target that keeps only what a test can check cheaply.
// Input: one flag byte (1: 16-bit frames as in ".xzvk", 2: only the first
// entry after the records, 4: the data are a zlib stream), then the file's
// data without their frame pixels (see CompactSource).
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "model/date_hex.h"
#include "model/record_file.h"
#include "model/zlib_stream.h"
#include "platform/numerics.h"

namespace {

using namespace zovo;

// Frames go to buffers of the right size that are used again and again.
class Target : public RecordFileTarget {
 public:
  std::array<uint16_t*, 4> headerFrames() override {
    return {frames_[0].data(), frames_[1].data(), frames_[2].data(), frames_[3].data()};
  }
  void header(HeaderBlock&&, const RecordFileLayout&) override { headerTaken = true; }
  std::array<uint16_t*, 2> beginRecord() override {
    if (open_) __builtin_trap();  // a record begun while the last one was neither kept nor dropped
    open_ = true;
    return {frames_[4].data(), frames_[5].data()};
  }
  void endRecord(RecordBlock&&) override { close(), ++records; }
  void abandonRecord() override { close(); }
  void marker(MarkerBlock&&) override {}
  void aoi(const std::string& className, std::vector<AoiPoint>&& points) override {
    if (!isAoiClassName(className) || points.size() > size_t(kMaxAoiPoints)) __builtin_trap();
    ++aois;
  }
  void series(int32_t aoiIndex, const std::vector<uint8_t>&) override {
    if (aoiIndex < 0 || aoiIndex >= aois) __builtin_trap();  // a series of an AOI not given
  }
  void weed(TWeed&&) override {}

  bool headerTaken = false;
  int32_t records = 0, aois = 0;

 private:
  void close() {
    if (!open_) __builtin_trap();
    open_ = false;
  }
  static inline std::vector<std::vector<uint16_t>> frames_ =
      std::vector<std::vector<uint16_t>>(6, std::vector<uint16_t>(kFramePixels));
  bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t flags = input.byte();
  const std::string_view bytes = input.rest();
  MemorySource raw(bytes);
  std::optional<InflateSource> inflated;
  ByteSource* in = &raw;
  if (flags & 4) in = &inflated.emplace(raw);
  fuzz::CompactSource file(*in);
  Target target;
  RecordFileReadOptions options;
  options.transferAOIs = (flags & 2) != 0;
  try {
    const RecordFileReadReport r = readRecordFile(file, (flags & 1) != 0, target, options);
    if (!target.headerTaken || r.recordsRead != target.records || r.recordsRead > kMaxFileRecords ||
        target.aois > kMaxFileAois)
      __builtin_trap();
  } catch (const EReadError&) {  // the errors declared before the header is taken
  } catch (const EwrongFileTyp&) {
  } catch (const EConvertError&) {
  } catch (const ERangeError&) {
  }
  return 0;
}
