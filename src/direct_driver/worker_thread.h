#pragma once
// A thread of the direct driver that stops on request. Its pauses end early once a stop is
// asked for, and whoever waits for its end keeps the main thread's hand-over served, so a
// thread that waits for the main thread can always finish.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/main_thread.h"

namespace tavorel::direct_driver {

class TWorkerThread {
 public:
  explicit TWorkerThread(platform::Clock& clock) : clock_(clock) {}
  // Asks the thread to stop and joins it. The owner waits for the end first (WaitForEnd), so
  // this never blocks long, and it never runs on the thread itself.
  virtual ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // Runs Execute on a new thread.
  void Start();
  // The thread's scheduling niceness (0 normal, 19 lowest); applied at start and at once
  // while running. Values the system refuses (raising needs permission) leave it as it is.
  void SetNice(int nice);
  void RequestStop();
  bool StopRequested() const { return stop_.load(); }
  bool IsCurrentThread() const { return std::this_thread::get_id() == id_.load(); }
  // Execute has returned.
  bool Ended();
  // Waits until Execute has returned and joins. On the main thread of `mainThread` the wait
  // runs its hand-over meanwhile. Safe from several threads at once.
  void WaitForEnd(platform::MainThread* mainThread);

 protected:
  virtual void Execute() = 0;
  // A pause of `duration` on the clock that ends early on a stop request; false when stopped.
  bool Pause(std::chrono::milliseconds duration);

 private:
  void Run();

  platform::Clock& clock_;
  std::atomic<bool> stop_{false};
  std::atomic<std::thread::id> id_{};
  std::mutex mutex_;  // guards the fields below
  std::condition_variable changed_;
  bool ended_ = false;
  int nice_ = 0;
  int tid_ = 0;  // the system's id of the thread while Execute runs
  std::thread thread_;
};

}  // namespace tavorel::direct_driver
