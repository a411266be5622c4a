#pragma once
// The identities the simulator can wear: what each modem model answers to the identification
// commands, where those texts come from, and the real quirks the model shows.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorel::modemsim {

// Oddities real modems were seen to have; each can be switched on for any profile.
struct Quirks {
  bool cpinWithoutOk = false;      // "+CPIN: READY" (any +CPIN: answer) and no final OK (Wavecom)
  bool commandNotSupport = false;  // "COMMAND NOT SUPPORT" instead of "ERROR" (Huawei)
  bool cmeErrorWithoutSpace = false;  // "+CME ERROR:49" (no blank after the colon)
  bool identityPrefix = false;        // "+CGMI: ZTE CORPORATION" (ZTE MF710)
  bool bootNoise = false;             // "^BOOT:..." inside every third reply (Huawei sticks)
  bool ctrlZEchoed = false;           // Ctrl-Z echoed back before "+CMGS:"
  bool cpmsTestBare = false;          // "+CPMS: "SM","SM","SM"" with no parentheses (iWOW)
  bool cusdBeforeOk = false;          // "+CUSD:" arrives before the OK of AT+CUSD
  bool cpmsTestNested = false;        // "+CPMS: (("SM","BM","SR"),("SM"))" (Wavecom)
};

// +CPMS: the storages offered for reading (<mem1>), writing (<mem2>) and receiving (<mem3>), in
// the modem's order. No <mem3> list: the modem takes two memories only (and files incoming
// messages in the storage selected at start).
struct MessageStorages {
  std::vector<std::string> read = {"SM", "ME", "SR"};
  std::vector<std::string> write = {"SM", "ME"};
  std::vector<std::string> receive = {"SM", "ME"};
  std::array<std::string, 3> selected = {"SM", "SM", "SM"};  // at start
  std::map<std::string, int> capacity = {{"SM", 30}, {"ME", 100}, {"SR", 20}};
};

// The quirk names for the command line and the control commands.
std::vector<std::string> QuirkNames();
// Switches one quirk on or off by name; false for an unknown name.
bool SetQuirk(Quirks& quirks, std::string_view name, bool on);

struct ModelProfile {
  std::string key;      // for --model ("siemens-mc35i")
  std::string caption;  // the model as the console names it ("Siemens M35i[t]")
  // Information text of each identification command; lines separated by "\r\n".
  std::string ati;
  std::string ati0;
  std::string ati3;
  std::string cgmi;
  std::string cgmm;
  std::string cgmr;
  std::string imei;
  // Which texts are real captures (of this model or a named sibling) and which follow the
  // family's documented layout.
  std::string provenance;
  Quirks quirks;
  bool gprs = true;  // answers +CGREG (packet domain)
  // +CSCS: the character sets offered, in the modem's order, and the one in force at start.
  std::vector<std::string> charsets = {"GSM", "IRA", "UCS2", "8859-1", "PCCP437"};
  std::string charset = "IRA";
  MessageStorages storages = {};
};

const std::vector<ModelProfile>& ModelProfiles();
// By key or caption, ignoring ASCII case.
std::optional<ModelProfile> FindModelProfile(std::string_view name);
const ModelProfile& GenericProfile();

}  // namespace tavorel::modemsim
