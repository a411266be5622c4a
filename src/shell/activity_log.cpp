/*
 * Takes log lines from any thread and appends them, stamped, to the event list model on the
 * window's thread. Other threads push onto pending_ under the mutex and block in InvokeAndWait
 * until appendPending_ has drained the queue. Window-thread callers drain the queue first, so
 * lines queued earlier keep their place.
 */
#include "shell/activity_log.h"

#include <QDateTime>

#include "platform/text.h"
#include "shell/event_list.h"
#include "shell/qt_text.h"

namespace tavorel::shell {

namespace {

bool IsBlank(const QString& text) {
  return platform::Trim(Utf16View(text)).empty();
}

}  // namespace

ActivityLog::ActivityLog(EventListModel& list, platform::MainThread& mainThread,
                         platform::Clock& clock)
    : list_(list),
      mainThread_(mainThread),
      clock_(clock),
      appendPending_([this] { AppendPending(); }) {}

void ActivityLog::LogEvent(const QString& text) {
  if (IsBlank(text)) return;
  if (mainThread_.IsMainThread()) {
    AppendPending();  // lines handed over earlier come first
    Append({clock_.Now(), text});
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // The time is taken at the call, not when the window's thread appends the line.
    pending_.push_back({clock_.Now(), text});
  }
  mainThread_.InvokeAndWait(appendPending_);
}

void ActivityLog::ClearLog() {
  AppendPending();
  list_.Clear();
}

void ActivityLog::AppendPending() {
  std::deque<Pending> lines;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock and appending outside it keeps the lock short, and the model is
    // touched without holding the lock.
    lines.swap(pending_);
  }
  for (const Pending& line : lines) Append(line);
}

void ActivityLog::Append(const Pending& line) {
  list_.Append(Stamp(line.time) + line.text);
}

QString ActivityLog::Stamp(std::chrono::system_clock::time_point time) {
  const auto second = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch());
  // Stamps are cached per whole second; stampSecond_ starts at -1, which forces the first
  // conversion.
  if (second != stampSecond_) {
    stampSecond_ = second;
    stamp_ = QDateTime::fromSecsSinceEpoch(second.count()).toString(QStringLiteral("HH:mm:ss  "));
  }
  return stamp_;
}

}  // namespace tavorel::shell
