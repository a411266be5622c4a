#pragma once
// ScriptGsm1 until the script driver's GSM component is built in: the AT processor with the
// built-in model drivers (so the driver list, its captions and the scripts added from files
// are real), and the settings the window gives it. Activating it or sending through it throws
// DriverMissing, which the window reports like any failure of that step. The GSM component
// takes this class's place; its events (OnAfterInit, OnSmsSent, OnRing, OnGsmError) are bound
// then.

#include <stdexcept>
#include <string>

#include "script_driver/at_processor.h"

namespace tavorel::shell {

// What a part of the drivers not yet in this build was asked to do.
class DriverMissing : public std::logic_error {
 public:
  explicit DriverMissing(const std::string& part)
      : std::logic_error("The " + part + " is not part of this build yet.") {}
};

// How the script driver treats a new-message notice.
enum TNewSmsMode { nsmSkipSave, nsmNotifyOnly };

class ScriptGsmSlot final : public script_driver::TCustomATProcessor {
 public:
  explicit ScriptGsmSlot(const serial_comm::CommEnvironment& env);

  // Never active: the component that initialises the modem is missing.
  bool Active() const { return false; }
  // True throws DriverMissing; false does nothing.
  void SetActive(bool active);
  bool Autodetect() const { return autodetect_; }
  void SetAutodetect(bool on) { autodetect_ = on; }
  TNewSmsMode NewSmsMode() const { return newSmsMode_; }
  void SetNewSmsMode(TNewSmsMode mode) { newSmsMode_ = mode; }
  // Throws DriverMissing.
  [[noreturn]] void SmsSend(const std::u16string& aPhone, const std::u16string& aText,
                            bool aConfirm);

 private:
  bool autodetect_ = false;
  TNewSmsMode newSmsMode_ = nsmSkipSave;
};

}  // namespace tavorel::shell
