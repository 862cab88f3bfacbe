// The zlib streams and the raw frame blocks carried in them.
#include "model/zlib_stream.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "model/adler32.h"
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

std::string parallelDeflate(const std::string& plain, unsigned workers, size_t chunk, size_t piece,
                            int level = Z_DEFAULT_COMPRESSION) {
  std::string z;
  StringSink sink(z);
  ParallelDeflateSink d(sink, workers, level, chunk);
  for (size_t at = 0; at < plain.size(); at += piece) d.write(plain.data() + at, std::min(piece, plain.size() - at));
  d.finish();
  return z;
}

std::string inflateAll(const std::string& z, size_t size) {
  std::string back(size, '\0');
  uLongf len = back.size();
  // uncompress checks the Adler-32 trailer too.
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &len, reinterpret_cast<const Bytef*>(z.data()), z.size()),
            Z_OK);
  EXPECT_EQ(len, size);
  return back;
}

// Chunks compressed apart, on threads, still make one stream that plain
// zlib reads, whatever the sizes meet: chunks shorter than the 32 KiB window
// (the dictionary then reaches back over several), writes across chunk
// borders, an empty stream. The bytes do not depend on the workers.
TEST(ZlibStream, ParallelChunksMakeOneStandardStream) {
  const std::string plain = someBytes(3'000'000, 4);
  const struct {
    size_t length, chunk, piece;
    int level;
  } cases[] = {
      {0, 1 << 20, 1, Z_DEFAULT_COMPRESSION},          {1, 1 << 20, 1, Z_DEFAULT_COMPRESSION},
      {plain.size(), 1 << 20, 614402, Z_DEFAULT_COMPRESSION}, {1 << 20, 1 << 20, 1 << 20, Z_DEFAULT_COMPRESSION},
      {(1 << 20) + 1, 1 << 20, 7777, Z_DEFAULT_COMPRESSION},  {300'000, 4096, 1000, Z_DEFAULT_COMPRESSION},
      {300'000, 50'000, 300'000, 1},                    {300'000, 50'000, 3, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, chunks of " << c.chunk << ", level " << c.level);
    const std::string part = plain.substr(0, c.length);
    const std::string single = parallelDeflate(part, 0, c.chunk, c.piece, c.level);
    EXPECT_EQ(inflateAll(single, part.size()), part);
    // The header zlib writes at that level.
    std::string ref(compressBound(part.size()), '\0');
    uLongf refLen = ref.size();
    compress2(reinterpret_cast<Bytef*>(ref.data()), &refLen, reinterpret_cast<const Bytef*>(part.data()), part.size(),
              c.level);
    EXPECT_EQ(single.substr(0, 2), ref.substr(0, 2));
    for (unsigned workers : {1u, 4u}) EXPECT_EQ(parallelDeflate(part, workers, c.chunk, c.piece, c.level), single);
  }
  // The ratio stays close to one stream's: every chunk sees the data before it.
  const std::string whole = deflateInPieces(plain, {plain.size()});
  EXPECT_LT(parallelDeflate(plain, 4, 1 << 20, 1 << 20).size(), whole.size() * 1.01);
  EXPECT_LT(parallelDeflate(plain, 4, 4096, 1 << 20).size(), whole.size() * 1.15);
}

// A sink that fails after some bytes, like a full disk.
class FailingSink : public ByteSink {
 public:
  explicit FailingSink(size_t limit) : limit_(limit) {}
  void write(const void*, size_t n) override {
    written_ += n;
    if (written_ > limit_) throw EFileWriteError("disk full");
  }

 private:
  size_t limit_, written_ = 0;
};

TEST(ZlibStream, AFailingOutputStopsTheWorkersAndIsReported) {
  const std::string plain = someBytes(2'000'000, 5);
  FailingSink out(100'000);
  EXPECT_THROW(
      {
        ParallelDeflateSink d(out, 4, Z_DEFAULT_COMPRESSION, 64 * 1024);
        d.write(plain.data(), plain.size());
        d.finish();
      },
      EFileWriteError);
  std::string z;
  StringSink sink(z);
  {
    // Dropped unfinished: the workers end, nothing more is written.
    ParallelDeflateSink d(sink, 4, Z_DEFAULT_COMPRESSION, 64 * 1024);
    d.write(plain.data(), plain.size());
  }
  const size_t written = z.size();
  EXPECT_LT(written, plain.size());
  EXPECT_THROW(ParallelDeflateSink(sink, 2, 12), ECompressionError);
}

// Bytes from memory that it copies out and never lends, as a file's are.
class CopyingSource : public ByteSource {
 public:
  explicit CopyingSource(std::string_view bytes) : in_(bytes) {}
  bool atEnd() override { return in_.atEnd(); }

 protected:
  size_t readSome(void* data, size_t n) override { return in_.read(data, n); }

 private:
  MemorySource in_;
};

TEST(ZlibStream, ReadsExactlyWhatIsAskedInAnyMixOfSizes) {
  const std::string plain = someBytes(2'500'000, 2);
  const std::string z = deflateInPieces(plain, {5000});
  const struct {
    std::vector<size_t> sizes;
    size_t limit;
    bool lent;  // the compressed bytes lent by the source, or copied from it
  } cases[] = {{{1}, 300'000, true},
               {{7, 614402, 1, 65536, 65537}, plain.size(), true},
               {{plain.size()}, plain.size(), true},
               {{7, 614402, 1, 65536, 65537}, plain.size(), false},
               {{plain.size()}, plain.size(), false}};
  for (const auto& [sizes, limit, lent] : cases) {
    MemorySource memory(z);
    CopyingSource copying(z);
    ByteSource& file = lent ? static_cast<ByteSource&>(memory) : copying;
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
  for (const bool lent : {true, false}) {
    // Without its last bytes (the trailer and some data) the stream ends early.
    const std::string cut = z.substr(0, z.size() / 2);
    MemorySource memory(cut);
    CopyingSource copying(cut);
    InflateSource in(lent ? static_cast<ByteSource&>(memory) : copying);
    std::string back(plain.size(), '\0');
    EXPECT_THROW(in.readExact(back.data(), back.size(), "everything"), EReadError) << lent;
  }
  for (const size_t missing : {4, 1}) {
    // All data but no or part of the Adler-32 trailer: every byte is there,
    // the end is not.
    const std::string noTrailer = z.substr(0, z.size() - missing);
    MemorySource file(noTrailer);
    InflateSource in(file);
    std::string back(plain.size(), '\0');
    EXPECT_EQ(in.read(back.data(), back.size()), plain.size());
    EXPECT_EQ(back, plain);
    EXPECT_THROW(in.atEnd(), EReadError);
  }
  for (const bool lent : {true, false}) {
    // Every byte there, but not the checksum of what came.
    std::string wrongSum = z;
    wrongSum.back() ^= 1;
    MemorySource memory(wrongSum);
    CopyingSource copying(wrongSum);
    InflateSource in(lent ? static_cast<ByteSource&>(memory) : copying);
    std::string back(plain.size(), '\0');
    try {
      in.readExact(back.data(), back.size(), "everything");
      in.atEnd();
      ADD_FAILURE() << "a wrong checksum passed";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find("Damaged compressed data"), std::string::npos) << e.what();
    }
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
    EXPECT_THROW(in.read(&c, 1), EReadError);  // and every read after it
  }
}

TEST(ZlibStream, TheChecksumIsZlibsForEveryLengthAndAlignment) {
  std::string bytes = someBytes(300'000, 4);
  // All 255: the largest sums the lanes hold before they are folded.
  bytes += std::string(200'000, '\xff');
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (const size_t offset : {0, 1, 31}) {
    for (const size_t n : {0, 1, 31, 32, 33, 5552, 131'071, 131'072, 131'073, 499'969}) {
      EXPECT_EQ(updateAdler32(7, p + offset, n), adler32_z(7, p + offset, n)) << offset << " " << n;
    }
  }
  const auto* ones = p + 300'000;
  EXPECT_EQ(updateAdler32(0xfff0fff0u, ones, 200'000), adler32_z(0xfff0fff0u, ones, 200'000));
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

// A save where the system lets fewer threads start than the writer asks
// for (a limit on the user's threads): the workers that started, or the
// saving thread alone, compress the file, which reads back whole, and no
// temporary file is left. Before, the first refused thread left the writer
// waiting for good on the workers that had started, and a save with none
// ended without a file. The limit is counted per user: as root the process
// becomes a user of its own, whose only process it is, so that two workers
// of the four start; otherwise only the case where none starts is made.
TEST(ZlibStream, WorkersTheSystemCannotStartLeaveTheirShareToTheOthersOrTheSavingThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own threads count against the thread limit";
#endif
  // A fresh process: the limit counts its threads only.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto saveUnderThreadLimits = [] {
    // A writer left waiting would keep the test waiting for good.
    ::alarm(300);
    const bool root = ::geteuid() == 0;
    if (root) {
      const uid_t own = 0x5a000000u + static_cast<uid_t>(::getpid() & 0xffff);
      if (::setgroups(0, nullptr) != 0 || ::setresgid(own, own, own) != 0 || ::setresuid(own, own, own) != 0) {
        std::perror("a user of its own");
        std::exit(2);
      }
    }
    const std::string plain = someBytes(5'000'000, 6);  // five chunks
    const struct {
      rlim_t threads;  // of the user, the process's main thread among them
      const char* what;
    } cases[] = {{3, "some of the four workers start"}, {0, "no worker starts"}};
    for (const auto& c : cases) {
      if (c.threads != 0 && !root) continue;
      rlimit limit{};
      ::getrlimit(RLIMIT_NPROC, &limit);
      limit.rlim_cur = c.threads;
      ::setrlimit(RLIMIT_NPROC, &limit);
      std::string back;
      {
        test::TempDir dir;
        const auto target = dir / "set.xzvk";
        try {
          writeCompressedFile(target, [&](ByteSink& out) { out.write(plain.data(), plain.size()); }, 4);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "%s: not saved: %s\n", c.what, e.what());
          std::exit(1);
        }
        std::string z;
        if (!readWholeFile(target, z) || std::distance(std::filesystem::directory_iterator(dir.path()), {}) != 1) {
          std::fprintf(stderr, "%s: no file, or more than one\n", c.what);
          std::exit(1);
        }
        back.resize(plain.size() + 1);
        uLongf len = back.size();
        if (uncompress(reinterpret_cast<Bytef*>(back.data()), &len, reinterpret_cast<const Bytef*>(z.data()),
                       z.size()) != Z_OK)
          len = 0;
        back.resize(len);
      }
      std::fprintf(stderr, "%s: %s\n", c.what, back == plain ? "read back whole" : "damaged");
      if (back != plain) std::exit(1);
    }
    try {
      std::thread([] {}).join();
      std::fprintf(stderr, "the thread limit does not hold here\n");
      std::exit(3);
    } catch (const std::system_error&) {
    }
    // The leak checker's end needs a thread of its own.
    rlimit limit{};
    ::getrlimit(RLIMIT_NPROC, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NPROC, &limit);
    std::exit(0);
  };
  EXPECT_EXIT(saveUnderThreadLimits(), ::testing::ExitedWithCode(0), "no worker starts: read back whole");
  GTEST_FLAG_SET(death_test_style, style);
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
