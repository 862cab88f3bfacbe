// Writes a record file with the C++ writer, and beside it a JSON list of
// every value it holds, for the independent Python reader to check.
// Usage: record_file_sample <file.xzvk> <values.json>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "model/frame_block.h"
#include "model/record_file.h"
#include "model/zlib_stream.h"
#include "record_file_fixture.h"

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
  std::snprintf(buf, sizeof buf, "%.17g", v);
  std::string s = buf;
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

uint32_t frameCrc(const uint16_t* f) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(f), kFrameBlock16Bytes));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s file.xzvk values.json\n", argv[0]);
    return 2;
  }
  test::MemorySet set = test::sampleSet();
  // Reals that exercise the 80-bit form: tiny, huge, subnormal, inexact.
  set.records[0].block.FmStr_corr[1] = 0.1;
  set.records[0].block.FmStr_corr[2] = 1e300;
  set.records[0].block.FmStr_corr[3] = 4.9406564584124654e-324;
  set.records[0].block.FmStr_corr[4] = -2.2250738585072014e-308;
  set.records[0].block.FmStr_corr[5] = 123456789.123456789;
  set.markers.push_back({1e-5, "Schluss \xE2\x80\x94 \"Ende\""});
  test::SeriesFields series[2];
  series[0].name = "Ft_2";
  series[0].unit = "mV";
  series[0].date = "31.12.99";
  series[0].time = "23:59:59";
  series[0].currentRaw = -7;
  series[0].channel = 3;
  series[0].offset = -0.25;
  series[0].factor = 1.5;
  series[0].interval = 0.5;
  series[0].lastIndex = 7999;
  for (int i = 0; i < 8000; ++i) series[0].samples.push_back(i * 37 - 100000);
  series[1] = series[0];
  series[1].name = std::string(32, 'N');
  series[1].lastIndex = 3;
  set.aois[1].setSeries(series[0]);
  set.aois[3].setSeries(series[1]);
  TWeed weed;
  weed.sampleNo = "B-12";
  weed.gpsLa = 52.52;
  weed.gpsLo = 13.405;
  weed.crop = "Weizen";
  weed.prevCrop1 = "Raps";
  weed.prevCrop4 = "Rübe";
  weed.weedSpecies = "Apera";
  weed.percentageWinterCrop = "66";
  weed.tillage = "pfluglos";
  weed.herbicide.product = "Broadway";
  weed.herbicide.HRAC = "B";
  weed.herbicide.dosis = 0.22;
  weed.herbicide.units = "kg/ha";
  weed.DAT = 7;

  const RecordFileDeviceTexts texts{"AB1234567", "04711"};
  writeCompressedFile(argv[1], [&](ByteSink& out) {
    writeRecordFile(out, set, texts);
    // Nothing in the program writes herbicide entries; files of other
    // writers carry them after the AOIs.
    writeEntryName(out, "TWeed");
    weed.saveToStream(out);
  });

  std::ostringstream j;
  j << "{\n\"head\": [" << jsonText("Vovozuzi") << ", " << jsonText("2.56va") << ", "
    << jsonText(texts.serialNumber) << ", " << jsonText(texts.runningTime) << "],\n";
  const HeaderBlock& h = set.hdr;
  j << "\"header\": {\"Typ\": " << int(h.Typ) << ", \"Anz\": " << set.records.size() << ", \"PARmin\": " << h.PARmin
    << ", \"PARmax\": " << h.PARmax << ", \"Date\": " << jsonText(h.Date) << ", \"Time\": " << jsonText(h.Time)
    << ", \"Comment\": " << jsonText(h.Comment) << ", \"Settings\": " << jsonText(h.Settings)
    << ", \"log_tau\": " << h.log_tau << ", \"t_Faktor\": " << int(h.t_Faktor) << ", \"frames\": [";
  for (int k = 0; k < 4; ++k) j << (k ? ", " : "") << frameCrc(set.headerFrameData[k].data());
  j << "]},\n\"records\": [";
  for (size_t i = 0; i < set.records.size(); ++i) {
    const auto& r = set.records[i];
    j << (i ? ",\n" : "\n") << "{\"Date\": " << jsonText(r.block.Date) << ", \"Time\": " << jsonText(r.block.Time)
      << ", \"No\": " << r.block.No << ", \"PAR\": " << r.block.PAR << ", \"FmStr_corr\": [";
    for (size_t k = 0; k < r.block.FmStr_corr.size(); ++k) j << (k ? ", " : "") << jsonReal(r.block.FmStr_corr[k]);
    j << "], \"F\": " << frameCrc(r.F.data()) << ", \"Fm\": " << frameCrc(r.Fm.data()) << "}";
  }
  j << "],\n\"items\": [";
  bool first = true;
  auto item = [&](const std::string& s) {
    j << (first ? "\n" : ",\n") << s;
    first = false;
  };
  for (const auto& m : set.markers)
    item("{\"kind\": \"TMarker\", \"Position\": " + jsonReal(m.Position) + ", \"Text\": " + jsonText(m.Text) + "}");
  for (size_t a = 0; a < set.aois.size(); ++a) {
    std::ostringstream p;
    p << "{\"kind\": " << jsonText(set.aois[a].className) << ", \"points\": [";
    for (size_t k = 0; k < set.aois[a].points.size(); ++k)
      p << (k ? ", " : "") << "[" << set.aois[a].points[k].x << ", " << set.aois[a].points[k].y << "]";
    p << "]}";
    item(p.str());
    if (set.aois[a].series.empty()) continue;
    const test::SeriesFields& f = set.aois[a].fields;
    std::vector<int32_t> slots(8000, 0);
    std::copy(f.samples.begin(), f.samples.end(), slots.begin());
    std::ostringstream s;
    s << "{\"kind\": \"Kinetic\", \"currentRaw\": " << f.currentRaw << ", \"channel\": " << jsonReal(f.channel)
      << ", \"offset\": " << jsonReal(f.offset) << ", \"factor\": " << jsonReal(f.factor)
      << ", \"name\": " << jsonText(f.name) << ", \"unit\": " << jsonText(f.unit) << ", \"date\": " << jsonText(f.date)
      << ", \"time\": " << jsonText(f.time) << ", \"interval\": " << jsonReal(f.interval)
      << ", \"lastIndex\": " << f.lastIndex << ", \"samples\": [";
    for (size_t k = 0; k < slots.size(); ++k) s << (k ? "," : "") << slots[k];
    s << "]}";
    item(s.str());
  }
  {
    std::ostringstream w;
    w << "{\"kind\": \"TWeed\", \"version\": \"1.20\", \"sampleNo\": " << jsonText(weed.sampleNo)
      << ", \"gpsLa\": " << jsonReal(weed.gpsLa) << ", \"gpsLo\": " << jsonReal(weed.gpsLo)
      << ", \"texts\": [";
    const std::string* t[] = {&weed.crop, &weed.prevCrop1, &weed.prevCrop2, &weed.prevCrop3, &weed.prevCrop4,
                              &weed.weedSpecies, &weed.percentageWinterCrop, &weed.tillage,
                              &weed.herbicide.product, &weed.herbicide.HRAC};
    for (size_t k = 0; k < std::size(t); ++k) w << (k ? ", " : "") << jsonText(*t[k]);
    w << "], \"dosis\": " << jsonReal(weed.herbicide.dosis) << ", \"units\": " << jsonText(weed.herbicide.units)
      << ", \"DAT\": " << weed.DAT << "}";
    item(w.str());
  }
  j << "\n]\n}\n";
  std::ofstream(argv[2]) << j.str();
  return 0;
}
