// Script driver: bytes per second through the reply recogniser with the largest built-in
// response set (the recogniser alone, and the processor assembling replies around it), over
// realistic modem traffic and over the worst case for it; and the time to parse the built-in
// scripts at start.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/clock.h"
#include "script_driver/at_processor.h"
#include "script_driver/builtin_scripts.h"
#include "serial_comm/poll_event_loop.h"

namespace {

using namespace tavorel::script_driver;

class Processor : public TCustomATProcessor {
 public:
  using TCustomATProcessor::AddDriverFromString;
  using TCustomATProcessor::TCustomATProcessor;
};

struct Services {
  tavorel::platform::ManualClock clock;
  tavorel::serial_comm::PollEventLoop loop{clock};
  tavorel::serial_comm::CommEnvironment env{loop, loop, clock};
};

Services& Env() {
  static Services services;
  return services;
}

// The built-in model script whose driver has the most responses, loaded as the processor
// loads it.
std::string_view LargestScript() {
  static const std::string_view best = [] {
    std::string_view text;
    int most = -1;
    for (const BuiltinDriver& d : BuiltinDrivers()) {
      Processor p(Env().env);
      const std::string_view script = FindBuiltinScript(d.resource).value();
      const int count = p.AddDriverFromString("", script).ResponseCount();
      if (count > most) {
        most = count;
        text = script;
      }
    }
    return text;
  }();
  return best;
}

// What a modem sends: echoes, information lines, a message listing with PDUs, notices.
std::string Traffic(std::size_t size) {
  const std::string piece =
      "AT+CMGL=4\r\r\n+CMGL: 1,1,,25\r\n"
      "07919730071111F1040B919730123456F700001230925125004006C8329BFD0601\r\n"
      "+CMGL: 2,1,,23\r\n0791947106004034040C9194710670007000008270316130218004D4F29C0E\r\n"
      "\r\nOK\r\n\r\n+CMTI: \"SM\",3\r\nAT+CSQ\r\r\n+CSQ: 17,99\r\n\r\nOK\r\n"
      "AT+CGMR\r\r\nBD_P673A2V1.0.0B09\r\n\r\nOK\r\n\r\nRING\r\n\r\n+CLIP: \"+4912345\",145\r\n";
  std::string text;
  while (text.size() < size) text += piece;
  text.resize(size);
  return text;
}

// Every byte keeps every pattern at its start: CR LF over and over.
std::string Worst(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "\r\n";
  text.resize(size);
  return text;
}

void Recognise(benchmark::State& state, const std::string& input) {
  Processor processor(Env().env);
  TCustomATDriver& driver = processor.AddDriverFromString("", LargestScript());
  for (auto _ : state) {
    int completed = 0;
    for (const char c : input) completed += driver.IsResponse(c) >= 0;
    benchmark::DoNotOptimize(completed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.SetComplexityN(static_cast<std::int64_t>(input.size()));
  state.counters["responses"] = driver.ResponseCount();
}

void BM_RecogniserTraffic(benchmark::State& state) {
  Recognise(state, Traffic(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_RecogniserTraffic)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 4 << 20)
    ->Complexity(benchmark::oN);

void BM_RecogniserWorstCase(benchmark::State& state) {
  Recognise(state, Worst(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_RecogniserWorstCase)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 4 << 20)
    ->Complexity(benchmark::oN);

// The whole receive path of the processor: blocks as the serial component delivers them.
void BM_ProcessorTraffic(benchmark::State& state) {
  const std::string input = Traffic(static_cast<std::size_t>(state.range(0)));
  Processor processor(Env().env);
  processor.AddDriverFromString("", LargestScript());
  processor.SetDriverIndex(0);
  processor.SetActive(true);
  for (auto _ : state) {
    for (std::size_t at = 0; at < input.size(); at += 4096) {
      const std::size_t n = std::min<std::size_t>(4096, input.size() - at);
      processor.DoProcessing(input.data() + at, n);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.SetComplexityN(static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_ProcessorTraffic)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 4 << 20)
    ->Complexity(benchmark::oN);

// All 22 built-in scripts parsed, each on its own (model scripts read their includes again).
void BM_ParseAllBuiltinScripts(benchmark::State& state) {
  for (auto _ : state) {
    int commands = 0;
    for (const BuiltinScriptFile& file : BuiltinScripts()) {
      TCustomATDriver driver;
      driver.LoadFromString(file.text);
      commands += driver.CommandCount();
    }
    benchmark::DoNotOptimize(commands);
  }
  state.counters["scripts"] = static_cast<double>(BuiltinScripts().size());
}
BENCHMARK(BM_ParseAllBuiltinScripts)->Unit(benchmark::kMillisecond);

// What the GSM component does at start: the 18 model drivers added to a processor.
void BM_LoadBuiltinDrivers(benchmark::State& state) {
  for (auto _ : state) {
    Processor processor(Env().env);
    for (const BuiltinDriver& d : BuiltinDrivers()) {
      processor.AddDriverFromString(std::string(d.caption), FindBuiltinScript(d.resource).value());
    }
    benchmark::DoNotOptimize(processor.DriverCount());
  }
}
BENCHMARK(BM_LoadBuiltinDrivers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
