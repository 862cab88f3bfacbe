// The RGB gain dialog's rules: entry check and measured gains.
#include <gtest/gtest.h>

#include "model/rgb_gain.h"

namespace zovo {
namespace {

TEST(RgbGain, EntryCheck) {
  struct Case {
    const char* text;
    double value;
    bool abort;
  } cases[] = {
      {"1.25", 1.25, false}, {" 2,5 ", 2.5, false}, {"0.1", 0.1, false}, {"4", 4.0, false},
      {"4.001", 1.5, true},  {"-1", 1.5, true},     {"abc", 1.5, false}, {"", 1.5, false},
      {"nan", 1.5, false},   {"inf", 1.5, false},
  };
  for (const auto& c : cases) {
    bool abort = false;
    EXPECT_EQ(checkGainValue(c.text, 1.5, 0.1, 4.0, abort), c.value) << c.text;
    EXPECT_EQ(abort, c.abort) << c.text;
  }
  // A default outside the limits aborts for an entry that is no number.
  bool abort = false;
  EXPECT_EQ(checkGainValue("x", 9.0, 0.1, 4.0, abort), 9.0);
  EXPECT_TRUE(abort);
  // An earlier abort stays.
  EXPECT_EQ(checkGainValue("2", 1.0, 0.1, 4.0, abort), 2.0);
  EXPECT_TRUE(abort);
  EXPECT_EQ(gainText(1.0), " 1.000");
  EXPECT_EQ(gainText(12.3456), "12.346");
}

TEST(RgbGain, GainsFromTheMeans) {
  const auto g = rgbGainsFromMeans(100, 120, 150);
  ASSERT_TRUE(g);
  EXPECT_DOUBLE_EQ(g->first, 1.156 * 1.2);
  EXPECT_DOUBLE_EQ(g->second, 0.584 * 0.8);
  EXPECT_FALSE(rgbGainsFromMeans(0, 120, 150));
  EXPECT_FALSE(rgbGainsFromMeans(100, 120, 0));
  EXPECT_FALSE(rgbGainsFromMeans(100, 1e308, 1e-300));
}

}  // namespace
}  // namespace zovo
