// The small controls: the number edit, the ruler's ticks, the LED, the
// version texts and the spin edits' handlers.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "widgets/exe_info.h"
#include "widgets/num_edit.h"
#include "widgets/round_led.h"
#include "widgets/ruler.h"
#include "widgets/ruler_scale.h"
#include "widgets/spin_edit_handlers.h"
#include "support/test_labels.h"

namespace zovo {
namespace {

TEST(NumEdit, ReadsAnIntegerOrZero) {
  test::qtApp();
  TNumEdit e;
  const std::pair<const char*, int> cases[] = {{"-7", -7}, {"12", 12}, {"1a", 0}, {"", 0},
                                               {"99999999999", 0}, {"+3", 3}};
  for (const auto& [text, n] : cases) {
    e.setText(text);
    EXPECT_EQ(e.Number(), n) << text;
  }
  e.setNumber(-42);
  EXPECT_EQ(e.text(), "-42");
}

TEST(RulerTicks, LabelsNoCloserThanTheWidthOf9999) {
  // 0 .. 500 over 400 pixels with "9999" 28 pixels wide: step 8, a label
  // every 80.
  const auto ticks = rulerTicks(400, 0, 500, 0, 0, 28);
  ASSERT_EQ(ticks.size(), 62u);
  EXPECT_EQ(ticks.front().value, 8);
  EXPECT_EQ(ticks.back().value, 496);
  std::vector<int> major;
  for (const RulerTick& t : ticks)
    if (t.major) major.push_back(t.value);
  EXPECT_EQ(major, (std::vector<int>{80, 160, 240, 320, 400, 480}));
  EXPECT_EQ(ticks[9].position, int(80.0 / 500 * 400));
}

TEST(RulerTicks, ShortRulersAndEmptySpans) {
  EXPECT_TRUE(rulerTicks(10, 0, 0, 0, 0, 28).empty());
  EXPECT_TRUE(rulerTicks(10, 0, 100, 5, 5, 28).empty());
  // Shorter than one label: still one label's spacing, no division by zero.
  const auto ticks = rulerTicks(20, 0, 100, 0, 0, 28);
  ASSERT_FALSE(ticks.empty());
  for (const RulerTick& t : ticks) EXPECT_LE(t.position, 20);
  // Free ends move the ticks in.
  EXPECT_EQ(rulerTicks(420, 0, 500, 10, 10, 28).front().position, 10 + int(8.0 / 500 * 400));
}

// The image's ruler (0 .. 640): a label whose tick lies at the ruler's end
// is drawn whole, inside the ruler, not cut in half.
TEST(Ruler, ALabelAtTheEndIsDrawnWhole) {
  test::qtApp();
  TRuler ruler;
  ruler.setScale(0, 640);
  const QFontMetrics fm(ruler.font());
  const int nines = fm.horizontalAdvance("9999");
  // A width at which the last label's tick is the ruler's end.
  int width = 0;
  for (int w = 300; w <= 1600 && !width; ++w) {
    const auto ticks = rulerTicks(w, 0, 640, 0, 0, nines);
    for (const RulerTick& t : ticks)
      if (t.major && t.value == 640 && t.position >= w - 1) width = w;
  }
  ASSERT_GT(width, 0);
  ruler.resize(width, 22);
  QImage img(ruler.size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  ruler.render(&img);
  // The text's ink in the last label's place: as wide as "640" drawn.
  const int tw = fm.horizontalAdvance("640");
  int left = width, right = -1;
  for (int y = 0; y < img.height() - 6; ++y)
    for (int x = width - 2 * tw; x < width; ++x)
      if (qGray(img.pixel(x, y)) < 128) left = std::min(left, x), right = std::max(right, x);
  ASSERT_GE(right, 0) << "the label is drawn";
  EXPECT_LE(right, width - 1);
  EXPECT_GE(right - left + 1, tw * 3 / 4) << "the whole of \"640\", not its first half";
}

ZOVO_TEST_LABELS(RoundLed.BlinkThenOnStaysLit, "realtime");
TEST(RoundLed, BlinkThenOnStaysLit) {
  test::qtApp();
  TRoundLed led;
  led.setBlinkRate(10);
  led.setLedStatus(TLedStatus::lsBlink);
  QTest::qWait(35);
  led.setLedStatus(TLedStatus::lsOn);
  EXPECT_TRUE(led.lit());
  QTest::qWait(35);
  EXPECT_TRUE(led.lit()) << "no blinking any more";
  led.setLedStatus(TLedStatus::lsOff);
  EXPECT_FALSE(led.lit());
}

TEST(RoundLed, TheColoursPairByPosition) {
  test::qtApp();
  TRoundLed led;
  led.setLedOnColor(TLedOnColors::lcLime);
  EXPECT_EQ(led.LedOffColor(), TLedOffColors::lcGreen);
  led.setLedOffColor(TLedOffColors::lcNavy);
  EXPECT_EQ(led.LedOnColor(), TLedOnColors::lcBlue);
  led.AutoSelectColor = false;
  led.setLedOnColor(TLedOnColors::lcRed);
  EXPECT_EQ(led.LedOffColor(), TLedOffColors::lcNavy);
}

// The running program's file, by any name, has the build's texts (no
// comments); a file without a version block, like one that is not there,
// changes nothing: a fresh reader's texts stay empty, and the texts read
// before stay. Before, every file there was gave the program's texts.
TEST(ExeInfo, OnlyTheProgramsOwnFileHasTheBuildsTextsAndAnyOtherChangesNothing) {
  test::TempDir dir;
  std::ofstream(dir / "other.exe", std::ios::binary) << "a file without a version block";
  std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), dir / "link.exe");
  const auto texts = [](const TEPInfoExe& i) {
    return std::vector<std::string>{i.CompanyName(),      i.FileDescription(), i.FileVersion(), i.InternalName(),
                                    i.LegalCopyright(),   i.LegalTradeMarks(), i.OriginalFilename(),
                                    i.ProductName(),      i.ProductVersion(),  i.Comments()};
  };
  TEPInfoExe own;
  own.Execute();
  EXPECT_EQ(own.ProductName(), "Zovozarad");
  EXPECT_FALSE(own.FileVersion().empty());
  EXPECT_EQ(own.Comments(), "");
  const std::vector<std::string> build = texts(own);
  const std::vector<std::string> none(build.size());

  const struct {
    std::string file;
    bool hasBlock;
  } cases[] = {
      {std::filesystem::read_symlink("/proc/self/exe").string(), true},
      {(dir / "link.exe").string(), true},
      {(dir / "other.exe").string(), false},
      {"/bin/sh", false},
      {dir.path().string(), false},
      {"/no/such/program", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TEPInfoExe fresh;
    fresh.ExeName = c.file;
    fresh.Execute();
    EXPECT_EQ(texts(fresh), c.hasBlock ? build : none);
    // A reader that holds the program's texts keeps them.
    TEPInfoExe read = own;
    read.ExeName = c.file;
    read.LangId = "0407";
    read.Execute();
    EXPECT_EQ(texts(read), c.hasBlock ? none : build) << "the block has no German texts";
  }
}

TEST(SpinEditHandlers, KeypadPlusAndMinusStepAndADoubleClickAsksForTheValue) {
  test::qtApp();
  QSpinBox spin;
  spin.setRange(3, 3600);
  spin.setValue(20);
  int asked = 0;
  installSpinEditHandlers(&spin, [&](int max, int min, int value) -> std::optional<double> {
    ++asked;
    EXPECT_EQ(max, 3600);
    EXPECT_EQ(min, 3);
    EXPECT_EQ(value, 20);
    return 41.5;
  });
  spin.show();
  QTest::keyClick(&spin, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(spin.value(), 21);
  QTest::keyClick(&spin, Qt::Key_Minus, Qt::KeypadModifier);
  QTest::keyClick(&spin, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(spin.value(), 19);
  spin.setValue(20);
  QTest::mouseDClick(&spin, Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(spin.value(), 42) << "41.5 rounds to the even 42";
}

}  // namespace
}  // namespace zovo
