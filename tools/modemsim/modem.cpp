#include "modem.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <future>
#include <iostream>
#include <mutex>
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
  Impl(platform::VirtualPort& port, ModemOptions options)
      : port_(port),
        clock_(options.clock != nullptr ? *options.clock : platform::SystemClock()),
        storageFile_(std::move(options.storageFile)),
        lineSpeed_(options.lineSpeed),
        dialogue_(world_, std::move(options.profile)),
        line_(port_.DevicePath()),
        transmitter_(port_, clock_, line_) {
    if (!options.pin.empty()) {
      world_.sim.pin = options.pin;
      world_.sim.state = SimState::PinRequired;
    }
    if (!storageFile_.empty()) {
      for (const auto& problem : LoadStorageFile(storageFile_, world_)) {
        std::cerr << "tavorel-modemsim: skipped " << problem << '\n';
      }
      dialogue_.SetStorageChanged([this] { SaveStorage(); });
    }
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread_ = std::thread([this] { Loop(); });
  }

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
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(fn));
    auto future = task->get_future();
    {
      std::lock_guard lock(mutex_);
      tasks_.emplace_back([task] { (*task)(); });
    }
    Wake();
    return future.get();
  }

  Dialogue& dialogue() { return dialogue_; }
  World& world() { return world_; }
  Transmitter& transmitter() { return transmitter_; }
  void SetLineSpeed(unsigned bitsPerSecond) { lineSpeed_ = bitsPerSecond; }

  void SendUnsolicited(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    std::string bytes = dialogue_.Unsolicited(lines);
    transmitter_.Send("URC", AtLineSpeed() ? bytes : Noise(bytes));
  }

  DeliveryResult Apply(const EventOutcome& outcome) {
    if (outcome.storageChanged) SaveStorage();
    SendUnsolicited(outcome.lines);
    return outcome.result;
  }

 private:
  void Wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(wake_, &one, sizeof one);
  }

  void SaveStorage() {
    if (storageFile_.empty()) return;
    try {
      SaveStorageFile(storageFile_, world_);
    } catch (const std::exception& error) {
      std::cerr << "tavorel-modemsim: " << error.what() << '\n';
    }
  }

  void Loop() {
    for (;;) {
      std::deque<std::function<void()>> tasks;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        tasks.swap(tasks_);
      }
      for (auto& task : tasks) task();

      pollfd fds[2] = {{wake_, POLLIN, 0}, {-1, POLLIN, 0}};
      bool portOpen = !transmitter_.Gone() && port_.MasterFd() >= 0;
      if (portOpen) fds[1].fd = port_.MasterFd();
      if (poll(fds, portOpen ? 2 : 1, -1) < 0) continue;  // EINTR
      if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = read(wake_, &count, sizeof count);
      }
      if (portOpen && (fds[1].revents & POLLIN) != 0) {
        Answer(port_.ReadAvailable());
      } else if (portOpen && (fds[1].revents & (POLLHUP | POLLERR)) != 0) {
        clock_.SleepFor(std::chrono::milliseconds(20));  // no terminal on the line yet
      }
    }
  }

  bool AtLineSpeed() const { return lineSpeed_ == 0 || line_.Speed() == lineSpeed_; }

  // What one side makes of the other's bytes at the wrong speed: a byte each, never text.
  static std::string Noise(std::string_view bytes) {
    std::string noise(bytes);
    for (char& c : noise)
      c = static_cast<char>(0x80 | ((static_cast<unsigned char>(c) * 37) & 0x7F));
    return noise;
  }

  void Answer(const std::string& received) {
    if (!AtLineSpeed()) {
      // The modem hears noise: it understands nothing and echoes noise back.
      if (dialogue_.CurrentSettings().echo) transmitter_.Send("NOISE", Noise(received));
      return;
    }
    for (const Reply& reply : dialogue_.Feed(received)) {
      transmitter_.Send(reply.command, reply.bytes);
    }
  }

  platform::VirtualPort& port_;
  platform::Clock& clock_;
  std::filesystem::path storageFile_;
  unsigned lineSpeed_;
  World world_;
  Dialogue dialogue_;
  LineWatch line_;
  Transmitter transmitter_;
  int wake_ = -1;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

Modem::Modem(platform::VirtualPort& port, ModemOptions options)
    : impl_(std::make_unique<Impl>(port, std::move(options))) {}

Modem::~Modem() = default;

DeliveryResult Modem::DeliverSms(const IncomingSms& sms, Route route) {
  return impl_->Run([&] {
    return impl_->Apply(ArriveSms(impl_->world(), impl_->dialogue().CurrentSettings(), sms, route));
  });
}

void Modem::IncomingCall(const std::string& number) {
  impl_->Run([&] {
    impl_->world().call = Call{CallState::Ringing, number, true, 0};
    impl_->SendUnsolicited(RingLines(impl_->world(), impl_->dialogue().CurrentSettings()));
  });
}

void Modem::Ring() {
  impl_->Run([&] {
    impl_->SendUnsolicited(RingLines(impl_->world(), impl_->dialogue().CurrentSettings()));
  });
}

void Modem::RemoteHangUp() {
  impl_->Run([&] {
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
    return impl_->Apply(
        ArriveStatusReport(impl_->world(), impl_->dialogue().CurrentSettings(), report));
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

void Modem::RequirePin(const std::string& pin) {
  impl_->Run([&] {
    SimCard& sim = impl_->world().sim;
    sim.pin = pin;
    sim.state = SimState::PinRequired;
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
  return impl_->Run([&] { return impl_->world().sent; });
}

Settings Modem::CurrentSettings() {
  return impl_->Run([&] { return impl_->dialogue().CurrentSettings(); });
}

void Modem::WithWorld(const std::function<void(World&)>& fn) {
  impl_->Run([&] { fn(impl_->world()); });
}

bool Modem::Gone() {
  return impl_->Run([&] { return impl_->transmitter().Gone(); });
}

std::size_t Modem::LinesHandled() {
  return impl_->Run([&] { return impl_->dialogue().LinesHandled(); });
}

}  // namespace tavorel::modemsim
