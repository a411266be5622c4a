#pragma once
// The direct driver against the simulated modem: a virtual port COM7 in a temporary port map
// (and no devices of the machine), the modem answering on it, the driver on a clock whose
// pauses run fast, and a thread-safe log of the driver's events.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "direct_driver/direct_gsm.h"
#include "modem.h"
#include "platform/clock.h"
#include "platform/main_thread.h"
#include "platform/serial_port.h"
#include "platform/virtual_port.h"
#include "support/fast_pause_clock.h"
#include "support/port_locker.h"
#include "support/temp_port_map.h"

namespace tavorel::direct_driver {

// Events as lines ("connect COM7", "receive \r\nRING\r\n"), in the order they were raised.
class EventLog {
 public:
  void Add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    changed_.notify_all();
  }
  std::vector<std::string> Entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Waits (20 s at most, a safety limit) until `done` holds for the entries so far (it runs
  // under the log's lock: it looks at its argument only).
  bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done(entries_); });
  }
  bool WaitFor(const std::string& entry) {
    return WaitUntil([&](const auto& entries) {
      return std::find(entries.begin(), entries.end(), entry) != entries.end();
    });
  }
  // Entries starting with `prefix`.
  std::vector<std::string> With(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : Entries()) {
      if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
    }
    return found;
  }
  // All received text, joined in order.
  std::string Received() { return ReceivedIn(Entries()); }
  static std::string ReceivedIn(const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) {
      if (entry.rfind("receive ", 0) == 0) text += entry.substr(8);
    }
    return text;
  }

  // Records every event of `gsm` but OnDetect.
  void Watch(TDirectGsm& gsm) {
    gsm.OnConnect = [this](TDirectGsm& g, TCommPort p) { Add("connect " + g.CommPortToString(p)); };
    gsm.OnDisconnect = [this](TDirectGsm& g, TCommPort p) {
      Add("disconnect " + g.CommPortToString(p));
    };
    gsm.OnFault = [this](TDirectGsm& g, TCommPort p) { Add("fault " + g.CommPortToString(p)); };
    gsm.OnReceive = [this](TDirectGsm&, const std::string& b) { Add("receive " + b); };
    gsm.OnSend = [this](TDirectGsm&, const std::string& b) { Add("send " + b); };
    gsm.OnError = [this](TDirectGsm&, const std::string& b) { Add("error " + b); };
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

// A modem played by the test on the master side of a virtual port: each command line (up to its
// CR) is answered with what `answer` returns for it, written at once.
class ScriptedModem {
 public:
  using Answer = std::function<std::string(const std::string& line)>;
  ScriptedModem(platform::VirtualPort& port, Answer answer)
      : port_(port), answer_(std::move(answer)), thread_([this] { Run(); }) {}
  ~ScriptedModem() {
    stop_.store(true);
    thread_.join();
  }
  ScriptedModem(const ScriptedModem&) = delete;
  ScriptedModem& operator=(const ScriptedModem&) = delete;

  // The command lines heard so far.
  std::vector<std::string> Heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }

 private:
  void Run() {
    std::string pending;
    while (!stop_.load()) {
      pollfd p{port_.MasterFd(), POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      pending += port_.ReadAvailable();
      for (std::size_t end; (end = pending.find('\r')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        {
          std::lock_guard lock(mutex_);
          heard_.push_back(line);
        }
        if (const std::string reply = answer_(line); !reply.empty()) port_.Write(reply);
      }
    }
  }

  platform::VirtualPort& port_;
  Answer answer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> heard_;
  std::thread thread_;
};

// Status lines for a device that has none (a virtual port): the test sets them, counts the
// reads of them (one per reader pass, before the pass touches the port), and can hold a read
// (and with it the reader) until it lets go.
struct StatusLines {
  std::atomic<std::uint32_t> lines{platform::kLineCts | platform::kLineDsr};
  std::atomic<int> reads{0};

  // Reads after the first `after` wait until Release.
  void Hold(int after) {
    std::lock_guard lock(mutex);
    held = true;
    holdAfter = after;
  }
  void Release() {
    std::lock_guard lock(mutex);
    held = false;
    changed.notify_all();
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  int holdAfter = 0;
};

class LinesDevice final : public TCommDevice {
 public:
  explicit LinesDevice(StatusLines& status) : status_(status) {}
  bool ModemStatus(std::uint32_t& lines) override {
    const int read = status_.reads.fetch_add(1) + 1;
    std::unique_lock lock(status_.mutex);
    status_.changed.wait(lock, [&] { return !status_.held || read <= status_.holdAfter; });
    lines = status_.lines.load();
    return true;
  }

 private:
  StatusLines& status_;
};

using test::PortLocker;

// The test's thread as the main thread: handed-over work waits until the test runs it, and
// the test can wait for work to arrive.
class TestMainThread final : public platform::MainThread {
 public:
  void InvokeAndWait(const std::function<void()>& fn) override {
    {
      std::lock_guard lock(mutex_);
      ++arrived_;
      changed_.notify_all();
    }
    queue_.InvokeAndWait(fn);
  }
  void ProcessPending() override { queue_.ProcessPending(); }
  bool IsMainThread() const override { return queue_.IsMainThread(); }
  // Waits (20 s at most) until `count` pieces of work have been handed over in all.
  bool WaitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ >= count; });
  }

 private:
  platform::QueuedMainThread queue_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
};

// Records the fixed pauses (SleepFor) taken on one thread, passing them on to another clock.
class RecordingClock final : public platform::Clock {
 public:
  explicit RecordingClock(platform::Clock& inner) : inner_(inner) {}
  std::chrono::system_clock::time_point Now() override { return inner_.Now(); }
  std::uint64_t TickCount() override { return inner_.TickCount(); }
  void SleepFor(std::chrono::milliseconds duration) override {
    {
      std::lock_guard lock(mutex_);
      if (std::this_thread::get_id() == watched_) slept_.push_back(duration.count());
    }
    inner_.SleepFor(duration);
  }
  bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               std::chrono::milliseconds duration, const std::function<bool()>& done) override {
    return inner_.WaitFor(cv, lock, duration, done);
  }
  // Records the pauses of the calling thread only, from now on.
  void Watch() {
    std::lock_guard lock(mutex_);
    watched_ = std::this_thread::get_id();
    slept_.clear();
  }
  std::vector<long> Slept() {
    std::lock_guard lock(mutex_);
    return slept_;
  }

 private:
  platform::Clock& inner_;
  std::mutex mutex_;
  std::thread::id watched_;
  std::vector<long> slept_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    had_ = std::getenv(name) != nullptr;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, previous_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string previous_;
  bool had_ = false;
};

class DriverTest : public ::testing::Test {
 protected:
  // Pauses 50 times faster; time-outs as in real life.
  static constexpr double kPauseFactor = 50;

  void TearDown() override {
    gsm_.reset();
    modem_.reset();
  }

  void StartModem(modemsim::ModemOptions options = {}) {
    options.clock = &modemClock_;
    modem_ = std::make_unique<modemsim::Modem>(*port_, std::move(options));
  }

  // The driver on COM7 without the modem's initialisation (so echo stays on), events watched.
  void OpenDriver(bool skipInit = true) {
    gsm_->SetPort(ComPort(7));
    ASSERT_TRUE(gsm_->Open(skipInit));
  }

  // Status lines the test controls on every device the driver opens from now on.
  void UseStatusLines() {
    gsm_->SetDeviceFactory([this] { return std::make_shared<LinesDevice>(statusLines_); });
  }

  // The link's end clears IsConnected just after its OnDisconnect: waits (20 s at most) for it.
  bool WaitUntilClosed() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gsm_->IsConnected() != spNone && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return gsm_->IsConnected() == spNone;
  }

  // A new driver (events watched) on `clock`, e.g. one whose time-outs run fast too. The clock
  // and the main thread must outlive the driver: the fixture's own do.
  void UseClock(platform::Clock& clock, platform::MainThread* mainThread = nullptr) {
    gsm_.reset();
    gsm_ = std::make_unique<TDirectGsm>(clock, mainThread);
    events_.Watch(*gsm_);
  }

  test::TempPortMap map_;
  ScopedEnv noDevices_{"TAVOREL_DEVICE_ROOT", map_.Dir().string()};
  std::unique_ptr<platform::VirtualPort> port_ = map_.AddVirtualPort("COM7");
  test::FastPauseClock clock_{kPauseFactor};
  test::FastPauseClock modemClock_{kPauseFactor};
  // Time-outs 50 times faster too: 15 s take 0.3 s.
  platform::ScaledClock fastTimeouts_{kPauseFactor};
  RecordingClock recording_{clock_};
  TestMainThread main_;  // the test's own thread
  std::unique_ptr<modemsim::Modem> modem_;
  StatusLines statusLines_;
  EventLog events_;
  std::unique_ptr<TDirectGsm> gsm_ = MakeDriver();

 private:
  std::unique_ptr<TDirectGsm> MakeDriver() {
    auto gsm = std::make_unique<TDirectGsm>(clock_);
    events_.Watch(*gsm);
    return gsm;
  }
};

}  // namespace tavorel::direct_driver
