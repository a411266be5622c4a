#pragma once
// A lock that the thread holding it may take again (a transaction started while another one's
// reply is dispatched), tried in slices so a waiter can do other work between tries. Built on
// a mutex and a condition variable, both of which ThreadSanitizer follows (it does not follow
// the clock-based lock that std::recursive_timed_mutex uses).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavorel::direct_driver {

class TReentrantLock {
 public:
  // True once this thread holds the lock (at once when it held it already); false when
  // another thread still held it after `timeout`.
  bool TryLockFor(std::chrono::milliseconds timeout);
  // Gives up one hold; the last one frees the lock.
  void Unlock();

 private:
  std::mutex mutex_;  // guards the fields below
  std::condition_variable released_;
  std::thread::id owner_;
  int depth_ = 0;
};

// One hold taken already (by TryLockFor), given up at the end of the scope.
class THeldLock {
 public:
  explicit THeldLock(TReentrantLock& lock) : lock_(lock) {}
  ~THeldLock() { lock_.Unlock(); }
  THeldLock(const THeldLock&) = delete;
  THeldLock& operator=(const THeldLock&) = delete;

 private:
  TReentrantLock& lock_;
};

}  // namespace tavorel::direct_driver
