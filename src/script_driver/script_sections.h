#pragma once
// The command sections and settings keys of driver scripts by name, with their numeric ids
// (gsmInit 200, gsmDetect 201, ..., gsmRequestUSSD 700). Names match without regard to case;
// a name not listed has id 0 and is never run.

#include <cstdint>
#include <string_view>

namespace tavorel::script_driver {

struct ScriptSection {
  std::string_view name;
  std::int32_t id;
};

enum ScriptSectionId : std::int32_t {
  gsmInit = 200,
  gsmDetect = 201,
  gsmGetModel = 202,
  gsmGetIMEI = 203,
  gsmGetVersion = 204,
  gsmGetManufacturer = 205,
  gsmSetTextMode = 206,
  gsmSetPDUMode = 207,
  gsmGetBatteryStatus = 208,
  gsmGetSignalStatus = 209,
  gsmSMSNotifyEnable = 210,
  gsmRingNotifyEnable = 211,
  gsmSetSMSMem = 212,
  gsmGetSMSMem = 213,
  gsmDiagnostics = 214,
  gsmSMSNotifyDirect = 215,
  gsmGetPINStatus = 216,
  gsmSetPIN = 217,
  gsmGetIMSI = 218,
  gsmSMSDirectConfirm = 219,
  gsmSMSDelete = 300,
  gsmSendSMSPdu = 301,
  gsmSMSReadPDU = 302,
  gsmSMSList = 303,
  gsmPhoneBookDel = 403,
  gsmPhoneBookWrite = 404,
  gsmPhoneBookRead = 405,
  gsmSetPhoneBookMem = 406,
  gsmGetPhoneBookMem = 407,
  gsmGetPhoneBookMemRange = 408,
  gsmSMSMemWrite = 501,
  gsmSMSMemRead = 502,
  gsmSMSMemSpec = 503,
  gsmPhoneBookMem = 504,
  gsmCallVoice = 601,
  gsmCallData = 602,
  gsmCallFax = 603,
  gsmCallAnswer = 604,
  gsmCallHungup = 605,
  gsmRequestUSSD = 700,
};

// The 40 names, sorted without regard to case.
const ScriptSection* ScriptSectionsBegin();
const ScriptSection* ScriptSectionsEnd();
// The id of a section or settings name; 0 when it is not in the table.
std::int32_t ScriptSectionIdOf(std::string_view name);
// The name of an id; empty when none has it.
std::string_view ScriptSectionName(std::int32_t id);

}  // namespace tavorel::script_driver
