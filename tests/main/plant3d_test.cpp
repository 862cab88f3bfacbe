// The 3-D plant page's logic on the stand-in evaluation server, a recording
// segmentation library and recording viewer starts; the rotary table bound
// at the first show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <dlfcn.h>

#include <fstream>

#include "instrument/tiff_files.h"
#include "io/turnix.h"
#include "main/image_views.h"
#include "main/file_dialogs.h"
#include "main/fake_evaluation_server.h"
#include "main/plant3d.h"
#include "main/program_fixture.h"
#include "main/ui/plant3d_page.h"
#include "support/qt_app.h"
#include "model/filer.h"
#include "model/zlib_stream.h"
#include "remote/ebrin.h"

namespace zovo::test {
namespace {

// Creates the parent folders first, so any nested path under the temporary home can be written.
// Binary mode keeps NUL bytes and "\r\n" as given. The stream is a temporary, so it is flushed and
// closed by the end of the statement, and the file is complete when the function returns.
void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A ProgramFixture whose tests share one data folder, "scans/Plant_07", and one calibration set in
// the program folder. Pages are built by makePage through hooks that record what the page starts
// and which library calls it makes. The server's scripted answers live in server_.state, and tests
// change them before or between clicks.
class Plant3DTest : public ProgramFixture {
 protected:
  // makeProgram runs before anything is written into home_. The data folder gets a colour image
  // and a height image. Each calibration file's text carries its own name and the words "from
  // program folder", so a test can tell which copy ended up in the data folder.
  void SetUp() override {
    makeProgram();
    data_ = home_.path() / "scans" / "Plant_07";
    writeFile(data_ / "realcolor.tif", "colour image");
    // A height image of 5120 zero bytes. The tests pass this path to load3D and expect the label
    // to show its folder's name, "Plant_07".
    writeFile(data_ / "HeightImage.raw", std::string(5120, '\0'));
    for (const char* name : {"Calfile.txt", "Calibration.calib", "Inifile.ini"})
      writeFile(home_.path() / "Calibration_3D" / name, std::string("from program folder: ") + name);
  }

  /// The page's logic with the fake server, a recording library and viewer.
  std::unique_ptr<Plant3D> makePage(bool withServer = true, Plant3DMeasuring* measuring = nullptr) {
    // Every hook is a lambda, so each one reads the fixture's state when it is called, not when
    // the page is built. measuring defaults to null, which leaves "Measure 3D" disabled (see
    // Measure3DIsDisabledWithoutAMeasuringWindow).
    Plant3DEnv env;
    env.measuring = [measuring] { return measuring; };
    // With withServer false the page gets no server. PlantSummaryRoundTripFillsTheEdits expects
    // load3D to say so and evaluation() to stay null.
    env.server = [this, withServer]() -> EvaluationServer* { return withServer ? &server_ : nullptr; };
    env.library = [this] { return &library_; };
    // Records the started program's file name followed by its arguments, flat in one list, and
    // reports success (0). Tests then compare started_ with lists such as {"Viewer_3D",
    // "<folder>/x.ply"}.
    env.runProgram = [this](const std::filesystem::path& program, const std::vector<std::string>& args) {
      started_.push_back(program.filename().string());
      for (const std::string& a : args) started_.push_back(a);
      return 0;
    };
    // No test creates this folder.
    env.libraryFolder = home_.path() / "no-libraries";
    env.enabled = [] { return true; };
    // Each library hook records its call as one text line and returns 0.
    // RecolouringCallsTheLibraryWithTheSphereCentre expects exactly use_log_file,
    // ply_change_colors_auto, close_log_file, in that order.
    library_.use_log_file = [this](const char* folder, const char* name) {
      libCalls_.push_back(std::string("use_log_file ") + folder + " " + name);
      return uint8_t(0);
    };
    library_.close_log_file = [this] {
      libCalls_.push_back("close_log_file");
      return uint8_t(0);
    };
    // std::to_string prints six decimals, so a centre of 1.2 is recorded as "1.200000".
    library_.ply_change_colors_auto = [this](const char* folder, const char* name, const float* c) {
      libCalls_.push_back(std::string("ply_change_colors_auto ") + folder + " " + name + " " +
                          std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]));
      return uint8_t(0);
    };
    return std::make_unique<Plant3D>(program_->run(), files_, std::move(env));
  }
  /// Leaves at the given centres around the sphere centre (0, 0).
  void giveLeaves(int n) {
    // Sets both counts to n, since the page reads leaf and result counts separately. It clears any
    // leaves a test gave before.
    FakeServerState& s = *server_.state;
    s.numberOfLeaves = s.numberOfResults = n;
    s.leaves.clear();
    for (int i = 0; i < n; ++i) {
      FakeLeaf l;
      // Parts run from 1 to n. ExportedLeavesTableLoadsBackAndSortsByNumber relies on this to
      // check numeric sorting.
      l.part = i + 1;
      // Evenly around the centre, listed in a scrambled order.
      const double a = (double((i * 7) % n) + 0.5) / n * 2 * 3.14159265358979;
      l.cx = 50 * std::cos(a);
      l.cy = 50 * std::sin(a);
      l.cz = i;
      s.leaves.push_back(l);
    }
  }
  // Returns a copy of the calls the fake server recorded, in order.
  std::vector<std::string> calls() const { return server_.state->calls; }

  NoFileDialogs files_;
  FakeEvaluationServer server_;
  Plant3DLibrary library_;
  std::vector<std::string> libCalls_, started_;
  std::filesystem::path data_;
};

// A full evaluation. It checks the server calls, the files copied into the data folder, the viewer
// start, and the buttons and edits that come on afterwards.
TEST_F(Plant3DTest, EvaluateCallsTheServerInOrderAndCopiesTheFilesItNeeds) {
  // A coloured model that already exists. It is expected to be copied to
  // "Reconstruction_triangulized_realcolor.ply".
  writeFile(data_ / "Reconstruction_triangulized_color.ply", "ply");
  // The data folder's own Calfile.txt, which the evaluation must not overwrite with the program
  // folder's copy.
  writeFile(data_ / "Calfile.txt", "the folder's own");
  giveLeaves(2);
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  ASSERT_NE(page->evaluation(), nullptr);
  EXPECT_EQ(page->label3Ddir.text(), "Plant_07");
  EXPECT_EQ(page->Data3D_Path, home_.path() / "scans");
  EXPECT_TRUE(page->evaluateButton.enabled());
  EXPECT_FALSE(page->segmentationButton.enabled());
  // Forgets the calls load3D made, so only the click's calls are compared.
  server_.state->calls.clear();

  // These three edits become setMaskThreshold 700, setMinLeafArea 20 and setMaxLeafArea 900 in the
  // expected list below.
  page->Flimit.setValue(700);
  page->minArea.setValue(20);
  page->maxArea.setValue(900);
  page->evaluateButton.click();

  const std::string d = data_.string();
  // Parameters are set before createEvaluation. The calibration is loaded after it, and after
  // evaluate each of the two leaves is fetched by index, 0 and 1.
  const std::vector<std::string> expected = {
      "setConfigurationFile " + d + "/IniFile.ini", "setDataDirectory " + d, "setResultDirectory " + d,
      "setOption 0", "setMaskThreshold 700", "setMinLeafArea 20", "setMaxLeafArea 900", "createEvaluation",
      "loadCalibration " + d + "/Calibration.calib", "evaluate", "leaf 0", "leaf 1"};
  EXPECT_EQ(calls(), expected);
  // color.tif is a copy of realcolor.tif.
  EXPECT_EQ(fileText(data_ / "color.tif"), "colour image");
  EXPECT_EQ(fileText(data_ / "Reconstruction_triangulized_realcolor.ply"), "ply");
  // Missing calibration files come from the program folder; the folder's
  // own stay; the gamma correction is a copy of the calibration text.
  EXPECT_EQ(fileText(data_ / "Calfile.txt"), "the folder's own");
  // Per the assertion, GammaCorrection.txt holds the program folder's calibration text even though
  // the data folder keeps its own Calfile.txt.
  EXPECT_EQ(fileText(data_ / "GammaCorrection.txt"), "from program folder: Calfile.txt");
  EXPECT_EQ(fileText(data_ / "Inifile.ini"), "from program folder: Inifile.ini");
  EXPECT_TRUE(std::filesystem::exists(data_ / "Calibration.calib"));
  // The coloured model is shown, and the table's buttons are on.
  EXPECT_EQ(started_, (std::vector<std::string>{"Viewer_3D", d + "/Reconstruction_triangulized_realcolor.ply"}));
  for (Action* a : {&page->segmentationButton, &page->plotTableButton, &page->exportTableButton,
                    &page->previewButton, &page->colorButton, &page->leavesButton})
    EXPECT_TRUE(a->enabled());
  // Neither value is set by this test, so both come from the fake server's own state. They are
  // shown with one decimal.
  EXPECT_EQ(page->PlantArea.text(), "1234.6");
  EXPECT_EQ(page->SphereRadius.text(), "42.2");
  EXPECT_EQ(page->NumberOfResults.text(), "2");
  // No information box is left open after the evaluation.
  EXPECT_FALSE(dialogs_.infoVisible);
}

// Server failures during the model's first calculation and later updates.
TEST_F(Plant3DTest, AFailingServerShowsExternalExceptionAndKeepsTheModel) {
  giveLeaves(3);
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  TPlant3D_Evaluation& ev = *page->evaluation();

  // The first model fails: none exists afterwards.
  server_.state->failOn = "evaluate";
  // Records the program clock, to measure how long the failure message takes.
  const int64_t t0 = clock_.monotonicMs();
  ev.calcModel(data_, 500, 5, 600);
  EXPECT_EQ(dialogs_.infoText, "External exception!");
  // The failure message is expected to take exactly 1500 ms on the program's clock.
  EXPECT_EQ(clock_.monotonicMs() - t0, 1500);
  EXPECT_FALSE(ev.calculated);
  EXPECT_EQ(ev.Eval, nullptr);
  EXPECT_FALSE(dialogs_.infoVisible);

  server_.state->failOn.clear();
  // With the failure cleared, the same call builds a model, which the loop below then keeps.
  ev.calcModel(data_, 500, 5, 600);
  ASSERT_TRUE(ev.calculated);
  // Raw pointers kept only to check that later failures replace neither object.
  IEvaluation* model = ev.Eval.get();
  IEvaluationResult* result = ev.EvalResult.get();

  // Each later failure leaves model and result as they were.
  for (const char* op : {"createEvaluation", "loadCalibration", "evaluate", "updateModel", "segment"}) {
    SCOPED_TRACE(op);
    server_.state->failOn = op;
    dialogs_.infoText.clear();
    if (std::string(op) == "updateModel")
      ev.updateModel(data_);
    else if (std::string(op) == "segment")
      ev.updateSegmentation(data_, 5, 600);
    else
      ev.calcModel(data_, 500, 5, 600);
    EXPECT_EQ(dialogs_.infoText, "External exception!");
    EXPECT_TRUE(ev.calculated);
    EXPECT_EQ(ev.Eval.get(), model);
    EXPECT_EQ(ev.EvalResult.get(), result);
    // The old result still answers with its three leaves.
    EXPECT_EQ(ev.EvalResult->numberOfResults(), 3);
  }
}

// Updating before any model exists.
TEST_F(Plant3DTest, WithoutAModelUpdatesAskForAnEvaluationFirst) {
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  TPlant3D_Evaluation& ev = *page->evaluation();
  server_.state->calls.clear();
  // The two "Please evaluate first." messages are expected to take 1500 ms each, 3000 ms in total,
  // without reaching the server.
  const int64_t t0 = clock_.monotonicMs();
  ev.updateModel(data_);
  EXPECT_EQ(dialogs_.infoText, "Please evaluate first.");
  ev.updateSegmentation(data_, 5, 600);
  EXPECT_EQ(dialogs_.infoText, "Please evaluate first.");
  EXPECT_EQ(clock_.monotonicMs() - t0, 3000);
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(dialogs_.infoVisible);
}

// Segmentation replaces the leaf and result counts but keeps the sphere from the evaluation.
TEST_F(Plant3DTest, SegmentationTakesTheNewCountsAndKeepsTheSphere) {
  giveLeaves(6);
  server_.state->segmentedLeaves = 4;
  server_.state->segmentedResults = 4;
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  page->evaluateButton.click();
  // Changed after the evaluation. If the segmentation read the sphere again, the radius edit would
  // show 99 instead of 42.2.
  server_.state->sphereRadius = 99;  // a segmentation must not show a new sphere
  started_.clear();
  page->segmentationButton.click();
  // The segmented counts, 4, replace the 6 from the evaluation. The table follows, and the viewer
  // opens the segmented model.
  EXPECT_EQ(page->evaluation()->EvalResult->numberOfLeaves(), 4);
  EXPECT_EQ(page->NumberOfResults.text(), "4");
  EXPECT_EQ(page->SphereRadius.text(), "42.2");
  EXPECT_EQ(page->leaves.rows().size(), 4u);
  EXPECT_EQ(started_,
            (std::vector<std::string>{"Viewer_3D", data_.string() + "/Reconstruction_triangulized_segmented_Leaves.ply"}));
}

// Rows are ordered by position. Colours go by row index, so they depend on the order, not on the
// leaf.
TEST_F(Plant3DTest, TwentyFiveLeavesColourOnlyTheFirstNineteenRowsByPosition) {
  giveLeaves(25);
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  page->evaluateButton.click();
  const auto& rows = page->leaves.rows();
  ASSERT_EQ(rows.size(), 25u);
  double last = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    // The Position cell's text, read back as a number. The dereference assumes every row has a
    // number there.
    const double pos = *LeavesTable::number(rows[i].cells[LeavesTable::Position]);
    EXPECT_GE(pos, last);
    last = pos;
    // Rows 0 to 18 take the palette entry of their row index, and rows 19 and later have
    // kNoColour.
    EXPECT_EQ(rows[i].colour, i < 19 ? kLeafPalette[i] : LeavesTable::kNoColour);
  }
}

TEST_F(Plant3DTest, LeafRowsShowPositionNormalAndColourLimits) {
  // A leaf centre relative to the sphere centre (0, 0), and the position text expected for it.
  struct Case {
    double cx, cy;
    const char* position;
  };
  // Straight right of the centre is 180; straight below 90; straight above
  // 270; straight left 360 (atan2 of +0).
  const Case cases[] = {{10, 0, "180.0"}, {0, -10, "90.0"}, {0, 10, "270.0"}, {-10, 0, "360.0"}};
  FakeServerState& s = *server_.state;
  s.numberOfLeaves = s.numberOfResults = 4;
  for (const Case& c : cases) {
    FakeLeaf l;
    l.cx = c.cx;
    l.cy = c.cy;
    // A normal of length 5 is expected to be shown scaled to length 1, with five decimals: (3, 0,
    // 4) becomes 0.60000 and 0.80000.
    l.nx = 3;
    l.ny = 0;
    l.nz = 4;
    // Out-of-range colour parts. The assertions at the end expect red 300 and green -1 both to
    // read back as 255, and blue 128 to stay unchanged.
    l.red = 300;
    l.green = -1;
    l.blue = 128;
    s.leaves.push_back(l);
  }
  // Leaf 3 at (-10, 0) gets the zero normal. Its row is last by position and is expected to show
  // 0.00000.
  s.leaves[3].nx = s.leaves[3].nz = 0;  // a normal of length 0 stays as it is
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  page->evaluateButton.click();
  std::vector<std::string> positions;
  for (const auto& r : page->leaves.rows()) positions.push_back(r.cells[LeavesTable::Position]);
  // The table lists the rows by ascending position, not in the server's order.
  EXPECT_EQ(positions, (std::vector<std::string>{"90.0", "180.0", "270.0", "360.0"}));
  const auto& first = page->leaves.rows()[0].cells;
  // The first row is the leaf at (0, -10), position 90. Its normal (3, 0, 4) is shown scaled to
  // (0.6, 0, 0.8).
  EXPECT_EQ(first[LeavesTable::NormalX], "0.60000");
  EXPECT_EQ(first[LeavesTable::NormalZ], "0.80000");
  EXPECT_EQ(first[LeavesTable::Parts], "1.0");
  EXPECT_EQ(page->leaves.rows()[3].cells[LeavesTable::NormalX], "0.00000");
  EXPECT_EQ(s.leaves[0].red, 255);
  EXPECT_EQ(s.leaves[0].green, 255);
  EXPECT_EQ(s.leaves[0].blue, 128);
}

// Recolouring the segmented model through the library, with the log file opened before and closed
// after.
TEST_F(Plant3DTest, RecolouringCallsTheLibraryWithTheSphereCentre) {
  giveLeaves(2);
  // 1.25 is exact in binary. One-decimal formatting of this tie is expected to give "1.2", and
  // that shown value, not 1.25, reaches the library.
  server_.state->sphereX = 1.25;
  server_.state->sphereY = -2;
  server_.state->sphereZ = 7.5;
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  page->evaluateButton.click();
  // The folder is passed with a trailing separator. The recorded string joins it to the file name
  // with a space.
  const std::string folder = data_.string() + "/";
  // The centre as the edits show it (one decimal).
  EXPECT_EQ(libCalls_, (std::vector<std::string>{
                           "use_log_file " + folder + " colorexchange.txt",
                           "ply_change_colors_auto " + folder +
                               " Reconstruction_triangulized_segmented_Leaves.ply 1.200000,-2.000000,7.500000",
                           "close_log_file"}));
}

// Preview writes color.rac only in the "Fm Scaled Color" display.
TEST_F(Plant3DTest, PreviewWritesColorRacIntoTheDataFolderAndStartsTheViewer) {
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  program_->controls().display.setIndex(kDisplayBW);
  page->previewButton.click();
  EXPECT_FALSE(std::filesystem::exists(data_ / "color.rac")) << "only in the display \"Fm Scaled Color\"";

  program_->controls().display.setIndex(kDisplayFmScaled);
  FrameBox& box = program_->screen();
  // A 24-bit box whose every pixel gets a colour from 0x102030 to 0x102036, by index modulo 7.
  box.setBitCount(24);
  box.withPlanes([](FrameBox::Planes& p) {
    p.colours.assign(size_t(p.bitmap.width()) * size_t(p.bitmap.height()), 0);
    for (size_t i = 0; i < p.colours.size(); ++i) p.colours[i] = 0x102030 + uint32_t(i % 7);
  });
  page->previewButton.click();
  const std::string rac = fileText(data_ / "color.rac");
  // 3686400 = 1280 × 960 × 3: one RGB triple per pixel of a 1280 × 960 image.
  ASSERT_EQ(rac.size(), 3686400u);
  // Pixel (0, 0) lies outside the box's placement and stays black.
  EXPECT_EQ(rac.substr(0, 3), std::string(3, '\0'));
  // Pixel (3, 1) is the box's pixel (1, 0): red, green, blue.
  const size_t at = (3 + 1 * 1280) * 3;
  EXPECT_EQ(rac.substr(at, 3), std::string("\x10\x20\x31", 3));
  EXPECT_EQ(rac.substr(rac.size() - 3), std::string(3, '\0'));
  // The file goes into the data folder only, not the working directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "color.rac"));
  // The viewer gets the height image, then the colour file.
  EXPECT_EQ(started_, (std::vector<std::string>{"Viewer_3D", (data_ / "HeightImage.raw").string(),
                                                (data_ / "color.rac").string()}));
}

// The plant summary written and read back, checked in its bytes and in the page's edits.
TEST_F(Plant3DTest, PlantSummaryRoundTripFillsTheEdits) {
  PlantSummary s;
  s.title = "Plant 7";
  s.plantArea = 812.349;
  s.numberOfLeaves = 6;
  s.numberOfResults = 7;
  s.sphereRadius = 31.05;
  s.sphereCenterX = -1.5;
  s.sphereCenterY = 2.25;
  // A large value. It must survive the round trip exactly and is shown as "1000000.0".
  s.sphereCenterZ = 1e6;
  savePlantSummary(data_ / "Plant.raw", s);
  const PlantSummary back = loadPlantSummary(data_ / "Plant.raw");
  EXPECT_EQ(back.title, s.title);
  EXPECT_EQ(back.plantArea, s.plantArea);
  EXPECT_EQ(back.numberOfLeaves, 6);
  EXPECT_EQ(back.numberOfResults, 7);
  EXPECT_EQ(back.sphereCenterZ, 1e6);

  // The bytes: one zlib stream of tagged values, text first.
  std::string bytes = fileText(data_ / "Plant.raw");
  // Decompresses the saved bytes. The first tag must be a string, the title.
  MemorySource raw(bytes);
  InflateSource in(raw);
  uint8_t tag = 0;
  in.readExact(&tag, 1, "tag");
  EXPECT_EQ(tag, uint8_t(FilerTag::String));

  // A page without a server still fills its edits from Plant.raw.
  auto page = makePage(false);
  page->load3D(data_ / "HeightImage.raw");
  EXPECT_EQ(dialogs_.texts().back(), "No 3-D evaluation server is installed.");
  EXPECT_EQ(page->evaluation(), nullptr);
  // 812.349 is shown with one decimal as "812.3", and 2.25 as "2.2".
  EXPECT_EQ(page->PlantArea.text(), "812.3");
  EXPECT_EQ(page->NumberOfLeaves.text(), "6");
  EXPECT_EQ(page->SphereCenterY.text(), "2.2");
  EXPECT_EQ(page->SphereCenterZ.text(), "1000000.0");

  // A damaged summary shows zeros and no error.
  writeFile(data_ / "Plant.raw", bytes.substr(0, bytes.size() / 2));
  page->load3D(data_ / "HeightImage.raw");
  EXPECT_EQ(page->PlantArea.text(), "0.0");
}

// Export and reload of the leaves table.
TEST_F(Plant3DTest, ExportedLeavesTableLoadsBackAndSortsByNumber) {
  giveLeaves(12);
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  page->evaluateButton.click();
  page->exportTableButton.click();
  // The colour image is copied under a name that ends with the folder's name.
  EXPECT_EQ(fileText(data_ / "realcolor_Plant_07.tif"), "colour image");
  const std::string csv = fileText(data_ / "Leaves_Plant_07.csv");
  // The first line, up to "\r\n", is the semicolon-separated header, with a semicolon after the
  // last column too.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "Parts;Position;Area;Angle;Normal X;Normal Y;Normal Z;Center X;Center Y;Center Z;");

  // A second page loads the exported table back from the data folder when given the same height
  // image.
  auto again = makePage();
  again->load3D(data_ / "HeightImage.raw");
  ASSERT_EQ(again->leaves.rows().size(), 12u);
  EXPECT_EQ(again->leaves.rows()[0].cells, page->leaves.rows()[0].cells);
  // The reloaded first row gets palette colour 0 again.
  EXPECT_EQ(again->leaves.rows()[0].colour, kLeafPalette[0]);
  // Parts 1..12 sort as numbers: 2 before 10.
  again->sortLeaves(LeavesTable::Parts);
  std::vector<std::string> parts;
  for (const auto& r : again->leaves.rows()) parts.push_back(r.cells[LeavesTable::Parts]);
  EXPECT_EQ(parts.front(), "1.0");
  EXPECT_EQ(parts[1], "2.0");
  EXPECT_EQ(parts.back(), "12.0");
}

// The plant plot draws one circle per leaf. The colour picked there selects that leaf's row.
TEST_F(Plant3DTest, PlantPlotCirclesAndChosenLeafColour) {
  FakeServerState& s = *server_.state;
  s.numberOfLeaves = s.numberOfResults = 2;
  // The sphere centre (10, 20). The high leaf at (13, 24) is expected to be drawn at offset (3,
  // 4).
  s.sphereX = 10;
  s.sphereY = 20;
  FakeLeaf high, low;
  high.cx = 13, high.cy = 24, high.cz = 5, high.area = 314.159;
  // Areas 314.159 and 12.566 appear in the table as "314.2" and "12.6". Radius = sqrt(area/π):
  // 10.0 from 314.2, and 2.0027 from 12.6, hence the 5e-3 tolerance.
  low.cx = 10, low.cy = 10, low.cz = 1, low.area = 12.566;
  s.leaves = {high, low};
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  page->evaluateButton.click();
  const auto byPosition = page->leaves.rows();
  std::vector<PlantPlotCircle> shown;
  // Stands in for the plot window. It keeps the circles and answers with the second circle's
  // colour, as if the user had picked that leaf.
  page->showPlantPlot = [&](const std::vector<PlantPlotCircle>& c) -> std::optional<uint32_t> {
    shown = c;
    return c[1].colour;
  };
  page->plotTableButton.click();
  ASSERT_EQ(shown.size(), 2u);
  // Drawn from the lowest leaf up.
  // From the table's areas ("12.6", "314.2").
  EXPECT_NEAR(shown[0].radius, 2.0, 5e-3);
  EXPECT_NEAR(shown[1].radius, 10.0, 1e-3);
  EXPECT_NEAR(shown[1].x, 3, 1e-9);
  EXPECT_NEAR(shown[1].y, 4, 1e-9);
  // The table is back in its order by position, the chosen leaf selected.
  for (size_t i = 0; i < byPosition.size(); ++i) EXPECT_EQ(page->leaves.rows()[i].cells, byPosition[i].cells);
  ASSERT_EQ(page->selectedRows.size(), 1u);
  // The one selected row carries the colour that was picked.
  EXPECT_EQ(page->leaves.rows()[page->selectedRows[0]].colour, shown[1].colour);
}

// Fm is 640 × 480. Per the assertions, each pixel becomes a 2 × 2 block of the 1280 × 960 image,
// times 16, capped at 65535.
TEST_F(Plant3DTest, FluorescenceImagesComeFromACopyOfFmAndSaturate) {
  Bildfeld& fm = *(program_->recordHeader().FmFrame = newFrame());
  fm.fill(0);
  // 100 × 16 = 1600 at img[0] and img[1281], which are pixels (0, 0) and (1, 1) of the same block.
  fm[0] = 100;
  // 5000 × 16 = 80000 is capped to 65535 at img[2] and img[1283].
  fm[1] = 5000;  // times 16 is beyond 16 bits
  fm[640 * 479 + 639] = 7;
  // A copy, used after the segmentation to check that Fm was not changed.
  const Bildfeld before = fm;
  const std::vector<uint16_t> img = fluorescenceImage(fm, false);
  ASSERT_EQ(img.size(), 1280u * 960u);
  EXPECT_EQ(img[0], 1600);
  EXPECT_EQ(img[1281], 1600);
  EXPECT_EQ(img[2], 65535);
  EXPECT_EQ(img[3 + 1280], 65535);
  EXPECT_EQ(img[1280 * 960 - 1], 112);
  EXPECT_EQ(fluorescenceImage(fm, true)[5], 3000);

  giveLeaves(1);
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  page->evaluateButton.click();
  page->segmentationButton.click();
  EXPECT_TRUE(fm == before) << "the stored Fm frame stays as it was";
  // The segmentation leaves both images in the data folder.
  EXPECT_TRUE(std::filesystem::exists(data_ / "fluorescence.tif"));
  EXPECT_TRUE(std::filesystem::exists(data_ / "mask.tif"));
}

TEST_F(Plant3DTest, TheViewerProgramGetsItsArgumentsAsAList) {
  // The stand-in viewer in the program folder records its arguments.
  std::filesystem::copy_file(VIEWER_STUB_PATH, home_.path() / "Viewer_3D");
  // env.runProgram stays unset, so the page starts the viewer itself.
  Plant3DEnv env;
  env.server = [this]() -> EvaluationServer* { return &server_; };
  env.library = [this] { return &library_; };
  env.libraryFolder = home_.path();
  env.enabled = [] { return true; };
  Plant3D page(program_->run(), files_, std::move(env));
  // A folder name with quotes, a semicolon and "$(x)", which a shell would treat specially. The
  // argv file must hold the path unchanged.
  const std::filesystem::path odd = home_.path() / "scans" / "it's \"odd\"; $(x)";
  writeFile(odd / "HeightImage.raw", "h");
  page.load3D(odd / "HeightImage.raw");
  page.leavesButton.click();
  EXPECT_EQ(fileText(home_.path() / "Viewer_3D.argv"),
            (odd / "Reconstruction_triangulized_segmented_Leaves.ply").string() + "\n\n");

  // A viewer that cannot start is reported, and nothing else breaks.
  std::filesystem::remove(home_.path() / "Viewer_3D");
  page.leavesButton.click();
  ASSERT_FALSE(dialogs_.shown.empty());
  EXPECT_EQ(dialogs_.shown.back().type, MsgType::Error);
  EXPECT_NE(dialogs_.shown.back().text.find("Viewer_3D"), std::string::npos);
}

// Presegmentation runs the library on the mask in the data folder.
TEST_F(Plant3DTest, PresegmentationSegmentsTheMaskInTheDataFolder) {
  Bildfeld& fm = *(program_->recordHeader().FmFrame = newFrame());
  fm.fill(300);
  auto page = makePage();
  page->load3D(data_ / "HeightImage.raw");
  // Keeps the parameters the library received.
  SegmentationParams seen{};
  uint8_t processResult = 0;
  library_.load_image = [this](const char* folder, const char* name) {
    libCalls_.push_back(std::string("load_image ") + folder + " " + name);
    return uint8_t(0);
  };
  library_.set_param = [&](const SegmentationParams* p) {
    seen = *p;
    libCalls_.push_back("set_param");
    return uint8_t(0);
  };
  library_.process_image = [&] {
    libCalls_.push_back("process_image");
    return processResult;
  };
  library_.save_image = [this](const char* name) {
    libCalls_.push_back(std::string("save_image ") + name);
    writeFile(data_ / name, "segmented");
    return uint8_t(0);
  };
  Presegmentation pre;
  // Leaf size 12 is expected to become threshold_distance 0.12. The other four parameters have
  // fixed values.
  pre.leafSize.setValue(12);
  EXPECT_EQ(pre.recompute(*page), data_ / "mask.tif");
  // The folder has a trailing separator and is recorded before a space.
  EXPECT_EQ(libCalls_, (std::vector<std::string>{"load_image " + data_.string() + "/ mask.tif", "set_param",
                                                 "process_image", "save_image mask.tif"}));
  EXPECT_DOUBLE_EQ(seen.threshold_distance, 0.12);
  EXPECT_EQ(seen.threshold_binary_mask, 60);
  EXPECT_EQ(seen.threshold_edge_fluorescence, 50);
  EXPECT_EQ(seen.threshold_edge_height, 30);
  EXPECT_EQ(seen.bounding_rect_expansion_factor, 10);
  EXPECT_EQ(fileText(data_ / "mask.tif"), "segmented");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "mask.tif"));

  // A segmentation that fails leaves the fluorescence images in place.
  processResult = 254;
  pre.recompute(*page);
  EXPECT_EQ(fileText(data_ / "mask.tif"), fileText(data_ / "fluorescence.tif"));
}

// The Qt page. 21 leaves give 19 coloured rows and 2 uncoloured ones.
TEST_F(Plant3DTest, ThePageShowsTheEvaluatedLeavesInColour) {
  qtApp();
  giveLeaves(21);
  Plant3DEnv env;
  env.server = [this]() -> EvaluationServer* { return &server_; };
  env.library = [this] { return &library_; };
  env.runProgram = [](const std::filesystem::path&, const std::vector<std::string>&) { return 0; };
  env.enabled = [] { return true; };
  Plant3DPage page(program_->run(), program_->imageViews(), [&](FileDialogs& files) {
    return std::make_unique<Plant3D>(program_->run(), files, std::move(env));
  });
  page.resize(1100, 600);
  auto* evaluate = page.findChild<QPushButton*>("EvaluateButton");
  ASSERT_NE(evaluate, nullptr);
  EXPECT_FALSE(evaluate->isEnabled());
  page.logic().load3D(data_ / "HeightImage.raw");
  EXPECT_TRUE(evaluate->isEnabled());
  evaluate->click();
  QTableWidget* grid = page.leavesGrid();
  ASSERT_EQ(grid->rowCount(), 21);
  // The mask drops the alpha byte, so only RGB is compared with the palette entry.
  EXPECT_EQ(grid->item(0, 0)->background().color().rgb() & 0xFFFFFF, kLeafPalette[0]);
  EXPECT_EQ(grid->item(18, 0)->background().color().rgb() & 0xFFFFFF, kLeafPalette[18]);
  EXPECT_EQ(grid->item(19, 0)->background().style(), Qt::NoBrush);
  EXPECT_EQ(grid->item(0, 1)->text().toStdString(), page.logic().leaves.rows()[0].cells[1]);
  // A click on the "Parts" header sorts the rows by their numbers.
  grid->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(grid->item(1, 0)->text(), "2.0");
  EXPECT_EQ(grid->item(20, 0)->text(), "21.0");
  // Saves a picture of the page to the test output folder.
  page.grab().save(QString::fromStdString(std::string(ZOVO_TEST_OUT) + "/plant3d_page.png"));
}

/// A 3-D measuring window that "measures" into a data folder.
class FakeMeasuring final : public Plant3DMeasuring {
 public:
  // Records the limits in the order mask, minimum area, maximum area.
  void setLimits(int mask, int minA, int maxA) override {
    calls.push_back("limits " + std::to_string(mask) + " " + std::to_string(minA) + " " + std::to_string(maxA));
  }
  // Runs `during` first, so a test can observe the program while a measurement is under way. It
  // then throws if error is set, and otherwise returns result.
  bool measure() override {
    calls.push_back("measure");
    if (during) during();
    if (!error.empty()) throw std::runtime_error(error);
    return result;
  }
  std::filesystem::path dataFolder() const override { return folder; }
  std::vector<std::string> calls;
  bool result = true;
  std::string error;
  std::filesystem::path folder;
  std::function<void()> during;
};

// A measurement hands on the limits and opens the measured folder as if it had been loaded.
TEST_F(Plant3DTest, Measure3DHandsTheLimitsOnAndOpensTheMeasuredFolder) {
  FakeMeasuring m;
  m.folder = data_;
  auto page = makePage(true, &m);
  page->Flimit.setValue(800);
  page->minArea.setValue(15);
  page->maxArea.setValue(700);
  page->measure3DButton.click();
  // The limits are set before the measurement.
  EXPECT_EQ(m.calls, (std::vector<std::string>{"limits 800 15 700", "measure"}));
  EXPECT_EQ(page->label3Ddir.text(), "Plant_07");
  EXPECT_TRUE(page->evaluateButton.enabled());
  EXPECT_TRUE(page->previewButton.enabled());

  // No result: the page stays as it is; a failure is told, nothing opened.
  struct Case {
    bool result;
    const char* error;
  };
  // No result, then a thrown error. Either way the page keeps its "File:" label and Evaluate stays
  // off. Only the error is shown to the user.
  for (const Case& c : {Case{false, ""}, Case{true, "projector not found"}}) {
    SCOPED_TRACE(c.error);
    auto other = makePage(true, &m);
    m.result = c.result;
    m.error = c.error;
    dialogs_.shown.clear();
    other->measure3DButton.click();
    EXPECT_EQ(other->label3Ddir.text(), "File:");
    EXPECT_FALSE(other->evaluateButton.enabled());
    if (*c.error) {
      ASSERT_FALSE(dialogs_.shown.empty());
      EXPECT_EQ(dialogs_.shown.back().text, "3-D measurement failed: projector not found");
    } else {
      EXPECT_TRUE(dialogs_.shown.empty());
    }
  }
}

// "Measure 3D" can only start a measuring window: without one it is
// disabled.
TEST_F(Plant3DTest, Measure3DIsDisabledWithoutAMeasuringWindow) {
  // With null measuring the button is off. With a measuring window it is on.
  EXPECT_FALSE(makePage()->measure3DButton.enabled());
  FakeMeasuring m;
  EXPECT_TRUE(makePage(true, &m)->measure3DButton.enabled());
}

// An outside request for a 3-D measurement.
TEST_F(Plant3DTest, AnOutsideRequestShowsThePageAndMeasuresOnlyWithAMeasuringWindow) {
  // As delivered: no measuring window. The page comes to the front, nothing
  // else happens.
  auto page = makePage();
  // Starts on the image page, so the switch to the 3-D page can be seen.
  program_->controls().screenPage.setIndex(int(ScreenPage::Image));
  program_->events().measure3DSignal();
  EXPECT_EQ(program_->controls().screenPage.index(), int(ScreenPage::Plant3D));
  EXPECT_EQ(page->label3Ddir.text(), "File:");
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(calls().empty());
  // Destroys the page before a second request, which must not reach it.
  page.reset();
  program_->events().measure3DSignal();  // a page that went is not reached

  // With one: the measurement runs while remote commands are answered "busy".
  FakeMeasuring m;
  m.folder = data_;
  page = makePage(true, &m);
  // Initialises and shows the program, so that remote() exists.
  program_->programInit();
  program_->formShow();
  TEbrin* remote = program_->remote();
  ASSERT_NE(remote, nullptr);
  bool busyWhileMeasuring = false;
  // Reads the remote busy mark from inside the measurement.
  m.during = [&] { busyWhileMeasuring = remote->isBusy(); };
  program_->controls().screenPage.setIndex(int(ScreenPage::Image));
  program_->events().measure3DSignal();
  EXPECT_EQ(program_->controls().screenPage.index(), int(ScreenPage::Plant3D));
  EXPECT_TRUE(busyWhileMeasuring);
  EXPECT_FALSE(remote->isBusy());
  EXPECT_EQ(page->label3Ddir.text(), "Plant_07");
  // A failing measurement gives the busy mark back too.
  m.error = "rotary table stuck";
  program_->events().measure3DSignal();
  EXPECT_TRUE(busyWhileMeasuring);
  EXPECT_FALSE(remote->isBusy());
}

// The image double-click runs Preview only while Preview is enabled.
TEST_F(Plant3DTest, ADoubleClickOnTheImageRunsPreviewOnlyWhenItIsEnabled) {
  auto page = makePage();
  program_->controls().display.setIndex(kDisplayFmScaled);
  // No data folder yet, so Preview is off and nothing is started.
  program_->events().imageDoubleClick();  // no data folder yet: "Preview" is off
  EXPECT_TRUE(started_.empty());
  page->load3D(data_ / "HeightImage.raw");
  ASSERT_TRUE(page->previewButton.enabled());
  program_->events().imageDoubleClick();
  EXPECT_TRUE(std::filesystem::exists(data_ / "color.rac"));
  ASSERT_FALSE(started_.empty());
  EXPECT_EQ(started_.front(), "Viewer_3D");
}

// Every expected value fits (cumulative count − smallest cumulative count) / (count − smallest
// cumulative count) × 255. In {0, 65535, 65535, 7}, value 7 has cumulative count 2, so (2 − 1) /
// (4 − 1) × 255 = 85. When there is one value, the divisor is 0 and every output is 0.
TEST(EqualizeHistogram, SpreadsTheValuesByTheirRank) {
  struct Case {
    std::vector<uint16_t> in;
    std::vector<uint8_t> out;
  };
  const Case cases[] = {
      {{}, {}},
      {{500, 500, 500}, {0, 0, 0}},                // one value: nothing to spread
      {{10, 20}, {0, 255}},                        // darkest 0, brightest 255
      {{0, 65535, 65535, 7}, {0, 255, 255, 85}},  // by rank, not by value
      {{3, 1, 2, 1, 4}, {170, 0, 85, 0, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(equalizeHistogram(c.in), c.out);
}

// Presegmentation window: it computes when shown and when the leaf size changes.
TEST_F(Plant3DTest, PresegmentationWindowRecomputesAtEachShowAndLeafSize) {
  qtApp();
  Bildfeld& fm = *(program_->recordHeader().FmFrame = newFrame());
  fm.fill(300);
  std::vector<double> sizes;
  library_.load_image = [](const char*, const char*) { return uint8_t(0); };
  library_.set_param = [&](const SegmentationParams* p) {
    sizes.push_back(p->threshold_distance);
    return uint8_t(0);
  };
  library_.process_image = [] { return uint8_t(0); };
  // The library's saved mask is 1000 pixels of 900 at the start, 1000 of 2000 at the end, and 0
  // elsewhere.
  library_.save_image = [this](const char* name) {
    // The segmented mask: two leaves on black.
    std::vector<uint16_t> px(1280u * 960u, 0);
    for (size_t i = 0; i < 1000; ++i) px[i] = 900, px[px.size() - 1 - i] = 2000;
    saveGreyTiff16(px.data(), 1280, 960, data_ / name);
    return uint8_t(0);
  };
  Plant3DEnv env;
  env.server = [this]() -> EvaluationServer* { return &server_; };
  env.library = [this] { return &library_; };
  env.runProgram = [](const std::filesystem::path&, const std::vector<std::string>&) { return 0; };
  env.enabled = [] { return true; };
  Plant3DPage page(program_->run(), program_->imageViews(), [&](FileDialogs& files) {
    return std::make_unique<Plant3D>(program_->run(), files, std::move(env));
  });
  page.logic().load3D(data_ / "HeightImage.raw");
  giveLeaves(1);
  page.logic().evaluateButton.click();
  auto* button = page.findChild<QPushButton*>("PresegmentationButton");
  ASSERT_TRUE(button && button->isEnabled());
  button->click();
  QDialog* w = page.presegmentationWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "presegmentation");
  // The first show uses leaf size 7, which gives 0.07.
  EXPECT_EQ(sizes, (std::vector<double>{0.07}));
  const Presegmentation::View& v = page.logic().presegmentation.view();
  ASSERT_EQ(v.width, 1280);
  ASSERT_EQ(v.height, 960);
  // 1228800 pixels, 1226800 of them at 0. The value 900 has cumulative count 1227800, so (1000 /
  // 2000) × 255 = 127.5, shown as 128.
  EXPECT_EQ(v.grey[0], 128);  // the darker leaf in the middle of the spread
  EXPECT_EQ(v.grey[5000], 0);
  EXPECT_EQ(v.grey.back(), 255);
  EXPECT_FALSE(w->findChild<QLabel*>("PresegPicture")->pixmap().isNull());

  auto* bar = w->findChild<QScrollBar*>("LeafSize");
  ASSERT_NE(bar, nullptr);
  bar->setValue(40);
  // 41 lies beyond the bar's end. The bar stays at 40, so no fourth computation happens.
  bar->setValue(41);  // beyond the bar's end
  EXPECT_EQ(sizes, (std::vector<double>{0.07, 0.40}));
  EXPECT_EQ(w->findChild<QLabel*>("LeafSizeValue")->text(), "40");
  // Shown again after it closed: computed again.
  w->close();
  button->click();
  // Shown again after closing, so it computes a third time.
  EXPECT_EQ(sizes.size(), 3u);
  w->close();
}

// Each double-click on the file label flips whether the image choice is enabled.
TEST_F(Plant3DTest, DoubleClickOnTheFileLabelTogglesTheImageChoice) {
  qtApp();
  Plant3DEnv env;
  env.server = [] { return nullptr; };
  env.library = [] { return nullptr; };
  env.enabled = [] { return true; };
  Plant3DPage page(program_->run(), program_->imageViews(), [&](FileDialogs& files) {
    return std::make_unique<Plant3D>(program_->run(), files, std::move(env));
  });
  auto* label = page.findChild<QLabel*>("Label3Ddir");
  ASSERT_NE(label, nullptr);
  ControlState& choice = program_->controls().imageType;
  const bool before = choice.enabled();
  QTest::mouseDClick(label, Qt::LeftButton);
  EXPECT_EQ(choice.enabled(), !before);
  QTest::mouseDClick(label, Qt::LeftButton);
  EXPECT_EQ(choice.enabled(), before);
}

// ---- The rotary table at the first show -----------------------------------------------

class RotaryTableTest : public ProgramFixture {
 protected:
  void SetUp() override {
    const std::string path = std::string(TURNIX_STUB_DIR) + "/" + kTurnixLibraryName;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    reset_ = reinterpret_cast<void (*)(uint32_t)>(dlsym(handle_, "turnix_stub_reset"));
    reset_(0);
  }
  // The page and the program go first, and the library is closed last.
  void TearDown() override {
    page_.reset();
    ProgramFixture::TearDown();
    if (handle_) dlclose(handle_);
  }
  /// Starts the program with the 3-D features on (or off) and the rotary
  /// table's library looked for in `folder`.
  void startWith(const std::filesystem::path& folder, bool on = true) {
    // Writes the settings with 3D on or off, in "\r\n" lines. The page is built before programInit
    // and formShow, which bind the table at the first show.
    makeProgram();
    std::ofstream(program_->cfgName()) << "[Pages]\r\n3D=" << (on ? 1 : 0) << "\r\n";
    Plant3DEnv env;
    env.libraryFolder = folder;
    env.server = [] { return nullptr; };
    env.library = [] { return nullptr; };
    page_ = std::make_unique<Plant3D>(program_->run(), files_, std::move(env));
    program_->programInit();
    // Taken just before formShow, to measure the table's wait.
    t0_ = clock_.monotonicMs();
    program_->formShow();
  }

  void* handle_ = nullptr;
  void (*reset_)(uint32_t) = nullptr;
  NoFileDialogs files_;
  std::unique_ptr<Plant3D> page_;
  int64_t t0_ = 0;
};

// The rotary-table library is no part of the system: where it is not
// there, the start says so once on the standard error output, naming the
// file looked for, and opens no box.
TEST_F(RotaryTableTest, AMissingLibraryIsNamedOnceInTheLogAndTheTableStaysUnconnected) {
  // Captures standard error around the start, to check the notice text and that it appears once.
  testing::internal::CaptureStderr();
  startWith(home_.path() / "empty");
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(page_->rotaryTable(), nullptr);
  EXPECT_FALSE(page_->rotaryTable()->connected());
  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front().text;
  const std::string notice = "Zovozarad: [settings] [Pages] 3D=1: the rotary-table library " +
                             (home_.path() / "empty" / kTurnixLibraryName).string() +
                             " is not there; the 3-D page works without the rotary table\n";
  EXPECT_NE(err.find(notice), std::string::npos) << err;
  // The first and last occurrence are at the same place only when the phrase appears once.
  EXPECT_EQ(err.find("rotary-table library"), err.rfind("rotary-table library")) << "once: " << err;
  // The 3-D page tab is visible even without the rotary table.
  EXPECT_TRUE(program_->controls().pageTab(ScreenPage::Plant3D).visible());
}

TEST_F(RotaryTableTest, ATableThatDoesNotOpenIsReported) {
  // Reset with 5: per the expectations, the table does not connect, and a box reports it.
  reset_(5);
  startWith(TURNIX_STUB_DIR);
  EXPECT_FALSE(page_->rotaryTable()->connected());
  EXPECT_NE(dialogs_.find("No Rotary Table found!"), nullptr);
}

TEST_F(RotaryTableTest, AnOpenTableIsGivenThreeSeconds) {
  startWith(TURNIX_STUB_DIR);
  EXPECT_TRUE(page_->rotaryTable()->connected());
  EXPECT_EQ(dialogs_.find("No Rotary Table found!"), nullptr);
  // An opened table makes the start wait at least 3000 ms on the program's clock.
  EXPECT_GE(clock_.monotonicMs() - t0_, 3000);
}

TEST_F(RotaryTableTest, WithThe3DFeaturesOffNothingIsBoundAndThePageStaysHidden) {
  // With 3D off no table is bound and the page tab stays hidden.
  startWith(TURNIX_STUB_DIR, false);
  EXPECT_EQ(page_->rotaryTable(), nullptr);
  EXPECT_FALSE(program_->controls().pageTab(ScreenPage::Plant3D).visible());
}

}  // namespace
}  // namespace zovo::test
