// The zlib streams and the raw frame blocks carried in them.
#include "model/zlib_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <numeric>
#include <random>
#include <vector>

#include "model/filer.h"
#include "model/frame_block.h"
#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

std::string someBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // Compressible but not trivial: a slow ramp with noise.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i / 97) + (rng() & 7));
  return s;
}

std::string deflateInPieces(const std::string& plain, const std::vector<size_t>& pieces) {
  std::string z;
  StringSink sink(z);
  DeflateSink d(sink);
  size_t at = 0, k = 0;
  while (at < plain.size()) {
    const size_t n = std::min(pieces[k++ % pieces.size()], plain.size() - at);
    d.write(plain.data() + at, n);
    at += n;
  }
  d.finish();
  return z;
}

TEST(ZlibStream, WritesOneStandardZlibStreamWhateverThePieces) {
  const std::string plain = someBytes(3'000'000, 1);
  const struct {
    std::vector<size_t> pieces;
    size_t length;  // byte by byte only over a prefix: same path, less time
  } cases[] = {{{1}, 200'000}, {{1, 3, 614402, 11}, plain.size()}, {{70000}, plain.size()},
               {{plain.size()}, plain.size()}};
  for (const auto& c : cases) {
    const std::string part = plain.substr(0, c.length);
    const std::string z = deflateInPieces(part, c.pieces);
    // zlib header of window bits 15 at the default level
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(z[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(z[1]), 0x9C);
    std::string back(part.size(), '\0');
    uLongf len = back.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &len,
                         reinterpret_cast<const Bytef*>(z.data()), z.size()), Z_OK);
    EXPECT_EQ(len, part.size());
    EXPECT_EQ(back, part);
  }
}

TEST(ZlibStream, ReadsExactlyWhatIsAskedInAnyMixOfSizes) {
  const std::string plain = someBytes(2'500'000, 2);
  const std::string z = deflateInPieces(plain, {5000});
  const struct {
    std::vector<size_t> sizes;
    size_t limit;
  } cases[] = {{{1}, 300'000}, {{7, 614402, 1, 65536, 65537}, plain.size()}, {{plain.size()}, plain.size()}};
  for (const auto& [sizes, limit] : cases) {
    MemorySource file(z);
    InflateSource in(file);
    std::string back;
    size_t k = 0;
    while (back.size() < limit) {
      const size_t n = std::min(sizes[k++ % sizes.size()], limit - back.size());
      std::string piece(n, '\0');
      ASSERT_EQ(in.read(piece.data(), n), n);
      back += piece;
      ASSERT_EQ(in.position(), back.size());
    }
    EXPECT_EQ(back, plain.substr(0, limit));
    if (limit == plain.size()) {
      EXPECT_TRUE(in.atEnd());
      char c;
      EXPECT_EQ(in.read(&c, 1), 0u);
    } else {
      EXPECT_FALSE(in.atEnd());
    }
  }
}

TEST(ZlibStream, ACutOrDamagedStreamIsAReadErrorAfterTheBytesThatCame) {
  const std::string plain = someBytes(400'000, 3);
  const std::string z = deflateInPieces(plain, {400'000});
  {
    // Without its last bytes (the trailer and some data) the stream ends early.
    const std::string cut = z.substr(0, z.size() / 2);
    MemorySource file(cut);
    InflateSource in(file);
    std::string back(plain.size(), '\0');
    EXPECT_THROW(in.readExact(back.data(), back.size(), "everything"), EReadError);
  }
  {
    // All data but no Adler-32 trailer: every byte is there, the end is not.
    const std::string noTrailer = z.substr(0, z.size() - 4);
    MemorySource file(noTrailer);
    InflateSource in(file);
    std::string back(plain.size(), '\0');
    EXPECT_EQ(in.read(back.data(), back.size()), plain.size());
    EXPECT_EQ(back, plain);
    EXPECT_THROW(in.atEnd(), EReadError);
  }
  {
    std::string bad = z;
    bad[z.size() / 3] ^= 0x55;
    bad[z.size() / 3 + 1] ^= 0x55;
    MemorySource file(bad);
    InflateSource in(file);
    std::string back(plain.size(), '\0');
    // Caught inside the data or, at the latest, by the checksum at the end.
    EXPECT_THROW(
        {
          in.readExact(back.data(), back.size(), "everything");
          in.atEnd();
        },
        EReadError);
  }
  {
    const std::string notZlib = "This is a text file, not a record file.";
    MemorySource file(notZlib);
    InflateSource in(file);
    char c;
    EXPECT_THROW(in.read(&c, 1), EReadError);
  }
}

TEST(ZlibStream, BytesAfterTheStreamAreIgnored) {
  const std::string z = deflateInPieces("abc", {3}) + "garbage";
  MemorySource file(z);
  InflateSource in(file);
  char b[8];
  EXPECT_EQ(in.read(b, 8), 3u);
  EXPECT_TRUE(in.atEnd());
}

TEST(ZlibStream, ACompressedFileReplacesItsTargetOnlyWhenComplete) {
  test::TempDir dir;
  const auto target = dir / "set.xzvk";
  writeCompressedFile(target, [](ByteSink& out) { out.write("first", 5); });
  EXPECT_THROW(writeCompressedFile(target,
                                   [](ByteSink& out) {
                                     out.write("second", 6);
                                     throw EReadError("source record damaged", 0);
                                   }),
               EReadError);
  std::string z;
  ASSERT_TRUE(readWholeFile(target, z));
  MemorySource file(z);
  InflateSource in(file);
  char b[16];
  EXPECT_EQ(std::string(b, in.read(b, sizeof b)), "first");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_THROW(writeCompressedFile(dir / "no folder" / "x.xzvk", [](ByteSink&) {}), EFileWriteError);
}

TEST(FrameBlock, SixteenBitBlocksAreLittleEndianWordsBackToBackWithValues) {
  std::vector<uint16_t> frame(1228801);
  std::iota(frame.begin(), frame.end(), uint16_t{0x0102});
  std::string plain;
  {
    StringSink sink(plain);
    FilerWriter(sink).writeInteger(7);
    writeFrameBlock16(sink, frame.data());
    FilerWriter(sink).writeString("after");
  }
  ASSERT_EQ(plain.size(), 2 + kFrameBlock16Bytes + 7);
  EXPECT_EQ(static_cast<unsigned char>(plain[2]), 0x02);
  EXPECT_EQ(static_cast<unsigned char>(plain[3]), 0x01);

  std::vector<uint16_t> back(1228801, 0xEEEE);
  MemorySource src(plain);
  EXPECT_EQ(FilerReader(src).readInteger(), 7);
  readFrameBlock16(src, back.data());
  EXPECT_EQ(FilerReader(src).readString(), "after");
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + kFileFramePixels, frame.begin()));
  EXPECT_EQ(back[kFileFramePixels], 0xEEEE);  // beyond the block: untouched
}

TEST(FrameBlock, EightBitBlocksWidenTheImageAndKeepThePixelAfterIt) {
  std::string block(kFrameBlock8Bytes, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i % 256);
  std::vector<uint16_t> frame(1228801, 0xBEEF);
  MemorySource src(block);
  readFrameBlock8(src, frame.data());
  EXPECT_EQ(frame[0], 0);
  EXPECT_EQ(frame[255], 1020);
  EXPECT_EQ(frame[kWorkingImagePixels - 1], ((kWorkingImagePixels - 1) % 256) * 4);
  EXPECT_EQ(frame[kWorkingImagePixels], 0xBEEF);
  EXPECT_TRUE(src.atEnd());
}

TEST(FrameBlock, AShortBlockIsAReadError) {
  const std::string shortBlock16(kFrameBlock16Bytes - 1, '\x01');
  const std::string shortBlock8(kFrameBlock8Bytes - 1, '\x01');
  std::vector<uint16_t> frame(1228801);
  MemorySource a(shortBlock16), b(shortBlock8);
  EXPECT_THROW(readFrameBlock16(a, frame.data()), EReadError);
  EXPECT_THROW(readFrameBlock8(b, frame.data()), EReadError);
}

}  // namespace
}  // namespace zovo
