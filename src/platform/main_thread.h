#pragma once
// Hand-over of work to the main thread ("run on the main thread and wait").

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tavorel::platform {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Runs fn on the main thread and returns when it has run; an exception fn throws is
  // rethrown here. Called on the main thread it runs fn at once.
  virtual void InvokeAndWait(const std::function<void()>& fn) = 0;
  // Runs the work handed over so far (and, for a GUI loop, pending window events).
  virtual void ProcessPending() = 0;
  virtual bool IsMainThread() const = 0;
};

// Deterministic hand-over for tests and headless tools: the thread that constructs it is the
// main thread, and handed-over work runs only inside ProcessPending (or WaitAndProcess). The
// queue and the wait are a std::mutex and condition variables, so ThreadSanitizer sees every
// hand-over.
class QueuedMainThread final : public MainThread {
 public:
  // `onArrival` runs on the handing thread each time work has been queued, with the queue's
  // lock held: a doorbell for an event loop that should come and run it.
  explicit QueuedMainThread(std::function<void()> onArrival = {});
  void InvokeAndWait(const std::function<void()>& fn) override;
  void ProcessPending() override;
  bool IsMainThread() const override;
  // Blocks the main thread until at least one piece of work has arrived or the time is up,
  // then runs what has arrived. Returns whether anything ran.
  bool WaitAndProcess(std::chrono::milliseconds timeout);

 private:
  struct Job;
  std::thread::id mainId_;
  std::function<void()> onArrival_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Job*> queue_;  // jobs live on the waiting callers' stacks
};

}  // namespace tavorel::platform
