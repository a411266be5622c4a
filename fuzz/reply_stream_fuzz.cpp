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
};

struct Services {
  tavorel::platform::ManualClock clock;
  tavorel::serial_comm::PollEventLoop loop{clock};
  tavorel::serial_comm::CommEnvironment env{loop, loop, clock};
};

// The resource with the most responses.
std::string_view LargestScript(Services& services) {
  std::string_view best;
  int most = -1;
  for (const auto& d : tavorel::script_driver::BuiltinDrivers()) {
    Processor p(services.env);
    const auto text = tavorel::script_driver::FindBuiltinScript(d.resource).value();
    const int count = p.AddDriverFromString("", text).ResponseCount();
    if (count > most) {
      most = count;
      best = text;
    }
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Services services;
  static const std::string_view script = LargestScript(services);
  FuzzedDataProvider input(data, size);

  Processor processor(services.env);
  processor.AddDriverFromString("", script);
  processor.SetDriverIndex(0);
  processor.SetActive(true);

  // The same list in the processor's order, offered the same bytes directly and by the rule.
  TCustomATDriver indexed;
  indexed.LoadFromString(script);
  indexed.MoveResponsesTo(0, 3);
  indexed.MoveResponsesTo(1, 0);
  std::vector<std::string> patterns;
  for (int i = 0; i < indexed.ResponseCount(); ++i)
    patterns.push_back(indexed.GetResponse(i).Str());
  tavorel::test::ReferenceRecogniser reference(patterns);

  processor.ParseReply(input.ConsumeRandomLengthString(256));
  while (input.remaining_bytes() > 0) {
    const std::string block =
        input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, 9000));
    processor.DoProcessing(block.data(), block.size());
    Check(processor.Assembled() <= TCustomATProcessor::kMaxReplyBytes);
    for (const char c : block) Check(indexed.IsResponse(c) == reference.Offer(c));
  }
  return 0;
}
