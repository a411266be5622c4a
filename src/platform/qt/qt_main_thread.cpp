/*
 * Connects a QueuedMainThread to the Qt event loop. The queue's arrival hook writes to a
 * non-blocking eventfd. A socket notifier on that descriptor fires on the context's thread, and
 * RunArrivedWork then clears the counter and runs the queued work.
 */
#include "platform/qt/qt_main_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace tavorel::platform {

namespace {

int OpenDoorbell() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

}  // namespace

QtMainThread::QtMainThread(QObject* context)
    : context_(context),
      doorbell_(OpenDoorbell()),
      notifier_(doorbell_, QSocketNotifier::Read),
      queue_([this] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(doorbell_, &one, sizeof one);
      }) {
  QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                   [this] { RunArrivedWork(); });
}

QtMainThread::~QtMainThread() {
  // The notifier is switched off before the descriptor it watches is closed.
  notifier_.setEnabled(false);
  ::close(doorbell_);
}

bool QtMainThread::IsMainThread() const {
  return QThread::currentThread() == context_->thread();
}

void QtMainThread::InvokeAndWait(const std::function<void()>& fn) {
  queue_.InvokeAndWait(fn);
}

void QtMainThread::ProcessPending() {
  QCoreApplication::processEvents();
  queue_.ProcessPending();
}

void QtMainThread::RunArrivedWork() {
  std::uint64_t rings = 0;
  [[maybe_unused]] const ssize_t read = ::read(doorbell_, &rings, sizeof rings);
  queue_.ProcessPending();
}

}  // namespace tavorel::platform
