// The direct driver against the simulated modem on a virtual port, on the real clock:
// - one ExecuteATCommand("AT") beside the transaction's two fixed 50 ms pauses taken alone,
//   and (its pauses taken as no time) beside the same command written and read back bare on
//   the same port;
// - the CPU one 15 s time-out costs against a silent modem (getrusage over the real wait);
// - Open to OnConnect, and to the end of InitGSMModem, beside the described pauses.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "direct_driver/direct_gsm.h"
#include "modem.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/virtual_port.h"

namespace {

using namespace tavorel;
using namespace std::chrono;
using direct_driver::TDirectGsm;

// A port map of its own with one simulated modem on COM7, and no devices of the machine.
class ModemOnCom7 {
 public:
  ModemOnCom7() {
    std::string dir = (std::filesystem::temp_directory_path() / "tavorel-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    dir_ = dir;
    setenv("TAVOREL_PORT_MAP", dir_.c_str(), 1);
    setenv("TAVOREL_DEVICE_ROOT", dir_.c_str(), 1);
    port_ = std::make_unique<platform::VirtualPort>(dir_, "COM7");
    modem_ = std::make_unique<modemsim::Modem>(*port_, modemsim::ModemOptions{});
  }
  ~ModemOnCom7() {
    modem_.reset();
    port_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  modemsim::Modem& Modem() { return *modem_; }
  const std::string& Device() const { return port_->DevicePath(); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<platform::VirtualPort> port_;
  std::unique_ptr<modemsim::Modem> modem_;
};

ModemOnCom7& Modem() {
  static ModemOnCom7 modem;
  return modem;
}

double Seconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Real time, but the fixed pauses of a transaction taken as no time: what remains is the
// transaction's own cost and the modem's answer, to set beside the bare round trip.
class NoPauseClock final : public platform::Clock {
 public:
  system_clock::time_point Now() override { return system_clock::now(); }
  std::uint64_t TickCount() override { return platform::SystemClock().TickCount(); }
  void SleepFor(milliseconds) override {}
  bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               milliseconds duration, const std::function<bool()>& done) override {
    return cv.wait_for(lock, duration, done);
  }
};

void ExecuteAt(benchmark::State& state, platform::Clock& clock) {
  Modem();
  TDirectGsm gsm(clock);
  gsm.SetPort(direct_driver::ComPort(7));
  if (!gsm.Open(true)) state.SkipWithError("COM7 did not open");
  for (auto _ : state) {
    if (!gsm.ExecuteATCommand("AT")) state.SkipWithError("no OK");
  }
  gsm.Close();
}

void BM_ExecuteAt(benchmark::State& state) {
  ExecuteAt(state, platform::SystemClock());
}
BENCHMARK(BM_ExecuteAt)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);

void BM_ExecuteAtWithoutPauses(benchmark::State& state) {
  NoPauseClock clock;
  ExecuteAt(state, clock);
}
BENCHMARK(BM_ExecuteAtWithoutPauses)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(2000);

// The two fixed pauses of a transaction alone, as the clock takes them.
void BM_TransactionPauses(benchmark::State& state) {
  for (auto _ : state) {
    platform::SystemClock().SleepFor(milliseconds(50));
    platform::SystemClock().SleepFor(milliseconds(50));
  }
}
BENCHMARK(BM_TransactionPauses)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);

// "AT\r" written and its reply read back up to "OK\r\n" on the same port, nothing else.
void BM_BareAt(benchmark::State& state) {
  platform::SerialPort port;
  if (!port.Open(Modem().Device())) state.SkipWithError("port did not open");
  for (auto _ : state) {
    std::size_t written = 0;
    port.Write("AT\r", 3, written);
    std::string reply;
    while (reply.find("OK\r\n") == std::string::npos) {
      port.WaitReadable(milliseconds(1000));
      char buffer[64];
      std::size_t got = 0;
      port.Read(buffer, sizeof buffer, got);
      reply.append(buffer, got);
    }
  }
}
BENCHMARK(BM_BareAt)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

// CPU of the whole process (driver, its paused reader, the idle modem) while a transaction
// waits the whole 15 s for a modem that stays silent.
void BM_SilentTimeoutCpu(benchmark::State& state) {
  Modem().Modem().SetSilent(true);
  TDirectGsm gsm;
  gsm.SetPort(direct_driver::ComPort(7));
  if (!gsm.Open(true)) state.SkipWithError("COM7 did not open");
  for (auto _ : state) {
    rusage before{};
    rusage beforeThread{};
    getrusage(RUSAGE_SELF, &before);
    getrusage(RUSAGE_THREAD, &beforeThread);
    const auto start = steady_clock::now();
    std::vector<std::string> list;
    gsm.ExecuteATCommand("AT", &list, 15);
    const double wall = duration<double>(steady_clock::now() - start).count();
    rusage after{};
    rusage afterThread{};
    getrusage(RUSAGE_SELF, &after);
    getrusage(RUSAGE_THREAD, &afterThread);
    const double cpu = Seconds(after) - Seconds(before);
    state.counters["wall_s"] = wall;
    state.counters["process_cpu_ms"] = cpu * 1000;
    state.counters["process_cpu_pct"] = 100 * cpu / wall;
    state.counters["caller_cpu_ms"] = (Seconds(afterThread) - Seconds(beforeThread)) * 1000;
  }
  gsm.Close();
  Modem().Modem().SetSilent(false);
}
BENCHMARK(BM_SilentTimeoutCpu)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Open (the initialisation run here on the caller, as the reader would) against the pauses
// described: 50 ms in Open, 4 x (50 + 50) ms of transactions and 4 x 250 ms in the
// initialisation, 1450 ms in all.
void BM_OpenAndInitialise(benchmark::State& state) {
  Modem();
  double toConnect = 0;
  double toInitialised = 0;
  for (auto _ : state) {
    TDirectGsm gsm;
    gsm.SetPort(direct_driver::ComPort(7));
    steady_clock::time_point connected;
    gsm.OnConnect = [&](TDirectGsm&, direct_driver::TCommPort) { connected = steady_clock::now(); };
    const auto start = steady_clock::now();
    if (!gsm.Open(true)) state.SkipWithError("COM7 did not open");
    gsm.InitGSMModem();
    const auto initialised = steady_clock::now();
    toConnect += duration<double, std::milli>(connected - start).count();
    toInitialised += duration<double, std::milli>(initialised - start).count();
    state.PauseTiming();
    gsm.ExecuteATCommand("ATE1");  // echo on again, as a new modem has it
    gsm.Close();
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["open_to_connect_ms"] = toConnect / n;
  state.counters["open_to_init_end_ms"] = toInitialised / n;
  state.counters["described_pauses_ms"] = 1450;
}
BENCHMARK(BM_OpenAndInitialise)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
