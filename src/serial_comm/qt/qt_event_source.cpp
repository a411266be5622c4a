/*
 * Builds the event source on Qt objects parented to the context: each watch owns a QSocketNotifier
 * and each timer owns a single-shot QTimer. Each callback is connected with that object as the
 * receiver, so disconnecting the object silences the callback. A wrapper's destructor disables or
 * stops its object and passes it to Retire. QPointer lets a wrapper see when the context has
 * already deleted the object, and then the wrapper's calls do nothing.
 */
#include "serial_comm/qt/qt_event_source.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <utility>

namespace tavorel::serial_comm {
namespace {

// Deleting a notifier or timer inside its own signal is not safe in Qt; both are silenced at
// once and deleted by the loop.
template <typename T>
void Retire(QPointer<T>& object) {
  if (!object) return;
  // The connections are cut first, so no signal emitted before the deferred deletion can reach the
  // callback.
  object->disconnect();
  object->deleteLater();
  object.clear();
}

class QtReadWatch final : public ReadWatch {
 public:
  QtReadWatch(int fd, QObject* context, std::function<void()> ready)
      : notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, context)) {
    QObject::connect(notifier_.data(), &QSocketNotifier::activated, notifier_.data(),
                     [ready = std::move(ready)] { ready(); });
  }
  ~QtReadWatch() override {
    if (notifier_) notifier_->setEnabled(false);
    Retire(notifier_);
  }

 private:
  QPointer<QSocketNotifier> notifier_;
};

class QtOneShotTimer final : public OneShotTimer {
 public:
  QtOneShotTimer(QObject* context, std::function<void()> elapsed) : timer_(new QTimer(context)) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.data(), &QTimer::timeout, timer_.data(),
                     [elapsed = std::move(elapsed)] { elapsed(); });
  }
  ~QtOneShotTimer() override {
    if (timer_) timer_->stop();
    Retire(timer_);
  }
  void Start(std::chrono::milliseconds interval) override {
    if (timer_) timer_->start(interval);
  }
  void Stop() override {
    if (timer_) timer_->stop();
  }
  // Also false once the context has deleted the timer.
  bool IsActive() const override { return timer_ && timer_->isActive(); }

 private:
  QPointer<QTimer> timer_;
};

}  // namespace

QtEventSource::QtEventSource(QObject* context) : context_(context) {}

std::unique_ptr<ReadWatch> QtEventSource::WatchReadable(int fd, std::function<void()> ready) {
  return std::make_unique<QtReadWatch>(fd, context_, std::move(ready));
}

std::unique_ptr<OneShotTimer> QtEventSource::CreateTimer(std::function<void()> elapsed) {
  return std::make_unique<QtOneShotTimer>(context_, std::move(elapsed));
}

}  // namespace tavorel::serial_comm
