// Saves a measured record set with the C++ writer, and beside it a JSON list
// of every value the set holds, for the independent Python reader to check.
// Usage: record_file_sample <file.xzvk> <values.json>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "model/frame_block.h"
#include "model/record_set_file.h"
#include "model/zlib_stream.h"
#include "record_set_fixture.h"
#include "weed_fixture.h"

namespace {

using namespace zovo;

std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string jsonReal(double v) {
  char buf[40];
  // Seventeen significant digits are enough to turn any double into text and back to the same
  // value.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  std::string s = buf;
  // Text with no point, exponent or 'n' (as in nan and inf) looks like an integer, so ".0" is
  // added: 2 prints as "2" and is written "2.0". 1e300 already has an 'e' and is left alone.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

// The CRC-32 of a frame block as the file holds it (zeros for no frame).
uint32_t frameCrc(const uint16_t* f) {
  // The static zero buffer lets a missing frame hash as a block of zeros, the same bytes the file
  // holds for no frame.
  static const std::vector<uint16_t> zeros(kFileFramePixels, 0);
  const uint16_t* p = f ? f : zeros.data();
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(p), kFrameBlock16Bytes));
}
// Both overloads pass the frame's pixel pointer on, and pass null when there is no frame.
uint32_t frameCrc(const Bildfeld* f) { return frameCrc(f ? f->data() : nullptr); }
uint32_t frameCrc(const WorkingFrame* f) { return frameCrc(f ? f->data() : nullptr); }

// Joins the text of each item with ", " inside brackets. An empty range gives "[]".
template <typename T, typename F>
std::string jsonList(const T& items, F each) {
  std::string s = "[";
  bool first = true;
  for (const auto& v : items) {
    if (!first) s += ", ";
    s += each(v);
    first = false;
  }
  return s + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s file.xzvk values.json\n", argv[0]);
    // Exit code 2 marks a wrong argument count.
    return 2;
  }
  test::Program p;
  // Fills the fixture's record set with measured data before the edge cases below are written into
  // it.
  test::measure(p);
  // Reals that exercise the 80-bit form: inexact, huge, subnormal, tiny.
  TVideoFldat& first = *p.set.record(1);
  // Only entries 1 to 5 of record 1 are overwritten. The other entries keep their measured values.
  for (auto [k, v] : {std::pair{1, 0.1}, {2, 1e300}, {3, 4.9406564584124654e-324}, {4, -2.2250738585072014e-308},
                      {5, 123456789.123456789}})
    first.data.FmStr_corr[size_t(k)] = v;
  // The marker text holds a UTF-8 dash and quotes, to test both the escaping in jsonText and the
  // reader's string decoding.
  p.set.newMarker(1e-5, "Schluss \xE2\x80\x94 \"Ende\"");
  RingMess& full = *p.live[3];
  full.start("31.12.99", "23:59:59");
  // Series 3 gets 7999 samples after its start point, so its last index is 7999. Most of the
  // values are negative: i = 1 gives -99963 and i = 7999 gives 195963.
  for (int i = 1; i <= 7999; ++i) full.append(i * 37 - 100000);
  const TWeed weed = test::sampleWeed();

  const RecordFileDeviceTexts texts{"AB1234567", "04711"};
  // The record set, the entry name and the herbicide entry all go into one compressed stream, in
  // that order.
  writeCompressedFile(argv[1], [&](ByteSink& out) {
    writeRecordSet(out, p.set, p.lookup(), texts);
    // Nothing in the program writes herbicide entries; files of other
    // writers carry them after the AOIs.
    writeEntryName(out, "TWeed");
    weed.saveToStream(out);
  });

  std::ostringstream j;
  // The head entry lists the signature, the version and the two device texts passed to
  // writeRecordSet.
  j << "{\n\"head\": [" << jsonText("Vovozuzi") << ", " << jsonText("2.56va") << ", "
    << jsonText(texts.serialNumber) << ", " << jsonText(texts.runningTime) << "],\n";
  const TVideoHeader& h = p.header;
  j << "\"header\": {\"Typ\": " << int(h.Typ) << ", \"Anz\": " << p.set.Anzahl() << ", \"PARmin\": " << h.PARmin
    << ", \"PARmax\": " << h.PARmax << ", \"Date\": " << jsonText(h.get_NumDate())
    << ", \"Time\": " << jsonText(h.get_time()) << ", \"Comment\": " << jsonText(h.get_Comment())
    << ", \"Settings\": " << jsonText(h.get_Settings()) << ", \"log_tau\": " << h.log_tau
    << ", \"t_Faktor\": " << int(h.t_Faktor) << ", \"frames\": "
    << jsonList(h.frames(), [](const Bildfeld* f) { return std::to_string(frameCrc(f)); }) << "},\n";
  j << "\"records\": [";
  // Records are counted from 1 up to and including Anzahl.
  for (int i = 1; i <= p.set.Anzahl(); ++i) {
    const TVideoFldat& r = *p.set.record(i);
    j << (i > 1 ? ",\n" : "\n") << "{\"Date\": " << jsonText(r.Date) << ", \"Time\": " << jsonText(r.Time)
      << ", \"No\": " << r.data.No << ", \"PAR\": " << r.data.PAR
      << ", \"FmStr_corr\": " << jsonList(r.data.FmStr_corr, jsonReal)
      << ", \"F\": " << frameCrc(r.data.FoStrFrame.get()) << ", \"Fm\": " << frameCrc(r.data.FmStrFrame.get()) << "}";
  }
  j << "],\n\"items\": [";
  // Items come in file order: first the markers, then each AOI followed by its kinetic when it has
  // one, then the herbicide entry. The lambda puts a bare newline before the first item and ",\n"
  // before each later one.
  bool firstItem = true;
  auto item = [&](const std::string& s) {
    j << (firstItem ? "\n" : ",\n") << s;
    firstItem = false;
  };
  for (int i = 0; i < p.set.MarkCount(); ++i) {
    const TMarker& m = p.set.UserMarker(i);
    item("{\"kind\": \"TMarker\", \"Position\": " + jsonReal(m.getPosition()) + ", \"Text\": " +
         jsonText(m.getText()) + "}");
  }
  for (int k = 0; k < p.set.Rangecount(); ++k) {
    const TBereich& a = p.set.Bereich(k);
    item("{\"kind\": " + jsonText(std::string(a.className())) + ", \"points\": " +
         jsonList(a.outline(), [](const AoiPoint& q) {
           return "[" + std::to_string(q.x) + ", " + std::to_string(q.y) + "]";
         }) + "}");
    const RingMess& s = *p.live[size_t(k)];
    // A series that has nothing beyond its start point has no kinetic item, so the AOI stands
    // alone.
    if (s.lastIndex() <= 0) continue;
    // The sample list always has kSlots entries. Slots past lastIndex stay zero.
    std::vector<int32_t> slots(RingMess::kSlots, 0);
    for (int32_t i = 0; i <= s.lastIndex() && i < RingMess::kSlots; ++i) slots[size_t(i)] = s.getPoint(i).raw;
    std::ostringstream o;
    o << "{\"kind\": \"Kinetic\", \"currentRaw\": " << s.currentRaw() << ", \"channel\": " << jsonReal(s.getChannel())
      << ", \"offset\": " << jsonReal(s.offset()) << ", \"factor\": " << jsonReal(s.factor())
      << ", \"name\": " << jsonText(s.getName()) << ", \"unit\": " << jsonText(s.unitText())
      << ", \"date\": " << jsonText(s.date()) << ", \"time\": " << jsonText(s.time())
      << ", \"interval\": " << jsonReal(s.interval()) << ", \"lastIndex\": " << s.lastIndex()
      << ", \"samples\": " << jsonList(slots, [](int32_t v) { return std::to_string(v); }) << "}";
    item(o.str());
  }
  {
    const std::vector<std::string> t = {weed.crop, weed.prevCrop1, weed.prevCrop2, weed.prevCrop3,
                                        weed.prevCrop4, weed.weedSpecies, weed.percentageWinterCrop, weed.tillage,
                                        weed.herbicide.product, weed.herbicide.HRAC};
    // The version "1.20" is written as fixed text. It is not read from the weed object.
    item("{\"kind\": \"TWeed\", \"version\": \"1.20\", \"sampleNo\": " + jsonText(weed.sampleNo) +
         ", \"gpsLa\": " + jsonReal(weed.gpsLa) + ", \"gpsLo\": " + jsonReal(weed.gpsLo) +
         ", \"texts\": " + jsonList(t, jsonText) + ", \"dosis\": " + jsonReal(weed.herbicide.dosis) +
         ", \"units\": " + jsonText(weed.herbicide.units) + ", \"DAT\": " + std::to_string(weed.DAT) + "}");
  }
  j << "\n]\n}\n";
  std::ofstream(argv[2]) << j.str();
  return 0;
}
