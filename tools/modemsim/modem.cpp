/*
 * Runs the simulated modem on a thread of its own. Impl's loop waits on an eventfd, the line
 * watch's notice descriptor and the port's master descriptor. It answers what the terminal sends
 * through the dialogue and the transmitter, and runs queued tasks. Each public Modem call wraps
 * its work as a task through Run, which wakes the loop and blocks until the task has run there, so
 * only the modem thread touches the world, dialogue, storage and transmitter. Network events go
 * through Deliver, which keeps the storage file and the in-memory stores in step before the
 * terminal is told. Destruction or Interrupt ends the loop, after which queued and later calls
 * fail with an error.
 */
#include "modem.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <future>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "dialogue.h"
#include "line_watch.h"
#include "network_events.h"
#include "platform/clock.h"
#include "platform/virtual_port.h"
#include "storage_file.h"
#include "transmitter.h"

namespace tavorel::modemsim {

class Modem::Impl {
 public:
  // Members are built in declaration order, so world_, dialogue_, line_ and transmitter_ exist
  // before the body runs. The thread starts last, after storage is loaded and the eventfd exists,
  // so the loop never sees a half-built Impl.
  Impl(platform::VirtualPort& port, ModemOptions options)
      : port_(port),
        clock_(options.clock != nullptr ? *options.clock : platform::SystemClock()),
        lineSpeed_(options.lineSpeed),
        dialogue_(world_, std::move(options.profile)),
        line_(port_.DevicePath()),
        transmitter_(port_, clock_, line_, interrupted_) {
    world_.clock = &clock_;
    // An empty PIN leaves the SIM as World starts it.
    if (!options.pin.empty()) {
      world_.sim.pin = options.pin;
      world_.sim.state = SimState::PinRequired;
    }
    if (!options.storageFile.empty()) OpenStorage(options.storageFile);
    // Non-blocking, so Wake never stalls its caller; several wakes before the loop reads add up in
    // one counter and are drained by a single read.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread_ = std::thread([this] { Loop(); });
  }

  // The flag is set under the mutex and then the loop is woken so a blocked poll returns and sees
  // it. Join must come before closing the eventfd, because the loop polls it until it exits.
  ~Impl() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    Wake();
    thread_.join();
    close(wake_);
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Runs `fn` on the modem thread and waits for it.
  template <typename Fn>
  auto Run(Fn fn) -> decltype(fn()) {
    using Result = decltype(fn());
    // The task is shared so the queued lambda stays copyable, as std::function requires, which a
    // move-only packaged_task is not.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(fn));
    auto future = task->get_future();
    {
      std::lock_guard lock(mutex_);
      // Once the loop has ended, nothing would ever run the task, so the call fails here instead
      // of waiting forever.
      if (ended_) throw std::runtime_error("the modem has stopped");
      // The queue holds the only reference: a task dropped unrun breaks its promise.
      tasks_.emplace_back([task = std::move(task)] { (*task)(); });
    }
    Wake();
    // Blocks until the modem thread has run the task. An exception from `fn`, or a broken promise
    // for a task abandoned at stop, is rethrown here. Run must not be called from the modem thread
    // itself, because the task would wait in the queue behind the call waiting for it.
    return future.get();
  }

  // Needs no lock: the flag is atomic, the loop checks it on each turn, and the transmitter holds
  // the same flag.
  void Interrupt() {
    interrupted_ = true;
    Wake();
  }

  Dialogue& dialogue() { return dialogue_; }
  World& world() { return world_; }
  Transmitter& transmitter() { return transmitter_; }
  LineStatus Line() const {
    // received_ is read without a lock, so this runs on the modem thread, as Modem::Line arranges
    // through Run.
    return {line_.Open(), line_.Speed(), transmitter_.Dropped(), received_};
  }
  void SetLineSpeed(unsigned bitsPerSecond) { lineSpeed_ = bitsPerSecond; }

  void SendUnsolicited(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    // The dialogue frames the lines. At the wrong line speed the terminal gets them as noise, like
    // any other answer.
    std::string bytes = dialogue_.Unsolicited(lines);
    transmitter_.Send("URC", AtLineSpeed() ? bytes : Noise(bytes));
  }

  // Runs a network event; what it stored counts only once the storage file has it.
  template <typename Event>
  DeliveryResult Deliver(Event event) {
    Settings& settings = dialogue_.CurrentSettings();
    // The stores are copied first so that a failed save can put them back. Memory and file then
    // still agree, the result keeps the part count but has no indexes, and no notice about unsaved
    // messages reaches the terminal.
    MessageStores before = world_.messageStores;
    EventOutcome outcome = event(world_, settings);
    if (outcome.storageChanged) {
      if (auto failure = SaveStorage()) {
        world_.messageStores = std::move(before);
        return DeliveryResult{{}, outcome.result.parts, failure->message};
      }
    }
    // Notices go through Indicate and may be held in the world's buffer instead; the event's
    // direct lines follow whatever notices are shown now.
    std::vector<std::string> lines = Indicate(world_, settings, std::move(outcome.notices));
    lines.insert(lines.end(), outcome.lines.begin(), outcome.lines.end());
    SendUnsolicited(lines);
    return outcome.result;
  }

 private:
  // Adds one to the eventfd counter. A refused write is ignored, because it can only happen while
  // the counter is already raised, and a raised counter still wakes the loop.
  void Wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(wake_, &one, sizeof one);
  }

  // Loads the stored messages into the world before the loop starts. Lines the file could not use
  // are reported on stderr, and the file is rewritten with just what was loaded.
  void OpenStorage(const std::filesystem::path& file) {
    storage_ = std::make_unique<StorageFile>(file);
    std::vector<std::string> notes = storage_->Load(world_);
    if (!notes.empty()) {
      for (const auto& note : notes) std::cerr << "tavorel-modemsim: set aside " << note << '\n';
      std::cerr << "tavorel-modemsim: " << notes.size() << " line(s) of " << file.string()
                << " that could not be used are kept in " << storage_->RejectedPath().string()
                << '\n';
      SaveStorage();  // the file now holds what was loaded, the rest is in the rejected file
    }
    // Commands that change the stores save through this callback: success gives no error, a full
    // storage gives cms::kMemoryFull, and any other failure gives cms::kMemoryFailure.
    dialogue_.SetStorageSaver([this]() -> std::optional<int> {
      auto failure = SaveStorage();
      if (!failure) return std::nullopt;
      return failure->full ? cms::kMemoryFull : cms::kMemoryFailure;
    });
  }

  // Without a storage file there is nothing to keep, so every change counts as saved. A failure is
  // printed and also handed back so the caller can undo or report it.
  std::optional<StorageSaveFailure> SaveStorage() {
    if (!storage_) return std::nullopt;
    auto failure = storage_->Save(world_);
    if (failure) std::cerr << "tavorel-modemsim: " << failure->message << '\n';
    return failure;
  }

  // Each turn takes the whole queue under the lock and runs it unlocked, so Run can queue more
  // while tasks run; those wait for the next turn.
  void Loop() {
    for (;;) {
      std::deque<std::function<void()>> tasks;
      {
        std::lock_guard lock(mutex_);
        // Checked only between turns: tasks already taken still run, and a blocked poll needs a
        // Wake to return.
        if (stopping_ || interrupted_) break;
        tasks.swap(tasks_);
      }
      // Opens and closes of the line come first: they happened before anything queued now.
      WatchLine();
      for (auto& task : tasks) task();

      // The third slot is polled only while the transmitter has not gone away and the port has a
      // master descriptor. Otherwise poll watches just the eventfd and the line notices.
      pollfd fds[3] = {{wake_, POLLIN, 0}, {line_.NoticeFd(), POLLIN, 0}, {-1, POLLIN, 0}};
      bool portOpen = !transmitter_.Gone() && port_.MasterFd() >= 0;
      if (portOpen) fds[2].fd = port_.MasterFd();
      if (poll(fds, portOpen ? 3 : 2, -1) < 0) continue;  // EINTR
      // Reading resets the eventfd counter to zero, so the next poll blocks until a new Wake.
      if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = read(wake_, &count, sizeof count);
      }
      // Line changes that came during the wait are taken in before the new bytes are read.
      WatchLine();
      if (portOpen && (fds[2].revents & POLLIN) != 0) {
        line_.Heard();
        Answer(port_.ReadAvailable());
      } else if (portOpen && (fds[2].revents & (POLLHUP | POLLERR)) != 0) {
        // Without the pause, poll would report the hangup again at once on every turn and the loop
        // would spin.
        clock_.SleepFor(std::chrono::milliseconds(20));  // no terminal on the line yet
      }
    }
    // Stopped: calls still waiting get an error instead of an answer.
    std::deque<std::function<void()>> abandoned;
    {
      std::lock_guard lock(mutex_);
      // ended_ is set under the same lock Run checks, so every task is either taken here or
      // refused by Run. The abandoned tasks are destroyed on return, which breaks their promises
      // and makes their callers' future.get throw.
      ended_ = true;
      abandoned.swap(tasks_);
    }
  }

  // A terminal that closed the line takes its half-typed command, its open prompt and its
  // exclusive claim with it, and the answers it did not read are not left for the next one.
  void WatchLine() {
    // Nothing is reset unless Update reports a change of the line.
    if (line_.Update()) {
      // What the terminal sent before it closed the line is still its own.
      if (!transmitter_.Gone() && port_.MasterFd() >= 0) Answer(port_.ReadAvailable());
      dialogue_.LineClosed();
      // A terminal that opened the line since keeps its claim and the answers waiting for it.
      if (!line_.Open()) line_.Release();
    }
  }

  // Zero accepts any speed. Example: with lineSpeed_ 9600 and the terminal's port at 115200 this
  // is false, so Answer echoes noise and SendUnsolicited garbles its lines.
  bool AtLineSpeed() const { return lineSpeed_ == 0 || line_.Speed() == lineSpeed_; }

  // What one side makes of the other's bytes at the wrong speed: a byte each, never text.
  static std::string Noise(std::string_view bytes) {
    // Every byte gets its high bit set, so none is ASCII, and the length is kept. Example: 'A' is
    // 65; 65 * 37 = 2405, 2405 & 0x7F = 101, and 0x80 | 101 gives 229.
    std::string noise(bytes);
    for (char& c : noise)
      c = static_cast<char>(0x80 | ((static_cast<unsigned char>(c) * 37) & 0x7F));
    return noise;
  }

  void Answer(const std::string& received) {
    // Counted before the speed check, so bytes heard as noise still show in Line's received count.
    received_ += received.size();
    transmitter_.TerminalActive();
    // At the wrong speed the dialogue is never fed, so no command runs and LinesHandled does not
    // grow.
    if (!AtLineSpeed()) {
      // The modem hears noise: it understands nothing and echoes noise back.
      if (dialogue_.CurrentSettings().echo) transmitter_.Send("NOISE", Noise(received));
      return;
    }
    // One read can yield several replies, for instance when the bytes hold more than one command
    // line. Each is sent in order, under the name of its command, which the transmitter's go-away
    // setting matches against.
    for (const Reply& reply : dialogue_.Feed(received)) {
      transmitter_.Send(reply.command, reply.bytes);
    }
  }

  platform::VirtualPort& port_;
  platform::Clock& clock_;
  // Null when no storage file was given.
  std::unique_ptr<StorageFile> storage_;
  unsigned lineSpeed_;
  // Shared with the transmitter by reference; Interrupt sets it from any thread.
  std::atomic<bool> interrupted_{false};
  World world_;
  Dialogue dialogue_;
  LineWatch line_;
  Transmitter transmitter_;
  int wake_ = -1;
  std::mutex mutex_;
  // Guarded by mutex_: Run appends and the loop swaps it out whole.
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  bool ended_ = false;        // the loop has ended: no task runs any more
  std::size_t received_ = 0;  // modem thread only
  std::thread thread_;
};

Modem::Modem(platform::VirtualPort& port, ModemOptions options)
    : impl_(std::make_unique<Impl>(port, std::move(options))) {}

Modem::~Modem() = default;

DeliveryResult Modem::DeliverSms(const IncomingSms& sms, Route route) {
  // The lambdas capture by reference, which holds because Run blocks until the task has run.
  return impl_->Run([&] {
    return impl_->Deliver([&](World& world, const Settings& settings) {
      return ArriveSms(world, settings, sms, route);
    });
  });
}

void Modem::IncomingCall(const std::string& number) {
  impl_->Run([&] {
    // A new call replaces any earlier one and rings straight away.
    impl_->world().call = Call{CallState::Ringing, number, true, 0};
    impl_->SendUnsolicited(RingLines(impl_->world(), impl_->dialogue().CurrentSettings()));
  });
}

void Modem::Ring() {
  impl_->Run([&] {
    // Shows only while a call is ringing, since RingLines gives nothing otherwise; it may also
    // switch the call to active once the ATS0 count is reached.
    impl_->SendUnsolicited(RingLines(impl_->world(), impl_->dialogue().CurrentSettings()));
  });
}

void Modem::RemoteHangUp() {
  impl_->Run([&] {
    // Nothing is sent when there is no call.
    if (impl_->world().call.state == CallState::Idle) return;
    impl_->world().call = Call{};
    impl_->SendUnsolicited({"NO CARRIER"});
  });
}

void Modem::NetworkUssd(const std::string& text, int status) {
  impl_->Run([&] {
    impl_->SendUnsolicited(UssdLines(impl_->dialogue().CurrentSettings(), text, status));
  });
}

void Modem::SetUssdReply(const std::string& text) {
  impl_->Run([&] { impl_->world().ussdReply = text; });
}

DeliveryResult Modem::DeliverStatusReport(const StatusReportSpec& report) {
  return impl_->Run([&] {
    return impl_->Deliver([&](World& world, const Settings& settings) {
      return ArriveStatusReport(world, settings, report);
    });
  });
}

void Modem::SetSignal(int rssi, int ber) {
  impl_->Run([&] {
    impl_->world().rssi = rssi;
    impl_->world().ber = ber;
  });
}

void Modem::SetBattery(int status, int level) {
  impl_->Run([&] {
    impl_->world().batteryStatus = status;
    impl_->world().batteryLevel = level;
  });
}

void Modem::SetRegistration(int status, const std::string& lac, const std::string& cellId) {
  impl_->Run([&] {
    World& world = impl_->world();
    const Settings& settings = impl_->dialogue().CurrentSettings();
    // Only reports whose text changes go out. Example: with +CREG at 2 and status 1, a new cell id
    // changes the "+CREG: 1,..." line and it is sent; with +CREG at 1 the line stays "+CREG: 1"
    // and nothing is sent.
    std::vector<std::string> before = RegistrationLines(world, settings);
    world.network.status = status;
    if (!lac.empty()) world.network.lac = lac;
    if (!cellId.empty()) world.network.cellId = cellId;
    // Each report that reads differently now goes out.
    std::vector<std::string> changed;
    for (const auto& line : RegistrationLines(world, settings)) {
      if (std::find(before.begin(), before.end(), line) == before.end()) changed.push_back(line);
    }
    impl_->SendUnsolicited(changed);
  });
}

void Modem::RequirePin(const std::string& pin) {
  impl_->Run([&] {
    SimCard& sim = impl_->world().sim;
    sim.pin = pin;
    sim.state = SimState::PinRequired;
    // The tries are reset as well, as after a power cycle.
    sim.pinTriesLeft = 3;
  });
}

void Modem::SetSilent(bool silent) {
  impl_->Run([&] { impl_->transmitter().SetSilent(silent); });
}

void Modem::SetReplyTiming(ReplyTiming timing) {
  impl_->Run([&] { impl_->transmitter().SetTiming(timing); });
}

void Modem::FailCommand(const std::string& command, Outcome outcome) {
  impl_->Run([&] { impl_->dialogue().FailCommand(command, outcome); });
}

void Modem::ClearFailures() {
  impl_->Run([&] { impl_->dialogue().ClearFailures(); });
}

void Modem::GoAwayDuring(const std::string& command, std::size_t afterBytes) {
  impl_->Run([&] { impl_->transmitter().GoAwayDuring(command, afterBytes); });
}

void Modem::GoAwayNow() {
  impl_->Run([&] { impl_->transmitter().GoAwayNow(); });
}

bool Modem::SetQuirk(const std::string& name, bool on) {
  return impl_->Run(
      [&] { return modemsim::SetQuirk(impl_->dialogue().CurrentQuirks(), name, on); });
}

void Modem::SetLineSpeed(unsigned bitsPerSecond) {
  impl_->Run([&] { impl_->SetLineSpeed(bitsPerSecond); });
}

std::vector<SentSms> Modem::Sent() {
  // The log is copied on the modem thread, so the caller gets a snapshot it can read without
  // locks.
  return impl_->Run([&] { return impl_->world().sent; });
}

Settings Modem::CurrentSettings() {
  return impl_->Run([&] { return impl_->dialogue().CurrentSettings(); });
}

void Modem::WithWorld(const std::function<void(World&)>& fn) {
  // `fn` runs on the modem thread; it must not call back into this Modem, whose Run would wait on
  // the thread that is running it.
  impl_->Run([&] { fn(impl_->world()); });
}

bool Modem::Gone() {
  return impl_->Run([&] { return impl_->transmitter().Gone(); });
}

std::size_t Modem::LinesHandled() {
  return impl_->Run([&] { return impl_->dialogue().LinesHandled(); });
}

LineStatus Modem::Line() {
  return impl_->Run([&] { return impl_->Line(); });
}

void Modem::Interrupt() {
  // Bypasses the queue, so it takes effect even while a task is running.
  impl_->Interrupt();
}

}  // namespace tavorel::modemsim
