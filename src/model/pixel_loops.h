// Helpers of the per-pixel image loops: rows of the working image as
// fixed-length loops over unaliased pointers, so that the compiler turns
// them into vector code, with AVX2 (and AVX-512) clones chosen at load time
// on x86-64.
// The files holding such loops are built with -O3 -fno-trapping-math (the
// program runs with floating-point exceptions masked), which lets the
// compiler turn their selects into vector blends.
#pragma once

#include "model/frames.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZOVO_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
// With an AVX-512 clone as well, for loops whose every result is exact or
// correctly rounded per pixel (no fused multiply-add: avx512f does not bring
// it), so that every vector width gives the same pixels.
#define ZOVO_WIDE_PIXEL_LOOP __attribute__((target_clones("avx512f", "avx2", "default")))
// Loops written with GCC's vector types are built as functions of their own,
// one per instruction set (target("arch=x86-64-v4"), target("avx2") and a
// portable one), where this is 1, and called by what __builtin_cpu_supports
// finds; else (sanitizer builds among them) only the portable one is built.
// x86-64-v4 brings fused multiply-add: files with such loops are built with
// -ffp-contract=off, so that every build rounds alike.
#define ZOVO_PIXEL_VERSIONS 1
#else
#define ZOVO_PIXEL_LOOP
#define ZOVO_WIDE_PIXEL_LOOP
#define ZOVO_PIXEL_VERSIONS 0
#endif

namespace zovo {

/// One row of the working image.
inline constexpr int kRowPixels = kImageWidth;

}  // namespace zovo
