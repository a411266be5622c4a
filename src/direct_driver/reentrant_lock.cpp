/*
 * owner_ and depth_ change only under mutex_. Other threads wait on released_ until owner_ is the
 * empty id, while the owner's repeated takes only raise depth_.
 */
#include "direct_driver/reentrant_lock.h"

namespace tavorel::direct_driver {

bool TReentrantLock::TryLockFor(std::chrono::milliseconds timeout) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  if (owner_ != self &&
      !released_.wait_for(lock, timeout, [this] { return owner_ == std::thread::id(); })) {
    return false;
  }
  owner_ = self;
  ++depth_;
  return true;
}

void TReentrantLock::Unlock() {
  std::lock_guard lock(mutex_);
  // Only the last hold clears the owner and wakes one waiter.
  if (--depth_ > 0) return;
  owner_ = std::thread::id();
  released_.notify_one();
}

}  // namespace tavorel::direct_driver
