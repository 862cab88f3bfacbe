/*
 * Checks that conversions from double to integer round halves to even and throw ERangeError for
 * NaN, infinity and values past the range, and that checked arithmetic throws EIntOverflow at the
 * int32 limits.
 */
#include "platform/numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zovo;

TEST(Nearest, RoundsHalvesToEven) {
  struct Case {
    double in;
    int32_t out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3},
               {2147483647.0, 2147483647}, {-2147483648.0, -2147483647 - 1}};
  for (auto c : cases) EXPECT_EQ(nearest(c.in), c.out) << c.in;
}

TEST(Nearest, ThrowsRangeErrorOnNaNInfinityAndOverflow) {
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY), 2147483648.5, -2147483649.0})
    EXPECT_THROW(nearest(bad), ERangeError) << bad;
  EXPECT_THROW(truncChecked(std::nan("")), ERangeError);
  EXPECT_EQ(truncChecked(-2.9), -2);
  // Past 32 bits, 1e15 + 0.5 still rounds to the even neighbour.
  EXPECT_EQ(nearest64(1e15 + 0.5), 1000000000000000);
}

TEST(CheckedArithmetic, ThrowsOverflowAtTheEdges) {
  constexpr int32_t mx = std::numeric_limits<int32_t>::max();
  constexpr int32_t mn = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(checkedAdd(mx - 1, 1), mx);
  EXPECT_THROW(checkedAdd(mx, 1), EIntOverflow);
  EXPECT_THROW(checkedSub(mn, 1), EIntOverflow);
  // 65536 × 32768 is 2^31, one past the maximum, while the negative product at the next line is
  // exactly the minimum.
  EXPECT_THROW(checkedMul(65536, 32768), EIntOverflow);
  EXPECT_EQ(checkedMul(-65536, 32768), mn);
  EXPECT_THROW(checkedNarrow(int64_t{mx} + 1), ERangeError);
  EXPECT_EQ(saturate16(70000), 65535);
  EXPECT_EQ(saturate16(-3), 0);
}
