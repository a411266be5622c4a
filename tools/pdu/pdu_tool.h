#pragma once
// tavorel-pdu: decodes PDU texts to JSON and builds SMS-SUBMIT PDUs, with either codec.
//
//   tavorel-pdu decode [--codec direct|script] HEX [HEX ...]
//   tavorel-pdu encode --to NUMBER [--smsc NUMBER] [--coding auto|7bit|8bit|ucs2] [--flash]
//                      [--report] [--validity MINUTES] [--codec direct|script] TEXT
//
// Input the tool cannot use raises PduToolError or PduError; RunPduTool turns either into a
// message on the error stream and exit status 2.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "direct_driver/direct_gsm_codec.h"

namespace tavorel::sms {

class PduToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PduCodec : std::uint8_t { kDirect, kScript };

// Decodes PDU texts one after the other. With the direct codec the decoder keeps the parts of
// multi-part messages between calls, as the driver does.
class PduDecoder {
 public:
  explicit PduDecoder(PduCodec codec) : codec_(codec) {}
  // One JSON object (one line, UTF-8) describing the PDU.
  std::string DecodeToJson(std::string_view hex);

 private:
  PduCodec codec_;
  direct_driver::TDirectGsmCodec direct_;
};

enum class PduCoding : std::uint8_t { kAuto, kGsm7, kEightBit, kUcs2 };

struct EncodeRequest {
  std::u16string to;
  std::u16string smsc;
  std::u16string text;
  PduCoding coding = PduCoding::kAuto;
  bool flash = false;
  bool report = false;
  std::optional<int> validity_minutes;
  PduCodec codec = PduCodec::kScript;
};

struct EncodedPart {
  std::size_t length = 0;  // for AT+CMGS
  std::string pdu;
};

// The SMS-SUBMIT part(s) of the request; `reference` is the concatenation reference of a
// multi-part message.
std::vector<EncodedPart> EncodeSubmit(const EncodeRequest& request, std::uint8_t reference);

// The whole command line (without the program name). Returns the exit status: 0, or 2 for
// input the tool cannot use.
int RunPduTool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace tavorel::sms
