#pragma once
// tavorel-pdu: decodes PDU texts to JSON and builds SMS-SUBMIT PDUs, with either codec.
//
//   tavorel-pdu decode [--codec direct|script] [HEX ... | -]
//   tavorel-pdu encode --to NUMBER [--smsc NUMBER] [--coding auto|7bit|8bit|ucs2] [--flash]
//                      [--report] [--validity MINUTES] [--codec direct|script]
//                      [--allow-changes] TEXT
//
// Input the tool cannot use raises PduToolError, PduRefused or PduError; RunPduTool turns each
// into a message on the error stream and exit status 2. The tool never answers for input that a
// codec would read or write other than as given: a PDU the chosen codec misreads, or a text
// that would arrive changed (unless --allow-changes).

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "direct_driver/direct_gsm_codec.h"
#include "sms_encoding/coding_check.h"

namespace tavorel::sms {

// A command line the tool cannot use: the message is followed by the usage text.
class PduToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Input the tool understands but will not answer for as given; the message says why and what
// to do instead.
class PduRefused : public PduToolError {
 public:
  using PduToolError::PduToolError;
};

// Decodes PDU texts one after the other. With the direct codec the decoder keeps the parts of
// multi-part messages between calls, as the driver does.
class PduDecoder {
 public:
  explicit PduDecoder(SmsCodec codec) : codec_(codec) {}
  // One JSON object (one line, UTF-8) describing the PDU. Throws PduError for a PDU that breaks
  // TS 23.040 (a field missing or out of range), PduRefused for one the codec would misread.
  std::string DecodeToJson(std::string_view hex);

 private:
  SmsCodec codec_;
  direct_driver::TDirectGsmCodec direct_;
};

struct EncodeRequest {
  std::u16string to;
  std::u16string smsc;
  std::u16string text;
  std::optional<UserDataCoding> coding;  // nullopt: the codec chooses
  bool flash = false;
  bool report = false;
  std::optional<int> validity_minutes;
  SmsCodec codec = SmsCodec::kScript;
  bool allow_changes = false;  // send a text that would arrive changed
};

struct EncodedPart {
  std::size_t length = 0;  // for AT+CMGS
  std::string pdu;
};

// A field of the request that arrives other than as written ("TEXT", "--to").
struct ChangedField {
  std::string name;
  TextCodingCheck check;
};

struct EncodedMessage {
  std::vector<EncodedPart> parts;
  std::vector<ChangedField> changed;  // only with allow_changes
};

// The SMS-SUBMIT part(s) of the request; `reference` is the concatenation reference of a
// multi-part message. Throws PduRefused when the text or an alphanumeric destination would
// arrive changed, unless the request allows it.
EncodedMessage EncodeSubmit(const EncodeRequest& request, std::uint8_t reference);

// The whole command line (without the program name); `in` is read by "decode -". Returns the
// exit status: 0, or 2 for input the tool cannot use.
int RunPduTool(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
               std::ostream& err);

}  // namespace tavorel::sms
