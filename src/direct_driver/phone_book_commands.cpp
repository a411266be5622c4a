// The phone books, the identity and signal queries, and the one-command call and line settings.
#include "direct_driver/at_reply.h"
#include "direct_driver/com_thread.h"
#include "direct_driver/direct_gsm.h"
#include "platform/text.h"

namespace tavorel::direct_driver {
namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

bool IsResultLine(const std::string& line) {
  return IsFinalResultLine(line, "OK", "ERROR");
}

}  // namespace

void TDirectGsm::LoadPhoneBook(const std::string& Location) {
  CheckCommandText("phone book name", Location);
  ExecuteATCommand("AT+CPBS=" + Quoted(Location));
  const auto link = OpenLinkOrThrow();
  // Emptying the list, naming the book the entries now belong to and asking for them happen
  // with no dispatch in between: entries of an earlier load that were still arriving went to
  // that load's list during the transaction above.
  LockTransactions(*link);
  const THeldLock transactions(FTransactionMutex);
  const bool sim = Location == "SM";
  (sim ? FSimPhoneBook : FMemoryPhoneBook).Clear();
  FLastPhoneBookLoaded = Location;
  const int count = sim ? FMaxSimContactCount.load() : FMaxMemoryContactCount.load();
  SendString("AT+CPBR=1," + std::to_string(count) + "\r");
}

void TDirectGsm::AddContact(const std::string& location, const std::string& number,
                            const std::string& name) {
  CheckCommandText("phone book name", location);
  CheckCommandText("phone number", number);
  CheckCommandText("contact name", name);
  std::string written = name;
  if (FModemCharsetGsm.load()) {
    written = StringToGSM7bitDefaultAlphabet(name, {}, {});
    // An escape or NUL (the GSM codes of @ and the extension characters) would end the name.
    if (written.size() != name.size() || written.find('\0') != std::string::npos) {
      throw EDirectGsmException("Invalid contact name: \"" + name +
                                "\" holds characters the modem's GSM character set cannot carry.");
    }
  }
  ExecuteATCommand("AT+CPBS=" + Quoted(location));
  ExecuteATCommand("AT+CPBW=," + Quoted(number) + ",128," + Quoted(written));
}

void TDirectGsm::DeleteContact(const std::string& location, int index) {
  CheckCommandText("phone book name", location);
  ExecuteATCommand("AT+CPBS=" + Quoted(location));
  ExecuteATCommand("AT+CPBW=" + std::to_string(index));
}

// AT+CGSN: the IMEI on a line of its own, after the echo when echo is on.
std::string TDirectGsm::GetIMEI() {
  std::vector<std::string> lines;
  ExecuteATCommand("AT+CGSN", &lines, 15);
  if (lines.empty() || platform::Trim(lines.back()) != "OK") return {};
  for (const std::string& line : lines) {
    const std::string text = platform::Trim(line);
    if (!text.empty() && !platform::SameTextAscii(text, "AT+CGSN") && !IsResultLine(text)) {
      return text.starts_with("+CGSN:") ? platform::Trim(text.substr(6)) : text;
    }
  }
  return {};
}

// AT+CSQ: "+CSQ: 21,99"; the first number is the strength.
int TDirectGsm::GetSignalStrength() {
  std::vector<std::string> lines;
  ExecuteATCommand("AT+CSQ", &lines, 15);
  for (const std::string& line : lines) {
    const std::string upper = platform::UpperCaseAscii(line);
    const std::size_t prefix = upper.find("+CSQ:");
    if (prefix == std::string::npos) continue;
    const std::size_t comma = upper.find(',', prefix);
    if (comma == std::string::npos) return 99;
    int strength = 99;
    if (!TryParseInt(platform::Trim(upper.substr(prefix + 5, comma - prefix - 5)), strength)) {
      return 99;
    }
    return strength;
  }
  return 99;
}

bool TDirectGsm::HideMyPhoneNumber(bool hideNumber) {
  const bool ok = ExecuteATCommand(hideNumber ? "AT+CLIR=1" : "AT+CLIR=2");
  Sleep(250);
  return ok;
}

bool TDirectGsm::SetAutoAnswer(int noRings) {
  const bool ok = ExecuteATCommand("ATS0=" + std::to_string(noRings));
  Sleep(250);
  return ok;
}

bool TDirectGsm::SetEcho(bool state) {
  const bool ok = ExecuteATCommand(state ? "ATE1" : "ATE0");
  Sleep(200);
  return ok;
}

bool TDirectGsm::DialVoice(const std::string& PhoneNumber) {
  if (platform::Trim(PhoneNumber).empty()) return false;
  CheckCommandText("phone number", PhoneNumber);
  const bool ok = ExecuteATCommand("ATD" + PhoneNumber + ";");
  Sleep(150);
  return ok;
}

bool TDirectGsm::DialData(const std::string& PhoneNumber) {
  if (platform::Trim(PhoneNumber).empty()) return false;
  CheckCommandText("phone number", PhoneNumber);
  const bool ok = ExecuteATCommand("ATD" + PhoneNumber);
  Sleep(150);
  return ok;
}

bool TDirectGsm::AnswerCall() {
  const bool ok = ExecuteATCommand("ATA");
  Sleep(150);
  return ok;
}

bool TDirectGsm::TerminateCall() {
  const bool ok = ExecuteATCommand("AT+CHUP");
  Sleep(150);
  return ok;
}

}  // namespace tavorel::direct_driver
