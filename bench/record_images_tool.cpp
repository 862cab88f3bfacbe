// zovo_record_images <folder>: the parameter images of one record as the
// program makes them, for checking the numpy anchor of the benchmarks
// (bench/numpy_record_images.py --check) against the program's pixels. Reads
// Fo.raw, Fm.raw, F.raw, Fmp.raw, red.raw and nir.raw from the folder (640 x
// 480 little-endian 16-bit pixels each, the record's Fm also the mask) and
// writes the twelve images beside them as <image>.raw, made with the
// benchmark's PAR 300, PS limit 50 and reference yield 0.75.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "instrument/param_images.h"
#include "platform/program_state.h"

namespace {

using zovo::Bildfeld;
using zovo::FrameBuffer;

bool readFrame(const std::filesystem::path& file, Bildfeld& frame) {
  std::ifstream in(file, std::ios::binary);
  const auto bytes = std::streamsize(zovo::kImagePixels * sizeof(uint16_t));
  std::vector<unsigned char> raw(size_t(bytes) + 1);
  in.read(reinterpret_cast<char*>(raw.data()), bytes + 1);
  if (in.gcount() != bytes) return false;
  for (size_t i = 0; i < zovo::kImagePixels; ++i) frame[i] = uint16_t(raw[2 * i] | raw[2 * i + 1] << 8);
  return true;
}

bool writeFrame(const std::filesystem::path& file, const Bildfeld& frame) {
  std::vector<unsigned char> raw(zovo::kImagePixels * sizeof(uint16_t));
  for (size_t i = 0; i < zovo::kImagePixels; ++i) {
    raw[2 * i] = static_cast<unsigned char>(frame[i] & 0xFF);
    raw[2 * i + 1] = static_cast<unsigned char>(frame[i] >> 8);
  }
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
  return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zovo_record_images <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  zovo::ProgramStateScope programState;  // full scale 1023, as at program start
  std::vector<std::pair<const char*, FrameBuffer>> in;
  for (const char* name : {"Fo", "Fm", "F", "Fmp", "red", "nir"}) {
    in.emplace_back(name, zovo::newFrame());
    if (!readFrame(folder / (std::string(name) + ".raw"), *in.back().second)) {
      std::fprintf(stderr, "cannot read %s.raw in %s\n", name, folder.c_str());
      return 1;
    }
  }
  const char* const names[] = {"FvFm", "YII", "NPQ",  "FoStr",        "qN",  "qP",
                               "qL",   "YNO", "YNPQ", "absorptivity", "ETR", "inhibition"};
  std::vector<FrameBuffer> out;
  for (size_t i = 0; i < std::size(names); ++i) out.push_back(zovo::newFrame());
  const zovo::RecordImageInputs inputs{.mask = in[1].second.get(),
                                       .Fo = in[0].second.get(),
                                       .Fm = in[1].second.get(),
                                       .F = in[2].second.get(),
                                       .Fmp = in[3].second.get(),
                                       .red = in[4].second.get(),
                                       .NIR = in[5].second.get(),
                                       .PAR = 300,
                                       .psLimit = 50,
                                       .Yref = 0.75};
  const zovo::RecordImageOutputs outputs{out[0].get(), out[1].get(), out[2].get(), out[3].get(),
                                         out[4].get(), out[5].get(), out[6].get(), out[7].get(),
                                         out[8].get(), out[9].get(), out[10].get(), out[11].get()};
  zovo::calcRecordImages(inputs, outputs);
  for (size_t i = 0; i < std::size(names); ++i)
    if (!writeFrame(folder / (std::string(names[i]) + ".raw"), *out[i])) {
      std::fprintf(stderr, "cannot write %s.raw in %s\n", names[i], folder.c_str());
      return 1;
    }
  return 0;
}
