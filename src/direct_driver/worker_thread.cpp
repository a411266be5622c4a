/*
 * Runs a subclass's Execute on a thread of its own and coordinates its end. Run records the
 * thread's ids and niceness under mutex_, then sets ended_ and wakes changed_. RequestStop sets
 * stop_ and wakes changed_, so that Pause ends early. WaitForEnd and the destructor each take
 * thread_ out under mutex_ before joining, so only one caller joins it.
 */
#include "direct_driver/worker_thread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace tavorel::direct_driver {

namespace {
// How often a wait on the main thread runs the hand-over.
constexpr std::chrono::milliseconds kServeSlice{5};
}  // namespace

TWorkerThread::~TWorkerThread() {
  RequestStop();
  // Joined outside the lock, since Run must take mutex_ to finish.
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    thread.swap(thread_);
  }
  if (thread.joinable()) thread.join();
}

void TWorkerThread::Start() {
  std::lock_guard lock(mutex_);
  thread_ = std::thread([this] { Run(); });
}

void TWorkerThread::SetNice(int nice) {
  std::lock_guard lock(mutex_);
  nice_ = nice;
  // tid_ is 0 outside Execute; then only nice_ is stored, and Run applies it at start.
  if (tid_ != 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), nice);
}

void TWorkerThread::Run() {
  id_.store(std::this_thread::get_id());
  {
    std::lock_guard lock(mutex_);
    tid_ = static_cast<int>(::gettid());
    if (nice_ != 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), nice_);
  }
  Execute();
  std::lock_guard lock(mutex_);
  tid_ = 0;
  ended_ = true;
  changed_.notify_all();
}

void TWorkerThread::RequestStop() {
  std::lock_guard lock(mutex_);
  stop_.store(true);
  changed_.notify_all();
}

bool TWorkerThread::Ended() {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool TWorkerThread::Pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // Negated: true when the whole pause passed without a stop request.
  return !clock_.WaitFor(changed_, lock, duration, [this] { return stop_.load(); });
}

void TWorkerThread::WaitForEnd(platform::MainThread* mainThread) {
  const bool serve = mainThread != nullptr && mainThread->IsMainThread();
  std::unique_lock lock(mutex_);
  if (!thread_.joinable() && !ended_) return;  // never started
  while (!ended_) {
    if (!serve) {
      changed_.wait(lock, [this] { return ended_; });
      break;
    }
    // On the main thread it waits in 5 ms slices. Between them it releases the lock and runs
    // ProcessPending, which serves hand-overs the worker may be waiting on.
    if (changed_.wait_for(lock, kServeSlice, [this] { return ended_; })) break;
    lock.unlock();
    mainThread->ProcessPending();
    lock.lock();
  }
  std::thread thread;
  thread.swap(thread_);
  lock.unlock();
  if (thread.joinable()) thread.join();
}

}  // namespace tavorel::direct_driver
