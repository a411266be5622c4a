#pragma once
// TReconnectThread: after a fault, retries Open every AutoReconnectCheckInterval ms while
// AutoReconnect is on and the driver is faulted (TDirectGsm::RunReconnect, on this thread).

#include "direct_driver/worker_thread.h"

namespace tavorel::direct_driver {

class TDirectGsm;

class TReconnectThread final : public TWorkerThread {
 public:
  TReconnectThread(TDirectGsm& owner, platform::Clock& clock)
      : TWorkerThread(clock), Owner(owner) {}
  using TWorkerThread::Pause;

 protected:
  void Execute() override;

 private:
  TDirectGsm& Owner;
};

}  // namespace tavorel::direct_driver
