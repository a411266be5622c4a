// tavorel-pdu's decode path (PDU text to JSON) with both codecs. Contract: one JSON object, or
// PduToolError (a refusal included) / sms::PduError with a message; never a crash.

#include <cstdlib>

#include "pdu_tool.h"
#include "sms_encoding/pdu_fields.h"
#include "sms_encoding_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavorel::sms::SmsCodec;
  tavorel::sms::PduDecoder direct(SmsCodec::kDirect);
  tavorel::sms::PduDecoder script(SmsCodec::kScript);
  for (const std::string& text : tavorel::test::PduTexts(data, size)) {
    for (tavorel::sms::PduDecoder* decoder : {&direct, &script}) {
      try {
        const std::string json = decoder->DecodeToJson(text);
        if (json.size() < 2 || json.front() != '{' || json.back() != '}') std::abort();
      } catch (const tavorel::sms::PduToolError& e) {
        if (*e.what() == '\0') std::abort();
      } catch (const tavorel::sms::PduError& e) {
        if (*e.what() == '\0') std::abort();
      }
    }
  }
  return 0;
}
