#pragma once
// Main-thread hand-over on a running Qt event loop.

#include <QObject>

#include "platform/main_thread.h"

namespace tavorel::platform {

// Hands work to the thread of `context` (normally the application object) through the Qt event
// loop and waits for it with a blocking queued call.
class QtMainThread final : public MainThread {
 public:
  explicit QtMainThread(QObject* context);
  void InvokeAndWait(const std::function<void()>& fn) override;
  void ProcessPending() override;
  bool IsMainThread() const override;

 private:
  QObject* context_;
};

}  // namespace tavorel::platform
