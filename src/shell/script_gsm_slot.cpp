/*
 * Builds the AT processor with every built-in driver whose script resource is found, skipping the
 * others. Switching it on or sending through it throws DriverMissing.
 */
#include "shell/script_gsm_slot.h"

#include "script_driver/builtin_scripts.h"

namespace tavorel::shell {

namespace {

constexpr const char* kScriptDriver = "script modem driver";

}  // namespace

ScriptGsmSlot::ScriptGsmSlot(const serial_comm::CommEnvironment& env) : TCustomATProcessor(env) {
  for (const script_driver::BuiltinDriver& driver : script_driver::BuiltinDrivers()) {
    if (const auto text = script_driver::FindBuiltinScript(driver.resource)) {
      AddDriverFromString(std::string(driver.caption), *text);
    }
  }
}

void ScriptGsmSlot::SetActive(bool active) {
  // Switching it off does nothing.
  if (active) throw DriverMissing(kScriptDriver);
}

void ScriptGsmSlot::SmsSend(const std::u16string&, const std::u16string&, bool) {
  throw DriverMissing(kScriptDriver);
}

}  // namespace tavorel::shell
