// Arbitrary bytes into the reply recogniser of the driver with the largest built-in response
// set, through the processor as the serial component delivers them, cut into blocks of any
// size. Contract: no crash, the reply being assembled stays within its bound, and the indexed
// recogniser gives exactly what the plain rule gives on the same bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "script_driver/at_processor.h"
#include "script_driver/builtin_scripts.h"
#include "serial_comm/poll_event_loop.h"
#include "support/reply_reference.h"

namespace {

using tavorel::script_driver::TCustomATDriver;
using tavorel::script_driver::TCustomATProcessor;

void Check(bool condition) {
  if (!condition) std::abort();
}

class Processor : public TCustomATProcessor {
 public:
  using TCustomATProcessor::AddDriverFromString;
  using TCustomATProcessor::ParseReply;
  using TCustomATProcessor::TCustomATProcessor;
  std::size_t Assembled() const { return fReply.sData.size(); }
  void Restart() {
    ClearReply();
    Driver().ResponsesResetState();
  }
};

// Built once: parsing the driver is most of the cost of a run. Each run starts from the same
// state (nothing matched, nothing assembled), so a run depends on its input alone.
struct Setup {
  tavorel::platform::ManualClock clock;
  tavorel::serial_comm::PollEventLoop loop{clock};
  tavorel::serial_comm::CommEnvironment env{loop, loop, clock};
  Processor processor{env};
  TCustomATDriver indexed;  // the same list in the processor's order, offered bytes directly
  std::vector<std::string> patterns;

  Setup() {
    std::string_view script;
    int most = -1;
    for (const auto& d : tavorel::script_driver::BuiltinDrivers()) {
      const auto text = tavorel::script_driver::FindBuiltinScript(d.resource).value();
      const int count = processor.AddDriverFromString("", text).ResponseCount();
      if (count > most) {
        most = count;
        script = text;
      }
    }
    processor.DriversClearAll();
    processor.AddDriverFromString("", script);
    processor.SetDriverIndex(0);
    processor.SetActive(true);
    indexed.LoadFromString(script);
    indexed.MoveResponsesTo(0, 3);
    indexed.MoveResponsesTo(1, 0);
    for (int i = 0; i < indexed.ResponseCount(); ++i)
      patterns.push_back(indexed.GetResponse(i).Str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  FuzzedDataProvider input(data, size);
  setup.processor.Restart();
  setup.indexed.ResponsesResetState();
  tavorel::test::ReferenceRecogniser reference(setup.patterns);

  setup.processor.ParseReply(input.ConsumeRandomLengthString(256));
  while (input.remaining_bytes() > 0) {
    const std::string block =
        input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, 9000));
    setup.processor.DoProcessing(block.data(), block.size());
    Check(setup.processor.Assembled() <= TCustomATProcessor::kMaxReplyBytes);
    for (const char c : block) Check(setup.indexed.IsResponse(c) == reference.Offer(c));
  }
  return 0;
}
