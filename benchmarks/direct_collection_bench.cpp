// The direct codec's collection of multi-part messages: what one part costs while N other
// messages wait incomplete. Each iteration decodes both parts of one two-part message (part 1
// opens an entry, part 2 completes and removes it), so N stays as it was.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "direct_driver/direct_gsm_codec.h"
#include "sms_encoding/gsm_alphabet.h"
#include "sms_encoding/pdu_fields.h"

namespace {

using tavorel::direct_driver::TDirectGsmCodec;
namespace sms = tavorel::sms;

// Part `part` of 2, reference 7, 7-bit text, from a sender numbered by `sender`.
std::string PartPdu(int sender, std::uint8_t part) {
  const std::array elements = {sms::ConcatenationElement(7, 2, part)};
  const sms::EncodedUserData data = sms::WriteGsm7UserData(sms::WriteUserDataHeader(elements),
                                                           part == 1 ? "Part one, " : "part two.");
  char digits[16];
  std::snprintf(digits, sizeof digits, "4915%08d", sender);
  std::string pdu = "0044";
  pdu += sms::WriteNumericAddress(sms::AddressRole::kTransfer, sms::kTypeInternational, digits);
  pdu += "0000";            // TP-PID, TP-DCS
  pdu += "42305101035480";  // 2024-03-15 10:30:45 +02:00
  sms::AppendHex(pdu, data.length);
  return pdu + sms::ToHex(data.octets);
}

struct Decoded {
  std::u16string text;
  bool skip = false;
};

Decoded Decode(TDirectGsmCodec& codec, const std::string& pdu) {
  std::string phone, centre;
  tavorel::platform::TDateTime stamp = 0;
  int zone = 0;
  Decoded out;
  out.text = codec.PDUSMSToString(pdu, phone, centre, stamp, zone, out.skip);
  return out;
}

// One codec per N, filled once with N first parts whose second part never comes: the
// benchmark runs its function several times per N, and filling is not what is measured.
TDirectGsmCodec& CodecWaitingFor(int incomplete) {
  static std::map<int, std::unique_ptr<TDirectGsmCodec>> codecs;
  auto& codec = codecs[incomplete];
  if (!codec) {
    codec = std::make_unique<TDirectGsmCodec>();
    for (int i = 0; i < incomplete; ++i) Decode(*codec, PartPdu(i, 1));
  }
  return *codec;
}

void DirectCollectParts(benchmark::State& state) {
  const int incomplete = static_cast<int>(state.range(0));
  TDirectGsmCodec& codec = CodecWaitingFor(incomplete);
  // A sender none of the waiting messages has.
  const std::string first = PartPdu(incomplete, 1);
  const std::string second = PartPdu(incomplete, 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Decode(codec, first));
    benchmark::DoNotOptimize(Decode(codec, second));
  }
  const bool waiting = Decode(codec, first).skip;
  const Decoded whole = Decode(codec, second);
  if (!waiting || whole.skip || whole.text != u"Part one, part two." ||
      codec.SMSContainer().Count() != incomplete) {
    std::fprintf(stderr, "benchmark set-up failed: the parts were not joined\n");
    std::abort();
  }
  state.SetItemsProcessed(2 * state.iterations());
}

}  // namespace

BENCHMARK(DirectCollectParts)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000);
