// The translation of internal error words, the flag names and the texts of
// the camera system's result codes.
#include "vedozed/error_flags.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "vedozed/vedozed.h"

namespace vedozed {
namespace {

// Bit 0 alone, or no bits, translates to no flags. Each higher bit up to 18 maps to one flag. Bits
// 2 and 3 both map to FEATURE_INVALID, so 0xD gives it once. Bit 19 and above are dropped. Set
// bits combine by OR, and bit 0 is not needed for the others to count.
TEST(ToApiErrorFlags, TranslatesEveryInternalBitByTheFixedTable) {
  struct Case {
    uint32_t word;
    uint64_t flags;
  } cases[] = {
      {0x1, 0},
      {0x0, 0},
      {0x3, VEDOZED_CAMERA_HANDLE_INVALID},
      {0x5, VEDOZED_FEATURE_INVALID},
      {0x9, VEDOZED_FEATURE_INVALID},
      {0xD, VEDOZED_FEATURE_INVALID},
      {0x11, VEDOZED_INTERNAL_ERROR},
      {0x21, VEDOZED_FRAME_INVALID},
      {0x41, VEDOZED_CALL_RELEASE_FRAME},
      {0x81, VEDOZED_NOT_STREAMING},
      {0x101, VEDOZED_TIMEOUT},
      {0x201, VEDOZED_GET_CAMERA_LIST},
      {0x401, VEDOZED_SERIAL_LINE_NOT_AVAILABLE},
      {0x801, VEDOZED_SERIAL_TIMESTAMP_MODE_NOT_AVAILABLE},
      {0x1001, VEDOZED_SERIAL_NOT_OPEN},
      {0x2001, VEDOZED_SERIAL_NO_DATA_AVAILABLE},
      {0x4001, VEDOZED_SERIAL_BUFFER_OVERRUN},
      {0x8001, VEDOZED_SERIAL_FRAMING_ERROR},
      {0x10001, VEDOZED_SERIAL_PARITY_ERROR},
      {0x20001, VEDOZED_CAMERA_LIST_IS_EMPTY},
      {0x40001, VEDOZED_CAMERA_SYNC_IN_NOT_AVAILABLE},
      {0x80000, 0},
      {0xFFF80001, 0},
      {0x2 | 0x10 | 0x100, VEDOZED_CAMERA_HANDLE_INVALID | VEDOZED_INTERNAL_ERROR | VEDOZED_TIMEOUT},
  };
  for (const Case& c : cases) EXPECT_EQ(toApiErrorFlags(c.word), c.flags) << std::hex << c.word;
}

TEST(ToApiErrorFlags, NeverProducesTheFlagsThatOnlyExportsSet) {
  // These five flags and the upper 32 bits never come out of the translation, even with every
  // input bit set.
  constexpr uint64_t exportOnly = VEDOZED_FUNCTION_NOT_SUPPORTED | VEDOZED_INVALID_PATH_OR_FILENAME |
                                  VEDOZED_PARAMETER_INVALID | VEDOZED_OUT_OF_MEMORY | VEDOZED_EXCEPTION;
  EXPECT_EQ(toApiErrorFlags(0xFFFFFFFF) & exportOnly, 0u);
  EXPECT_EQ(toApiErrorFlags(0xFFFFFFFF) >> 32, 0u);
}

TEST(ErrorFlagNames, ListsSetFlagsInBitOrderEachFollowedByABlank) {
  EXPECT_EQ(errorFlagNames(0), "");
  // 0x200002 has bits 1 and 21 set, so the names come in that order, each followed by one blank.
  EXPECT_EQ(errorFlagNames(0x200002), "CAMERA_HANDLE_INVALID EXCEPTION ");
  EXPECT_EQ(errorFlagNames(0x1001), "FUNCTION_NOT_SUPPORTED CAMERA_LIST_IS_EMPTY ");
  EXPECT_EQ(errorFlagNames(0x4000), "SERIAL_TIMESTAMP_MODE_NOT_AVAILABLE ");
  // Bits 22 and up, and the high half, have no name.
  EXPECT_EQ(errorFlagNames(0xFFFFFFFF00C00000ull), "");
  // All 22 low bits give 22 names, hence 22 blanks, running from bit 0 FUNCTION_NOT_SUPPORTED to
  // bit 21 EXCEPTION.
  const std::string all = errorFlagNames(0x3FFFFF);
  EXPECT_EQ(std::count(all.begin(), all.end(), ' '), 22);
  EXPECT_EQ(all.rfind("FUNCTION_NOT_SUPPORTED CAMERA_HANDLE_INVALID ", 0), 0u);
  EXPECT_TRUE(all.ends_with("SERIAL_PARITY_ERROR CAMERA_SYNC_IN_NOT_AVAILABLE EXCEPTION "));
}

TEST(VmbErrorText, BracketsTheDescriptionOfKnownCodes) {
  EXPECT_EQ(vmbErrorText(0), " [No error]");
  EXPECT_EQ(vmbErrorText(-3), " [The designated instance (camera, feature etc.) cannot be found]");
  EXPECT_EQ(vmbErrorText(-12), " [Timeout during wait]");
  EXPECT_EQ(vmbErrorText(-19), " [A multiple registers read or write is partially completed]");
  // Positive codes, -20 just past the last known code -19, and INT32_MIN all fall back to the same
  // bracketed text.
  for (int32_t unknown : {1, -20, 1000, INT32_MIN}) EXPECT_EQ(vmbErrorText(unknown), " [No valid API error]");
}

}  // namespace
}  // namespace vedozed
