/*
 * Turns network actions into changes of the world and the unsolicited lines that report them. A
 * message or status report is built as PDUs, then either stored, with +CMTI or +CDSI notices, or
 * handed on as direct lines, as +CNMI says. Storage is all or nothing for each event, and
 * storageChanged tells the caller a save is due before the notices go out. Indicate holds notices
 * in the world's buffer while the +CNMI mode is 0. The ring, registration and USSD helpers build
 * lines from the settings, and RingLines also counts rings and can answer the call.
 */
#include "network_events.h"

#include <algorithm>

#include "charset.h"
#include "message_format.h"

namespace tavorel::modemsim {

namespace {

// One unsolicited result of several lines ("+CMT: ,21" and its PDU) is framed as one.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  // CR LF goes only between lines, never before the first or after the last.
  for (const auto& line : lines) out += (out.empty() ? "" : "\r\n") + line;
  return out;
}

// Stores all the PDUs in `memory`, or none when they do not all fit; "+CMTI"-style notices
// when indications are on.
EventOutcome StorePdus(World& world, const std::string& memory,
                       const std::vector<std::string>& pdus, const char* notice, bool indicate) {
  EventOutcome out;
  out.result.parts = static_cast<int>(pdus.size());
  std::optional<Memory> store = world.MemoryNamed(memory);
  // A memory name the world does not know counts as no room. Example: 2 free slots and 3 parts
  // gives "has room for 2 of the 3 parts", and nothing is stored.
  int room = store ? store->Capacity() - store->Used() : 0;
  if (room < static_cast<int>(pdus.size())) {
    out.result.error = room == 0 ? "storage " + memory + " full"
                                 : "storage " + memory + " has room for " + std::to_string(room) +
                                       " of the " + std::to_string(pdus.size()) + " parts";
    return out;
  }
  for (const auto& pdu : pdus) {
    // The room check above ensures each Add here has a slot.
    int index = *store->Add({MessageStatus::ReceivedUnread, pdu});
    out.storageChanged = true;
    out.result.indexes.push_back(index);
    if (indicate) {
      out.notices.push_back(std::string(notice) + ": \"" + memory + "\"," + std::to_string(index));
    }
  }
  return out;
}

}  // namespace

EventOutcome ArriveSms(World& world, const Settings& settings, const IncomingSms& sms,
                       Route route) {
  std::vector<std::string> pdus;
  try {
    // A PDU error stores nothing and leaves the concatenation reference unused.
    pdus = BuildDeliverPdus(sms, static_cast<std::uint8_t>(world.nextConcatReference),
                            NetworkTimeAt(world.Now()));
  } catch (const sms::PduError& error) {
    EventOutcome failed;
    failed.result.error = error.what();
    return failed;
  }
  // Wraps at 256 so the reference always fits the 8-bit cast above.
  world.nextConcatReference = (world.nextConcatReference + 1) % 256;
  int mt = settings.MessageIndication();
  // Direct when forced, or when configured with mt 2 and a non-zero indication mode; otherwise the
  // parts go to the third memory in the settings.
  bool direct = route == Route::Direct ||
                (route == Route::AsConfigured && mt == 2 && settings.IndicationMode() != 0);
  if (!direct) {
    // Notices are made only when mt is not 0; the parts are stored either way.
    return StorePdus(world, settings.memories[2], pdus, "+CMTI", mt != 0);
  }
  EventOutcome out;
  out.result.parts = static_cast<int>(pdus.size());
  for (const auto& pdu : pdus) out.lines.push_back(Joined(DeliverNotice(pdu, settings)));
  // Only message service 1 expects the terminal to acknowledge a direct delivery.
  world.acknowledgementDue = settings.messageService == 1;
  return out;
}

EventOutcome ArriveStatusReport(World& world, const Settings& settings,
                                const StatusReportSpec& request) {
  StatusReportSpec report = request;
  // A missing completion time is taken from the world's clock.
  if (!report.done) report.done = NetworkTimeAt(world.Now());
  if (!report.sent) {
    // Searches from the newest send, so the latest send with a matching reference supplies the
    // sent time. With no match, the completion time is used.
    auto send = std::find_if(world.sent.rbegin(), world.sent.rend(), [&](const SentSms& sent) {
      return sent.reference == report.reference;
    });
    report.sent = send != world.sent.rend() ? NetworkTimeAt(send->when) : *report.done;
  }
  std::string pdu;
  try {
    pdu = BuildStatusReportPdu(report);
  } catch (const sms::PduError& error) {
    EventOutcome failed;
    failed.result.error = error.what();
    return failed;
  }
  int ds = settings.StatusReportIndication();
  // With ds 2 the report is stored in "SR" and always noticed with +CDSI.
  if (ds == 2) return StorePdus(world, "SR", {pdu}, "+CDSI", true);
  EventOutcome out;
  out.result.parts = 1;
  // Direct only with ds 1 and a non-zero indication mode; otherwise the report is dropped and the
  // result carries an error.
  if (ds == 1 && settings.IndicationMode() != 0) {
    out.lines.push_back(Joined(StatusReportNotice(pdu, settings)));
    world.acknowledgementDue = settings.messageService == 1;
  } else {
    out.result.error = "status reports are off (AT+CNMI <ds> is 0)";
  }
  return out;
}

std::vector<std::string> Indicate(World& world, const Settings& settings,
                                  std::vector<std::string> notices) {
  if (settings.IndicationMode() != 0) return notices;
  auto& buffer = world.bufferedIndications;
  for (auto& notice : notices) {
    // When the buffer is full, the oldest notice is dropped to make room.
    if (buffer.size() == World::kIndicationBuffer) buffer.erase(buffer.begin());
    buffer.push_back(std::move(notice));
  }
  return {};
}

std::vector<std::string> RingLines(World& world, const Settings& settings) {
  Call& call = world.call;
  if (call.state != CallState::Ringing) return {};
  std::vector<std::string> lines;
  lines.push_back(settings.crc ? "+CRING: VOICE" : "RING");
  if (settings.clip) {
    // A withheld number goes out empty; otherwise the type is 145 for a number starting with "+"
    // and 129 for any other.
    lines.push_back(call.number.empty()
                        ? "+CLIP: \"\",128,,,,1"
                        : "+CLIP: \"" + call.number + "\"," +
                              (call.number.starts_with("+") ? "145" : "129") + ",,,,0");
  }
  // Counted after the lines are built, so the ring that reaches the ATS0 count is still shown.
  // Example: ATS0=2 makes the second ring answer the call.
  ++call.rings;
  if (settings.autoAnswerRings > 0 && call.rings >= settings.autoAnswerRings) {
    call.state = CallState::Active;
  }
  return lines;
}

std::string RegistrationFields(const World& world, bool withCell, bool packet) {
  int status = packet ? world.PacketRegistrationStatus() : world.RegistrationStatus();
  std::string fields = std::to_string(status);
  // The cell is added only while registered (1 or 5), even when `withCell` is set.
  if (withCell && (status == 1 || status == 5)) {
    fields += ",\"" + world.network.lac + "\",\"" + world.network.cellId + "\"";
  }
  return fields;
}

std::vector<std::string> RegistrationLines(const World& world, const Settings& settings) {
  std::vector<std::string> lines;
  if (settings.creg != 0)
    lines.push_back("+CREG: " + RegistrationFields(world, settings.creg == 2));
  if (settings.cgreg != 0) {
    lines.push_back("+CGREG: " + RegistrationFields(world, settings.cgreg == 2, true));
  }
  return lines;
}

std::vector<std::string> UssdLines(const Settings& settings, const std::string& text, int status) {
  if (!settings.ussdEnabled) return {};
  return {"+CUSD: " + std::to_string(status) + ",\"" + Utf8ToTerminal(text, settings.charset) +
          "\",15"};
}

}  // namespace tavorel::modemsim
