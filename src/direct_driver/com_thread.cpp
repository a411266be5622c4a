// The reader thread: after the link is set up and the modem initialised, one read pass every
// Delay ms (line watch, waiting bytes, presence of the port), the dispatch of what it read,
// faults, and the end of its link.
#include "direct_driver/com_thread.h"

#include "direct_driver/direct_gsm.h"
#include "platform/date_time.h"

namespace tavorel::direct_driver {

void TComThread::Execute() {
  Owner.RunReader(*this);
}

void TDirectGsm::RunReader(TComThread& link) {
  if (!link.SetupOk() && !FSkipSetupFailed.load()) {
    CloseLink(link);
  } else {
    if (!link.SkipInit()) {
      try {
        InitGSMModem();
      } catch (const std::exception& error) {
        // A close during the initialisation ends it with "not open": no news then.
        if (!link.StopRequested()) ReportThreadError(error.what());
      } catch (...) {
        ReportThreadError("unknown error on the reader thread");
      }
    }
    ReaderLoop(link);
  }
  FinishLink(link);
}

void TDirectGsm::ReaderLoop(TComThread& link) {
  while (!link.StopRequested() && link.Device().IsOpen()) {
    try {
      std::string chunk;
      const PassResult result = ReaderPass(link, chunk);
      const bool paused = result == PassResult::kPaused;
      if (result == PassResult::kFault ||
          (result == PassResult::kQuiet && !PortStillListed(link))) {
        RaiseFault(link);
        return;
      }
      if (!chunk.empty() && FLog.load()) WriteLog(chunk, true);
      bool waiting = false;
      {
        std::lock_guard lock(FReadBufferMutex);
        waiting = !FReadBuffer.empty();
      }
      if (!paused && waiting) RunOnMainThreadIfSynchronized([this] { ProcessReadBuffer(); });
    } catch (const std::exception& error) {
      // A handler that failed, a log that cannot be written: reported, and the reader goes on.
      ReportThreadError(error.what());
    } catch (...) {
      ReportThreadError("unknown error on the reader thread");
    }
    link.Pause(std::chrono::milliseconds(FDelay.load()));
  }
}

// One pass on the port under FCriticalSection. A fault is raised by the caller after the lock
// is released, so a handler that waits for another thread never holds up a transaction that
// waits for the pass; the port list is read outside the lock too.
TDirectGsm::PassResult TDirectGsm::ReaderPass(TComThread& link, std::string& chunk) {
  std::lock_guard pass(FCriticalSection);
  if (FPauseThread.load() > 0 || link.StopRequested()) return PassResult::kPaused;
  TCommDevice& device = link.Device();

  const TLineStatusSet lines = GetLineStatus(device);
  if (FLineStatus.exchange(lines.Bits()) != lines.Bits() && FCloseWhenLineStatusIsZero.load() &&
      lines.Empty() && !link.InitialLineStatus().Empty()) {
    return PassResult::kFault;
  }
  std::size_t count = 0;
  // A line that hung up (the modem went away, the device was unplugged) is a fault too.
  if (link.DeviceFailed() || !device.BytesWaiting(count)) return PassResult::kFault;
  if (count == 0) return PassResult::kQuiet;

  chunk.resize(count);
  std::size_t got = 0;
  if (!device.Read(chunk.data(), count, got)) return PassResult::kFault;
  chunk.resize(got);
  FLastReceived.store(platform::LocalDateTime(FTimeSource.Now()));
  if (chunk.empty()) return PassResult::kQuiet;
  // The bytes as they came: message texts and names keep their case.
  AppendReadBuffer(chunk);
  return PassResult::kRead;
}

bool TDirectGsm::PortStillListed(const TComThread& link) const {
  return FDelay.load() < FMinCheckDisconnectedInterval.load() ||
         IsExistingCommPort(link.PortName());
}

void TDirectGsm::RunOnMainThreadIfSynchronized(const std::function<void()>& fn) {
  if (FNeedSynchronization.load() && FMainThread != nullptr) {
    FMainThread->InvokeAndWait(fn);
  } else {
    fn();
  }
}

void TDirectGsm::RaiseFault(TComThread& link) {
  FIsFaulted.store(true);
  try {
    RunOnMainThreadIfSynchronized([&] { DoFault(link.ConnectedPort()); });
  } catch (const std::exception& error) {
    ReportThreadError(error.what());
  }
  CloseLink(link);
  // Started once the link is retired, so its first attempt already finds the port free.
  if (FAutoReconnect.load() && FIsFaulted.load()) StartReconnectThread();
}

void TDirectGsm::DoFault(TCommPort port) {
  if (OnFault) OnFault(*this, port);
}

void TDirectGsm::FinishLink(TComThread& link) {
  bool connected = false;
  {
    std::lock_guard lock(FLinkMutex);
    connected = !FDestroying && FConnectedLink == &link;
  }
  if (connected && OnDisconnect) {
    try {
      OnDisconnect(*this, link.ConnectedPort());
    } catch (...) {
      // the link ends whatever its handler does
    }
  }
  link.Device().Purge(platform::kPurgeRx | platform::kPurgeTx);
  link.Device().Close();
  std::lock_guard lock(FLinkMutex);
  if (FConnectedLink == &link) {
    ConnectedTo = spNone;
    FConnectedLink = nullptr;
  }
}

void TDirectGsm::ReportThreadError(const std::string& what) {
  try {
    if (OnError) OnError(*this, what);
  } catch (...) {
    // nothing left to report it to
  }
}

}  // namespace tavorel::direct_driver
