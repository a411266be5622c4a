/*
 * Runs the reconnect loop and manages the threads that run it. StartReconnectThread creates a
 * thread only when none is current and the driver is not being destroyed. StopReconnectThread
 * moves the current thread to FRetiredReconnects and only asks it to stop; a later start waits for
 * retired threads that have ended.
 */
#include "direct_driver/reconnect_thread.h"

#include "direct_driver/direct_gsm.h"

namespace tavorel::direct_driver {

void TReconnectThread::Execute() {
  Owner.RunReconnect(*this);
}

void TDirectGsm::RunReconnect(TReconnectThread& self) {
  // The loop ends on a stop request, when AutoReconnect is off, when the fault has cleared, or
  // after Open succeeds.
  while (!self.StopRequested() && FAutoReconnect.load() && FIsFaulted.load()) {
    try {
      // Open is tried only while the port exists.
      if (IsExistingCommPort(CommPortToString(Port())) && Open(false)) return;
    } catch (const std::exception&) {
      // the port is back but cannot be opened yet: the next round tries again
    }
    if (!self.Pause(std::chrono::milliseconds(FAutoReconnectCheckInterval.load()))) return;
  }
}

void TDirectGsm::StartReconnectThread() {
  std::vector<std::shared_ptr<TReconnectThread>> ended;
  {
    std::lock_guard lock(FLinkMutex);
    if (ReconnectThread || FDestroying) return;
    auto& retired = FRetiredReconnects;
    for (auto it = retired.begin(); it != retired.end();) {
      if ((*it)->Ended()) {
        ended.push_back(std::move(*it));
        it = retired.erase(it);
      } else {
        ++it;
      }
    }
    ReconnectThread = std::make_shared<TReconnectThread>(*this, FTimeSource);
    ReconnectThread->SetNice(NiceOfPriority());
    ReconnectThread->Start();
  }
  // Ended threads are waited for after FLinkMutex is released, so the lock is never held during
  // the wait.
  for (const auto& thread : ended) thread->WaitForEnd(nullptr);
}

void TDirectGsm::StopReconnectThread() {
  std::shared_ptr<TReconnectThread> thread;
  {
    std::lock_guard lock(FLinkMutex);
    thread = std::move(ReconnectThread);
    ReconnectThread.reset();
    if (thread) FRetiredReconnects.push_back(thread);
  }
  // The stop is only requested, outside the lock; the thread stays retired until a later start
  // finds it ended.
  if (thread) thread->RequestStop();
}

}  // namespace tavorel::direct_driver
