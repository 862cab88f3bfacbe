// The Weed page's logic: the GPS display, the lists of crops, species,
// tillage methods and herbicides ("weed.xml", "Herbicide.csv"), the
// herbicide choice into the sample's record, and the barcode program that
// reads the sample number.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "io/gps.h"
#include "main/controls.h"
#include "main/gps_port.h"
#include "model/weed.h"

namespace zovo {

class ProgramContext;

/// The lists the page offers, as "weed.xml" holds them.
struct WeedLists {
  std::vector<std::string> crop, species, tillage;
  /// (product, HRAC class) in list order.
  std::vector<std::pair<std::string, std::string>> herbicides;
};

/// A file of the lists that cannot be read or written: the reason.
class EWeedFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads and writes "weed.xml" (the window gives the XML reader and writer).
class WeedXml {
 public:
  virtual ~WeedXml() = default;
  /// Throws EWeedFile when the file is missing or not a weed list.
  virtual WeedLists read(const std::filesystem::path& file) = 0;
  /// Replaces the file whole (temporary file and rename). Throws EWeedFile;
  /// the file is then unchanged.
  virtual void write(const std::filesystem::path& file, const WeedLists& lists) = 0;
};

/// The herbicides of "Herbicide.csv": the first line is a header; each
/// further non-empty line holds the product before the first ";" and the
/// HRAC class in the up to 10 characters after it (a line without ";" gives
/// no product and its first 10 characters as the class). Windows-1252 text.
std::vector<std::pair<std::string, std::string>> parseHerbicideCsv(const std::string& bytes);

/// Joins received characters into NMEA lines: a line ends with LF (the CR
/// before it stays in the line). A line that grows beyond kMax bytes without
/// an end is dropped up to its LF.
class NmeaLineBuffer {
 public:
  static constexpr size_t kMax = 256;
  /// Adds characters; every finished line goes to `line`.
  void add(const char* data, size_t n, const std::function<void(std::string&)>& line);
  bool empty() const { return buf_.empty(); }
  const std::string& text() const { return buf_; }
  void clear() {
    buf_.clear();
    dropping_ = false;
  }

 private:
  std::string buf_;
  bool dropping_ = false;
};

/// The logic of the "Weed" page. Main thread.
class WeedForm {
 public:
  static constexpr const char* kBarcodeProgram = "Darov_Barcode";
  static constexpr const char* kWeedXml = "weed.xml";
  static constexpr const char* kHerbicideCsv = "Herbicide.csv";

  /// The lists start with the built-in choices. `port` is the GPS port (a
  /// tty by default); `xml` reads and writes "weed.xml". The main window's
  /// page changes run and stop the GPS display.
  WeedForm(ProgramContext& run, std::unique_ptr<WeedXml> xml,
           std::unique_ptr<GpsPort> port = nullptr);
  ~WeedForm();
  WeedForm(const WeedForm&) = delete;
  WeedForm& operator=(const WeedForm&) = delete;

  // ---- GPS -------------------------------------------------------------------
  ControlState gpsGroup;  ///< "GPS" (shown once a port answers)
  TextField Uhrzeit, AnzahlSat, Speed, LaDez, LoDez, Altitude, Datum, Status, GPSlabel;
  /// `TimerGPS`: the display, every 300 ms while a port is open.
  TimerState timerGPS{300};
  /// The port's receive poll (the serial component's receive event).
  TimerState rxTimer{50};
  /// The receive event: reads what is waiting and hands every finished line
  /// to the parser.
  void rxChar();
  /// The display tick: "OK" and the fix, or "searching...".
  void timerGPSTick();
  /// The page became the active page: with Measure checked and no port
  /// open, the search through the allowed ports; with a port open, the
  /// display runs.
  void searchGpsPort();
  /// The parser (tests read it).
  TGPS& gps() { return gps_; }
  GpsPort& port() { return *port_; }
  const NmeaLineBuffer& lineBuffer() const { return line_; }

  // ---- Sample --------------------------------------------------------------------
  Action barcodeButton;  ///< "Get" of the sample number
  TextField wNo;
  Action getGpsButton;  ///< "Get" of the position
  TextField wLa, wLo;
  Action generateXml, readXml;
  Choice wSpecies, wTillage, wWintercrop, wCrop, wPrev1Crop, wPrev2Crop, wPrev3Crop, wPrev4Crop;
  Choice wHerbicide, wHRACcombo, wUnitsHerbicide, wDAT;
  TextField wConzHerbicide, wHRAC;
  Action measureWeedButton;  ///< "Measure" (does nothing)
  TextField wFvFm, wFo, wFm, wClass;

  /// The sample's record (the herbicide choice writes into it; a record
  /// file that carries one, loaded, gives it its fields).
  TWeed& weed() { return weed_; }

  void barcodeClick();
  void readXmlClick();
  void generateXmlClick();
  void herbicideChange();

  /// An outside program's start of a weed measurement
  /// (`ProgramEvents::weedMeasureSignal`): the window turns green, the
  /// default beep, 2 s, the "Measure" handler, the colour back however it
  /// ends. A request that arrives meanwhile joins the running one.
  void weedMeasureSignal();
  /// The window's colour is green (the request is being handled).
  bool windowGreen = false;
  /// The window turns green (true) or back to its own colour (false).
  std::function<void(bool green)> windowColour;
  std::function<void()> beep;

 private:
  std::filesystem::path file(const char* name) const;
  void showError(const std::string& text);
  void processMessages(int times);
  void applyLists(const WeedLists& lists);
  void searchPorts();

  ProgramContext& run_;
  std::unique_ptr<WeedXml> xml_;
  std::unique_ptr<GpsPort> port_;
  TGPS gps_;
  NmeaLineBuffer line_;
  TWeed weed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zovo
