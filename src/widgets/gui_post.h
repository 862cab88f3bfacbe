// Work of any thread handed to the GUI thread.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace zovo {

/// Runs functions of any thread on the thread this object lives on (the GUI
/// thread), in the order posted, between the other events as Qt orders
/// them. The functions pass through a lock of our own, not only through
/// Qt's event queue, so that the thread checker sees the hand-over; and the
/// queued call that runs them is Qt's own object, so no event made on
/// another thread reaches an event filter. Functions still waiting when the
/// object goes are dropped.
class GuiPost : public QObject {
  Q_OBJECT

 public:
  explicit GuiPost(QObject* parent = nullptr) : QObject(parent) {}
  /// Any thread.
  void post(std::function<void()> fn);

 private slots:
  void runOldest();

 private:
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
};

/// The application's own queue to its GUI thread, for objects that keep
/// none of their own (views that acquisition threads ask for a repaint).
/// makeAppGuiPost makes it on the GUI thread, a child of the application
/// object, once; postToGuiThread hands it work from any thread and drops
/// the work when there is no queue (not made yet, or the application object
/// has gone).
void makeAppGuiPost();
void postToGuiThread(std::function<void()> fn);

}  // namespace zovo
