#pragma once
// What happens in the world when the network acts (a message, a call, a USSD message, a status
// report arrives), and the unsolicited lines the terminal is told, as +CNMI, +CLIP and +CRC ask.

#include <string>
#include <vector>

#include "modem.h"
#include "settings.h"
#include "world.h"

namespace tavorel::modemsim {

struct EventOutcome {
  // Unsolicited results, unframed; one of several lines has them joined by CR LF.
  std::vector<std::string> lines;
  // "+CMTI" / "+CDSI" notices of what was stored: due only once the storage is kept, and held
  // while AT+CNMI <mode> is 0 (see Indicate).
  std::vector<std::string> notices;
  DeliveryResult result;
  bool storageChanged = false;
};

EventOutcome ArriveSms(World& world, const Settings& settings, const IncomingSms& sms, Route route);
// Times the report leaves open come from the world's clock and its log of sends.
EventOutcome ArriveStatusReport(World& world, const Settings& settings,
                                const StatusReportSpec& report);
// The notices to show now; while AT+CNMI <mode> is 0 they are held instead (the oldest go first
// when the buffer is full).
std::vector<std::string> Indicate(World& world, const Settings& settings,
                                  std::vector<std::string> notices);
// "RING" / "+CRING: VOICE", then "+CLIP: ..." when caller identification is on. Also counts the
// ring and answers automatically after ATS0 rings.
std::vector<std::string> RingLines(World& world, const Settings& settings);
// "<stat>" and, with `withCell` while registered, ","<lac>","<ci>"": the fields of +CREG (or,
// with `packet`, +CGREG) after <n>.
std::string RegistrationFields(const World& world, bool withCell, bool packet = false);
// The unsolicited "+CREG: ..." / "+CGREG: ..." lines for the registration now, as AT+CREG and
// AT+CGREG ask (none when both are 0).
std::vector<std::string> RegistrationLines(const World& world, const Settings& settings);
std::vector<std::string> UssdLines(const Settings& settings, const std::string& text, int status);

}  // namespace tavorel::modemsim
