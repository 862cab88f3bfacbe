// The running program on a small display (run under Xvfb, 1024 x 768), on
// the simulated instrument, as a user meets it: the main window at the
// smallest size its size rule allows shows every control whole (the leaf,
// the record browser, the captions), the correction help keeps its lines,
// the pulse frame window after a pulse fits the screen and offers only
// frames that hold images, the live video shows the leaf in the NIR as
// the fluorescence picture is shown, also zoomed in, and the tables of the
// light-curve editor and of the PAR table show their headings whole. The
// pictures are left in the build folder ("window_*.png").
#include <gtest/gtest.h>

// Before Qt, whose "slots" keyword would meet a member of that name.
#include "instrument/acquisition.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <string>
#include <vector>

#include "instrument/device.h"
#include "main/abs_measurement.h"
#include "main/aoi_editor.h"
#include "main/curves.h"
#include "main/light_curve.h"
#include "main/service_forms.h"
#include "main/image_views.h"
#include "main/program.h"
#include "main/pulse_frames.h"
#include "main/record_road.h"
#include "main/ui/image_box_view.h"
#include "main/ui/image_page.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "main/ui/pulse_frame_window.h"
#include "main/xvfb/program_on_screen.h"
#include "sim/bench.h"
#include "support/screen_shots.h"
#include "support/temp_dir.h"
#include "widgets/comment_dlg.h"
#include "widgets/timer_form.h"

namespace zovo {
namespace {

using test::saveShot;
using test::waitFor;

using namespace std::chrono_literals;

int colourDistance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

QImage shotOf(QWidget& w) {
  QCoreApplication::processEvents();
  return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What of a window's shown controls is cut: a control that reaches out of
// its parent, or one narrower than its caption or the text it shows.
std::vector<std::string> cutControls(QWidget& window) {
  std::vector<std::string> cut;
  const auto name = [](const QWidget* w) {
    return std::string(w->metaObject()->className()) + " \"" + w->objectName().toStdString() + "\"";
  };
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window) || w->isWindow() || w->width() <= 0) continue;
    const QWidget* parent = w->parentWidget();
    // Scroll areas and stacked pages may hold more than they show.
    if (parent && parent->isVisibleTo(&window) && !parent->rect().contains(w->geometry()) &&
        !parent->inherits("QAbstractScrollArea") && !parent->objectName().startsWith("qt_scrollarea"))
      cut.push_back(name(w) + " reaches out of " + name(parent));
    const QFontMetrics fm(w->font());
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
      const int least = b->minimumWidth() > 0 ? b->minimumWidth() : b->minimumSizeHint().width();
      if (b->width() < std::min(least, b->sizeHint().width()) || b->width() < fm.horizontalAdvance(b->text()))
        cut.push_back(name(w) + " \"" + b->text().toStdString() + "\" is cut");
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      QStyleOptionComboBox opt;
      opt.initFrom(c);
      const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
      if (field.width() < fm.horizontalAdvance(c->currentText()))
        cut.push_back(name(w) + " shows \"" + c->currentText().toStdString() + "\" cut");
    } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && !l->text().isEmpty() &&
                                                   l->textFormat() != Qt::RichText && !l->text().contains('<')) {
      int widest = 0;
      for (const QString& line : l->text().split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
      if (l->contentsRect().width() - 2 * l->margin() < widest)
        cut.push_back(name(w) + " \"" + l->text().toStdString() + "\" is cut");
    } else if (auto* l2 = qobject_cast<QLabel*>(w); l2 && l2->wordWrap() && !l2->text().isEmpty()) {
      if (l2->height() < l2->heightForWidth(l2->width())) cut.push_back(name(w) + " is cut at its bottom");
    }
  }
  return cut;
}

// What of a table's texts is cut: a heading of its shown header, or a
// cell's line, wider than its column with the style's margins.
std::vector<std::string> cutCells(QTableWidget& table) {
  std::vector<std::string> cut;
  const std::string name = "table \"" + table.objectName().toStdString() + "\"";
  QHeaderView* header = table.horizontalHeader();
  if (header->isVisibleTo(&table)) {
    const QFontMetrics fm(header->font());
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < table.columnCount(); ++c) {
      const QTableWidgetItem* h = table.horizontalHeaderItem(c);
      if (h && header->sectionSize(c) < fm.horizontalAdvance(h->text()) + margins)
        cut.push_back(name + ": heading \"" + h->text().toStdString() + "\" is cut");
    }
  }
  const QFontMetrics fm(table.font());
  const int margins = 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
  for (int r = 0; r < table.rowCount(); ++r)
    for (int c = 0; c < table.columnCount(); ++c)
      if (const QTableWidgetItem* it = table.item(r, c))
        for (const QString& line : it->text().split('\n'))
          if (table.columnWidth(c) < fm.horizontalAdvance(line) + margins)
            cut.push_back(name + ": \"" + line.toStdString() + "\" in column " + std::to_string(c) + " is cut");
  return cut;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& t : v) s += "\n  " + t;
  return s;
}

TEST(WindowOnASmallScreen, SmallestWindowPulseFramesAndLiveVideo) {
  test::TempHome home;
  test::writeActinicTables(home.path());
  auto bench = test::processBench(sim::BenchConfig{});
  std::vector<QString> messages;
  test::answerTimedMessages(messages);
  // The ZUZE head has no correction frame yet: its help text comes up; its
  // lines must stay whole.
  std::vector<std::string> helpProblems;
  bool helpShown = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* d = qobject_cast<TCommentDlg*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    helpShown = true;
    const QImage shot = shotOf(*d);
    EXPECT_TRUE(saveShot(shot, "window_correction_help.png"));
    QTextDocument* doc = d->Memo->document();
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
      if (b.layout() && b.layout()->lineCount() > 1) helpProblems.push_back("wraps: " + b.text().toStdString());
    const QRect screen = d->screen()->availableGeometry();
    if (d->frameGeometry().width() > screen.width()) helpProblems.push_back("wider than the screen");
    d->reject();
  });
  closer.start(50);

  ProgramEnv env;
  env.programFolder = home.path();
  env.chooseHead = [](TVovozuzi& device) { device.setHead(FENNblue); };
  // After the run (whose end asks to save the records, answered by the hook).
  test::OnScreenRestore restore;
  ProgramApp run(std::move(env));
  ASSERT_TRUE(run.start());
  Program& p = run.program();
  ASSERT_TRUE(p.controls().measure.checked());
  EXPECT_TRUE(helpShown) << "the correction help";
  EXPECT_TRUE(helpProblems.empty()) << joined(helpProblems);
  MainWindow& w = run.window();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_TRUE(waitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
  ASSERT_TRUE(waitFor([&] { return p.pictureThread() && p.pictureThread()->refreshes() >= 4; }));

  // ---- The smallest window ----
  w.resize(100, 100);
  QSize last;
  ASSERT_TRUE(waitFor([&] {
    // The size rule answers each resize once the pages are laid out.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const bool settled = w.size() == last && w.size().width() > 100;
    last = w.size();
    return settled;
  }));
  EXPECT_GE(w.width(), kSmallestWindow.width);
  EXPECT_GE(w.height(), kSmallestWindow.height);
  EXPECT_LE(w.frameGeometry().width(), screen.width()) << "the smallest window fits a 1024 x 768 screen";
  EXPECT_EQ(w.size(), w.minimumSizeHint().expandedTo(QSize(kSmallestWindow.width, kSmallestWindow.height)))
      << "the size rule allows what the controls need, no less";
  ASSERT_TRUE(waitFor([&] { return p.pictureThread()->refreshes() >= 8; }));
  const QImage smallest = shotOf(w);
  ASSERT_TRUE(saveShot(smallest, "window_smallest.png"));
  EXPECT_TRUE(cutControls(w).empty()) << "window_smallest.png:" << joined(cutControls(w));

  // The image and the record browser lie beside the side pages, not under them.
  ImagePage* page = w.imagePage();
  ImageBoxView* view = page->imageView();
  const QRect image = QRect(view->mapTo(&w, view->imageRect().topLeft()), view->imageRect().size());
  QWidget* side = page->sidePages();
  const QRect sideRect(side->mapTo(&w, QPoint(0, 0)), side->size());
  auto* browser = page->findChild<QWidget*>("RecordBrowser");
  ASSERT_NE(browser, nullptr);
  const QRect browserRect(browser->mapTo(&w, QPoint(0, 0)), browser->size());
  EXPECT_FALSE(image.intersects(sideRect)) << "the picture under the side pages";
  EXPECT_FALSE(browserRect.intersects(sideRect)) << "the record browser under the side pages";
  EXPECT_TRUE(w.rect().contains(image));
  EXPECT_GE(view->imageRect().width(), 320);
  // The leaf shows whole: its pixels differ from the background.
  const sim::BenchTruth truth = bench->truth();
  const auto leafAndGround = [&](const QImage& shot, const QRect& at, int x0, int y0, int zw, int zh) {
    double leaf[3] = {}, ground[3] = {};
    int nLeaf = 0, nGround = 0;
    for (int y = y0 + 4; y < y0 + zh - 4; y += 5)
      for (int x = x0 + 4; x < x0 + zw - 4; x += 5) {
        const size_t i = size_t(x) + size_t(y) * kImageWidth;
        const QPoint q = at.topLeft() + QPoint((x - x0) * at.width() / zw, (y - y0) * at.height() / zh);
        const QRgb c = shot.pixel(q);
        double* sum = truth.leaf[i] ? leaf : (truth.fo[i] == 0 ? ground : nullptr);
        if (!sum) continue;
        sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c);
        ++(truth.leaf[i] ? nLeaf : nGround);
      }
    const QRgb l = nLeaf ? qRgb(int(leaf[0] / nLeaf), int(leaf[1] / nLeaf), int(leaf[2] / nLeaf)) : 0;
    const QRgb g = nGround ? qRgb(int(ground[0] / nGround), int(ground[1] / nGround), int(ground[2] / nGround)) : 0;
    return std::tuple{l, g, nLeaf, nGround};
  };
  {
    const auto [l, g, nl, ng] = leafAndGround(smallest, image, 0, 0, kImageWidth, kImageHeight);
    ASSERT_GT(nl, 300);
    ASSERT_GT(ng, 300);
    EXPECT_GT(colourDistance(l, g), 60) << std::hex << "leaf " << l << " ground " << g << " (window_smallest.png)";
  }

  // Every page at the smallest size shows its controls whole.
  QTabWidget* pages = w.screenPages();
  for (int i = 0; i < pages->count(); ++i) {
    if (!pages->isTabVisible(i)) continue;
    pages->setCurrentIndex(i);
    const std::string title = pages->tabText(i).toStdString();
    const QImage shot = shotOf(w);
    if (title == "Settings") {
      ASSERT_TRUE(saveShot(shot, "window_smallest_settings.png"));
    }
    EXPECT_TRUE(cutControls(w).empty()) << title << ":" << joined(cutControls(w));
  }
  pages->setCurrentWidget(page);

  // ---- A pulse and its frames ----
  RecordRoad& road = p.recordRoad();
  int made = 0;
  road.request(RecordKind::FoFm, [&](const RecordOutcome& o) { made += o.status == RecordOutcome::Made; });
  ASSERT_TRUE(waitFor([&] { return made == 1 && !road.busy(); }));
  road.request(RecordKind::Pulse, [&](const RecordOutcome& o) { made += o.status == RecordOutcome::Made; });
  ASSERT_TRUE(waitFor([&] { return made == 2 && !road.busy(); }));
  int filled = 0;
  bool windowSeen = false;
  std::vector<std::string> frameProblems;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<PulseFrameWindow*>(QApplication::activeModalWidget());
    if (!d) return;
    windowSeen = true;
    // The frames the pulse filled (the pulse frames of its capture).
    filled = p.imageViews().pulseFrames().filledFrames();
    if (filled <= 4) frameProblems.push_back("the pulse filled " + std::to_string(filled) + " frames");
    waitFor([&] { return d->windowHandle() && d->windowHandle()->isExposed(); }, 20s);
    const QImage shot = shotOf(*d);
    EXPECT_TRUE(saveShot(shot, "window_pulse_frames.png"));
    if (d->frameGeometry().width() > screen.width() || d->frameGeometry().height() > screen.height())
      frameProblems.push_back("larger than the screen");
    if (!screen.contains(d->frameGeometry())) frameProblems.push_back("not on the screen");
    for (const std::string& c : cutControls(*d)) frameProblems.push_back(c);
    // Every screen shown holds a frame of the pulse: a camera frame with
    // its identifier; those taken with the measuring light show the leaf.
    int shown = 0, leaves = 0;
    for (int i = 1; i <= PulseFrameView::kScreens; ++i) {
      ImageBoxView* s = d->frameScreen(i);
      if (!s->isVisibleTo(d)) continue;
      ++shown;
      auto* label = d->findChild<QLabel*>(QString("N%1").arg(i));
      const std::string text = label ? label->toolTip().toStdString() : std::string();
      if (!label || !label->isVisibleTo(d) || text.empty() || text.rfind("0_0_", 0) == 0)
        frameProblems.push_back("frame " + std::to_string(i) + " has no frame: \"" + text + "\"");
      int most = 0;
      s->box().withPlanes([&](FrameBox::Planes& pl) {
        for (size_t k = 0; k < kImagePixels; k += 7) most = std::max<int>(most, pl.frame[k]);
      });
      if (most == 0) frameProblems.push_back("frame screen " + std::to_string(i) + " is empty");
      if (text.find("ML") == std::string::npos) continue;
      const QRect r(s->mapTo(d, s->imageRect().topLeft()), s->imageRect().size());
      int lit = 0, n = 0;
      for (int y = r.top() + 2; y < r.bottom() - 2; y += 2)
        for (int x = r.left() + 2; x < r.right() - 2; x += 2, ++n) lit += qGray(shot.pixel(x, y)) > 8;
      if (lit < n / 20) frameProblems.push_back("frame screen " + std::to_string(i) + " shows no leaf");
      ++leaves;
    }
    if (leaves < 2) frameProblems.push_back("no frame with the measuring light shows the leaf");
    if (shown != std::min(filled, PulseFrameView::kScreens))
      frameProblems.push_back("shows " + std::to_string(shown) + " frames of " + std::to_string(filled));
    d->accept();
  });
  p.imageViews().DebugSPButtonClick();
  EXPECT_TRUE(windowSeen) << "Show Pulse opens the pulse frame window";
  EXPECT_TRUE(frameProblems.empty()) << "window_pulse_frames.png:" << joined(frameProblems);

  // ---- The live video, whole and zoomed in ----
  // Its window ("Live Video") stays open while the picture is taken.
  MainControls& c = p.controls();
  const auto liveShot = [&](const char* file) {
    QImage shot;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* d = QApplication::activeModalWidget();
      if (!d || d->objectName() != "IR_Form" || !d->isVisible()) return;
      poll.stop();
      seen = true;
      // Its first tick sets the NIR light; then fresh frames.
      waitFor([&] { return p.device()->IR_aktiv && p.absMeasurement().liveVideo().nirField.text() != ""; }, 20s);
      const uint64_t before = p.acquisition().state().framesTaken();
      waitFor([&] { return p.acquisition().state().framesTaken() > before + 20; }, 30s);
      shot = shotOf(w);
      EXPECT_TRUE(saveShot(shot, file));
      if (auto* close = d->findChild<QPushButton*>("CloseButton")) close->click();
    });
    poll.start(50);
    c.videoMode.setIndex(1);
    poll.stop();
    EXPECT_TRUE(seen) << "the live video's window";
    EXPECT_EQ(c.videoMode.index(), 0) << "fluorescence again after Close";
    return shot;
  };
  {
    const QImage shot = liveShot("window_live_video.png");
    const QRect at(view->mapTo(&w, view->imageRect().topLeft()), view->imageRect().size());
    const auto [l, g, nl, ng] = leafAndGround(shot, at, 0, 0, kImageWidth, kImageHeight);
    EXPECT_GT(colourDistance(l, g), 150) << std::hex << "the NIR leaf " << l << " on " << g << " (window_live_video.png)";
  }
  // Zoomed in on the middle of the image, Ctrl+V: the middle of the leaf fills it.
  p.aoiEditor().zoomResetClick();
  const TzoomRec& z = p.zoom();
  ASSERT_TRUE(z.zoomed);
  {
    const QImage shot = liveShot("window_live_video_zoomed.png");
    const QRect at(view->mapTo(&w, view->imageRect().topLeft()), view->imageRect().size());
    const auto [l, g, nl, ng] = leafAndGround(shot, at, int(z.FstartX), int(z.FstartY), int(z.Fwidth), int(z.Fheight));
    ASSERT_GT(nl, 100);
    EXPECT_GT(colourDistance(l, qRgb(0, 0, 0)), 150) << std::hex << "the zoomed NIR leaf " << l
                                                      << " (window_live_video_zoomed.png)";
  }

  // ---- The tables of Light Curve > Edit and Options > "LED currents / PAR values" ----
  // Each heading reads whole; the PAR table's are its own ("AL", "Current",
  // "PAR" over the steps 0 .. 20) whatever the file loaded at start held (here
  // the steps' PARs alone).
  const auto inspectTable = [&](const char* shot, const char* name, std::vector<std::string>& problems,
                                const std::function<void()> open) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      QWidget* d = QApplication::activeModalWidget();
      auto* table = d ? d->findChild<QTableWidget*>(name) : nullptr;
      if (!table) return;
      seen = true;
      waitFor([&] { return d->windowHandle() && d->windowHandle()->isExposed(); }, 20s);
      EXPECT_TRUE(saveShot(shotOf(*d), shot));
      for (const std::string& cut : cutCells(*table)) problems.push_back(cut);
      for (const std::string& cut : cutControls(*d)) problems.push_back(cut);
      if (std::string(name) == "PARgrid") {
        QStringList headings;
        for (int col = 0; col < table->columnCount(); ++col) headings << table->item(0, col)->text();
        if (headings != QStringList{"AL", "Current", "PAR"})
          problems.push_back("headings \"" + headings.join("\", \"").toStdString() + "\"");
        for (int r = 1; r < table->rowCount(); ++r)
          if (table->item(r, 0)->text() != QString::number(r - 1))
            problems.push_back("row " + std::to_string(r) + " names step \"" +
                               table->item(r, 0)->text().toStdString() + "\"");
      }
      qobject_cast<QDialog*>(d)->reject();
    });
    open();
    EXPECT_TRUE(seen) << name;
  };
  std::vector<std::string> lightTable, parTable;
  inspectTable("window_light_curve_edit.png", "LightGrid", lightTable,
               [&] { p.curves().light().LcTableButtonClick(); });
  EXPECT_TRUE(lightTable.empty()) << "window_light_curve_edit.png:" << joined(lightTable);
  inspectTable("window_par_table.png", "PARgrid", parTable, [&] { c.ledCurrents.click(); });
  EXPECT_TRUE(parTable.empty()) << "window_par_table.png:" << joined(parTable);
  EXPECT_TRUE(messages.empty()) << messages.front().toStdString();

}

}  // namespace
}  // namespace zovo
