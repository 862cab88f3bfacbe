// Fuzz target: the record files' value decoder and block readers one by one.
// Input: a sequence of steps, each an operation byte and the data it reads,
// frame blocks left out (see CompactSource).
#include <array>
#include <vector>

#include "fuzz_support.h"
#include "model/date_hex.h"
#include "model/filer.h"
#include "model/record_blocks.h"
#include "model/record_file_head.h"
#include "model/weed.h"
#include "platform/numerics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovo;
  static std::vector<uint16_t> F(kFramePixels), Fm(kFramePixels);
  MemorySource raw(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::CompactSource in(raw);
  FilerReader r(in);
  try {
    while (!in.atEnd()) {
      uint8_t op = 0;
      in.readExact(&op, 1, "an operation");
      const bool variant = (op & 0x80) != 0;
      switch (op % 13) {
        case 0: r.readInteger(); break;
        case 1: r.readFloat(); break;
        case 2: r.readString(); break;
        case 3: r.readRawByte(); break;
        case 4: readHeaderBlock(in); break;
        case 5: readRecordBlock(in, F.data(), Fm.data(), variant, (op & 0x40) != 0); break;
        case 6: readEntryName(in); break;
        case 7: readMarkerBlock(in); break;
        case 8: readAoiBlock(in); break;
        case 9: readSeriesBlock(in, variant); break;
        case 10: readRecordFileHead(in, variant); break;
        case 11: TWeed().loadFromStream(in); break;
        case 12: {
          std::array<uint8_t, 10> extended{};
          in.readExact(extended.data(), extended.size(), "an extended value");
          doubleFromExtended(extended.data());
          break;
        }
      }
    }
  } catch (const EReadError&) {
  } catch (const EwrongFileTyp&) {
  } catch (const EConvertError&) {
  } catch (const ERangeError&) {
  }
  return 0;
}
