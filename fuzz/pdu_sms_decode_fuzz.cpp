// TPduSms decoding (AsPDU write) on arbitrary PDU texts, then the properties a caller reads and
// an encode of what was decoded. Contract: decoding never throws and never crashes; encoding
// writes a PDU or refuses with sms::PduError.

#include <cstdlib>

#include "sms_encoding/pdu_sms.h"
#include "sms_encoding_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const std::string& text : tavorel::test::PduTexts(data, size)) {
    tavorel::sms::TPduSms sms(true);
    sms.SetAsPDU(text);
    if (sms.Error() && !sms.IsEmpty()) std::abort();
    const std::u16string report = sms.ReportText();
    if (!sms.Report() && !report.empty()) std::abort();
    try {
      const std::string pdu = sms.AsPDU();
      if (pdu.size() % 2 != 0) std::abort();
    } catch (const tavorel::sms::PduError&) {
    }
  }
  return 0;
}
