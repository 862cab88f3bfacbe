// The export: table files byte for byte, the multi-page TIFF read back with
// libtiff, the picture names.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <fstream>
#include <tuple>

#include "instrument/tiff_files.h"
#include "main/aoi_curve_list.h"
#include "main/export_files.h"
#include "main/main_charts.h"
#include "main/record_files.h"
#include "main/remote_handler.h"
#include "main/script_command_bindings.h"
#include "main/file_dialogs_fixture.h"
#include "main/program_fixture.h"
#include "model/aoi.h"
#include "model/date_hex.h"
#include "model/record_set_file.h"
#include "platform/atomic_file.h"
#include "platform/text_format.h"
#include "support/frame_fixtures.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

TEST(GridToCsv, SemicolonAfterEveryCellCrLfWindows1252AndNoTextBreaksARow) {
  StringGrid g(5, 3);
  const std::vector<std::vector<std::string>> cells = {
      {"Date", "Time", "No.", "PAR", "Fm'1"},
      {"24.12.21", "10:11:12", "3", "120", "0.4512\r0.3999"},
      {"24.12.21", "10:12:00", "Blätter; Kammer\r\n2", "", "a;b\r\nc"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) g.setCell(c, r, cells[size_t(r)][size_t(c)]);
  EXPECT_EQ(gridToCsv(g, 4),
            "Date;Time;No.;PAR;Fm'1;\r\n"
            "24.12.21;10:11:12;3;120;0.4512\r0.3999;\r\n"
            "24.12.21;10:12:00;Bl\xE4tter, Kammer  2;;a,b\rc;\r\n");

  // At most 65,536 rows.
  StringGrid big(1, 70000);
  big.setCell(0, 65535, "last");
  big.setCell(0, 65536, "cut");
  const std::string text = gridToCsv(big);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 65536);
  EXPECT_EQ(text.substr(text.size() - 7), "last;\r\n");
}

class ExportFilesTest : public test::ProgramFixture {
 protected:
  void SetUp() override {
    start();
    export_ = std::make_unique<ExportFiles>(program_->run(), program_->charts(), fileDialogs_);
    dir_ = home_.path() / "out";
    fs::create_directories(dir_);
  }
  // The exporter unhooks itself from the program's charts: it goes first.
  void TearDown() override {
    export_.reset();
    ProgramFixture::TearDown();
  }
  /// Two AOIs and n records whose F frame is a ramp and Fm' uniform.
  void addRecords(int n) {
    TVideoRptSet& set = program_->recordSet();
    set.clearRanges();
    for (int k = 0; k < 2; ++k) {
      auto a = createAoi("TBRec");
      a->addPoint(100 + 100 * k, 100);
      a->addPoint(140 + 100 * k, 130);
      ASSERT_TRUE(set.addRange(a));
    }
    for (int i = 1; i <= n; ++i) {
      auto r = std::make_unique<TVideoFldat_eSP>();
      r->Date = "24.12.21";
      r->Time = "10:00:0" + std::to_string(i);
      r->data.PAR = 10 * i;
      r->data.FoStrFrame = test::workingFrameOf([i](int x, int y) { return (x + 3 * y + i) & 0x3FF; });
      r->data.FmStrFrame = test::uniformWorkingFrame(400 + i);
      set.append(std::move(r));
    }
  }

  test::AnsweredFileDialogs fileDialogs_;
  std::unique_ptr<ExportFiles> export_;
  fs::path dir_;
};

TEST_F(ExportFilesTest, ReportAndKineticTablesWithoutDialogs) {
  addRecords(2);
  StringGrid report(2, 2);
  report.setCell(0, 0, "Date");
  report.setCell(1, 0, "Y(II)1");
  report.setCell(0, 1, "24.12.21");
  report.setCell(1, 1, "0.500");
  export_->reportGrid = [&report] { return &report; };
  // Three samples of two AOIs; 2048 is no signal.
  LiveSeries& live = program_->liveSeries();
  for (const int32_t raw : {3000, 2048, 4096}) live.Ft(1).appendRaw(raw);
  for (const int32_t raw : {1000, 5000, 2049}) live.Ft(2).appendRaw(raw);
  program_->NoDialog = true;
  export_->remoteFileName = [this] { return (dir_ / "plant.1.csv").string(); };
  export_->ExportRptButtonClick();
  EXPECT_EQ(fileText(dir_ / "plant.1.csv"), "Date;Y(II)1;\r\n24.12.21;0.500;\r\n");
  const std::string kinetic = fileText(dir_ / "plant.1_kinetic.csv");
  std::vector<std::string> lines;
  for (size_t at = 0, next; (next = kinetic.find("\r\n", at)) != std::string::npos; at = next + 2)
    lines.push_back(kinetic.substr(at, next - at));
  ASSERT_EQ(lines.size(), 4u) << kinetic;
  EXPECT_EQ(lines[0], "Time;F1;F2;");
  const auto cells = [](const std::string& l) {
    std::vector<std::string> c;
    for (size_t at = 0, next; (next = l.find(';', at)) != std::string::npos; at = next + 1) c.push_back(l.substr(at, next - at));
    return c;
  };
  EXPECT_EQ(cells(lines[1]).at(2), " 0.000") << "raw 1000: no signal";
  EXPECT_EQ(cells(lines[2]).at(1), " 0.000") << "raw 2048: no signal";
  EXPECT_NE(cells(lines[3]).at(2), " 0.000") << "raw 2049 is a signal";
  // Signal values as the kinetics chart shows them, not raw counts.
  EXPECT_EQ(cells(lines[1]).at(1), formatC("%6.3f", raw12ToValue(3000)));
  EXPECT_EQ(cells(lines[1]).at(1), " 2.324") << "(3000 - 2048) x 10 / 4096";
  EXPECT_EQ(cells(lines[3]).at(2), " 0.002");
  const double t3 = live.Ft(1).getPoint(3).time;
  EXPECT_EQ(cells(lines[3]).at(0), formatC("%8.3f", t3));
  EXPECT_EQ(cells(lines[3]).at(0).size(), 8u);
  EXPECT_TRUE(dialogs_.shown.empty()) << "no message without dialogs";

  // With the dialog: the chosen name with ".csv" and the timed notice.
  program_->NoDialog = false;
  fileDialogs_.choices.push_back(FileChoice{dir_ / "report.txt", 1});
  export_->ExportRptButtonClick();
  EXPECT_TRUE(fs::exists(dir_ / "report.csv"));
  EXPECT_TRUE(fs::exists(dir_ / "report_kinetic.csv"));
  ASSERT_NE(dialogs_.find("Record data written to file report.csv"), nullptr);
  EXPECT_EQ(dialogs_.find("Record data written to file report.csv")->closeMs, 5000);

  // Without records nothing is exported.
  program_->recordSet().newSet(&program_->recordHeader(), TsetTyp::OnlineSet, false);
  fileDialogs_.choices.push_back(FileChoice{dir_ / "empty.csv", 1});
  export_->ExportRptButtonClick();
  EXPECT_FALSE(fs::exists(dir_ / "empty.csv"));
}

// The default report (no report page): headings, one row per record, every
// value written with "." and a fixed width.
TEST_F(ExportFilesTest, DefaultReportHasAColumnPerParameterAndAoi) {
  addRecords(1);
  export_->reportGrid = nullptr;
  program_->NoDialog = true;
  export_->exportReportTo((dir_ / "default").string());
  const std::string text = fileText(dir_ / "default.csv");
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "Date;Time;No.;PAR;F1;F2;Fm'1;Fm'2;Y(II)1;Y(II)2;ETR1;ETR2;");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

// The report page's grid is what the table export writes; the scripts'
// exports rebuild it for the selected AOIs, with the page's columns or with
// the fixed columns of "export all".
TEST_F(ExportFilesTest, ScriptsExportTheSelectedAoisWithThePagesOrAllColumns) {
  addRecords(2);
  MainCharts& mc = program_->charts();
  AoiCurveListModel& aois = program_->aoiCurveList();
  ASSERT_EQ(aois.itemCount(), 2);
  aois.setSelected(0, false);
  aois.setSelected(1, true);
  for (size_t i = 0; i < reportColumns().size(); ++i)
    mc.reportChecks[i].setChecked(std::string(reportColumns()[i].caption) == "Y(II)");
  const auto titles = [this](const char* name) {
    const std::string text = fileText(dir_ / name);
    return text.substr(0, text.find("\r\n"));
  };
  program_->NoDialog = true;
  export_->exportReportFromScript((dir_ / "chosen").string(), false);
  EXPECT_EQ(titles("chosen.csv"), "Date;Time;No.;PAR;Y(II)2;");
  export_->exportReportFromScript((dir_ / "all").string(), true);
  EXPECT_EQ(titles("all.csv"),
            "Date;Time;No.;PAR;F2;Fm'2;Y(II)2;Y(NPQ)2;Y(NO)2;NPQ2;qN2;qP2;qL2;ETR2;");
  // The page's button writes the page's grid as it stands (here the last
  // one built).
  fileDialogs_.choices.push_back(FileChoice{dir_ / "page.csv", 1});
  program_->NoDialog = false;
  mc.exportReport.click();
  EXPECT_EQ(titles("page.csv"), titles("all.csv"));
}

// The cells of a table file's line.
std::vector<std::string> csvCells(const std::string& line) {
  std::vector<std::string> c;
  for (size_t at = 0, next; (next = line.find(';', at)) != std::string::npos; at = next + 1)
    c.push_back(line.substr(at, next - at));
  return c;
}

// A leaf whose second pulse saturated every Fm' pixel of its AOI: Fo 200,
// Fm 900; record 1 F 200, Fm' 900; record 2 F 400, Fm' 1023; one rectangle
// from (100, 100) to (200, 200). Loaded and exported as a script does it
// ("Load Vuv File = |satfmp", "Export all to CSV File = |x"), whether over
// the AOI's mask or its whole area: record 2 has no number where its AOI has
// no usable pixel, no qN lies outside 0..1, the remote result fills what is
// missing with "-", and the user is told why.
TEST_F(ExportFilesTest, AnAoiWithoutUsablePixelsIsAnEmptyCellNotAMeasuredZero) {
  {
    TVideoHeader h;
    TVideoRptSet s(nullptr);
    s.setNotice([](const std::string&) {});
    s.setMemoryProbe([] { return std::optional<uint64_t>(uint64_t(1) << 34); });
    h.FoFrame = test::uniformFrame(200);
    h.FmFrame = test::uniformFrame(900);
    s.newSet(&h, TsetTyp::OnlineSet, false);
    auto a = createAoi("TBRec");
    a->addPoint(100, 100);
    a->addPoint(200, 200);
    ASSERT_TRUE(s.addRange(a));
    for (const auto& [f, fmp, par] : {std::tuple{200, 900, 0}, std::tuple{400, 1023, 100}}) {
      auto r = std::make_unique<TVideoFldat_eSP>();
      r->Date = "24.12.21";
      r->Time = par == 0 ? "10:00:00" : "10:01:00";
      r->data.PAR = par;
      r->data.FoStrFrame = test::uniformWorkingFrame(f);
      r->data.FmStrFrame = test::uniformWorkingFrame(fmp);
      s.append(std::move(r));
    }
    saveRecordSet(program_->dataPath() / "satfmp.xzvk", s, [](int32_t) -> RingMess* { return nullptr; });
  }
  RecordFiles files(program_->run(), fileDialogs_);
  ScriptCommandBindings b;
  program_->events().bindScriptCommands(b);
  ASSERT_TRUE(b.LoadFromScript && b.Exportall2CSVFromScript);
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "mean over the AOI" : "over the AOI's mask");
    program_->controls().meanOverAoi.setChecked(whole);
    program_->recordSet().sethomogenAOIs(whole);
    program_->NoDialog = true;  // as a script runs
    testing::internal::CaptureStderr();
    b.LoadFromScript("satfmp");
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_EQ(program_->recordSet().Anzahl(), 2);
    b.Exportall2CSVFromScript((dir_ / "x").string());
    const std::string text = fileText(dir_ / "x.csv");
    std::vector<std::vector<std::string>> rows;
    for (size_t at = 0, next; (next = text.find("\r\n", at)) != std::string::npos; at = next + 2)
      rows.push_back(csvCells(text.substr(at, next - at)));
    ASSERT_EQ(rows.size(), 3u) << text;
    ASSERT_EQ(rows[0], (std::vector<std::string>{"Date", "Time", "No.", "PAR", "F1", "Fm'1", "Y(II)1", "Y(NPQ)1",
                                                 "Y(NO)1", "NPQ1", "qN1", "qP1", "qL1", "ETR1"}));
    // Record 1 is measured; of record 2 only F is there, also over the
    // AOI's mask, which leaves no pixel (F is then the AOI's, all leaf).
    for (size_t c = 4; c < rows[1].size(); ++c) EXPECT_FALSE(rows[1][c].empty()) << rows[0][c];
    EXPECT_EQ(rows[2][4], "0.3910");
    for (size_t c = 5; c < rows[2].size(); ++c) EXPECT_EQ(rows[2][c], "") << rows[0][c];
    for (size_t r = 1; r < rows.size(); ++r)
      if (!rows[r][10].empty()) {
        const double qN = std::stod(rows[r][10]);
        EXPECT_TRUE(qN >= 0 && qN <= 1) << rows[r][10];
      }
    // Told without a dialog: the program's log.
    EXPECT_NE(logged.find("AOI 1 has no value but F in record 2: its Fm' is saturated."), std::string::npos)
        << logged;
    // The remote result of record 2: Fo and Fm of the set, F and Fm' of AOI 1.
    EXPECT_EQ(recordResultText(program_->recordSet(), program_->recordSet().record(2), 2),
              std::string("196880000000") + "02100100" + "391" + "---");
  }
  // With dialogs the load shows the notice.
  program_->NoDialog = false;
  dialogs_.shown.clear();
  ASSERT_TRUE(files.loadFrom("satfmp"));
  const test::AnsweredDialogs::Shown* shown =
      dialogs_.find("AOI 1 has no value but F in record 2: its Fm' is saturated.");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->type, MsgType::Warning);
}

/// The pages of a TIFF file as libtiff reads them.
struct TiffPage {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0;
  std::vector<uint16_t> pixels;
};
std::vector<TiffPage> readTiff(const fs::path& file) {
  std::vector<TiffPage> pages;
  TIFF* t = TIFFOpen(file.c_str(), "r");
  if (!t) return pages;
  do {
    TiffPage p;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
    if (p.bits == 16 && p.samples == 1) {
      p.pixels.resize(size_t(p.width) * p.height);
      for (uint32_t y = 0; y < p.height; ++y) TIFFReadScanline(t, p.pixels.data() + size_t(y) * p.width, y, 0);
    }
    pages.push_back(std::move(p));
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return pages;
}

TEST_F(ExportFilesTest, MultiPageTiffHoldsHeaderFramesThenFAndFmOfEachRecord) {
  addRecords(2);
  TVideoHeader& h = program_->recordHeader();
  h.FoFrame = test::uniformFrame(111);
  h.FmFrame = test::uniformFrame(222);
  h.IRFrame.reset();  // no NIR frame: a black page
  h.RedFrame = test::uniformFrame(333);
  program_->NoDialog = true;
  export_->remoteFileName = [this] { return (dir_ / "set.v2.tif").string(); };
  export_->ExportButtonClick();
  const std::vector<TiffPage> pages = readTiff(dir_ / "set.tif");
  ASSERT_EQ(pages.size(), 8u);
  for (const TiffPage& p : pages) {
    EXPECT_EQ(p.width, 640u);
    EXPECT_EQ(p.height, 480u);
    EXPECT_EQ(p.bits, 16);
    EXPECT_EQ(p.samples, 1);
  }
  EXPECT_EQ(pages[0].pixels[1000], 111);
  EXPECT_EQ(pages[1].pixels[1000], 222);
  EXPECT_EQ(*std::max_element(pages[2].pixels.begin(), pages[2].pixels.end()), 0);
  EXPECT_EQ(pages[3].pixels[1000], 333);
  // Record 2: its F ramp row by row (x + 3 y + 2), its Fm' 402.
  EXPECT_EQ(pages[6].pixels[5 + 640 * 7], 5 + 21 + 2);
  EXPECT_EQ(pages[6].pixels[639 + 640 * 479], (639 + 3 * 479 + 2) & 0x3FF);
  EXPECT_EQ(pages[7].pixels[77], 402);
  EXPECT_EQ(fileDialogs_.progressValues.back(), 8);
}

// A TIFF that cannot replace its target is reported and leaves no file.
TEST(MultiTiff, FailureIsReportedAndLeavesNothingBehind) {
  test::TempDir dir;
  fs::create_directory(dir / "busy.tif");
  const std::vector<const uint16_t*> pages(2, nullptr);
  EXPECT_ANY_THROW(saveFramesAsMultiTiff16(pages, dir / "busy.tif"));
  EXPECT_TRUE(fs::is_directory(dir / "busy.tif"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
  EXPECT_ANY_THROW(saveFramesAsMultiTiff16(pages, dir / "no folder" / "x.tif"));
}

TEST_F(ExportFilesTest, PicturesAreNamedByTheNameBeforeItsFirstDot) {
  addRecords(3);
  // JPEG of the current image.
  fileDialogs_.choices.push_back(FileChoice{dir_ / "plant.1.jpg", 1});
  export_->jpegChoice = [] { return 0; };
  export_->ExportButtonClick();
  const std::string jpeg = fileText(dir_ / "plant.jpg");
  ASSERT_GE(jpeg.size(), 2u);
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  // "All Images": one per animation position.
  std::vector<int> shown;
  export_->jpegChoice = [] { return 1; };
  export_->animationMax = [] { return 3; };
  export_->showAnimationPosition = [&shown](int p) { shown.push_back(p); };
  fileDialogs_.choices.push_back(FileChoice{dir_ / "plant.1.jpg", 1});
  export_->ExportButtonClick();
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(fs::exists(dir_ / ("plant_" + std::to_string(i) + ".jpg"))) << i;
  // PNG.
  fileDialogs_.choices.push_back(FileChoice{dir_ / "leaf.png", 2});
  export_->ExportButtonClick();
  EXPECT_EQ(fileText(dir_ / "leaf.png").substr(0, 4), "\x89PNG");
}

}  // namespace
}  // namespace zovo
