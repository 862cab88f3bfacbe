// The Weed page's logic.
#include "main/weed_form.h"

#include <algorithm>
#include <cctype>

#include "main/main_controls.h"
#include "main/program_context.h"
#include "main/settings_files.h"
#include "platform/atomic_file.h"
#include "platform/encoding.h"
#include "platform/ini_file.h"
#include "platform/run_program.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

// The longest HRAC code kept from the herbicide table. Longer text is cut, so "ABCDEFGHIJKL"
// becomes "ABCDEFGHIJ".
constexpr size_t kHracChars = 10;

std::vector<std::string> itemsOf(const Choice& c) { return c.items(); }

/// The sample number the barcode program printed: the first line, blanks
/// around it dropped, all digits; empty when it is none.
std::string sampleNumberOf(const std::string& output) {
  // Only the first line counts. For example, "  00123\r\n..." gives "  00123\r"; the blanks and
  // the carriage return are dropped, leaving "00123", which becomes "123".
  const std::string first = output.substr(0, output.find('\n'));
  const std::string_view t = trimBlanks(first);
  std::string s(t);
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  // More than 20 characters, or any non-digit, rejects the output.
  if (s.empty() || s.size() > 20 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
    return {};
  // As a number, without leading zeros (as the number was shown before).
  const size_t nz = s.find_first_not_of('0');
  // All zeros, for example "000", gives "0".
  return nz == std::string::npos ? "0" : s.substr(nz);
}

}  // namespace

// Splits the table at line feeds and drops a trailing carriage return. The first line is a header
// and is always skipped. "Broadway;K1" gives ("Broadway","K1"), and a line without a semicolon is
// taken as an HRAC code with an empty product. Both parts are converted from Windows-1252 to
// UTF-8. A last line without a line feed still counts.
std::vector<std::pair<std::string, std::string>> parseHerbicideCsv(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  bool header = true;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      continue;
    }
    if (line.empty()) continue;  // a blank line names no herbicide
    const size_t semi = line.find(';');
    std::string product, hrac;
    if (semi == std::string::npos) {
      hrac = line.substr(0, kHracChars);
    } else {
      product = line.substr(0, semi);
      hrac = line.substr(semi + 1, kHracChars);
    }
    out.emplace_back(cp1252ToUtf8(product), cp1252ToUtf8(hrac));
  }
  return out;
}

// Collects bytes across calls, so a sentence split over two reads is delivered once, whole. The
// callback gets the line without its line feed but with any carriage return, and it gets it before
// the buffer is cleared.
void NmeaLineBuffer::add(const char* data, size_t n, const std::function<void(std::string&)>& line) {
  for (size_t i = 0; i < n; ++i) {
    const char ch = data[i];
    if (ch == '\n') {
      if (!dropping_ && line) line(buf_);
      buf_.clear();
      dropping_ = false;
      continue;
    }
    if (dropping_) continue;
    // Once kMax characters are held, that line is never delivered, and bytes are skipped until the
    // next line feed.
    if (buf_.size() >= kMax) {
      // No NMEA sentence is this long: the rest up to the line end is noise.
      buf_.clear();
      dropping_ = true;
      continue;
    }
    buf_ += ch;
  }
}

WeedForm::WeedForm(ProgramContext& run, std::unique_ptr<WeedXml> xml,
                   std::unique_ptr<GpsPort> port)
    : run_(run), xml_(std::move(xml)), port_(std::move(port)) {
  // Without an injected port, the receiver is read on a tty port at the baud rate from the
  // configuration.
  if (!port_) {
    const IniFile cfg(run_.cfgName());
    port_ = std::make_unique<TtyGpsPort>(readConfigNumber(cfg, kGpsBaudKey));
  }
  gpsGroup.setVisible(false);
  Status.setText("searching...");
  GPSlabel.setText("gps");
  wCrop.setItems({"winter wheat", "spring wheat", "oil rape", "corn", "sugar beet"});
  // The four previous-crop lists copy the current-crop items.
  for (Choice* c : {&wPrev1Crop, &wPrev2Crop, &wPrev3Crop, &wPrev4Crop}) c->setItems(wCrop.items());
  wSpecies.setItems({"Alopecurus myosuroides", "Apera spica-venti", "Chenopodium alum", "Papaver rhoeas",
                     "Matricaria chamomilla"});
  wTillage.setItems({"pluogh", "chisel plough"});
  wWintercrop.setItems({"<50%", "50-75%", ">75%"});
  wHerbicide.setItems({"Atlantis WG", "Broadway"});
  // Two empty classes, one per default herbicide, so product and HRAC indices stay paired.
  wHRACcombo.setItems({"", ""});
  wUnitsHerbicide.setItems({"kg/ha", "l/ha"});
  std::vector<std::string> days;
  for (int d = 1; d <= 15; ++d) days.push_back(std::to_string(d));
  wDAT.setItems(days);
  wClass.setText("undefined");

  rxTimer.onTimer = [this] { rxChar(); };
  timerGPS.onTimer = [this] { timerGPSTick(); };
  getGpsButton.onClick = [this] {
    wLa.setText(LaDez.text());
    wLo.setText(LoDez.text());
  };
  barcodeButton.onClick = [this] { barcodeClick(); };
  readXml.onClick = [this] { readXmlClick(); };
  generateXml.onClick = [this] { generateXmlClick(); };
  wHerbicide.onChange = [this] { herbicideChange(); };
  measureWeedButton.onClick = [] {};
  // The events outlive the form. Each handler holds a weak_ptr to alive_ and does nothing once the
  // form is gone.
  run_.events().weedMeasureSignal.add([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) weedMeasureSignal();
  });
  // A record file's herbicide-test record becomes the sample's record.
  run_.events().weedRecordLoaded.add([this, alive = std::weak_ptr<bool>(alive_)](const TWeed& w) {
    if (alive.lock()) w.copyTo(weed_);
  });
  // The page changes of the main window stop the display and, onto this
  // page, search the receiver.
  run_.events().pageChanged.add([this, alive = std::weak_ptr<bool>(alive_)](int page) {
    if (!alive.lock()) return;  // the page went before the program
    timerGPS.setEnabled(false);
    if (page == int(ScreenPage::Weed)) searchGpsPort();
  });
  run_.events().closing.add([this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock()) return;  // the page went before the program
    timerGPS.setEnabled(false);
    rxTimer.setEnabled(false);
    port_->close();
  });
}

WeedForm::~WeedForm() = default;

std::filesystem::path WeedForm::file(const char* name) const { return run_.progPath() / name; }

void WeedForm::showError(const std::string& text) { run_.messageDlg(text, MsgType::Error, mbOK); }

// Does nothing when the environment has no message hook.
void WeedForm::processMessages(int times) {
  for (int i = 0; i < times; ++i)
    if (run_.env().processMessages) run_.env().processMessages();
}

// ---- GPS --------------------------------------------------------------------------

void WeedForm::rxChar() {
  // Drains the port until a read returns nothing. Each complete line is shown on the label and
  // passed to the GPS parser.
  if (!port_->isOpen()) return;
  char buf[512];
  for (;;) {
    const size_t n = port_->read(buf, sizeof buf);
    if (n == 0) break;
    line_.add(buf, n, [this](std::string& line) {
      GPSlabel.setText(line);
      gps_.setFromGPS(line);
    });
  }
}

void WeedForm::timerGPSTick() {
  if (gps_.valid) {
    Status.setText("OK");
    Datum.setText(gps_.date);
    Uhrzeit.setText(gps_.time);
    AnzahlSat.setText(gps_.AnzSat);
    Altitude.setText(gps_.Altitude);
    Speed.setText(gps_.speed);
    // Five decimals in a width of eight, so 48.123456 shows as "48.12346".
    LaDez.setText(formatC("%8.5f", gps_.Latitude()));
    LoDez.setText(formatC("%8.5f", gps_.Longitude()));
  } else {
    Status.setText("searching...");
  }
}

void WeedForm::searchGpsPort() {
  // Ports are searched only while measure is checked and no port is open.
  if (run_.controls().measure.checked() && !port_->isOpen()) searchPorts();
  // An open port shows its display again (leaving the page stopped it).
  if (port_->isOpen()) {
    gpsGroup.setVisible(true);
    rxTimer.setEnabled(true);
    timerGPS.setEnabled(true);
  }
}

void WeedForm::searchPorts() {
  const IniFile cfg(run_.cfgName());
  // Only the ports the user named; never a search through every tty.
  for (const std::string& name : gpsPortCandidates(cfg.readString("GPS", "Ports", ""))) {
    processMessages(3);
    GPSlabel.setText(name);
    // A port that fails to open is marked and passed over after a one-second wait.
    if (!port_->open(name)) {
      GPSlabel.setText(GPSlabel.text() + " invalid");
      run_.clock().sleepMs(1000);
      continue;
    }
    GPSlabel.setText(GPSlabel.text() + " valid");
    // The label is emptied, so any line rxChar receives after the one-second wait marks the port
    // as a receiver's.
    GPSlabel.setText("");
    run_.clock().sleepMs(1000);
    processMessages(3);
    rxChar();
    if (!GPSlabel.text().empty() || !line_.empty()) break;  // a receiver speaks on it
    // A silent port is closed and the next candidate is tried. When no candidate is left, the port
    // stays closed.
    port_->close();
  }
}

// ---- Lists and sample ---------------------------------------------------------------------

void WeedForm::applyLists(const WeedLists& lists) {
  wCrop.setItems(lists.crop);
  wSpecies.setItems(lists.species);
  wTillage.setItems(lists.tillage);
  std::vector<std::string> products, classes;
  // Products and classes come from the same pass, so index i of one belongs to index i of the
  // other.
  for (const auto& [product, hrac] : lists.herbicides) {
    products.push_back(product);
    classes.push_back(hrac);
  }
  wHerbicide.setItems({});
  wHRACcombo.setItems({});
  wHerbicide.setItems(products);
  wHRACcombo.setItems(classes);
}

void WeedForm::readXmlClick() {
  try {
    // A failed read leaves the current lists as they were.
    applyLists(xml_->read(file(kWeedXml)));
  } catch (const EWeedFile& e) {
    showError(e.what());
  }
}

void WeedForm::generateXmlClick() {
  // The table first: without it weed.xml and the lists stay as they are.
  std::string bytes;
  if (!readWholeFile(file(kHerbicideCsv), bytes)) {
    showError("Cannot read " + file(kHerbicideCsv).string() + ".");
    return;
  }
  WeedLists lists;
  // Crop, species and tillage come from the current lists. Only the herbicides are read anew from
  // the table.
  lists.crop = itemsOf(wCrop);
  lists.species = itemsOf(wSpecies);
  lists.tillage = itemsOf(wTillage);
  lists.herbicides = parseHerbicideCsv(bytes);
  try {
    xml_->write(file(kWeedXml), lists);
  } catch (const EWeedFile& e) {
    showError(e.what());
    return;
  }
  // The lists change only after weed.xml has been written.
  applyLists(lists);
}

void WeedForm::herbicideChange() {
  const int i = wHerbicide.index();
  wHRACcombo.setIndex(i);
  // No selection (-1), or an index past the classes, gives an empty HRAC.
  const std::string hrac = i >= 0 && size_t(i) < wHRACcombo.items().size() ? wHRACcombo.items()[size_t(i)] : "";
  weed_.herbicide.product = wHerbicide.text();
  weed_.herbicide.HRAC = hrac;
  wHRAC.setText(hrac);
}

void WeedForm::barcodeClick() {
  barcodeButton.setEnabled(false);
  // The button comes back however the program ends.
  struct Enable {
    Action& b;
    ~Enable() { b.setEnabled(true); }
  } enable{barcodeButton};
  const std::filesystem::path prog = run_.libraryFolder() / kBarcodeProgram;
  ProgramRun run;
  try {
    run = runProgram(prog, {});
  } catch (const EProgramStart& e) {
    showError(e.what());
    return;
  }
  // A non-zero exit status counts as no sample number, whatever was printed.
  const std::string number = run.exitStatus == 0 ? sampleNumberOf(run.output) : std::string();
  if (number.empty()) {
    showError(std::string(kBarcodeProgram) + " gave no sample number.");
    return;
  }
  wNo.setText(number);
}

void WeedForm::weedMeasureSignal() {
  // A request that arrives while one is handled (the message loop runs
  // meanwhile) joins it.
  if (windowGreen) return;
  // windowGreen mirrors the colour, so a request arriving while this one runs sees true and
  // returns.
  auto colour = [this](bool green) {
    windowGreen = green;
    if (windowColour) windowColour(green);
  };
  colour(true);
  struct Restore {
    std::function<void(bool)> set;
    // Turns the window back on every exit from this method.
    ~Restore() { set(false); }
  } restore{colour};
  processMessages(3);
  if (beep) beep();
  // The message loop has already run, so the green window shows during the two-second wait between
  // the beep and the measurement.
  run_.clock().sleepMs(2000);
  // The form's own handler for this button does nothing. The click runs whatever onClick holds at
  // that moment.
  measureWeedButton.click();
}

}  // namespace zovo
