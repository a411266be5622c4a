#pragma once
// How a stored message looks in +CMGR / +CMGL / +CMT / +CDS answers, PDU and text mode.

#include <string>
#include <vector>

#include "settings.h"
#include "world.h"

namespace tavorel::modemsim {

// The "+CMGR: ..." line and its data line; throws sms::PduError for an unreadable PDU in text
// mode.
std::vector<std::string> ReadAnswer(const StoredMessage& message, const Settings& settings);
// The "+CMGL: <index>,..." line and its data line.
std::vector<std::string> ListEntry(int index, const StoredMessage& message,
                                   const Settings& settings);
// Direct delivery: "+CMT: ..." and its data line.
std::vector<std::string> DeliverNotice(const std::string& pdu, const Settings& settings);
// Direct status report: "+CDS: ..." (and the PDU line in PDU mode).
std::vector<std::string> StatusReportNotice(const std::string& pdu, const Settings& settings);
// Octets of the TPDU, as +CMGS / +CMGR / +CMT count them.
int TpduLength(const std::string& pdu);

}  // namespace tavorel::modemsim
