#pragma once
// TComThread: the reader thread of one open link. It owns nothing but its link's state (the
// shared device, the port it was opened on, the status lines at open); the polling itself is
// TDirectGsm's (com_thread.cpp), run on this thread.

#include <atomic>
#include <memory>
#include <string>

#include "direct_driver/comm_device.h"
#include "direct_driver/comm_port.h"
#include "direct_driver/direct_gsm_types.h"
#include "direct_driver/worker_thread.h"

namespace tavorel::direct_driver {

class TComThread final : public TWorkerThread {
 public:
  struct Link {
    std::shared_ptr<TCommDevice> device;  // open
    std::string portName;                 // as it was opened ("COM7")
    TCommPort port = spNone;
    bool skipInit = false;
    bool setupOk = true;  // the line settings were applied
    TLineStatusSet initialLineStatus;
  };

  TComThread(TDirectGsm& owner, platform::Clock& clock, Link link)
      : TWorkerThread(clock), Owner(owner), link_(std::move(link)) {}

  TCommDevice& Device() const { return *link_.device; }
  // The shared device: a caller keeps it while using it, so a close cannot free it under them.
  const std::shared_ptr<TCommDevice>& GetPortHandle() const { return link_.device; }
  const std::string& PortName() const { return link_.portName; }
  TCommPort ConnectedPort() const { return link_.port; }
  bool SkipInit() const { return link_.skipInit; }
  bool SetupOk() const { return link_.setupOk; }
  TLineStatusSet InitialLineStatus() const { return link_.initialLineStatus; }
  // A transaction saw the line fail (the modem hung up): the next read pass faults.
  void MarkDeviceFailed() { deviceFailed_.store(true); }
  bool DeviceFailed() const { return deviceFailed_.load(); }
  using TWorkerThread::Pause;

 protected:
  void Execute() override;

 private:
  TDirectGsm& Owner;
  const Link link_;
  std::atomic<bool> deviceFailed_{false};
};

}  // namespace tavorel::direct_driver
