// PDUSMSToString of the direct driver's codec on arbitrary PDU texts, several per input so the
// multi-part collection fills and empties. Contract: a text, or sms::PduError for user data
// that is not hex; never a crash; a part that is held back yields no text.

#include <cstdlib>

#include "direct_driver/direct_gsm_codec.h"
#include "sms_encoding/pdu_fields.h"
#include "sms_encoding_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavorel::direct_driver::TDirectGsmCodec codec;
  int decoded = 0;
  for (const std::string& text : tavorel::test::PduTexts(data, size)) {
    std::string phone;
    std::string centre;
    tavorel::platform::TDateTime stamp = 0;
    int zone = 0;
    bool skip = false;
    try {
      const std::u16string result = codec.PDUSMSToString(text, phone, centre, stamp, zone, skip);
      if (skip && !result.empty()) std::abort();
      ++decoded;
    } catch (const tavorel::sms::PduError&) {
    }
    if (codec.SMSContainer().Count() > decoded) std::abort();
  }
  return 0;
}
