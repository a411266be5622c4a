/*
 * Builds the answer and notice lines for messages; each public function returns the header line
 * and, where the command has one, the data line after it. In PDU mode the header carries only the
 * status and the TPDU length, and the data line is the stored hex PDU unchanged. In text mode
 * ReadMessage decodes the PDU into a MessageView, whose fields are written out with addresses
 * converted into the terminal's character set. Status reports in text mode have no data line.
 */
#include "message_format.h"

#include "charset.h"
#include "sms_pdu.h"

namespace tavorel::modemsim {

namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// A number (or alphanumeric address) as the terminal reads it in its character set.
std::string Address(const std::string& number, const Settings& settings) {
  return Quoted(Utf8ToTerminal(number, settings.charset));
}

std::string StatusField(MessageStatus status, bool textMode) {
  return textMode ? Quoted(StatusText(status)) : std::to_string(static_cast<int>(status));
}

// The fields after <stat> of a text-mode +CMGR / +CMT for a received or stored message.
std::string TextHeader(const MessageView& v, const Settings& settings, bool listing) {
  std::string header = Address(v.number, settings) + ",";
  // A received message (DELIVER) gets an empty field and then its quoted timestamp, e.g.
  // "\"+4912\",,\"<ts>\""; a SUBMIT gets only the empty field, and only in a listing; outside a
  // listing a SUBMIT ends right after its address.
  if (v.mti == sms::kMtiDeliver) {
    header += "," + Quoted(v.timestamp);
  } else if (listing) {
    header += ",";
  }
  if (listing) {
    if (settings.showHeader) {
      header += "," + std::to_string(v.numberType) + "," + std::to_string(v.userDataLength);
    }
    return header;
  }
  // Without showHeader the +CMGR/+CMT header stops here. With it come type, first octet, pid and
  // dcs, then for a SUBMIT the validity (left empty when negative) and one more comma, then
  // centre, its type and the user data length.
  if (!settings.showHeader) return header;
  header += "," + std::to_string(v.numberType) + "," + std::to_string(v.firstOctet) + "," +
            std::to_string(v.pid) + "," + std::to_string(v.dcs) + ",";
  if (v.mti == sms::kMtiSubmit && v.validity >= 0) header += std::to_string(v.validity);
  if (v.mti == sms::kMtiSubmit) header += ",";
  header += Address(v.centre, settings) + "," + std::to_string(v.centreType) + "," +
            std::to_string(v.userDataLength);
  return header;
}

std::string StatusReportFields(const MessageView& v, const Settings& settings) {
  return std::to_string(v.firstOctet) + "," + std::to_string(v.reference) + "," +
         Address(v.number, settings) + "," + std::to_string(v.numberType) + "," +
         Quoted(v.timestamp) + "," + Quoted(v.discharge) + "," + std::to_string(v.status);
}

}  // namespace

// Falls back to half the hex length when AtCmgsLength throws on an unreadable PDU, so a broken
// stored message still gets a length: 40 hex digits give 20.
int TpduLength(const std::string& pdu) {
  try {
    return static_cast<int>(sms::AtCmgsLength(pdu));
  } catch (const sms::PduError&) {
    return static_cast<int>(pdu.size() / 2);
  }
}

std::vector<std::string> ReadAnswer(const StoredMessage& message, const Settings& settings) {
  std::string stat = StatusField(message.status, settings.textMode);
  if (!settings.textMode) {
    // PDU-mode +CMGR leaves the field between status and length empty, e.g. status 1 and 23 octets
    // give "+CMGR: 1,,23".
    return {"+CMGR: " + stat + ",," + std::to_string(TpduLength(message.pdu)), message.pdu};
  }
  MessageView v = ReadMessage(message.pdu);
  if (v.mti == sms::kMtiStatusReport)
    return {"+CMGR: " + stat + "," + StatusReportFields(v, settings)};
  return {"+CMGR: " + stat + "," + TextHeader(v, settings, false),
          TextModeBody(v, settings.charset)};
}

std::vector<std::string> ListEntry(int index, const StoredMessage& message,
                                   const Settings& settings) {
  std::string prefix = "+CMGL: " + std::to_string(index) + "," +
                       StatusField(message.status, settings.textMode) + ",";
  if (!settings.textMode) {
    // The prefix already ends in a comma, so this adds the empty field: index 3, status 1, 23
    // octets give "+CMGL: 3,1,,23".
    return {prefix + "," + std::to_string(TpduLength(message.pdu)), message.pdu};
  }
  MessageView v = ReadMessage(message.pdu);
  if (v.mti == sms::kMtiStatusReport) return {prefix + StatusReportFields(v, settings)};
  return {prefix + TextHeader(v, settings, true), TextModeBody(v, settings.charset)};
}

std::vector<std::string> DeliverNotice(const std::string& pdu, const Settings& settings) {
  // PDU-mode +CMT starts with an empty field before the length, e.g. "+CMT: ,23", while +CDS below
  // has only the length.
  if (!settings.textMode) return {"+CMT: ," + std::to_string(TpduLength(pdu)), pdu};
  MessageView v = ReadMessage(pdu);
  return {"+CMT: " + TextHeader(v, settings, false), TextModeBody(v, settings.charset)};
}

std::vector<std::string> StatusReportNotice(const std::string& pdu, const Settings& settings) {
  if (!settings.textMode) return {"+CDS: " + std::to_string(TpduLength(pdu)), pdu};
  return {"+CDS: " + StatusReportFields(ReadMessage(pdu), settings)};
}

}  // namespace tavorel::modemsim
