/*
 * Maps script section and settings names to numeric ids and back. The table is kept sorted without
 * regard to letter case, which lets ScriptSectionIdOf binary-search it, while ScriptSectionName
 * scans it by id. An unknown name gives 0 and an unknown id an empty name.
 */
#include "script_driver/script_sections.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace tavorel::script_driver {
namespace {

// Entries must stay in case-blind alphabetical order, or lower_bound misses names. Adding one also
// means raising the array size, since missing initializers would leave unsorted empty entries.
constexpr std::array<ScriptSection, 40> kSections = {{
    {"gsmCallAnswer", gsmCallAnswer},
    {"gsmCallData", gsmCallData},
    {"gsmCallFax", gsmCallFax},
    {"gsmCallHungup", gsmCallHungup},
    {"gsmCallVoice", gsmCallVoice},
    {"gsmDetect", gsmDetect},
    {"gsmDiagnostics", gsmDiagnostics},
    {"gsmGetBatteryStatus", gsmGetBatteryStatus},
    {"gsmGetIMEI", gsmGetIMEI},
    {"gsmGetIMSI", gsmGetIMSI},
    {"gsmGetManufacturer", gsmGetManufacturer},
    {"gsmGetModel", gsmGetModel},
    {"gsmGetPhoneBookMem", gsmGetPhoneBookMem},
    {"gsmGetPhoneBookMemRange", gsmGetPhoneBookMemRange},
    {"gsmGetPINStatus", gsmGetPINStatus},
    {"gsmGetSignalStatus", gsmGetSignalStatus},
    {"gsmGetSMSMem", gsmGetSMSMem},
    {"gsmGetVersion", gsmGetVersion},
    {"gsmInit", gsmInit},
    {"gsmPhoneBookDel", gsmPhoneBookDel},
    {"gsmPhoneBookMem", gsmPhoneBookMem},
    {"gsmPhoneBookRead", gsmPhoneBookRead},
    {"gsmPhoneBookWrite", gsmPhoneBookWrite},
    {"gsmRequestUSSD", gsmRequestUSSD},
    {"gsmRingNotifyEnable", gsmRingNotifyEnable},
    {"gsmSendSMSPdu", gsmSendSMSPdu},
    {"gsmSetPDUMode", gsmSetPDUMode},
    {"gsmSetPhoneBookMem", gsmSetPhoneBookMem},
    {"gsmSetPIN", gsmSetPIN},
    {"gsmSetSMSMem", gsmSetSMSMem},
    {"gsmSetTextMode", gsmSetTextMode},
    {"gsmSMSDelete", gsmSMSDelete},
    {"gsmSMSDirectConfirm", gsmSMSDirectConfirm},
    {"gsmSMSList", gsmSMSList},
    {"gsmSMSMemRead", gsmSMSMemRead},
    {"gsmSMSMemSpec", gsmSMSMemSpec},
    {"gsmSMSMemWrite", gsmSMSMemWrite},
    {"gsmSMSNotifyDirect", gsmSMSNotifyDirect},
    {"gsmSMSNotifyEnable", gsmSMSNotifyEnable},
    {"gsmSMSReadPDU", gsmSMSReadPDU},
}};

bool LessNoCase(std::string_view a, std::string_view b) {
  // Both sides are lowercased as copies, so "GSMinit" and "gsminit" compare equal.
  return platform::LowerCaseAscii(a) < platform::LowerCaseAscii(b);
}

}  // namespace

const ScriptSection* ScriptSectionsBegin() {
  return kSections.data();
}

const ScriptSection* ScriptSectionsEnd() {
  return kSections.data() + kSections.size();
}

std::int32_t ScriptSectionIdOf(std::string_view name) {
  // lower_bound finds the first entry not less than the name, and the exact case-blind check
  // confirms the match. For example, "GSMSMSLIST" gives 303, while "gsmFoo" lands on a different
  // name and gives 0.
  const auto it = std::lower_bound(
      kSections.begin(), kSections.end(), name,
      [](const ScriptSection& s, std::string_view n) { return LessNoCase(s.name, n); });
  return it != kSections.end() && platform::SameTextAscii(it->name, name) ? it->id : 0;
}

std::string_view ScriptSectionName(std::int32_t id) {
  // The first entry with the id wins, and an id outside the table gives an empty view.
  for (const ScriptSection& s : kSections) {
    if (s.id == id) return s.name;
  }
  return {};
}

}  // namespace tavorel::script_driver
