// The Weed page's logic: NMEA lines from the port, the GPS display, the
// weed lists in weed.xml and Herbicide.csv, the herbicide choice and the
// barcode program.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>

#include "main/file_dialogs_fixture.h"
#include "main/program_fixture.h"
#include "main/record_files.h"
#include "main/ui/weed_xml.h"
#include "main/ui/window_signals.h"
#include "main/weed_form.h"
#include "model/frame_block.h"
#include "model/record_blocks.h"
#include "model/record_file_head.h"
#include "model/zlib_stream.h"
#include "platform/text_format.h"
#include "support/qt_app.h"

namespace zovo::test {
namespace {

/// NMEA sentence with its checksum and CR LF.
std::string nmea(const std::string& body) {
  // Each byte between "$" and "*" is XORed into one byte, which is printed as two upper-case hex
  // digits, the NMEA checksum. The unsigned char keeps the value in 0..255, so "%02X" never prints
  // more than two digits.
  unsigned char x = 0;
  for (char c : body) x ^= static_cast<unsigned char>(c);
  return "$" + body + formatC("*%02X", x) + "\r\n";
}

/// A GPS port that delivers chunks, one chunk per read.
class FakeGpsPort final : public GpsPort {
 public:
  // Every name tried is recorded in order, so a test can check the order of a port search. A name
  // equal to refuse fails without opening. A name equal to speaking opens and queues one GGA fix
  // reporting 07 satellites, so a listener gets data.
  bool open(const std::string& name) override {
    opened.push_back(name);
    if (name == refuse) return false;
    open_ = true;
    if (name == speaking) chunks.push_back(nmea("GPGGA,120000.00,5230.0000,N,01322.5000,E,1,07,1.0,34.5,M,,M,,"));
    return true;
  }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  // Bytes come only from the front chunk and chunks are never joined, so each chunk boundary is
  // also a read boundary. With n = 5 and a front chunk of "abcdefg", five bytes are returned and
  // "fg" stays in front for the next read. An empty queue returns 0.
  size_t read(char* buf, size_t n) override {
    if (chunks.empty()) return 0;
    std::string& c = chunks.front();
    const size_t k = std::min(n, c.size());
    c.copy(buf, k);
    c.erase(0, k);
    if (c.empty()) chunks.pop_front();
    return k;
  }
  std::deque<std::string> chunks;
  std::vector<std::string> opened;
  std::string refuse, speaking;
  // isOpen reports this flag. close clears it but leaves any queued chunks in place.
  bool open_ = false;
};

// port_ keeps a raw pointer to the fake port after ownership moves into the form. It is valid only
// while form_ is alive, so it must not be used after form_.reset().
class WeedFormTest : public ProgramFixture {
 protected:
  void SetUp() override {
    // The library folder is set before makeProgram builds the program. The barcode program is
    // later copied into this same temporary folder.
    libraryFolder_ = programs_.path();
    makeProgram();
    auto port = std::make_unique<FakeGpsPort>();
    port_ = port.get();
    form_ = std::make_unique<WeedForm>(program_->run(), std::make_unique<QtWeedXml>(),
                                       std::move(port));
  }
  void TearDown() override {
    // The form goes first, before the fixture tears down the program whose run it was built on.
    form_.reset();
    ProgramFixture::TearDown();
  }
  std::filesystem::path progFile(const char* name) const { return program_->progPath() / name; }
  /// The stand-in program as the barcode program, with what it shall print.
  void installBarcodeProgram(const char* output, int status = 0) {
    // The helper program at ZOVO_STANDIN_PATH is copied under the barcode program's name.
    // overwrite_existing lets one test install it again with other output. The environment
    // variables tell it where to write its argv, what to print and which exit status to return;
    // setenv's last argument of 1 replaces earlier values.
    std::filesystem::copy_file(ZOVO_STANDIN_PATH, programs_ / WeedForm::kBarcodeProgram,
                               std::filesystem::copy_options::overwrite_existing);
    ::setenv("ZOVO_STANDIN_ARGV", (programs_ / "argv.txt").c_str(), 1);
    ::setenv("ZOVO_STANDIN_OUTPUT", output, 1);
    ::setenv("ZOVO_STANDIN_EXIT", std::to_string(status).c_str(), 1);
  }

  TempDir programs_;
  FakeGpsPort* port_ = nullptr;
  std::unique_ptr<WeedForm> form_;
};

TEST_F(WeedFormTest, ChunkedLinesReachTheDisplay) {
  WeedForm& f = *form_;
  // Before any sentence has arrived, the timer tick reports that it is still searching.
  f.timerGPSTick();
  EXPECT_EQ(f.Status.text(), "searching...");
  ASSERT_TRUE(port_->open("/dev/ttyUSB7"));
  // Junk longer than any sentence, then a fix split at odd places.
  const std::string rmc = nmea("GPRMC,101530.00,A,5230.1234,N,01322.5678,E,0.5,0.0,140626,,,A");
  const std::string gga = nmea("GPGGA,101530.00,5230.1234,N,01322.5678,E,1,08,0.9,41.7,M,45.0,M,,");
  // The 300 junk bytes are more than a line may hold, and the "\n" that follows ends them. The RMC
  // sentence is split at bytes 7 and 27, and the GGA sentence starts inside the chunk carrying
  // RMC's tail, so lines cross read boundaries both ways.
  port_->chunks = {std::string(300, 'x'), "\n" + rmc.substr(0, 7), rmc.substr(7, 20), rmc.substr(27) + gga.substr(0, 3),
                   gga.substr(3)};
  for (int i = 0; i < 2; ++i) f.rxChar();  // everything waiting is read at once
  // The GGA sentence ends with LF, so no partial line is left over.
  EXPECT_TRUE(f.lineBuffer().empty());
  // The label shows the last complete line with its CR but without its LF.
  EXPECT_EQ(f.GPSlabel.text(), gga.substr(0, gga.size() - 1));  // the line with its CR
  f.timerGPSTick();
  EXPECT_EQ(f.Status.text(), "OK");
  // NMEA gives latitude as ddmm.mmmm: 5230.1234 is 52 + 30.1234/60 = 52.502057, shown with five
  // decimals. Longitude 01322.5678 becomes 13 + 22.5678/60 = 13.37613 in the same way.
  EXPECT_EQ(f.LaDez.text(), "52.50206");
  EXPECT_EQ(f.LoDez.text(), "13.37613");
  EXPECT_EQ(f.Uhrzeit.text(), "10:15:30");
  // The satellite count keeps the field's text, leading zero included.
  EXPECT_EQ(f.AnzahlSat.text(), "08");
  f.getGpsButton.click();
  EXPECT_EQ(f.wLa.text(), "52.50206");
  EXPECT_EQ(f.wLo.text(), "13.37613");
}

// A record file that carries a herbicide-test record, opened in the
// program, gives the Weed page's record its fields.
TEST_F(WeedFormTest, ARecordFilesHerbicideTestRecordReachesThePagesRecord) {
  program_->programInit();
  program_->formShow();
  TWeed sample;
  sample.sampleNo = "W-17";
  sample.gpsLa = 52.5;
  sample.gpsLo = 13.25;
  sample.crop = "winter wheat";
  sample.weedSpecies = "Alopecurus myosuroides";
  sample.herbicide.product = "Atlantis WG";
  sample.herbicide.HRAC = "B";
  sample.herbicide.dosis = 0.5;
  sample.herbicide.units = "kg/ha";
  sample.DAT = 7;
  // The file is assembled by hand: a record file head, a default header block, four zeroed 16-bit
  // frame blocks, then an entry named "TWeed" followed by the sample's own stream.
  const std::filesystem::path file = programs_.path() / "field.xzvk";
  writeCompressedFile(file, [&](ByteSink& out) {
    writeRecordFileHead(out, "SN", "RT");
    writeHeaderBlock(out, HeaderBlock{});
    const std::string frames(4 * kFrameBlock16Bytes, '\0');
    out.write(frames.data(), frames.size());
    writeEntryName(out, "TWeed");
    sample.saveToStream(out);
  });
  test::AnsweredFileDialogs dialogs;
  {
    RecordFiles files(program_->run(), dialogs);
    ASSERT_TRUE(files.loadFile(file, RecordFiles::LoadSender::LoadButton));
  }
  const TWeed& w = form_->weed();
  EXPECT_EQ(w.sampleNo, "W-17");
  EXPECT_DOUBLE_EQ(w.gpsLa, 52.5);
  EXPECT_DOUBLE_EQ(w.gpsLo, 13.25);
  EXPECT_EQ(w.crop, "winter wheat");
  EXPECT_EQ(w.weedSpecies, "Alopecurus myosuroides");
  EXPECT_EQ(w.herbicide.product, "Atlantis WG");
  EXPECT_EQ(w.herbicide.HRAC, "B");
  // The dose is compared at float precision.
  EXPECT_FLOAT_EQ(float(w.herbicide.dosis), 0.5f);
  EXPECT_EQ(w.herbicide.units, "kg/ha");
  EXPECT_EQ(w.DAT, 7);
}

TEST(NmeaLineBuffer, OverlongLinesAreDroppedUpToTheirEnd) {
  NmeaLineBuffer b;
  std::vector<std::string> lines;
  auto take = [&lines](std::string& l) { lines.push_back(l); };
  // This line is five bytes longer than the buffer's limit.
  const std::string longLine(NmeaLineBuffer::kMax + 5, 'a');
  b.add(longLine.data(), longLine.size(), take);
  // Overlong input is trimmed, so the buffer never holds more than kMax bytes.
  EXPECT_LE(b.text().size(), NmeaLineBuffer::kMax);
  // "tail\n" ends the overlong line and is dropped with it. "ok\r" is delivered with its CR,
  // because only LF ends a line.
  b.add("tail\nok\r\n", 9, take);
  const std::string exact(NmeaLineBuffer::kMax, 'b');
  b.add(exact.data(), exact.size(), take);
  b.add("\n", 1, take);
  // A line of exactly kMax bytes is still delivered whole.
  EXPECT_EQ(lines, (std::vector<std::string>{"ok\r", exact}));
}

TEST_F(WeedFormTest, PortSearchOpensOnlyAllowedPortsAndStopsAtTheSpeakingOne) {
  // The search opens real device nodes, so the test is skipped where these two are absent.
  if (!std::filesystem::exists("/dev/tty") || !std::filesystem::exists("/dev/ttyS0"))
    GTEST_SKIP() << "no tty nodes here";
  // Port names are separated by commas or semicolons, with spaces allowed. /etc/passwd and
  // /dev/null never reach open, and the search stops at /dev/tty before the second /dev/ttyS0 is
  // tried.
  std::ofstream(program_->cfgName()) << "[GPS]\r\nPorts=/etc/passwd, /dev/null,/dev/ttyS0;/dev/tty,/dev/ttyS0\r\n";
  program_->controls().measure.setEnabled(true);
  // onClick is cleared so that checking Measure does not start a run. The search needs Measure
  // checked, as the next test shows.
  program_->controls().measure.onClick = nullptr;
  program_->controls().measure.setChecked(true);
  port_->refuse = "/dev/ttyS0";
  port_->speaking = "/dev/tty";
  const auto before = clock_.monotonic();
  form_->searchGpsPort();
  EXPECT_EQ(port_->opened, (std::vector<std::string>{"/dev/ttyS0", "/dev/tty"}));
  EXPECT_TRUE(port_->isOpen());
  EXPECT_TRUE(form_->gpsGroup.visible());
  EXPECT_TRUE(form_->timerGPS.enabled());
  // The GPS display refreshes every 300 ms.
  EXPECT_EQ(form_->timerGPS.interval(), 300);
  EXPECT_GE(clock_.monotonic() - before, std::chrono::milliseconds(2000));  // 1 s after the refusal, 1 s listening
  // The satellite count comes from the fix the speaking port queued on open.
  EXPECT_NE(form_->gps().Sateliten, 0);

  // Leaving the page stops the display; back on the page the open port's
  // display runs again without a new search.
  MainControls& c = program_->controls();
  c.screenPage.setIndex(int(ScreenPage::Kinetics));
  EXPECT_FALSE(form_->timerGPS.enabled());
  c.screenPage.setIndex(int(ScreenPage::Weed));
  EXPECT_TRUE(form_->timerGPS.enabled());
  // Only two opens in total means coming back to the page did not search again.
  EXPECT_EQ(port_->opened.size(), 2u);
}

TEST_F(WeedFormTest, NoSearchWithoutMeasureOrAllowedPorts) {
  form_->searchGpsPort();  // Measure off
  // An empty Ports entry allows no port at all.
  std::ofstream(program_->cfgName()) << "[GPS]\r\nPorts=\r\n";
  program_->controls().measure.onClick = nullptr;
  program_->controls().measure.setChecked(true);
  form_->searchGpsPort();  // nothing allowed
  EXPECT_TRUE(port_->opened.empty());
  EXPECT_FALSE(form_->gpsGroup.visible());
}

TEST(HerbicideCsv, Rules) {
  // The CSV splits at the first ";" only, so "Broadway;B;extra" keeps "B;extra" as its HRAC. The
  // header line and empty lines are skipped. A line without ";" gives an empty product and the
  // first 10 characters as HRAC. HRAC is cut to 10 characters: "ABCDEFGHIJKLMN" becomes
  // "ABCDEFGHIJ". The single high byte in "Caf\xe9" comes back as the two-byte sequence
  // "\xc3\xa9".
  const auto h = parseHerbicideCsv(
      "Product;HRAC\r\nAtlantis WG;B\r\nBroadway;B;extra\r\n\r\nAxial 50;A\r\nno separator here at all\r\n"
      "Long;ABCDEFGHIJKLMN\r\nCaf\xe9;C1");
  ASSERT_EQ(h.size(), 6u);
  EXPECT_EQ(h[0], (std::pair<std::string, std::string>{"Atlantis WG", "B"}));
  EXPECT_EQ(h[1], (std::pair<std::string, std::string>{"Broadway", "B;extra"}));
  EXPECT_EQ(h[2], (std::pair<std::string, std::string>{"Axial 50", "A"}));
  EXPECT_EQ(h[3], (std::pair<std::string, std::string>{"", "no separat"}));
  EXPECT_EQ(h[4], (std::pair<std::string, std::string>{"Long", "ABCDEFGHIJ"}));
  EXPECT_EQ(h[5], (std::pair<std::string, std::string>{"Caf\xc3\xa9", "C1"}));
  // A file with only its header yields no herbicides.
  EXPECT_TRUE(parseHerbicideCsv("Product;HRAC\n").empty());
}

TEST_F(WeedFormTest, GenerateAndReadXmlRoundTrip) {
  WeedForm& f = *form_;
  f.wCrop.setItems({"winter wheat", "corn"});
  f.wSpecies.setItems({"Papaver rhoeas"});
  // "&" and quotes must survive the round trip through the XML file.
  f.wTillage.setItems({"plough & disc", "chisel \"deep\""});
  std::ofstream(progFile(WeedForm::kHerbicideCsv)) << "Name;HRAC\r\nAtlantis WG;B\r\nAxial 50;A\r\nBasta;H\r\n";
  // Generating reads the CSV into the herbicide list and writes weed.xml. Each crop becomes an
  // item1..itemN attribute, and each product gets an HRAC attribute before its item attribute.
  f.generateXml.click();
  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.texts().front();
  EXPECT_EQ(f.wHerbicide.items(), (std::vector<std::string>{"Atlantis WG", "Axial 50", "Basta"}));
  const std::string xml = fileText(progFile(WeedForm::kWeedXml));
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"", 0), 0u);
  EXPECT_NE(xml.find("<crop item1=\"winter wheat\" item2=\"corn\"/>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("item3"), std::string::npos);  // two crops: item1 and item2 only
  EXPECT_NE(xml.find("<product HRAC=\"A\" item=\"Axial 50\"/>"), std::string::npos) << xml;

  // Other lists on the page, then "read xml" brings the file's back.
  f.wCrop.setItems({"x"});
  f.wHerbicide.setItems({});
  f.wHRACcombo.setItems({});
  f.readXml.click();
  EXPECT_EQ(f.wCrop.items(), (std::vector<std::string>{"winter wheat", "corn"}));
  EXPECT_EQ(f.wSpecies.items(), (std::vector<std::string>{"Papaver rhoeas"}));
  EXPECT_EQ(f.wTillage.items(), (std::vector<std::string>{"plough & disc", "chisel \"deep\""}));
  EXPECT_EQ(f.wHerbicide.items(), (std::vector<std::string>{"Atlantis WG", "Axial 50", "Basta"}));
  // The HRAC codes keep the same order as the products, so one index selects a product and its
  // code together.
  EXPECT_EQ(f.wHRACcombo.items(), (std::vector<std::string>{"B", "A", "H"}));

  // The herbicide choice goes into the sample's record.
  f.wHerbicide.setIndex(2);
  EXPECT_EQ(f.wHRACcombo.index(), 2);
  EXPECT_EQ(f.wHRAC.text(), "H");
  EXPECT_EQ(f.weed().herbicide.product, "Basta");
  EXPECT_EQ(f.weed().herbicide.HRAC, "H");
}

TEST_F(WeedFormTest, MissingCsvKeepsWeedXmlAndTheLists) {
  WeedForm& f = *form_;
  const std::string before = "<?xml version=\"1.0\"?>\n<weed><crop item1=\"corn\"/></weed>\n";
  std::ofstream(progFile(WeedForm::kWeedXml)) << before;
  const auto herbicides = f.wHerbicide.items();
  f.generateXml.click();
  // Without Herbicide.csv there is one error dialog, and neither weed.xml nor the herbicide list
  // is touched.
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].type, MsgType::Error);
  EXPECT_EQ(fileText(progFile(WeedForm::kWeedXml)), before);
  EXPECT_EQ(f.wHerbicide.items(), herbicides);
}

TEST_F(WeedFormTest, ReadXmlErrorsLeaveTheLists) {
  WeedForm& f = *form_;
  const auto crops = f.wCrop.items();
  f.readXml.click();  // no file
  std::ofstream(progFile(WeedForm::kWeedXml)) << "<weed><crop item1=\"a\"></weed>";
  f.readXml.click();  // broken
  std::ofstream(progFile(WeedForm::kWeedXml)) << "<other/>";
  f.readXml.click();  // not a weed list
  // Each of the three failures shows one dialog and leaves the crop list as it was.
  EXPECT_EQ(dialogs_.shown.size(), 3u);
  EXPECT_EQ(f.wCrop.items(), crops);
}

TEST_F(WeedFormTest, BarcodeProgramNumberFromItsOutput) {
  WeedForm& f = *form_;
  struct Case {
    const char* output;
    int status;
    const char* shown;  ///< wNo afterwards ("" when the run is refused)
  };
  // Whitespace is trimmed, leading zeros are dropped and values beyond 32 bits are kept.
  // Non-numeric or empty output, and any non-zero exit status, are refused.
  const Case cases[] = {
      {"42\n", 0, "42"},
      {" 4294967297\r\n", 0, "4294967297"},  // beyond 32 bits, unsigned
      {"0042", 0, "42"},
      {"abc\n", 0, ""},
      {"", 0, ""},
      {"42\n", 3, ""},  // a failed run gives no number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    f.wNo.setText("");
    dialogs_.shown.clear();
    installBarcodeProgram(c.output, c.status);
    f.barcodeButton.click();
    EXPECT_EQ(f.wNo.text(), c.shown);
    // Each refusal shows exactly one dialog, and a success shows none.
    EXPECT_EQ(dialogs_.shown.size(), std::string(c.shown).empty() ? 1u : 0u);
    // The button is enabled again after every run, whatever its outcome.
    EXPECT_TRUE(f.barcodeButton.enabled());
  }
  // No shell, no parameters: argv holds the program alone.
  EXPECT_EQ(fileText(programs_ / "argv.txt"), (programs_ / WeedForm::kBarcodeProgram).string() + "\n");
}

TEST_F(WeedFormTest, MissingBarcodeProgramGivesAnErrorAndTheButtonBack) {
  form_->wNo.setText("7");
  form_->barcodeButton.click();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  // The error names the missing program, and the old number "7" stays in wNo.
  EXPECT_NE(dialogs_.shown[0].text.find(WeedForm::kBarcodeProgram), std::string::npos);
  EXPECT_TRUE(form_->barcodeButton.enabled());
  EXPECT_EQ(form_->wNo.text(), "7");
}

TEST_F(WeedFormTest, AnOutsideRequestTurnsTheWindowGreenForItsWork) {
  WeedForm& f = *form_;
  std::vector<std::string> seen;
  f.windowColour = [&](bool green) { seen.push_back(green ? "green" : "back"); };
  f.beep = [&] { seen.push_back("beep"); };
  int measured = 0;
  f.measureWeedButton.onClick = [&] {
    seen.push_back("measure");
    ++measured;
    // A second request that arrives meanwhile joins the running one.
    program_->events().weedMeasureSignal();
  };
  const int64_t t0 = clock_.monotonicMs();
  program_->events().weedMeasureSignal();
  EXPECT_EQ(seen, (std::vector<std::string>{"green", "beep", "measure", "back"}));
  EXPECT_EQ(measured, 1);
  // The work takes exactly 2000 ms on the fixture's clock.
  EXPECT_EQ(clock_.monotonicMs() - t0, 2000);
  EXPECT_FALSE(f.windowGreen);

  // The colour comes back however the work ends; a page that went is not
  // reached.
  f.measureWeedButton.onClick = [] { throw std::runtime_error("no measurement"); };
  seen.clear();
  // The exception reaches the caller, but the window colour is restored first.
  EXPECT_THROW(program_->events().weedMeasureSignal(), std::runtime_error);
  EXPECT_EQ(seen, (std::vector<std::string>{"green", "beep", "back"}));
  form_.reset();
  // With the form destroyed, the signal must not reach it; this call only has to return.
  program_->events().weedMeasureSignal();
}

TEST_F(WeedFormTest, WindowRequestsAreAnsweredFirstAndRunFromTheEventLoop) {
  // qtApp provides the application object that processEvents needs.
  qtApp();
  int weed = 0, measure3D = 0;
  // The form is dropped so that only the two counters below react to the signals.
  form_.reset();
  program_->events().weedMeasureSignal.add([&] { ++weed; });
  program_->events().measure3DSignal.add([&] { ++measure3D; });
  WindowSignals requests(program_->run());
  requests.WeedMeasure();
  requests.Measure3D();
  requests.Measure3D();
  // Each request is queued and the call returns at once, so nothing has run yet.
  EXPECT_EQ(weed + measure3D, 0) << "the caller is answered before the work";
  QCoreApplication::processEvents();
  EXPECT_EQ(weed, 1);
  // Both Measure3D requests run, so two queued requests are not merged into one.
  EXPECT_EQ(measure3D, 2);
}

}  // namespace
}  // namespace zovo::test
