// Connecting and disconnecting the modem drivers. The drivers themselves (DirectGsm,
// ScriptGsm1 on SerialComm1 with its port picker) are not part of this build yet: every
// operation that needs one of them throws DriverMissing, which the window reports like any
// failure of that operation.
#include <QCheckBox>
#include <QRadioButton>
#include <stdexcept>

#include "shell/form_principal.h"

namespace tavorel::shell {

namespace {

class DriverMissing : public std::logic_error {
 public:
  explicit DriverMissing(const char* driver)
      : std::logic_error(std::string("The ") + driver + " is not part of this build yet.") {}
};

constexpr const char* kDirectDriver = "direct modem driver";
constexpr const char* kScriptDriver = "script modem driver";

}  // namespace

void TFormPrincipal::ConnectAll() {
  ClearLog();
  try {
    if (rbHArd->isChecked()) {
      OpenDirectGsm();
    } else {
      LogEvent(QStringLiteral("Conectando GSM via drive de software... aguarde !"));
      SelectScriptDriver();
      EnableDriverChoice();
      ActivateScriptDriver();
    }
    gsmConnected_ = DriverConnected();
    SetChecked(gsmAtivo, gsmConnected_);
    ButtonStatus(gsmConnected_);
    if (gsmConnected_) {
      LogEvent(rbHArd->isChecked() ? QStringLiteral("GSM hard Device connected")
                                   : QStringLiteral("GSM soft Device Connected"));
    } else {
      LogEvent(QStringLiteral("Unable to load/connect. Restart device and software."));
      LogEvent(QStringLiteral("Device disconnected"));
    }
  } catch (const std::exception& error) {
    SetChecked(gsmAtivo, false);
    gsmConnected_ = false;
    LogEvent(QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
  }
}

void TFormPrincipal::DisconnectAll() {
  ClearLog();
  if (!gsmConnected_) return;
  LogEvent(QStringLiteral("Disconnecting GSM. wait..."));
  CloseDrivers();
  gsmConnected_ = false;
  ButtonStatus(false);
  LogEvent(QStringLiteral("GSM disconnected."));
}

// The direct driver on the picker's port, its connect lines and DirectDetail's capability lines;
// a failure shows its message in a box.
void TFormPrincipal::OpenDirectGsm() {
  throw DriverMissing(kDirectDriver);
}

// ScriptGsm1.DriverIndex from eDrivers unless the script driver detects the model itself.
void TFormPrincipal::SelectScriptDriver() {
  throw DriverMissing(kScriptDriver);
}

// ScriptGsm1.Active, then SerialComm1.Active.
void TFormPrincipal::ActivateScriptDriver() {
  throw DriverMissing(kScriptDriver);
}

// ScriptGsm1.Active, or DirectGsm.IsConnected names a port.
bool TFormPrincipal::DriverConnected() {
  throw DriverMissing(kScriptDriver);
}

// DirectGsm.Close when it is connected; ScriptGsm1 and SerialComm1 inactive.
void TFormPrincipal::CloseDrivers() {
  throw DriverMissing(kDirectDriver);
}

// The first picker entry, SerialComm1 on the saved PortNr, ScriptGsm1.Autodetect on.
void TFormPrincipal::RestorePort() {
  throw DriverMissing(kScriptDriver);
}

// SerialComm1 on the saved PortNr, chAutodetect from the file (default checked),
// ScriptGsm1.NewSmsMode and Autodetect.
void TFormPrincipal::SerialCommRecon() {
  throw DriverMissing(kScriptDriver);
}

// eDrivers refilled with ScriptGsm1's driver captions; the saved eDrivers selected.
void TFormPrincipal::ReloadDriveList() {
  throw DriverMissing(kScriptDriver);
}

void TFormPrincipal::AddDriverFromFile(const QString&) {
  throw DriverMissing(kScriptDriver);
}

// ScriptGsm1.SmsSend when it is active, else DirectGsm.SendSMSAsText; a failure becomes the
// "Error sending SMS ! ..." line.
void TFormPrincipal::SendAlertSms(const QString&, const QString&, bool) {
  throw DriverMissing(kDirectDriver);
}

}  // namespace tavorel::shell
