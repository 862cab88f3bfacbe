// Writes the starting corpora of the fuzz targets: valid inputs of each
// format, made with the program's own writers and the tests' fixtures.
// Usage: make_seeds <folder>   (one subfolder per target)
#include <FreeImage.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "instrument/tiff_files.h"
#include "model/filer.h"
#include "model/record_blocks.h"
#include "model/record_file_fixture.h"
#include "model/record_file_head.h"
#include "model/record_set_fixture.h"
#include "model/weed.h"
#include "model/zlib_stream.h"
#include "platform/encoding.h"
#include "script/cmd_list.h"
#include "script/script_fakes.h"
#include "script/script_system.h"
#include "sim/head_files.h"

namespace {

namespace fs = std::filesystem;
using namespace zovo;

// Root folder of all seeds. main sets it from its argument before any writer runs, and seed builds
// every path below it.
fs::path gRoot;

// Makes the target's subfolder if needed and writes the bytes as they are, replacing any file of
// the same name. A std::string is written whole, so zero bytes inside it survive.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(gRoot / target);
  std::ofstream(gRoot / target / name, std::ios::binary) << bytes;
}

// ---- Record files: the data without their frame pixels.

std::string compactFile(const RecordFileSource& src) {
  // The sink drops each frame block, so the result is the structure that a CompactSource reads
  // back with the frames skipped.
  std::string out;
  fuzz::CompactSink sink(out);
  writeRecordFile(sink, src, {"GE3B00417", "01234"});
  return out;
}

/// `spoilt`: record 3 carries a corrected Fm' the evaluation cannot take.
std::string compactProgramFile(bool spoilt = false) {
  // Builds the fixture's program and measures it. Record 3 must exist when `spoilt` is set.
  test::Program p;
  test::measure(p);
  if (spoilt) p.set.record(3)->data.FmStr_corr[1] = -2.5e300;
  std::string out;
  fuzz::CompactSink sink(out);
  writeRecordSet(sink, p.set, p.lookup(), {"GE3B00417", "01234"});
  return out;
}

// Compresses `data` as one zlib stream. finish ends the stream before `out` is returned, and the
// targets inflate it when their compression flag is set.
std::string deflated(const std::string& data) {
  std::string out;
  StringSink sink(out);
  DeflateSink d(sink);
  d.write(data.data(), data.size());
  d.finish();
  return out;
}

void recordFiles() {
  const test::MemorySet sample = test::sampleSet();
  const std::string file = compactFile(sample);
  const std::string program = compactProgramFile();
  // record_file: 1 16-bit frames, 2 the first entry only, 4 compressed.
  seed("record_file", "sample", std::string(1, '\x01') + file);
  seed("record_file", "program", std::string(1, '\x01') + program);
  // \x03 is 16-bit frames plus the first entry only, \x05 is 16-bit plus compressed, and the 8-bit
  // seed reads the same data with 8-bit frames.
  seed("record_file", "first_entry", std::string(1, '\x03') + file);
  seed("record_file", "sample_8bit_reading", std::string(1, '\x00') + file);
  seed("record_file", "sample_compressed", std::string(1, '\x05') + deflated(file));
  // record_set: 1 16-bit frames, 2 keep Fo and Fm, 4 keep the AOIs, 8 compressed.
  seed("record_set", "sample", std::string(1, '\x01') + file);
  seed("record_set", "program", std::string(1, '\x01') + program);
  // \x07 sets 1, 2 and 4 together, and \x09 below is 1 and 8.
  seed("record_set", "program_transfer", std::string(1, '\x07') + program);
  seed("record_set", "program_unusable_value", std::string(1, '\x01') + compactProgramFile(true));
  seed("record_set", "sample_compressed", std::string(1, '\x09') + deflated(file));
}

// ---- The value decoder and the block readers: an operation byte, then the
// data that operation reads (the numbering of record_fields_fuzzer.cpp).

class Steps {
 public:
  // All three writers append to bytes_: sink and w pass the data through as they are, and compact
  // drops frame blocks. Operation bytes and data therefore land in call order.
  StringSink sink{bytes_};
  fuzz::CompactSink compact{bytes_};
  FilerWriter w{sink};
  // Returns itself so steps chain, as op(6).op(7) does below.
  Steps& op(uint8_t o) {
    bytes_.push_back(static_cast<char>(o));
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

void recordFields() {
  Steps values;
  // Each op byte names what the record_fields target reads next: 0 an integer, 1 a float, 2 a
  // string, 3 a raw byte. Ops 4 to 12 read the blocks below.
  values.op(0).w.writeInteger(7);
  values.op(0).w.writeInteger(-300);
  values.op(0).w.writeInteger(1 << 20);
  values.op(1).w.writeFloat(-3.5e-7);
  values.op(2).w.writeString("ML 4, Gain 2");
  values.op(2).w.writeString("Blätter, Kammer 2");
  values.op(2).w.writeString(std::string(300, 'x'));
  values.op(2).w.writeString("\xE6\xB0\xB4");  // written as UTF-16
  values.op(3).w.writeRawByte(0x42);
  seed("record_fields", "values", values.bytes());

  const test::MemorySet s = test::sampleSet();
  Steps blocks;
  blocks.op(10);
  writeRecordFileHead(blocks.sink, "GE3B00417", "01234");
  blocks.op(4);
  writeHeaderBlock(blocks.sink, s.hdr);
  blocks.op(5);
  // Written through the compacting writer because the target reads op 5 through a CompactSource
  // that skips frame blocks. Op 5 without bits 0x80 or 0x40 reads the plain layout.
  writeRecordBlock(blocks.compact, s.records[0].block, s.records[0].F.data(), s.records[0].Fm.data());
  // Two op bytes come before one entry: 6 reads the entry's name, and 7 (or 8 below) reads the
  // block behind it.
  blocks.op(6).op(7);
  writeMarkerEntry(blocks.sink, 12.5, "Licht an");
  blocks.op(6).op(8);
  writeAoiEntry(blocks.sink, "TBPoly", {{300, 300}, {400, 310}, {350, 400}});
  blocks.op(9);
  blocks.sink.write(s.aois[0].series.data(), s.aois[0].series.size());
  test::SeriesFields f;
  f.name = "Ft_2";
  f.lastIndex = 3;
  const std::vector<uint8_t> shortSeries = test::seriesBlock(f, true);
  blocks.op(9 | 0x80);
  blocks.sink.write(shortSeries.data(), shortSeries.size());
  blocks.op(11);
  TWeed().saveToStream(blocks.sink);
  blocks.op(12);
  // Op 12 reads exactly ten bytes and converts them to a double.
  const auto ext = extendedFromDouble(1.0 / 3.0);
  blocks.sink.write(ext.data(), ext.size());
  seed("record_fields", "blocks", blocks.bytes());
}

// ---- PLY clouds.

std::string ply(const std::vector<std::string>& header, int vertices, const std::string& trailing = {}) {
  // Header lines each end in a line feed. Each vertex then takes 15 bytes: three floats and three
  // colour bytes. For example, vertex 1 is (0.5, -1.25, 3.0) with colours 0, 40 and 7, and vertex
  // 0 has red 200.
  std::string out;
  for (const std::string& l : header) out += l + "\n";
  for (int i = 0; i < vertices; ++i) {
    const float xyz[3] = {0.5f * i, -1.25f * i, 2.0f + i};
    out.append(reinterpret_cast<const char*>(xyz), sizeof xyz);
    out += static_cast<char>(i % 3 ? 0 : 200);
    out += static_cast<char>(40 * i);
    out += static_cast<char>(7);
  }
  return out + trailing;
}

void plyClouds() {
  std::vector<std::string> h = {"ply", "format binary_little_endian 1.0", "comment made by a test",
                                "element vertex 6", "property float x", "property float y", "property float z",
                                "property uchar red", "property uchar green", "property uchar blue"};
  std::vector<std::string> plain = h;
  plain.push_back("end_header");
  seed("ply", "cloud", ply(plain, 6));
  std::vector<std::string> faces = h;
  faces.insert(faces.end(), {"element face 1", "property list uchar int vertex_indices", "end_header"});
  // One face of three vertices: a count byte of 3, then the indices 0, 1 and 2 as four-byte
  // little-endian ints. The length 13 is given explicitly because the text holds zero bytes.
  seed("ply", "cloud_with_faces", ply(faces, 6, std::string("\x03\0\0\0\0\x01\0\0\0\x02\0\0\0", 13)));
}

// ---- NMEA sentences.

std::string sentence(const std::string& body) {
  // The checksum is the XOR of every body byte between the dollar and the star, printed as two
  // upper-case hex digits. For example, body "AB" gives 0x41^0x42 = 0x03, so the sentence is
  // "$AB*03\r\n".
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

void nmea() {
  // These sentences carry their published checksums and go in unchanged.
  seed("nmea", "published",
       "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
       "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
       "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n");
  // A valid fix, then one with status V and empty fields, then one with its position left empty,
  // and last one in the southern and western hemispheres whose time lies before the second
  // sentence's.
  seed("nmea", "fix_lost",
       sentence("GPGGA,101010,4807.038,N,01131.000,E,1,05,0.9,545.4,M,46.9,M,,") +
           sentence("GPRMC,101011,V,,,,,,,010203,,") + sentence("GPGGA,101012,,N,,E,1,05,0.9,545.4,M,46.9,M,,") +
           sentence("GPRMC,101010,A,3330.000,S,05815.000,W,0.0,0.0,010203,,"));
}

// ---- INI files and the simulated instrument's configuration.

void ini() {
  // One key per number form: a comma decimal, an exponent, letters, hexadecimal, digits with
  // trailing letters and a negative value.
  seed("ini", "values", "[S]\r\nb=1\r\nz=0\r\nf1=0,25\r\nf2=1.5e3\r\nbad=abc\r\nhex=0x1F\r\nlead=12x\r\nneg=-7\r\n");
  // A comment, a quoted value with spaces, a blank line, section [A] given twice and keys that
  // differ only in case.
  seed("ini", "sections", "; comment\r\n[A]\r\na = \"quoted\" \r\nb=2\r\n[b]\r\nc=3\r\n\r\n[A]\r\nA=again\r\n");
  // A UTF-8 byte-order mark, bare line feeds and a non-ASCII value.
  seed("ini", "utf8", "\xEF\xBB\xBF[Kammer]\nName=Bl\xC3\xA4tter\n");
  // A bench configuration with one section per part, and fault entries in three notations: a
  // range, a list and a colon pair.
  seed("ini", "bench",
       "[Bench]\r\nSeed=5\r\nFrameRate=100\r\n[Camera]\r\nModel=Manta_G-145B\r\nSerialPort=0\r\n"
       "[Controller]\r\nIdentity=86\r\nEeprom=blank\r\n[Leaf]\r\nFo=150\r\nFvFm=0.78\r\n"
       "[Network]\r\nPort=0\r\n[Faults]\r\nSilence=100..200\r\nDropFrames=3,7\r\nJunk=50:4\r\n");
}

// ---- The controller's serial line.

void statusRecords() {
  const std::string records("\x11\x7C\x8B\x12\x34\x56\x22\x7C\x7C\x8B\x00\x02\x40\x7C\x41", 15);
  // The three status seeds differ only in their first byte (0, 1 and 2), which the status_record
  // target takes before the records.
  seed("status_record", "records", std::string(1, '\x00') + records);
  const std::string modules("\x05\x7C\x8B\xE9\x01\x02\x48\xC0\x01\x0A\x01\x02\x03\x04\x06\x7C\x8B\xE9\x00\x07\x99\x00"
                            "\x33\x44",
                            24);
  seed("status_record", "module_records", std::string(1, '\x01') + modules);
  std::string stamped(1, '\x02');
  // Each record byte gets an eight-byte stamp in front of it. Only the stamp's last byte changes,
  // counting up with the byte's index.
  for (size_t i = 0; i < records.size(); ++i) {
    const char stamp[8] = {0, 0, 0, 0, 0x3B, static_cast<char>(0x9A), static_cast<char>(0xCA), static_cast<char>(i)};
    stamped.append(stamp, 8);
    stamped += records[i];
  }
  seed("status_record", "time_stamped", stamped);
}

// ---- The light meter's answers: echo, hexadecimal payload, two check
// digits, CR; one per command of connect, a reading and a pulse chart.

std::string hexBytes(const std::vector<int>& bytes) {
  // Two upper-case hex digits per value, masked to one byte: {0, 0x0C, 0x80} gives "000C80". b
  // holds the two digits and the terminator.
  std::string s;
  char b[3];
  for (int v : bytes) {
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    s += b;
  }
  return s;
}

void lightMeter() {
  // 25 bytes give 50 hex digits, so substr(0, 50) below keeps the whole reading.
  std::vector<int> par(25, 0x11);
  par[9] = 0, par[10] = 0x04, par[11] = 0xD2;  // 123.4
  std::vector<int> settings(40, 0);
  settings[3] = 7, settings[24] = 1, settings[25] = 2;
  // One pair per command, in the order the session sends them. The target answers each carriage
  // return it gets with the next piece, so the order here matters and the command text does not.
  const std::vector<std::pair<std::string, std::string>> exchange = {
      {"feSW1a01", "00"}, {"FEO", hexBytes(par).substr(0, 50)}, {"feSR", hexBytes(settings)},
      {"feXR01", hexBytes({0, 0x0C, 0x80})}, {"feSW1500", "00"}, {"feSW1a01", "00"},
      {"FEO", hexBytes(par).substr(0, 50)}, {"feSW1a00", "00"}, {"feSW1902", "00"}, {"FEKC", "00"},
      {"feKC", "00640384"
               "01F4012C0000"}};
  std::string answers;
  // Each answer is the command's echo, the payload, the same two check digits "7E" and CR,
  // followed by the 0xFF byte that the target splits on.
  for (const auto& [command, payload] : exchange) answers += command + payload + "7E\r\xFF";
  seed("light_meter", "session", answers);
}

// ---- PAR tables: the simulated heads' table as it is delivered (8-bit), as
// the program saves it (UTF-16LE with a byte-order mark, widths first) and
// in UTF-8 with a byte-order mark and Windows-1252 cells.

void parTables() {
  const std::string table = sim::actinicTableText(sim::BenchConfig{});
  seed("par_table", "delivered", table);
  // Replaces the table's first six characters with the size line and three column-width lines.
  const std::u16string wide = utf8ToUtf16("3,22\r\ncw 0,40\r\ncw 1,64\r\ncw 2,64\r\n" + table.substr(6));
  // Byte-order mark FF FE, then each UTF-16 unit written low byte first.
  std::string utf16 = "\xFF\xFE";
  for (char16_t ch : wide) {
    utf16 += char(ch & 0xFF);
    utf16 += char(ch >> 8);
  }
  seed("par_table", "saved", utf16);
  // The last line has no line end, and one line ends in a bare line feed.
  seed("par_table", "utf8", "\xEF\xBB\xBF" "3,22\r\n0,0,Stufe \xC3\xA4\r\n1,2,17\r\n2,2,35\n2,1,12");
  // Windows-1252 bytes, a padded value, a line without cells, a cell outside the 3 by 22 grid and
  // a negative index.
  seed("par_table", "cp1252", "3,22\r\n0,0,\xC4L\r\n2,3,  20 \r\nnot a cell\r\n9,9,outside\r\n1,-1,x\r\n");
}

// ---- Script files: every command of the command table with its default
// parameters, and blocks, calls and disabled lines.

void scripts() {
  // The command table is built against fakes, and each entry writes itself with saveToLine, so the
  // seed follows whatever the table holds.
  FakeClock clock;
  test::FakeDialogs dialogs;
  test::FakeBinding binding;
  ScriptSystem sys(clock, dialogs);
  sys.createCommandTable(binding);
  TCmdList& table = sys.CommandTable();
  std::string all = "-- Program Start -- |\r\n";
  for (int i = 0; i < table.Count(); ++i) all += table.Items(i).saveToLine() + "\r\n";
  seed("script", "every_command", all);
  // The lines also include an unknown command and bytes that are not UTF-8.
  seed("script", "blocks",
       "-- Program Start -- |\r\n"
       "/Set Gain = |5,1,20,8,=,0\r\n"
       "Begin of Repetition Block |outer\r\n"
       "TimeStep(s) =|10,1,32000,60\r\n"
       "Begin of Repetition Block |inner\r\n"
       "Yield|\r\n"
       "Save Vuv File = |plant$outer$inner\r\n"
       "End of Repetition Block; Loops = |3,1,32000,5\r\n"
       "End of Repetition Block; Loops = |2,1,32000,5\r\n"
       "Call = |fuzz.prg\r\n"
       "Remark = |Gr\xFCn \x80\r\n"
       "Frobnicate|1,2\r\n");
}

// ---- Grey TIFF images as FreeImage and the simulated heads write them:
// small ones of both depths, and the working image's size compressed.

// The bytes FreeImage writes of `b` as `format`, and `b` freed.
std::string savedAndFreed(FIBITMAP* b, FREE_IMAGE_FORMAT format, int flags) {
  // Returns empty when the memory stream can't be opened or saving fails. `b` is unloaded on every
  // path, and the bytes are copied out before the memory stream is closed.
  std::string bytes;
  FIMEMORY* mem = FreeImage_OpenMemory();
  if (mem && FreeImage_SaveToMemory(format, b, mem, flags)) {
    BYTE* data = nullptr;
    DWORD size = 0;
    if (FreeImage_AcquireMemory(mem, &data, &size)) bytes.assign(reinterpret_cast<const char*>(data), size);
  }
  if (mem) FreeImage_CloseMemory(mem);
  FreeImage_Unload(b);
  return bytes;
}

std::string tiffOf(FREE_IMAGE_TYPE type, int bpp, int width, int height, int flags) {
  // Returns empty if allocation fails, and seed then writes an empty file.
  FIBITMAP* b = FreeImage_AllocateT(type, width, height, bpp);
  if (!b) return {};
  // 8-bit bitmaps get a grey palette, with index i shown as grey level i.
  if (bpp == 8) {
    RGBQUAD* pal = FreeImage_GetPalette(b);
    for (int i = 0; i < 256; ++i) pal[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  }
  for (int y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(b, y);
    for (int x = 0; x < width; ++x) {
      // Small images: a pattern; large ones: one value a row, which packs small.
      const int v = width > 100 ? y * 2 : (x * 7 + y * 3) % 1024;
      // The 8-bit image keeps the value's low byte. For example, x = 2, y = 1 gives 17 in both
      // depths, while row 200 of a large image gives 400, stored as 144 in 8 bits.
      if (bpp == 16)
        reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
      else
        row[x] = BYTE(v & 0xFF);
    }
  }
  return savedAndFreed(b, FIF_TIFF, flags);
}

void tiffs() {
  initFreeImage();
  seed("tiff", "grey16_small", tiffOf(FIT_UINT16, 16, 12, 5, TIFF_NONE));
  seed("tiff", "grey8_small", tiffOf(FIT_BITMAP, 8, 9, 4, TIFF_NONE));
  seed("tiff", "grey16_640x480_deflate", tiffOf(FIT_UINT16, 16, kImageWidth, kImageHeight, TIFF_DEFLATE));
  seed("tiff", "grey8_640x480_lzw", tiffOf(FIT_BITMAP, 8, kImageWidth, kImageHeight, TIFF_LZW));
  // Written by the heads' own writer: 6 by 4 pixels, all of value 64.
  seed("tiff", "head_correction", sim::grey16Tiff(std::vector<uint16_t>(6 * 4, 64), 6, 4));
}

// ---- The program folder's BMP pictures as FreeImage writes them: every
// depth small, the working image's size run-length encoded, and the
// 16-bit form with its bit fields.

std::string bmpOf(int bpp, int width, int height, int flags, bool fields565 = false) {
  // With fields565 the bitmap is 16-bit with 5-6-5 masks, whatever `bpp` says.
  FIBITMAP* b = fields565 ? FreeImage_Allocate(width, height, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK,
                                               FI16_565_BLUE_MASK)
                          : FreeImage_Allocate(width, height, bpp);
  if (!b) return {};
  // Palettes spread the greys evenly: 1 bit gives 0 and 255, and 4 bits gives steps of 17.
  if (bpp <= 8) {
    RGBQUAD* pal = FreeImage_GetPalette(b);
    const int colours = 1 << bpp;
    for (int i = 0; i < colours; ++i) {
      const BYTE v = BYTE(i * 255 / (colours - 1));
      pal[i] = {v, v, v, 0};
    }
  }
  // Rows are filled byte by byte across the whole pitch, padding included, whatever the depth. A
  // large image gets its row number in every byte, wrapping past 255.
  const unsigned pitch = FreeImage_GetPitch(b);
  for (int y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(b, y);
    for (unsigned i = 0; i < pitch; ++i) row[i] = BYTE(width > 100 ? y : i * 7 + unsigned(y) * 3);
  }
  return savedAndFreed(b, FIF_BMP, flags);
}

void pictures() {
  initFreeImage();
  for (int bpp : {1, 4, 8, 24, 32}) seed("picture", "bmp" + std::to_string(bpp) + "_small", bmpOf(bpp, 13, 5, BMP_DEFAULT));
  seed("picture", "bmp8_rle_small", bmpOf(8, 13, 5, BMP_SAVE_RLE));
  // Here run-length encoding is requested only for the 8-bit depth.
  seed("picture", "bmp8_640x480_rle", bmpOf(8, kImageWidth, kImageHeight, BMP_SAVE_RLE));
  seed("picture", "bmp16_565_small", bmpOf(16, 7, 3, BMP_DEFAULT, true));
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 and writes nothing unless exactly one folder is given.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // gRoot must be set before the first writer runs.
  gRoot = argv[1];
  recordFiles();
  recordFields();
  plyClouds();
  nmea();
  ini();
  statusRecords();
  lightMeter();
  parTables();
  scripts();
  tiffs();
  pictures();
  return 0;
}
