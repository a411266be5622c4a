#pragma once
// The SMS PDUs the simulated network produces and reads, on top of the project's PDU field
// layer: SMS-DELIVER (incoming messages, split into parts when long), SMS-STATUS-REPORT, and
// reading whatever a terminal stores or sends (SMS-SUBMIT).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "sms_encoding/pdu_fields.h"

namespace tavorel::modemsim {

// A time stamp as the network writes it: local wall-clock fields and the zone in quarter hours.
struct NetworkTime {
  platform::CalendarFields local;
  int tzQuarters = 0;
};
// The network's stamp for `when`, in the local zone.
NetworkTime NetworkTimeAt(std::chrono::system_clock::time_point when);

struct IncomingSms {
  std::string from = "+491701234567";  // "+digits", digits, or an alphanumeric sender
  std::string text;                    // UTF-8; for kEightBit the payload bytes
  sms::UserDataCoding coding = sms::UserDataCoding::kGsm7;
  std::string centre = "+447785016005";
  std::optional<NetworkTime> sent;  // the centre's time stamp; none: when it arrives
  bool flash = false;
};

// One SMS-DELIVER PDU (hex, service-centre field first) per part, stamped `arrival` unless the
// message brings its own time; several parts carry a concatenation header with `reference`.
// Throws sms::PduError for a text no coding can carry or one of more than 255 parts.
std::vector<std::string> BuildDeliverPdus(const IncomingSms& sms, std::uint8_t reference,
                                          const NetworkTime& arrival);

struct StatusReportSpec {
  int reference = 0;  // TP-MR of the message it reports on
  std::string recipient;
  // When the centre took the message; none: when the send with `reference` went.
  std::optional<NetworkTime> sent;
  std::optional<NetworkTime> done;  // when it was delivered (or given up); none: now
  int status = 0;                   // TP-ST: 0 delivered
  std::string centre = "+447785016005";
};
// Both times must be set; throws sms::PduError otherwise.
std::string BuildStatusReportPdu(const StatusReportSpec& report);

// A stored or sent PDU read back into its fields.
struct MessageView {
  std::uint8_t mti = 0;
  std::string centre;
  int centreType = 0;
  std::string number;  // TP-OA, TP-DA or TP-RA, "+" before an international number
  int numberType = 0;
  std::string timestamp;  // TP-SCTS as text mode shows it: yy/MM/dd,hh:mm:ss+zz
  std::string discharge;  // TP-DT of a status report
  int firstOctet = 0;
  int reference = 0;  // TP-MR (submit, status report)
  int pid = 0;
  int dcs = 0;
  int status = 0;     // TP-ST
  int validity = -1;  // relative TP-VP, -1 when absent
  int userDataLength = 0;
  sms::UserDataCoding coding = sms::UserDataCoding::kGsm7;
  std::u16string text;  // 7-bit and UCS-2 text
  sms::Octets payload;  // 8-bit user data
  std::optional<sms::Concatenation> part;
};
// Throws sms::PduError naming what is wrong.
MessageView ReadMessage(std::string_view pduHex);

// The message text as text mode shows it: 7-bit text in `charset` (+CSCS), UCS-2 and 8-bit data
// as hex.
std::string TextModeBody(const MessageView& view, std::string_view charset);

// What AT+CSMP sets for text-mode sends.
struct SubmitOptions {
  int firstOctet = 17;  // SMS-SUBMIT, relative validity; 0x20 asks for a status report
  int validity = 167;   // relative TP-VP
  int pid = 0;
};

// A text-mode send or write of `text` to `destination` (UTF-8) as an SMS-SUBMIT PDU, in the
// GSM alphabet when it can be, else in UCS-2. Throws sms::PduError when it does not fit one
// message.
std::string BuildSubmitPdu(std::string_view destination, std::u16string_view text, int reference,
                           std::string_view centre, const SubmitOptions& options = {});
// The SMS-SUBMIT `pduHex` sent to `destination` instead. Throws sms::PduError for a PDU that is
// no SMS-SUBMIT or a destination no PDU can hold.
std::string WithDestination(std::string_view pduHex, std::string_view destination);

// What went on the air, for tests and the running tool.
struct SentSms {
  int reference = 0;
  std::chrono::system_clock::time_point when;  // when it went
  bool textMode = false;
  std::string pdu;
  std::string destination;
  std::string text;  // UTF-8 (8-bit payloads as hex)
  int dcs = 0;
  std::optional<sms::Concatenation> part;
  std::string error;  // when the PDU could not be read
};
SentSms DescribeSent(std::string pduHex, int reference, bool textMode);

std::string NumberField(const std::string& digits, int type);  // "+" for international
std::string Utf8(std::u16string_view text);

}  // namespace tavorel::modemsim
