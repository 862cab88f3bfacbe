// Hands work to the GUI thread and waits for it: the script thread runs the
// commands that act on the main window this way.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace zovo {

/// The GUI thread shut the dispatcher down before the work ran.
class EDispatchCancelled : public std::runtime_error {
 public:
  EDispatchCancelled() : std::runtime_error("The program is closing") {}
};

class MainThreadDispatcher {
 public:
  virtual ~MainThreadDispatcher() = default;
  /// Runs `fn` on the GUI thread and returns when it has finished; runs it
  /// directly when called on the GUI thread. An exception of `fn` comes back
  /// to the caller. Throws EDispatchCancelled when the dispatcher was shut
  /// down before `fn` ran. Any thread.
  virtual void invoke(const std::function<void()>& fn) = 0;
  /// Refuses all further work and releases the threads that wait for it,
  /// so that the GUI thread can join them while the program closes. GUI
  /// thread.
  virtual void shutDown() {}
};

/// Everything on the calling thread (a remote caller on the GUI thread,
/// single-threaded tests).
class DirectDispatcher final : public MainThreadDispatcher {
 public:
  void invoke(const std::function<void()>& fn) override { fn(); }
};

/// The dispatcher over the program's event loop: `post` queues a function
/// for the GUI thread's loop and `onMainThread` tells whether the caller is
/// the GUI thread. A call from another thread posts the work and waits for
/// it; shutDown (GUI thread, before it joins a thread that may be waiting
/// here) cancels every waiting and later call, so that the join cannot
/// deadlock.
class QueuedDispatcher final : public MainThreadDispatcher {
 public:
  using Post = std::function<void(std::function<void()>)>;
  QueuedDispatcher(Post post, std::function<bool()> onMainThread);
  ~QueuedDispatcher() override;

  void invoke(const std::function<void()>& fn) override;
  /// Cancels the waiting calls and refuses later ones. GUI thread.
  void shutDown() override;
  bool isShutDown() const;

 private:
  struct Call;
  struct State;
  Post post_;
  std::function<bool()> onMainThread_;
  // Shared with the posted functions, which may run after the dispatcher
  // is gone.
  std::shared_ptr<State> state_;
};

}  // namespace zovo
