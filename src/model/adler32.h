// The Adler-32 checksum that ends every zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zovo {

/// `adler` (1 for no bytes yet) continued over the n bytes at `data`: what
/// zlib's adler32 answers, from sums over 32 bytes side by side that the
/// compiler turns into vector code (several times zlib's speed).
uint32_t updateAdler32(uint32_t adler, const unsigned char* data, size_t n);

}  // namespace zovo
