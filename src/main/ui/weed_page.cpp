// The Weed page: herbicide field records.
#include "main/ui/weed_page.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "main/ui/control_binding.h"
#include "main/weed_form.h"

namespace zovo {

namespace {

// Builds a line edit named `name` on `parent` and ties it to the form's text field through
// bindText. Fields default to read-only, so only the callers that pass false (sample number,
// position, dose) let the user type.
QLineEdit* field(QWidget* parent, const char* name, TextField& f, bool readOnly = true) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(readOnly);
  bindText(e, f);
  return e;
}

}  // namespace

WeedPage::WeedPage(ProgramContext& run, std::unique_ptr<WeedForm> form, QWidget* parent)
    : ProgramPage(run, ScreenPage::Weed, parent), form_(std::move(form)) {
  setObjectName("WeedPage");
  WeedForm& f = *form_;
  // The form's beep hook becomes the application's beep, which the form sounds before a requested
  // weed measurement.
  f.beep = [] { QApplication::beep(); };
  // An outside program's weed measurement: the main window turns green
  // while it is handled.
  struct Saved {
    // The window's look before it turned green, kept from the call with true until the later call
    // with false.
    QPalette palette;
    bool autoFill = false;
  };
  // The shared_ptr lets every copy of this std::function reach the same saved state. With true,
  // the current palette and auto-fill flag are saved and a copy with a green Window role is
  // applied. With false, both saved values are put back, so the window returns to its earlier
  // look.
  f.windowColour = [this, saved = std::make_shared<Saved>()](bool green) {
    QWidget* w = window();
    if (green) {
      saved->palette = w->palette();
      saved->autoFill = w->autoFillBackground();
      QPalette p = saved->palette;
      p.setColor(QPalette::Window, Qt::green);
      // Without auto-fill the widget does not paint its Window role, and the green would not show.
      w->setAutoFillBackground(true);
      w->setPalette(p);
    } else {
      w->setPalette(saved->palette);
      w->setAutoFillBackground(saved->autoFill);
    }
  };
  auto* top = new QHBoxLayout(this);

  auto* gps = new QGroupBox("GPS", this);
  gps->setObjectName("GpsGroupBox");
  // The GPS box's visibility follows the form's gpsGroup state, which stays hidden until a
  // receiver port is open.
  bindState(gps, f.gpsGroup);
  auto* gl = new QFormLayout(gps);
  gl->addRow("Time", field(gps, "Uhrzeit", f.Uhrzeit));
  gl->addRow("No Sat", field(gps, "AnzahlSat", f.AnzahlSat));
  gl->addRow("Speed", field(gps, "Speed", f.Speed));
  gl->addRow("Latitude", field(gps, "LaDez", f.LaDez));
  gl->addRow("Longitude", field(gps, "LoDez", f.LoDez));
  gl->addRow("Altitude", field(gps, "Altitude", f.Altitude));
  gl->addRow("Date", field(gps, "Datum", f.Datum));
  auto* status = new QLabel(gps);
  status->setObjectName("Status");
  bindText(status, f.Status);
  gl->addRow(status);

  auto* left = new QVBoxLayout;
  left->addWidget(gps);
  auto* gpsLabel = new QLabel(this);
  gpsLabel->setObjectName("GPSlabel");
  // Plain text, so the raw NMEA sentences and port names written here are shown literally and are
  // never read as rich text.
  gpsLabel->setTextFormat(Qt::PlainText);
  bindText(gpsLabel, f.GPSlabel);
  left->addWidget(gpsLabel);
  left->addStretch(1);
  top->addLayout(left);

  auto* weed = new QGroupBox(this);
  weed->setObjectName("WeedGroupBox");
  auto* wl = new QGridLayout(weed);
  // Grid columns: 0 holds the Get buttons, 1 the captions, 2 the inputs. Rows 5 to 7 span all
  // three columns.
  wl->addWidget(boundButton(weed, "Get", "BarcodeButton", f.barcodeButton), 0, 0);
  wl->addWidget(new QLabel("sample", weed), 0, 1);
  wl->addWidget(field(weed, "wNo", f.wNo, false), 0, 2);
  wl->addWidget(boundButton(weed, "Get", "getGpsButton", f.getGpsButton), 1, 0);
  wl->addWidget(new QLabel("position", weed), 1, 1);
  auto* pos = new QHBoxLayout;
  pos->addWidget(field(weed, "wLa", f.wLa, false));
  pos->addWidget(field(weed, "wLo", f.wLo, false));
  wl->addLayout(pos, 1, 2);
  wl->addWidget(new QLabel("species", weed), 2, 1);
  wl->addWidget(boundCombo(weed, "wSpecies", f.wSpecies), 2, 2);
  wl->addWidget(new QLabel("tillage", weed), 3, 1);
  wl->addWidget(boundCombo(weed, "wTillage", f.wTillage), 3, 2);
  wl->addWidget(new QLabel("winter crops", weed), 4, 1);
  wl->addWidget(boundCombo(weed, "wWintercrop", f.wWintercrop), 4, 2);

  auto* crop = new QGroupBox("crop", weed);
  auto* cl = new QFormLayout(crop);
  cl->addRow("actual", boundCombo(crop, "wCrop", f.wCrop));
  cl->addRow("previous 1", boundCombo(crop, "wPrev1Crop", f.wPrev1Crop));
  cl->addRow("previous 2", boundCombo(crop, "wPrev2Crop", f.wPrev2Crop));
  cl->addRow("previous 3", boundCombo(crop, "wPrev3Crop", f.wPrev3Crop));
  cl->addRow("previous 4", boundCombo(crop, "wPrev4Crop", f.wPrev4Crop));
  wl->addWidget(crop, 5, 0, 1, 3);

  auto* herb = new QGroupBox("herbicide", weed);
  auto* hl = new QFormLayout(herb);
  hl->addRow("product", boundCombo(herb, "wHerbicide", f.wHerbicide));
  auto* dose = new QHBoxLayout;
  dose->addWidget(field(herb, "wConzHerbicide", f.wConzHerbicide, false));
  dose->addWidget(boundCombo(herb, "wUnitsHerbicide", f.wUnitsHerbicide));
  hl->addRow("dosis", dose);
  auto* hrac = new QHBoxLayout;
  hrac->addWidget(field(herb, "wHRAC", f.wHRAC));
  auto* hracCombo = boundCombo(herb, "wHRACcombo", f.wHRACcombo);
  // The HRAC list holds one class per product at the same index. Only the product choice drives it
  // (herbicideChange sets its index), so the user cannot pick it directly.
  hracCombo->setEnabled(false);
  hrac->addWidget(hracCombo);
  hl->addRow("HRAC", hrac);
  hl->addRow("days after  treatment", boundCombo(herb, "wDAT", f.wDAT));
  wl->addWidget(herb, 6, 0, 1, 3);

  auto* xml = new QHBoxLayout;
  xml->addWidget(boundButton(weed, "generate xml", "GenerateXml", f.generateXml));
  xml->addWidget(boundButton(weed, "read xml", "ReadXml", f.readXml));
  wl->addLayout(xml, 7, 0, 1, 3);
  // Stretch factor 1: the weed box takes the width the two side columns leave.
  top->addWidget(weed, 1);

  auto* result = new QGroupBox(this);
  result->setObjectName("resultGroupBox");
  auto* rl = new QFormLayout(result);
  rl->addRow(boundButton(result, "Measure", "measureWeedButton", f.measureWeedButton));
  rl->addRow("Fv/Fm", field(result, "wFvFm", f.wFvFm));
  rl->addRow("Fo", field(result, "wFo", f.wFo));
  rl->addRow("Fm", field(result, "wFm", f.wFm));
  rl->addRow("class", field(result, "wClass", f.wClass));
  auto* right = new QVBoxLayout;
  right->addWidget(result);
  right->addStretch(1);
  top->addLayout(right);

  // Parented to the page, so the destructor's loop deletes them with the widgets. The form's
  // timerGPS and rxTimer drive the GPS display and the port reading.
  bindTimer(new QTimer(this), f.timerGPS);
  bindTimer(new QTimer(this), f.rxTimer);
}

WeedPage::~WeedPage() {
  // The widgets follow the form's controls: they go before the form.
  const QObjectList kids = children();
  // Deleting here, in the body, happens before form_ is destroyed. QWidget's own destructor would
  // delete the children only after the members, form_ included, are gone. The list is copied first
  // because each deletion removes that child from children().
  for (QObject* k : kids) delete k;
}

}  // namespace zovo
