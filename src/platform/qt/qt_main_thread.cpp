#include "platform/qt/qt_main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>

namespace tavorel::platform {

QtMainThread::QtMainThread(QObject* context) : context_(context) {}

bool QtMainThread::IsMainThread() const {
  return QThread::currentThread() == context_->thread();
}

void QtMainThread::InvokeAndWait(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      context_,
      [&] {
        try {
          fn();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

void QtMainThread::ProcessPending() {
  QCoreApplication::processEvents();
}

}  // namespace tavorel::platform
