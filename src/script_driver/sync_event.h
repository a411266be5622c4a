#pragma once
// A signal a synchronous wait looks at: set by the reply handling, taken by the waiter. With
// manual reset it stays set until Reset; with auto reset the waiter that sees it clears it.
// Atomic, so whichever thread sets it, the waiter sees it.

#include <atomic>

namespace tavorel::script_driver {

class SyncEvent {
 public:
  explicit SyncEvent(bool manualReset) : manualReset_(manualReset) {}
  void Set() { set_.store(true); }
  void Reset() { set_.store(false); }
  bool IsSet() const { return set_.load(); }
  // True when set; an auto-reset event is cleared by it.
  bool TryTake() { return manualReset_ ? set_.load() : set_.exchange(false); }

 private:
  const bool manualReset_;
  std::atomic<bool> set_{false};
};

}  // namespace tavorel::script_driver
