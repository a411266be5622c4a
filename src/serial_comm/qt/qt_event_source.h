#pragma once
// The serial component's event source on a running Qt event loop: a QSocketNotifier per
// watched descriptor and a single-shot QTimer per timer, living on the thread of `context`
// (the main thread).

#include <QObject>

#include "serial_comm/event_source.h"

namespace tavorel::serial_comm {

class QtEventSource final : public EventSource {
 public:
  // Notifiers and timers are children of `context`, so none outlives it.
  explicit QtEventSource(QObject* context);
  std::unique_ptr<ReadWatch> WatchReadable(int fd, std::function<void()> ready) override;
  std::unique_ptr<OneShotTimer> CreateTimer(std::function<void()> elapsed) override;

 private:
  QObject* context_;
};

}  // namespace tavorel::serial_comm
