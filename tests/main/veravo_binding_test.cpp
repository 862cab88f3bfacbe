// The segmentation library bound at run time: only for the 3-D page, with
// its warning and the window's close when the library is missing.
#include <gtest/gtest.h>

#include <fstream>

#include "main/program_fixture.h"
#include "main/veravo_binding.h"
#include "platform/paths.h"

namespace zovo::test {
namespace {

class VeravoBindingTest : public ProgramFixture {
 protected:
  void show3DPage() { std::ofstream(home_.path() / "Zovozarad.cfg") << "[Pages]\r\n3D=1\r\n"; }
  TempDir emptyFolder_;
};

TEST_F(VeravoBindingTest, NotLoadedWhileThe3DPageIsHidden) {
  libraryFolder_ = emptyFolder_.path();
  start();
  EXPECT_EQ(program_->veravo(), nullptr);
  EXPECT_EQ(dialogs_.find(kVeravoMissing), nullptr);
  EXPECT_FALSE(program_->controls().pageTab(ScreenPage::Plant3D).visible());
  EXPECT_FALSE(terminated_);
}

TEST_F(VeravoBindingTest, MissingLibraryWarnsAndClosesTheWindow) {
  show3DPage();
  libraryFolder_ = emptyFolder_.path();
  start();
  const auto* shown = dialogs_.find(kVeravoMissing);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->type, MsgType::Warning);
  EXPECT_EQ(program_->veravo(), nullptr);
  EXPECT_TRUE(program_->terminating());
  runPosted();
  EXPECT_TRUE(terminated_);
}

TEST_F(VeravoBindingTest, BuiltLibraryIsBoundAndFreedAtClose) {
  show3DPage();
  start();  // the build puts libVeravo.so beside the test
  ASSERT_NE(program_->veravo(), nullptr) << dialogs_.texts().size();
  EXPECT_EQ(dialogs_.find(kVeravoMissing), nullptr);
  const PlantDetectionFunctions f = program_->veravo()->plantDetection();
  ASSERT_TRUE(f.bound());
  // A real call through the binding: a 1 x 0 image is refused, not run.
  uint8_t pixel = 0, threshold = 0;
  EXPECT_EQ(f.plant_detect_process_from_buffer(&pixel, 1, 0, 0, &threshold), 252);
  EXPECT_TRUE(program_->formClose());
  EXPECT_EQ(program_->veravo(), nullptr);
}

TEST(VeravoLibraryFile, ALibraryWithoutTheExportsIsRefused) {
  TempDir dir;
  // Another shared library under the name: the first missing export names itself.
  std::filesystem::copy_file(executableFolder() / "libVedozed.so", dir / kVeravoLibraryName);
  try {
    VeravoBinding b(dir.path());
    FAIL() << "bound a library without Veravo's exports";
  } catch (const ELibraryError& e) {
    EXPECT_NE(std::string(e.what()).find("close_log_file"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zovo::test
