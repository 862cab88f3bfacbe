// The automation run object and its thread.
#include "remote/udrix.h"

#include <chrono>

#include "model/frames.h"
#include "remote/image_writers.h"
#include "remote/remote_paths.h"

namespace zovo {

TUdrix::TUdrix(VexmoHost& host, UdrixEnv env) : TEbrin(host), env_(std::move(env)) {
  thread_ = std::jthread([this](std::stop_token stop) { threadMain(stop); });
}

TUdrix::~TUdrix() {
  *alive_ = false;
  thread_.request_stop();
  // The thread may wait for the event: wake it (the program is ending).
  if (env_.newOLE) env_.newOLE->set();
  if (thread_.joinable()) thread_.join();
}

void TUdrix::handleOLE(bool enable) {
  {
    std::lock_guard lock(mu_);
    resumed_ = enable;
  }
  cv_.notify_all();
}

std::filesystem::path TUdrix::runFile(const std::string& suffix) {
  const std::filesystem::path folder = resolveRemoteFolder(host().dataFolder(), Path);
  const std::string name = checkRemoteNamePart(MTP_Code, "MTP_CODE") + "_" + checkRemoteNamePart(ID, "ID") + suffix;
  return folder / name;
}

void TUdrix::writeRunImage(const Bildfeld* frame, const std::string& suffix) {
  // The images are at full scale: the display shift makes them 8-bit.
  saveTiff(frame, runFile(suffix).string(), displayShift());
}

bool TUdrix::resumed() {
  std::lock_guard lock(mu_);
  return resumed_;
}

void TUdrix::endPass() {
  // Each ordered pass holds one busy count. The order is taken back before
  // BUSY falls, so that a client that waits for BUSY to fall and then orders
  // the next run is never swallowed; a RUN that came during this pass keeps
  // the order standing, and its pass follows.
  if (env_.newOLE && busy <= 1) env_.newOLE->reset();
  // Counted before BUSY falls, so that whoever saw it fall sees the pass.
  ++passes_;
  setBusy(false);
}

void TUdrix::saveNIR() { writeRunImage(host().headerIRFrame(), "_NIR"); }

void TUdrix::execute(std::function<void(bool idle)> finished) {
  lastRunError.clear();
  // Ends the run: the image of the action, then the busy count goes back.
  auto end = [this, finished, alive = std::weak_ptr<bool>(alive_)](const std::function<void()>& writeImage) {
    const std::shared_ptr<bool> a = alive.lock();
    if (!a || !*a) return;
    try {
      writeImage();
    } catch (const std::exception& e) {
      lastRunError = e.what();
    } catch (...) {
      lastRunError = "unknown error";
    }
    endPass();
    finished(false);
  };
  // A record that was not made writes no image: the run says why.
  auto afterRecord = [end](std::function<void()> writeImage) {
    return [end, writeImage = std::move(writeImage)](const RecordEnd& r) {
      if (r.status == RecordEnd::Made)
        end(writeImage);
      else
        end([why = r.status == RecordEnd::Busy ? std::string("busy") : r.why] {
          throw RemoteCommandError(why.empty() ? std::string("No record was made") : why);
        });
    };
  };
  try {
    switch (RunAction) {
      case TUdrixAction::doNothing:
        finished(true);
        return;
      case TUdrixAction::doFo:
        // An Ft record; the file holds the F image it has just taken.
        host().measureFt(afterRecord([this] {
          fetchFrame(RemoteImage::F);
          writeRunImage(IV_Frame.get(), "_Fo");
        }));
        return;
      case TUdrixAction::doFm:
        host().measureFoFm(
            afterRecord([this] { writeRunImage(env_.headerFmFrame ? env_.headerFmFrame() : nullptr, "_Fmax"); }));
        return;
      case TUdrixAction::doFvFm:
        host().satPulse(afterRecord([this] {
          fetchFrame(RemoteImage::FvFm);
          writeRunImage(IV_Frame.get(), "_FvFm");
        }));
        return;
      case TUdrixAction::doNIR:
        host().measureNIR(3);
        end([this] { saveNIR(); });
        return;
    }
  } catch (const std::exception& e) {
    // The measurement could not start: the run ends at once.
    end([msg = std::string(e.what())] { throw RemoteCommandError(msg); });
    return;
  }
  finished(true);
}

bool TUdrix::onGui(std::stop_token stop, std::function<void(std::function<void()> done)> work) {
  struct Pass {
    std::mutex mu;
    std::condition_variable_any cv;
    bool done = false;
  };
  auto pass = std::make_shared<Pass>();
  env_.post([this, pass, work = std::move(work), alive = std::weak_ptr<bool>(alive_)] {
    auto signal = [pass] {
      {
        std::lock_guard lock(pass->mu);
        pass->done = true;
      }
      pass->cv.notify_all();
    };
    const std::shared_ptr<bool> a = alive.lock();
    if (!a || !*a) return signal();
    work(signal);
  });
  std::unique_lock lock(pass->mu);
  return pass->cv.wait(lock, stop, [&] { return pass->done; }) && !stop.stop_requested();
}

void TUdrix::threadMain(std::stop_token stop) {
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(mu_);
      if (!cv_.wait(lock, stop, [this] { return resumed_; })) return;
    }
    env_.newOLE->wait();
    if (stop.stop_requested()) return;
    bool idle = false;
    const bool goOn = onGui(stop, [this, &idle](std::function<void()> done) {
      execute([&idle, done](bool i) {
        idle = i;
        done();
      });
    });
    if (!goOn) return;
    if (idle) {
      // A run without action lasts a second, then takes back its busy count.
      if (!env_.clock->sleepFor(std::chrono::seconds(1), stop)) return;
      if (!onGui(stop, [this](std::function<void()> done) {
            endPass();
            done();
          }))
        return;
    }
  }
}

}  // namespace zovo
