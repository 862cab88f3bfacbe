// Fuzz target: a whole record file loaded into the program's record set, as
// the program opens one, and the loaded set written back; a file that cannot
// be loaded leaves the set as it was. (Slow: the set evaluates every record;
// record_file_fuzzer reads files fast.)
// Input: one flag byte (1: 16-bit frames as in ".xzvk", 2: keep Fo and Fm,
// 4: keep the AOIs, 8: the data are a zlib stream), then the file's data
// without their frame pixels (see CompactSource).
#include <optional>

#include "fuzz_support.h"
#include "model/date_hex.h"
#include "model/record_file_head.h"
#include "model/record_set_fixture.h"
#include "model/zlib_stream.h"
#include "platform/numerics.h"

namespace {

class NullSink : public zovo::ByteSink {
 public:
  void write(const void*, size_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovo;
  fuzz::Input input(data, size);
  const uint8_t flags = input.byte();
  const std::string_view bytes = input.rest();
  MemorySource raw(bytes);
  std::optional<InflateSource> inflated;
  ByteSource* in = &raw;
  if (flags & 8) in = &inflated.emplace(raw);
  fuzz::CompactSource file(*in);

  test::Program p;
  // The set before: an error must leave it whole.
  auto aoi = test::shape("TBRec", {{10, 10}, {30, 30}});
  p.set.addRange(aoi);
  p.set.newMarker(1.0, "before");
  p.live[0]->start("24.12.21", "10:11:12");
  p.live[0]->append(2100);
  const auto keptWhole = [&p] {
    if (p.set.Anzahl() != 0 || p.set.Rangecount() != 1 || p.set.MarkCount() != 1 || p.live[0]->lastIndex() != 1)
      __builtin_trap();
    return 0;
  };
  RecordSetLoadOptions options;
  options.transferFoFm = (flags & 2) != 0;
  options.transferAOIs = (flags & 4) != 0;
  try {
    readRecordSet(file, (flags & 1) != 0, p.set, p.header, p.lookup(), options);
  } catch (const EReadError&) {
    return keptWhole();  // the errors of a file that cannot be loaded
  } catch (const EwrongFileTyp&) {
    return keptWhole();
  } catch (const EConvertError&) {
    return keptWhole();
  } catch (const ERangeError&) {
    return keptWhole();
  }
  // What was loaded can be saved again.
  NullSink sink;
  writeRecordSet(sink, p.set, p.lookup());
  return 0;
}
