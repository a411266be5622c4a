/*
 * Hands a function from any thread to the main thread and blocks until it has run there. A calling
 * thread queues a Job that lives on its own stack, rings `onArrival_`, and sleeps on the job's
 * condition variable. The main thread drains the queue in ProcessPending and runs each function
 * with the lock released. An exception thrown by the function travels back through the Job and is
 * rethrown in the caller.
 */
#include "platform/main_thread.h"

#include <exception>
#include <utility>

namespace tavorel::platform {

struct QueuedMainThread::Job {
  const std::function<void()>* fn = nullptr;
  std::exception_ptr error;
  bool done = false;
  std::condition_variable finished;
};

QueuedMainThread::QueuedMainThread(std::function<void()> onArrival)
    : mainId_(std::this_thread::get_id()), onArrival_(std::move(onArrival)) {}

bool QueuedMainThread::IsMainThread() const {
  return std::this_thread::get_id() == mainId_;
}

void QueuedMainThread::InvokeAndWait(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  Job job;
  job.fn = &fn;
  std::unique_lock lock(mutex_);
  queue_.push_back(&job);
  arrived_.notify_all();
  if (onArrival_) onArrival_();
  // The predicate makes a spurious wakeup go back to sleep, so the caller returns only after
  // `done` is set.
  job.finished.wait(lock, [&] { return job.done; });
  if (job.error) std::rethrow_exception(job.error);
}

void QueuedMainThread::ProcessPending() {
  std::unique_lock lock(mutex_);
  while (!queue_.empty()) {
    Job* job = queue_.front();
    queue_.pop_front();
    lock.unlock();
    try {
      (*job->fn)();
    } catch (...) {
      job->error = std::current_exception();
    }
    // `done` is set and notified only while the lock is held, so the waiter cannot check `done`
    // between these two steps and miss the wakeup. The waiter can wake, and its Job can vanish,
    // only after the lock is released. After this point the loop never touches `job` again.
    lock.lock();
    job->done = true;
    job->finished.notify_all();
  }
}

bool QueuedMainThread::WaitAndProcess(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [&] { return !queue_.empty(); })) return false;
  }
  ProcessPending();
  return true;
}

}  // namespace tavorel::platform
