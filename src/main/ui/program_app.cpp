// The application and one run of the program.
#include "main/ui/program_app.h"

#include <QAbstractEventDispatcher>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QSemaphore>
#include <QStyleFactory>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "main/command_line.h"
#include "main/record_memory.h"
#include "main/ui/head_choice_dialog.h"
#include "main/ui/main_window.h"
#include "main/ui/one_instance.h"
#include "main/ui/par_table_dialog.h"
#include "main/ui/qt_dialogs.h"
#include "main/ui/remote_channels.h"
#include "platform/memory_info.h"
#include "platform/message_log.h"
#include "platform/paths.h"
#include "remote/ui/automation_bus.h"
#include "remote/ui/bus_activation.h"
#include "remote/ui/command_socket.h"
#include "widgets/comment_dlg.h"

namespace zovo {

ZovoApplication::ZovoApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName("Zovozarad");
  setApplicationDisplayName("Zovozarad");
}

bool ZovoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (exceptionHandler) exceptionHandler(std::current_exception());
    return false;
  }
}

namespace {

// Hints show after half a second.
class ProgramStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return 500;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

/// Whether the program's windows show on no screen (the offscreen and the
/// minimal platform), so that nobody can answer a box.
bool nobodyAtScreen() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

/// Why a start failed, from what it threw.
std::string startFailure(const std::exception_ptr& e) { return exceptionText(e, "unknown error"); }

/// Memory or a thread that the system refused.
bool resourceRefused(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::system_error& ex) {
    return ex.code() == std::errc::resource_unavailable_try_again;
  } catch (...) {
    return false;
  }
}

// Threads that Qt starts on its own and then waits for: a thread the
// system refuses (a limit on the user's threads or on the address space)
// is not seen, and the wait never ends. Qt draws, fills and converts large
// images in pieces on the threads of its global pool, and the painting
// thread waits for the pieces; the first use of the session bus starts the
// bus's thread and waits for it to connect. So these threads are made
// first, at the start, and the pool's are kept for the whole run: a
// refusal ends the start, and no painting later needs a new thread. Qt
// tells of a refusal only in a message, which is watched meanwhile.
constexpr int kMaxPaintThreads = 4;

std::mutex refusalMutex;
std::string threadRefusal;  // Qt's message of a thread it could not start
QtMessageHandler otherMessages = nullptr;

void noteThreadRefusal(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if ((type == QtWarningMsg || type == QtCriticalMsg) &&
      text.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
    std::lock_guard lock(refusalMutex);
    if (threadRefusal.empty()) threadRefusal = text.toStdString();
  }
  otherMessages(type, context, text);
}

std::string noteOfRefusal() {
  std::lock_guard lock(refusalMutex);
  return threadRefusal;
}

/// Makes Qt's threads; the reason when the system refused one.
std::string startQtThreads() {
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int count = std::clamp(QThread::idealThreadCount(), 1, kMaxPaintThreads);
  pool.setMaxThreadCount(count);
  pool.setExpiryTimeout(-1);  // never ended, so never started again
  // Each piece holds its thread until all have started: as many threads as
  // pieces. A refused thread's piece outlives the start, so not on the stack.
  static QSemaphore started, go, done;
  otherMessages = qInstallMessageHandler(noteThreadRefusal);
  for (int i = 0; i < count; ++i)
    pool.start([] {
      started.release();
      go.acquire();
      done.release();
    });
  // The bus's thread: a name that names no connection starts it and waits
  // for nothing.
  if (noteOfRefusal().empty()) QDBusConnection::disconnectFromBus(QStringLiteral("Zovozarad: no connection"));
  qInstallMessageHandler(otherMessages);
  const std::string refused = noteOfRefusal();
  if (!refused.empty()) {
    go.release(count);
    // "QThread::start: Thread creation error (<the system's reason>)"
    const size_t open = refused.rfind('(');
    const std::string reason =
        open == std::string::npos ? refused : refused.substr(open + 1, refused.size() - open - 2);
    return std::string(kNoThread) + ": " + reason;
  }
  started.acquire(count);
  go.release(count);
  // Not the pool's waitForDone: it ends the threads.
  done.acquire(count);
  return {};
}

/// A start that cannot go on: the reason on the standard error output (an
/// automation system reads it there), then in a box where somebody at a
/// screen can answer it. The exit status.
int failedStart(const std::string& reason) {
  logNotice(LogCategory::Start, "The program cannot start: " + reason);
  if (!nobodyAtScreen()) QMessageBox::critical(nullptr, "Zovozarad", QString::fromStdString(reason));
  return 1;
}

}  // namespace

void applyProgramStyle(QApplication& app) {
  app.setStyle(new ProgramStyle(QStyleFactory::create("Fusion")));
  QPalette pal = app.palette();
  pal.setColor(QPalette::Window, QColor(0xEC, 0xEE, 0xEC));
  pal.setColor(QPalette::Button, QColor(0xE4, 0xE7, 0xE4));
  pal.setColor(QPalette::Highlight, QColor(0x2E, 0x6F, 0x40));
  app.setPalette(pal);
  QFont f = app.font();
  if (f.pointSizeF() > 9.5) f.setPointSizeF(9.5);
  app.setFont(f);
}

ProgramApp::ProgramApp(ProgramEnv env) {
  dialogs_ = std::make_unique<QtDialogs>();
  if (!env.dialogs) env.dialogs = dialogs_.get();
  if (!env.post) {
    post_ = std::make_unique<GuiPost>();
    env.post = [post = post_.get()](std::function<void()> fn) { post->post(std::move(fn)); };
  }
  if (!env.processMessages) env.processMessages = [] { QCoreApplication::processEvents(); };
  if (!env.terminate) env.terminate = [] { QCoreApplication::quit(); };
  // "Select Unit" at start-up for the controllers whose head the user names.
  if (!env.chooseHead) {
    env.chooseHead = [this](TVovozuzi& device) { chooseHeadByDialog(device, program_->cfgName()); };
    env.closeHeadChoice = [] { closeHeadChoice(); };
  }
  // A client's actinic-light table answers the start-up's question: its box
  // and the table's form close.
  if (!env.closeParTableQuestion) env.closeParTableQuestion = [] { closeParTableQuestion(); };
  program_ = std::make_unique<Program>(std::move(env));
  window_ = std::make_unique<MainWindow>(*program_, *dialogs_);
  if (auto* app = dynamic_cast<ZovoApplication*>(QCoreApplication::instance()))
    app->exceptionHandler = [p = program_.get()](std::exception_ptr e) { p->handleAppException(e); };
  // The program's idle handler runs whenever the event loop is about to wait.
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
    idle_ = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [p = program_.get()] { p->handleAppIdle(); });
}

ProgramApp::~ProgramApp() {
  QObject::disconnect(idle_);
  if (auto* app = dynamic_cast<ZovoApplication*>(QCoreApplication::instance())) app->exceptionHandler = nullptr;
  // The window goes first: its widgets follow the program's controls.
  if (window_) program_->formClose();
  window_.reset();
  program_.reset();
}

void ProgramApp::setNobodyAtScreen(bool nobody) {
  nobodyAtScreen_ = nobody;
  program_->run().state().nobodyAtScreen = nobody;
}

void ProgramApp::fail(const std::string& reason) {
  logNotice(LogCategory::Start, "The program cannot start: " + reason);
  failed_ = true;
  failure_ = reason;
}

bool ProgramApp::start() {
  // An error that ends the start-up before the hardware stands ends the
  // run; one in the first show is reported, and the program runs on with
  // what stands.
  try {
    program_->programInit();
  } catch (...) {
    const std::exception_ptr e = std::current_exception();
    fail(startFailure(e));
    if (!nobodyAtScreen_) program_->handleAppException(e);
    return false;
  }
  if (program_->terminating()) return false;
  window_->show();
  try {
    program_->formShow();
  } catch (...) {
    const std::exception_ptr e = std::current_exception();
    // Memory or a thread the system refused (the picture thread, the live
    // acquisition): the program cannot run, and ends as above.
    if (resourceRefused(e)) {
      fail(startFailure(e));
      if (!nobodyAtScreen_) program_->handleAppException(e);
      return false;
    }
    program_->handleAppException(e);
  }
  // Under a limit on the address space the program must keep room for its
  // work beyond the start (a pulse, a save, the painting of the window):
  // Qt cannot paint without memory, and would end the process.
  if (const std::optional<uint64_t> left = addressSpaceLeftBytes(); left && *left < kMemoryReserve) {
    fail(std::string(kNoMemory) + " (its address space is limited, " + std::to_string(*left >> 20) +
         " MB are left where its work needs " + std::to_string(kMemoryReserve >> 20) + " MB)");
    return false;
  }
  return true;
}

int runZovozarad(int argc, char** argv) {
  // One malloc arena beside the main one for all the other threads: each
  // arena reserves 64 MB of address space, which a limit on the address
  // space counts, and one for each thread took a third of the program's.
  mallopt(M_ARENA_MAX, 2);
  ZovoApplication app(argc, argv);
  if (const std::string refused = startQtThreads(); !refused.empty()) {
    logNotice(LogCategory::Start, "The program cannot start: " + refused);
    // Qt would wait for the thread that never started at the end of the
    // process too.
    std::fflush(stderr);
    std::_Exit(1);
  }
  applyProgramStyle(app);
  // The application object took its own options out of argv.
  std::vector<std::string> args(argv, argv + argc);
  std::vector<std::string> params(args.begin() + (args.empty() ? 0 : 1), args.end());

  // "/regserver" and "/unregserver" register the automation service for
  // the user's session bus (its activation file), or remove it, and end.
  if (!params.empty() && isServerSwitch(params[0])) {
    try {
      if (params[0] == "/regserver")
        registerActivation(AutomationBus::kService, QCoreApplication::applicationFilePath().toStdString());
      else
        unregisterActivation(AutomationBus::kService);
    } catch (const std::exception& e) {
      logNotice(LogCategory::Remote, e.what());
      return 1;
    }
    return 0;
  }

  const std::filesystem::path home = programFolder();
  OneInstance guard(home);
  try {
    if (!guard.checkOneInstance(QString::fromStdString(commandLineText(args)))) return 0;
  } catch (const EOneInstance& e) {
    return failedStart(e.what());
  }

  // What the program is made of, and its remote channels: a start that
  // cannot make them (too little memory) ends saying why.
  std::unique_ptr<ProgramApp> made;
  std::unique_ptr<RemoteChannels> channels;
  try {
    ProgramEnv env;
    env.programFolder = home;
    env.params = params;
    made = std::make_unique<ProgramApp>(std::move(env));
    made->setNobodyAtScreen(nobodyAtScreen());
    // The remote channels serve from the first turn of the event loop,
    // while the start-up still asks its questions: an automation client
    // answers the head question there. Until the instrument stands, remote
    // commands answer "busy" and the automation members that need it fail
    // with a message.
    Program& program = made->program();
    channels = std::make_unique<RemoteChannels>(program.run(), program.remoteHandler(), program.measurement(),
                                                made->window(),
                                                [&program](TDarovHeadTyp head) { program.setHeadByClient(head); });
    channels->start(CommandSocketServer::defaultSocketPath(QString::fromStdString(program.env().exeName)));
  } catch (...) {
    channels.reset();
    made.reset();
    return failedStart(startFailure(std::current_exception()));
  }
  ProgramApp& run = *made;
  RemoteChannels& remote = *channels;
  guard.showSecondaryInstance = [&run](const QString& text) { run.window().showSecondaryInstance(text); };
  // The start-up runs from the event loop, so that the channels are served
  // while it waits. Its boxes come and go before the main window shows (view
  // mode's timed box closes by itself): the last of them closing must not
  // end the program. From the main window's show on, closing it ends it.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  QTimer::singleShot(0, &app, [&run, &remote] {
    const bool started = run.start();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // The peers waiting for an answer read why, before the channel closes.
    if (run.failed()) remote.startFailed(run.failure());
    remote.startupEnded();
    if (!started)
      QCoreApplication::exit(run.failed() ? 1 : 0);
    else if (!run.window().isVisible())
      QCoreApplication::exit(0);  // closed while the start-up still asked
  });
  const int code = QApplication::exec();
  guard.showSecondaryInstance = nullptr;
  // The channels go before the program they address.
  channels.reset();
  made.reset();
  return code;
}

}  // namespace zovo
