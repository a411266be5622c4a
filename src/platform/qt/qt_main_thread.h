#pragma once
// Main-thread hand-over on a running Qt event loop.

#include <QObject>
#include <QSocketNotifier>

#include "platform/main_thread.h"

namespace tavorel::platform {

// Hands work to the thread of `context` (normally the application object) and waits for it.
// The work travels through a QueuedMainThread (a std::mutex queue and condition variables, which
// ThreadSanitizer sees); the event loop is only woken, by an eventfd doorbell that a socket
// notifier watches. Qt's own cross-thread calls are not used: their locks are invisible to
// ThreadSanitizer, which would take every such hand-over for a race.
class QtMainThread final : public MainThread {
 public:
  // Construct on the thread of `context`: that thread is the main thread. Destroy it only after
  // every thread that hands it work has ended.
  explicit QtMainThread(QObject* context);
  ~QtMainThread() override;
  QtMainThread(const QtMainThread&) = delete;
  QtMainThread& operator=(const QtMainThread&) = delete;

  void InvokeAndWait(const std::function<void()>& fn) override;
  void ProcessPending() override;
  bool IsMainThread() const override;

 private:
  void RunArrivedWork();

  QObject* context_;
  int doorbell_;  // eventfd: written by a handing thread, read on the main thread
  QSocketNotifier notifier_;
  QueuedMainThread queue_;
};

}  // namespace tavorel::platform
