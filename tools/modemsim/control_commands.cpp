/*
 * Interprets one line typed on the simulator's console and applies it to a Modem as an outside
 * event or an injected fault. RunControlCommand splits the line into words, picks an action by the
 * first word, calls the matching Modem method and returns the text to print and whether to stop.
 * Free-text arguments (SMS text, USSD strings) are cut from the raw line with RestAfter, so their
 * inner blanks survive. Bad arguments produce a usage, unknown-option or unknown-command message
 * and leave the modem untouched.
 */
#include "control_commands.h"

#include <sstream>
#include <vector>

#include "at_command.h"

namespace tavorel::modemsim {

namespace {

constexpr const char* kHelp =
    "Control commands (one a line):\n"
    "  sms [--store|--direct] [--ucs2|--8bit] [--flash] FROM TEXT...\n"
    "                           an incoming SMS; long texts arrive in several parts. Stored\n"
    "                           (+CMTI) or delivered directly (+CMT) as AT+CNMI says, unless\n"
    "                           forced; --8bit takes TEXT as the payload's bytes\n"
    "  report REF NUMBER [ST]   a status report for message reference REF (TP-ST, 0 delivered)\n"
    "  call [NUMBER]            an incoming call ringing once (no NUMBER: caller id withheld)\n"
    "  ring                     one more ring of the ringing call\n"
    "  hangup                   the caller hangs up (NO CARRIER)\n"
    "  ussd TEXT...             a network-initiated USSD message (+CUSD: 0,...)\n"
    "  ussd-reply TEXT...       what the network answers to AT+CUSD=1,\"...\"\n"
    "  signal RSSI [BER]        +CSQ values\n"
    "  battery BCS BCL          +CBC values\n"
    "  pin CODE                 the SIM asks for PIN CODE again\n"
    "  silent on|off            read everything, answer nothing\n"
    "  timing normal            answers at once\n"
    "  timing slow MS           a pause of MS milliseconds before each answer\n"
    "  timing bytes MS          answers byte by byte, MS milliseconds apart\n"
    "  fail COMMAND error|silent|cme N|cms N\n"
    "                           COMMAND (e.g. +CMGS) answers ERROR / nothing but its echo /\n"
    "                           +CME ERROR: N / +CMS ERROR: N from now on\n"
    "  unfail                   commands run normally again\n"
    "  goaway [COMMAND|any [BYTES]]\n"
    "                           the modem disappears after BYTES bytes (default 0) of the\n"
    "                           next answer to COMMAND (e.g. +CGMR) or to any command;\n"
    "                           without arguments: at once\n"
    "  quirk NAME on|off        a real modem's oddity (see --help for the names)\n"
    "  speed BPS|any            answer only a terminal that set the port to BPS bits/s (others\n"
    "                           hear noise), or at any speed\n"
    "  sent                     the messages sent so far, with their references\n"
    "  help                     this list\n"
    "  quit                     stop the simulator\n";

// Splitting is on any whitespace, so runs of blanks collapse. An empty or blank line gives no
// words, which RunControlCommand answers with nothing.
std::vector<std::string> Words(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The text after the first `skip` words, blanks inside kept.
std::string RestAfter(std::string_view line, std::size_t skip) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < skip; ++i) {
    // Each pass skips the blanks before a word, then the word itself. For RestAfter("sms +49  hi
    // there", 2) the loop ends at 7, the blank after "+49", and the result is "hi  there" with its
    // inner blanks intact.
    pos = line.find_first_not_of(" \t", pos);
    pos = line.find_first_of(" \t", pos);
    // With fewer words than `skip`, nothing is left to return.
    if (pos == std::string_view::npos) return {};
  }
  pos = line.find_first_not_of(" \t", pos);
  return pos == std::string_view::npos ? std::string() : std::string(line.substr(pos));
}

// Gives nullopt both for a missing word and for one that ParseInt refuses.
std::optional<int> Number(const std::vector<std::string>& words, std::size_t i) {
  return i < words.size() ? ParseInt(words[i]) : std::nullopt;
}

std::string Describe(const DeliveryResult& result) {
  // An error outranks any counts. Otherwise the text reads like "delivered in 2 part(s), stored at
  // 3 4", with the stored part present only when indexes came back.
  if (!result.error.empty()) return "not delivered: " + result.error + "\n";
  std::string text = "delivered in " + std::to_string(result.parts) + " part(s)";
  if (!result.indexes.empty()) {
    text += ", stored at";
    for (int index : result.indexes) text += " " + std::to_string(index);
  }
  return text + "\n";
}

ControlResult Sms(Modem& modem, std::string_view line, const std::vector<std::string>& words) {
  IncomingSms sms;
  Route route = Route::AsConfigured;
  std::size_t i = 1;
  // Options are read only up to the first word that does not start with "--"; after that, a "--"
  // inside the text is plain text. Of --ucs2 and --8bit, the last one given wins.
  for (; i < words.size() && words[i].starts_with("--"); ++i) {
    if (words[i] == "--store") {
      route = Route::Store;
    } else if (words[i] == "--direct") {
      route = Route::Direct;
    } else if (words[i] == "--ucs2") {
      sms.coding = sms::UserDataCoding::kUcs2;
    } else if (words[i] == "--8bit") {
      sms.coding = sms::UserDataCoding::kEightBit;
    } else if (words[i] == "--flash") {
      sms.flash = true;
    } else {
      return {"unknown option " + words[i] + "\n"};
    }
  }
  if (i >= words.size()) return {"usage: sms [options] FROM TEXT...\n"};
  sms.from = words[i];
  // For "sms --flash +4912 hi  there", i stops at 2, FROM is words[2] and the text, blanks kept,
  // is "hi  there". A line with FROM alone sends an empty text.
  sms.text = RestAfter(line, i + 1);
  return {Describe(modem.DeliverSms(sms, route))};
}

ControlResult Fail(Modem& modem, const std::vector<std::string>& words) {
  if (words.size() < 3) return {"usage: fail COMMAND error|silent|cme N|cms N\n"};
  // The name is uppercased and a leading AT is dropped, so "at+cmgs" and "+CMGS" both name +CMGS.
  std::string command = ToUpper(words[1]);
  if (command.starts_with("AT")) command.erase(0, 2);
  std::string kind = ToUpper(words[2]);
  // The code is parsed for every kind but only cme and cms use it, and both require it.
  auto code = Number(words, 3);
  if (kind == "ERROR") {
    modem.FailCommand(command, Outcome::Error());
  } else if (kind == "SILENT") {
    modem.FailCommand(command, Outcome::NoFinal());
  } else if (kind == "CME" && code) {
    modem.FailCommand(command, Outcome::Cme(*code));
  } else if (kind == "CMS" && code) {
    modem.FailCommand(command, Outcome::Cms(*code));
  } else {
    return {"usage: fail COMMAND error|silent|cme N|cms N\n"};
  }
  return {command + " fails from now on\n"};
}

ControlResult Timing(Modem& modem, const std::vector<std::string>& words) {
  // Modes compare case-sensitively here, unlike the kinds in fail. A missing or negative MS gives
  // the usage line.
  std::string mode = words.size() > 1 ? words[1] : "";
  auto ms = Number(words, 2);
  if (mode == "normal") {
    modem.SetReplyTiming({});
  } else if ((mode == "slow" || mode == "bytes") && ms && *ms >= 0) {
    modem.SetReplyTiming({mode == "slow" ? ReplyTiming::Mode::Slow : ReplyTiming::Mode::ByteByByte,
                          std::chrono::milliseconds(*ms)});
  } else {
    return {"usage: timing normal | timing slow MS | timing bytes MS\n"};
  }
  return {"timing " + mode + "\n"};
}

ControlResult GoAway(Modem& modem, const std::vector<std::string>& words) {
  if (words.size() == 1) {
    modem.GoAwayNow();
    return {"the modem went away\n"};
  }
  std::string command = ToUpper(words[1]);
  // "any", in any case, is passed on as an empty command name.
  if (command == "ANY") command.clear();
  if (command.starts_with("AT")) command.erase(0, 2);
  // BYTES defaults to 0 when absent; a value that is present but unparsable or negative is
  // refused.
  auto bytes = words.size() > 2 ? Number(words, 2) : std::optional<int>(0);
  if (!bytes || *bytes < 0) return {"usage: goaway [COMMAND|any [BYTES]]\n"};
  modem.GoAwayDuring(command, static_cast<std::size_t>(*bytes));
  return {"the modem goes away during the next answer\n"};
}

ControlResult Speed(Modem& modem, const std::string& value) {
  if (value == "any") {
    // 0 stands for any speed, as the reply printed here says.
    modem.SetLineSpeed(0);
    return {"answers at any line speed\n"};
  }
  auto speed = ParseInt(value);
  if (!speed || *speed <= 0) return {"usage: speed BPS|any\n"};
  modem.SetLineSpeed(static_cast<unsigned>(*speed));
  return {"answers at " + value + " bit/s only\n"};
}

std::string ListSent(Modem& modem) {
  std::string out;
  for (const auto& sent : modem.Sent()) {
    // Each sent message gets one line, like "mr 5 to +49 part 1/2: hello [PDU]"; one that could
    // not be decoded shows its error in place of the text.
    out += "mr " + std::to_string(sent.reference) + " to " + sent.destination;
    if (sent.part) {
      out += " part " + std::to_string(sent.part->part) + "/" + std::to_string(sent.part->total);
    }
    out += sent.error.empty() ? ": " + sent.text : " (unreadable: " + sent.error + ")";
    out += " [" + sent.pdu + "]\n";
  }
  return out.empty() ? "nothing sent\n" : out;
}

}  // namespace

const char* ControlCommandHelp() {
  return kHelp;
}

ControlResult RunControlCommand(Modem& modem, std::string_view line) {
  auto words = Words(line);
  // Verbs compare case-sensitively. When the guard beside the verb fails (a wrong word count or a
  // missing number), signal, battery, pin, silent, quirk and speed fall through to the closing
  // unknown-or-incomplete message instead of a usage line.
  if (words.empty()) return {};
  const std::string& verb = words[0];
  if (verb == "sms") return Sms(modem, line, words);
  if (verb == "report") {
    auto reference = Number(words, 1);
    if (!reference || words.size() < 3) return {"usage: report REF NUMBER [ST]\n"};
    StatusReportSpec report;
    // REF and ST keep only their low byte, so 300 becomes 44; ST defaults to 0.
    report.reference = *reference & 0xFF;
    report.recipient = words[2];
    report.status = Number(words, 3).value_or(0) & 0xFF;
    return {Describe(modem.DeliverStatusReport(report))};
  }
  if (verb == "call") {
    // Without a NUMBER an empty string goes on, which is the withheld-caller case in the help
    // text.
    modem.IncomingCall(words.size() > 1 ? words[1] : "");
    return {"ringing\n"};
  }
  if (verb == "ring") {
    modem.Ring();
    return {};
  }
  if (verb == "hangup") {
    modem.RemoteHangUp();
    return {"hung up\n"};
  }
  if (verb == "ussd") {
    // USSD texts come from the raw line, so their blanks survive.
    modem.NetworkUssd(RestAfter(line, 1));
    return {};
  }
  if (verb == "ussd-reply") {
    modem.SetUssdReply(RestAfter(line, 1));
    return {};
  }
  if (verb == "signal" && Number(words, 1)) {
    // BER defaults to 99 when it is absent or unparsable.
    modem.SetSignal(*Number(words, 1), Number(words, 2).value_or(99));
    return {};
  }
  if (verb == "battery" && Number(words, 1) && Number(words, 2)) {
    modem.SetBattery(*Number(words, 1), *Number(words, 2));
    return {};
  }
  if (verb == "pin" && words.size() == 2) {
    modem.RequirePin(words[1]);
    return {};
  }
  if (verb == "silent" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
    modem.SetSilent(words[1] == "on");
    return {};
  }
  if (verb == "timing") return Timing(modem, words);
  if (verb == "fail") return Fail(modem, words);
  if (verb == "unfail") {
    modem.ClearFailures();
    return {};
  }
  if (verb == "goaway") return GoAway(modem, words);
  if (verb == "quirk" && words.size() == 3 && (words[2] == "on" || words[2] == "off")) {
    // The Modem checks the quirk name, and an unknown one is reported rather than ignored.
    if (!modem.SetQuirk(words[1], words[2] == "on")) return {"unknown quirk " + words[1] + "\n"};
    return {};
  }
  if (verb == "speed" && words.size() == 2) return Speed(modem, words[1]);
  if (verb == "sent") return {ListSent(modem)};
  if (verb == "help") return {kHelp};
  // This is the only branch that sets quit, and it prints nothing.
  if (verb == "quit" || verb == "exit") return {"", true};
  return {"unknown or incomplete command: " + std::string(line) + " (try help)\n"};
}

}  // namespace tavorel::modemsim
