// The direct driver's message traffic:
// - a one-part PDU send through the simulated modem on the real clock, beside the 3050 ms of
//   pauses it is described with, and with its pauses taken as no time;
// - the response dispatcher's throughput (bytes per second) on a stream of mixed unsolicited
//   lines: the cutting alone, and ReadString (read from a virtual port and dispatch) as a whole.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "direct_driver/direct_gsm.h"
#include "direct_driver/responses.h"
#include "modem.h"
#include "platform/clock.h"
#include "platform/virtual_port.h"

namespace {

using namespace tavorel;
using namespace std::chrono;
using direct_driver::TDirectGsm;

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

// A port map of its own with COM7 (a simulated modem on it when asked), no machine devices.
class Ports {
 public:
  Ports() {
    std::string dir = (std::filesystem::temp_directory_path() / "tavorel-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    dir_ = dir;
    setenv("TAVOREL_PORT_MAP", dir_.c_str(), 1);
    setenv("TAVOREL_DEVICE_ROOT", dir_.c_str(), 1);
    port_ = std::make_unique<platform::VirtualPort>(dir_, "COM7");
  }
  ~Ports() {
    modem_.reset();
    port_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void StartModem() {
    modem_ = std::make_unique<modemsim::Modem>(*port_, modemsim::ModemOptions{});
  }
  platform::VirtualPort& Port() { return *port_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<platform::VirtualPort> port_;
  std::unique_ptr<modemsim::Modem> modem_;
};

void SendOnePart(benchmark::State& state, platform::Clock& clock, double pausesMs) {
  Ports ports;
  ports.StartModem();
  TDirectGsm gsm(clock);
  gsm.SetPort(direct_driver::ComPort(7));
  if (!gsm.Open(true)) state.SkipWithError("COM7 did not open");
  double total = 0;
  for (auto _ : state) {
    const auto start = steady_clock::now();
    if (!gsm.SendSMSAsPDU("+491701234567", "", u"Benchmark", direct_driver::meAuto, false)) {
      state.SkipWithError("send not confirmed");
    }
    total += duration<double, std::milli>(steady_clock::now() - start).count();
  }
  state.counters["described_pauses_ms"] = pausesMs;
  state.counters["overhead_ms"] = total / static_cast<double>(state.iterations()) - pausesMs;
  gsm.Close();
}

void BM_OnePartPduSend(benchmark::State& state) {
  SendOnePart(state, platform::SystemClock(), 3050);
}
BENCHMARK(BM_OnePartPduSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OnePartPduSendWithoutPauses(benchmark::State& state) {
  NoPauseClock clock;
  SendOnePart(state, clock, 0);
}
BENCHMARK(BM_OnePartPduSendWithoutPauses)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(200);

// About 3 KB of what a busy modem says unasked: rings, caller numbers, notices, registration.
std::string MixedLines() {
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) {
    text += "\r\nRING\r\n\r\n+CLIP: \"+49170123456" + std::to_string(i % 10) + "\",145,,,,0\r\n";
    text += "\r\n+CMTI: \"SM\"," + std::to_string(i) + "\r\n\r\n+CREG: 1,\"1A2B\",\"00C3D4E5\"\r\n";
    text += "\r\n+CSQ: 21,99\r\n";
  }
  return text;
}

void BM_SplitResponses(benchmark::State& state) {
  const std::string text = MixedLines();
  for (auto _ : state) {
    benchmark::DoNotOptimize(direct_driver::SplitResponses(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitResponses);

// Written to the port, read and dispatched with its events raised (to empty handlers).
void BM_ReadStringDispatch(benchmark::State& state) {
  Ports ports;
  NoPauseClock clock;
  TDirectGsm gsm(clock);
  gsm.SetAutoReadNewMessage(false);
  int events = 0;
  gsm.OnRing = [&](TDirectGsm&, const std::string&) { ++events; };
  gsm.OnNewMessage = [&](TDirectGsm&, const std::string&, int) { ++events; };
  gsm.OnReceive = [&](TDirectGsm&, const std::string&) { ++events; };
  gsm.SetPort(direct_driver::ComPort(7));
  gsm.SetDelay(100000);  // the reader stays out of the way
  if (!gsm.Open(true)) state.SkipWithError("COM7 did not open");
  const std::string text = MixedLines();
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ports.Port().Write(text);
    state.ResumeTiming();
    std::size_t got = 0;
    while (got < text.size()) got += gsm.ReadString().size();
    bytes += got;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["events"] = events;
  gsm.Close();
}
BENCHMARK(BM_ReadStringDispatch)->UseRealTime()->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
