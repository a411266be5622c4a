// Connecting and disconnecting the modem drivers, the port and the driver list. The direct
// driver's reader initialises the modem while DirectDetail probes it on the window's thread.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QRadioButton>
#include <QTime>
#include <array>
#include <chrono>
#include <stdexcept>

#include "shell/cfg_values.h"
#include "shell/form_principal.h"
#include "shell/qt_text.h"

namespace tavorel::shell {

namespace {

struct CapabilityLine {
  std::uint16_t flag;
  const char* name;
};

// Bit 0x01 (the modem answers at all) has no line.
constexpr std::array<CapabilityLine, 7> kCapabilityLines{{
    {0x02, "Display Caller Number"},
    {0x04, "GSM 7-bit alphabet support"},
    {0x08, "SMS Text mode"},
    {0x10, "SMS PDU mode"},
    {0x20, "New SMS notification"},
    {0x40, "Read SMS"},
    {0x80, "Send SMS"},
}};

QString LongTimeOfDay(std::chrono::system_clock::time_point now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  const QTime time = QDateTime::fromMSecsSinceEpoch(ms.count()).time();
  return QLocale::system().toString(time, QLocale::LongFormat);
}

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

// The direct driver on the picker's port, its connect lines and the capability lines; a
// failure shows its message in a box and the connect goes on without it.
void TFormPrincipal::OpenDirectGsm() {
  try {
    LogEvent(QStringLiteral("Direct hardware Connecting ... "));
    DirectGsm.SetPort(DirectGsm.StringToCommPort(SerialComm1.ComName()));
    DirectGsm.SetBaudRate(DirectGsm.IntToBaudRate(static_cast<int>(SerialComm1.BaudRate())));
    DirectGsm.SetMessageFormat(direct_driver::mfDefault);
    DirectGsm.SetAutoReadNewMessage(true);
    DirectGsm.Open(false);
    if (lastImei_ == QStringLiteral("ERROR")) lastImei_ = QStringLiteral("NOT AVAILABLE");
    LogEvent(QStringLiteral("Connected  ") + LongTimeOfDay(clock_.Now()));
    LogEvent(QStringLiteral("Direct hardware connection: IMEI ") + lastImei_);
    LogEvent(QStringLiteral("Using Port: ") + PortName(DirectGsm.IsConnected()));
    DirectDetail();
  } catch (const std::exception& error) {
    dialogs_.ShowMessage(QString::fromUtf8(error.what()));
  }
}

void TFormPrincipal::DirectDetail() {
  LogEvent(QStringLiteral("GSM modem capabilities:"));
  const std::uint16_t flags = DirectGsm.TestGSMModemCapabilities();
  for (const CapabilityLine& line : kCapabilityLines) {
    LogEvent(QString::fromLatin1(line.name) +
             ((flags & line.flag) != 0 ? QStringLiteral(": Yes") : QStringLiteral(": No")));
  }
}

// ScriptGsm1.DriverIndex from eDrivers unless the script driver detects the model itself.
void TFormPrincipal::SelectScriptDriver() {
  if (!ScriptGsm1.Autodetect()) ScriptGsm1.SetDriverIndex(eDrivers->currentIndex());
}

void TFormPrincipal::ActivateScriptDriver() {
  ScriptGsm1.SetActive(true);
  SerialComm1.SetActive(true);
}

bool TFormPrincipal::DriverConnected() {
  return ScriptGsm1.Active() || !DirectGsm.CommPortToString(DirectGsm.IsConnected()).empty();
}

void TFormPrincipal::CloseDrivers() {
  if (!DirectGsm.CommPortToString(DirectGsm.IsConnected()).empty()) DirectGsm.Close();
  if (ScriptGsm1.Active()) ScriptGsm1.SetActive(false);
  if (SerialComm1.Active()) SerialComm1.SetActive(false);
}

// The first picker entry, then SerialComm1 on the saved port: the picker shows that port, or
// nothing when no listed port has its number.
void TFormPrincipal::RestorePort() {
  portPicker_.SetItemIndex(0);
  SerialComm1.SetActive(false);
  SerialComm1.SetComPortNo(
      static_cast<std::uint16_t>(StrToIntDef(ReadCfg(QStringLiteral("PortNr")), 0)));
  SerialComm1.Update();
  ScriptGsm1.SetAutodetect(true);
}

void TFormPrincipal::SerialCommRecon() {
  SerialComm1.SetActive(false);
  SerialComm1.SetComPortNo(
      static_cast<std::uint16_t>(StrToIntDef(ReadCfg(QStringLiteral("PortNr")), 0)));
  SerialComm1.Update();
  SetChecked(chAutodetect, StrToBoolDef(ReadCfg(QStringLiteral("chAutodetect")), true));
  ScriptGsm1.SetNewSmsMode(nsmNotifyOnly);
  ScriptGsm1.SetAutodetect(chAutodetect->isChecked());
}

void TFormPrincipal::ReloadDriveList() {
  eDrivers->clear();
  for (int i = 0; i < ScriptGsm1.DriverCount(); ++i) {
    eDrivers->addItem(FromAnsi(ScriptGsm1.GetDriver(i).Caption()));
  }
  if (ScriptGsm1.DriverCount() > 1) {
    if (const QString saved = ReadCfg(QStringLiteral("eDrivers")); !saved.isEmpty()) {
      eDrivers->setCurrentIndex(server_link::StrToInt(saved));
    }
  }
}

// A script file named after the file; one that cannot be read ends in the error box.
void TFormPrincipal::AddDriverFromFile(const QString& path) {
  ScriptGsm1.AddDriverFromFile({}, std::filesystem::path(path.toStdString()));
}

// ScriptGsm1.SmsSend when it is active, else the direct driver in text mode; a failure becomes
// the "Error sending SMS ! ..." line.
void TFormPrincipal::SendAlertSms(const QString& mCel, const QString& mText, bool) {
  try {
    if (ScriptGsm1.Active()) {
      ScriptGsm1.SmsSend(mCel.toStdU16String(), mText.toStdU16String(), true);
    } else if (!DirectGsm.SendSMSAsText(ToAnsi(mCel), "", ToAnsi(mText))) {
      // Nothing confirmed the message: say so rather than pass it over in silence.
      throw std::runtime_error("the modem did not confirm the message");
    }
  } catch (const std::exception& error) {
    LogEvent(QStringLiteral("Error sending SMS ! Check number or SMS provider:") +
             QString::fromUtf8(error.what()));
  }
}

}  // namespace tavorel::shell
