#pragma once
// The event list's log: time-stamped lines ("09:05:03  GSM disconnected.") from any thread.
// The list belongs to the window's thread. A caller on another thread (the direct driver's
// reader) queues its line under pending_'s lock and waits, through the main-thread hand-over,
// until the window's thread has appended it; a window thread that is itself waiting (in a
// driver's Close) serves the hand-over from ProcessPending. Lines keep the order of the calls.

#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/clock.h"
#include "platform/main_thread.h"

namespace tavorel::shell {

class EventListModel;

class ActivityLog {
 public:
  // Constructed on the window's thread, which mainThread must name.
  ActivityLog(EventListModel& list, platform::MainThread& mainThread, platform::Clock& clock);
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;

  // Any thread. A text that is only blanks and control characters is not logged.
  void LogEvent(const QString& text);
  // Window's thread only.
  void ClearLog();

 private:
  struct Pending {
    std::chrono::system_clock::time_point time;
    QString text;
  };

  void AppendPending();  // window's thread
  void Append(const Pending& line);
  QString Stamp(std::chrono::system_clock::time_point time);

  EventListModel& list_;
  platform::MainThread& mainThread_;
  platform::Clock& clock_;
  const std::function<void()> appendPending_;  // made once here, read by the hand-over

  std::mutex mutex_;
  std::deque<Pending> pending_;  // guarded by mutex_

  // The last stamp made (window's thread): one conversion per second, not per line.
  std::chrono::seconds stampSecond_{-1};
  QString stamp_;
};

}  // namespace tavorel::shell
