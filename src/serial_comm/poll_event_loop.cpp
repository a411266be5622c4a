/*
 * Implements the event source and the main-thread job queue on top of poll(). Read watches and
 * timers are map entries under ids taken from one counter. The Watch and Timer handles erase their
 * entry when destroyed, and callbacks are held in shared_ptr so that a copy keeps one alive while
 * its entry is erased mid-call. Work posted from another thread writes to an eventfd that poll
 * also watches, so a blocking poll wakes at once.
 */
#include "serial_comm/poll_event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/clock.h"

namespace tavorel::serial_comm {

class PollEventLoop::Watch final : public ReadWatch {
 public:
  Watch(PollEventLoop& loop, std::uint64_t id) : loop_(loop), id_(id) {}
  ~Watch() override { loop_.watches_.erase(id_); }

 private:
  PollEventLoop& loop_;
  std::uint64_t id_;
};

class PollEventLoop::Timer final : public OneShotTimer {
 public:
  Timer(PollEventLoop& loop, std::uint64_t id) : loop_(loop), id_(id) {}
  ~Timer() override { loop_.timers_.erase(id_); }
  void Start(std::chrono::milliseconds interval) override {
    // Negative intervals count as 0; due is an absolute value on the clock's TickCount scale, to
    // which the milliseconds are added.
    const auto ms = static_cast<std::uint64_t>(std::max<std::int64_t>(interval.count(), 0));
    loop_.timers_.at(id_).due = loop_.clock_.TickCount() + ms;
  }
  void Stop() override { loop_.timers_.at(id_).due.reset(); }
  bool IsActive() const override { return loop_.timers_.at(id_).due.has_value(); }

 private:
  PollEventLoop& loop_;
  std::uint64_t id_;
};

PollEventLoop::PollEventLoop(platform::Clock& clock)
    : clock_(clock), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), jobs_([this] { Wake(); }) {
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

PollEventLoop::~PollEventLoop() {
  ::close(wakeFd_);
}

std::unique_ptr<ReadWatch> PollEventLoop::WatchReadable(int fd, std::function<void()> ready) {
  const std::uint64_t id = nextId_++;
  watches_[id] = {fd, std::make_shared<std::function<void()>>(std::move(ready))};
  return std::make_unique<Watch>(*this, id);
}

std::unique_ptr<OneShotTimer> PollEventLoop::CreateTimer(std::function<void()> elapsed) {
  const std::uint64_t id = nextId_++;
  timers_[id] = {std::make_shared<std::function<void()>>(std::move(elapsed)), std::nullopt};
  return std::make_unique<Timer>(*this, id);
}

void PollEventLoop::InvokeAndWait(const std::function<void()>& fn) {
  jobs_.InvokeAndWait(fn);
}

void PollEventLoop::ProcessPending() {
  ProcessEvents(idleWait_);
}

bool PollEventLoop::IsMainThread() const {
  return jobs_.IsMainThread();
}

void PollEventLoop::Wake() {
  const std::uint64_t one = 1;
  // Adding 1 to the eventfd counter makes it readable; the count itself is never used.
  [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

// Fires every timer due now, earliest first. A callback may start, stop or destroy any timer.
bool PollEventLoop::RunDueTimers() {
  bool ran = false;
  for (;;) {
    const std::uint64_t now = clock_.TickCount();
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      // The strict < keeps the lowest id among equal due times, since the map is ordered by id.
      if (it->second.due && *it->second.due <= now &&
          (next == timers_.end() || *it->second.due < *next->second.due)) {
        next = it;
      }
    }
    if (next == timers_.end()) return ran;
    // due is cleared before the call so the callback can re-arm its own timer, and `now` is read
    // again for each round.
    next->second.due.reset();
    const Callback elapsed = next->second.elapsed;  // the timer may go away inside
    (*elapsed)();
    ran = true;
  }
}

std::optional<std::uint64_t> PollEventLoop::NextDue() const {
  std::optional<std::uint64_t> next;
  for (const auto& [id, timer] : timers_) {
    if (timer.due && (!next || *timer.due < *next)) next = timer.due;
  }
  return next;
}

void PollEventLoop::PollAndDispatch(std::chrono::milliseconds wait) {
  // fds[0] is always the eventfd; watch i sits at fds[i + 1], with its id in ids[i].
  std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
  std::vector<std::uint64_t> ids;
  for (const auto& [id, watch] : watches_) {
    fds.push_back({watch.fd, POLLIN, 0});
    ids.push_back(id);
  }
  std::int64_t timeout = std::max<std::int64_t>(wait.count(), 0);
  if (const auto due = NextDue()) {
    const std::uint64_t now = clock_.TickCount();
    // The wait is cut to the nearest timer; e.g. a 500 ms wait with a timer due in 40 ms polls for
    // 40 ms.
    timeout =
        std::min<std::int64_t>(timeout, *due > now ? static_cast<std::int64_t>(*due - now) : 0);
  }
  if (::poll(fds.data(), fds.size(), static_cast<int>(timeout)) <= 0) return;  // none or EINTR
  if (fds[0].revents != 0) {
    std::uint64_t count = 0;
    // One read resets the eventfd counter to zero, however many wakes were written.
    [[maybe_unused]] const auto got = ::read(wakeFd_, &count, sizeof count);
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (fds[i + 1].revents == 0) continue;
    const auto it = watches_.find(ids[i]);
    if (it == watches_.end()) continue;  // removed by an earlier callback of this round
    const Callback ready = it->second.ready;
    (*ready)();
  }
}

void PollEventLoop::ProcessEvents(std::chrono::milliseconds wait) {
  jobs_.ProcessPending();
  const bool ranTimers = RunDueTimers();
  // Once timers have run, poll only looks without waiting, so jobs they posted and timers that
  // became due are handled in this same call by the second pass.
  PollAndDispatch(ranTimers ? std::chrono::milliseconds(0) : wait);
  jobs_.ProcessPending();
  RunDueTimers();
}

}  // namespace tavorel::serial_comm
