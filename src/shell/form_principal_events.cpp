// The settings the window gives its modem components, the port picker on SerialComm1, and the
// lines of the drivers' events. The direct driver raises its receive-side events, its fault and
// its disconnect on its reader thread: those handlers only log (LogEvent hands the line to the
// window's thread and waits) and read FCancelDetect, an atomic.
#include <QComboBox>
#include <QSignalBlocker>
#include <QString>

#include "shell/event_list.h"
#include "shell/form_principal.h"
#include "shell/qt_text.h"

namespace tavorel::shell {

namespace {

// SerialComm1's port until RestorePort or SerialCommRecon loads the saved PortNr.
constexpr std::uint16_t kDesignPortNo = 3;
// Handed to DirectGsm.SetDelay.
constexpr int kDirectPollMs = 1000;

// 115200 baud, 8 data bits, no parity, one stop bit, hardware flow control, 4096-byte buffers and
// a 100 ms write timeout. OpenDirectGsm copies SerialComm1's port name and baud rate, so the
// direct driver opens at the same rate.
serial_comm::TCommSettings WindowCommSettings() {
  serial_comm::TCommSettings settings;
  settings.baudRate = 115200;
  settings.dataBits = 8;
  settings.parity = platform::Parity::kNone;
  settings.stopBits = platform::StopBits::kOne;
  settings.protocol = serial_comm::spHardware;
  settings.inputBufferSize = 4096;
  settings.outputBufferSize = 4096;
  settings.writeTimeoutMs = 100;
  return settings;
}

}  // namespace

void TFormPrincipal::ConfigureComponents() {
  // The script driver's log lives where the settings file does: beside the program when that
  // folder is writable, else in the user's configuration folder.
  CommLogFile1.SetFolder(settings_.Path().parent_path());
  CommLogFile1.SetFileName(serial_comm::TCommLogFile::kDefaultFileName);
  CommLogFile1.SetSizeLimit(serial_comm::TCommLogFile::kDefaultSizeLimit);
  CommLogFile1.SetDetailLevel(serial_comm::dlDetail);
  CommLogFile1.SetOptions(serial_comm::loDate | serial_comm::loTime | serial_comm::loDebugOut);
  // The entry comes by non-const reference, but it is only copied into the event list.
  CommLogFile1.OnLogEntry = [this](serial_comm::TCommLogFile&, std::string& logEntry) {
    CommLogFile1LogEntry(logEntry);
  };

  SerialComm1.SetSettings(WindowCommSettings());
  SerialComm1.SetComPortNo(kDesignPortNo);
  // ScriptGsm1 is handed SerialComm1's incoming data.
  SerialComm1.SetDataProcessor(&ScriptGsm1);
  // The error kind, code and text are dropped; each error logs the same fixed line.
  SerialComm1.OnCommError = [this](serial_comm::TSerialComm&, serial_comm::TCommError, int,
                                   const std::string&) { SerialComm1CommError(); };
  ScriptGsm1.SetTimeOut(30000);
  ScriptGsm1.SetLog(&CommLogFile1);
  // SerialCommRecon later switches this to nsmNotifyOnly.
  ScriptGsm1.SetNewSmsMode(nsmSkipSave);

  // OpenDirectGsm replaces this port and baud rate with SerialComm1's before opening.
  DirectGsm.SetPort(direct_driver::spCOM1);
  DirectGsm.SetCustomPortName("vcom1");
  DirectGsm.SetCustomBaudRate(0);
  DirectGsm.SetMessageFormat(direct_driver::mfDefault);
  DirectGsm.SetDelay(kDirectPollMs);
  BindDirectGsmEvents();
  BindPortPicker();
}

// PortPicker1 shows the picker model; the operator's pick sets SerialComm1's port.
void TFormPrincipal::BindPortPicker() {
  // Each change rebuilds the drop-down from the model. The blocker keeps the clear, adds and index
  // change from emitting the combo box's signals, so no handler runs.
  portPicker_.OnChange = [this](serial_comm::TPortPicker& picker) {
    const QSignalBlocker quiet(PortPicker1);
    PortPicker1->clear();
    for (int i = 0; i < picker.Count(); ++i) PortPicker1->addItem(FromAnsi(picker.ItemText(i)));
    // An index of -1 leaves the drop-down showing nothing.
    PortPicker1->setCurrentIndex(picker.ItemIndex());
  };
  portPicker_.SetResetOnChanged(false);
  portPicker_.SetComm(&SerialComm1);
  // The pick carries an index, so it cannot be a Handler; it is guarded through RunGuarded
  // directly.
  connect(PortPicker1, &QComboBox::activated, this,
          [this](int index) { RunGuarded(dialogs_, [this, index] { portPicker_.Pick(index); }); });
}

void TFormPrincipal::BindDirectGsmEvents() {
  using direct_driver::TDirectGsm;
  // The lambdas only forward to the named methods, which log; handlers on the reader thread must
  // not touch the controls.
  DirectGsm.OnConnect = [this](TDirectGsm&, auto port) { DirectGsmConnect(port); };
  DirectGsm.OnDisconnect = [this](TDirectGsm&, auto port) { DirectGsmDisconnect(port); };
  DirectGsm.OnFault = [this](TDirectGsm&, auto port) { DirectGsmFault(port); };
  DirectGsm.OnReceive = [this](TDirectGsm&, const std::string& b) { DirectGsmReceive(b); };
  DirectGsm.OnSend = [this](TDirectGsm&, const std::string& b) { DirectGsmSend(b); };
  DirectGsm.OnRing = [this](TDirectGsm&, const std::string& n) { DirectGsmRing(n); };
  DirectGsm.OnError = [this](TDirectGsm&, const std::string& b) { DirectGsmError(b); };
  DirectGsm.OnNewMessage = [this](TDirectGsm&, const std::string& location, int index) {
    DirectGsmNewMessage(location, index);
  };
  DirectGsm.OnReadMessage =
      [this](TDirectGsm&, const std::u16string& text, const std::string& phone, const std::string&,
             platform::TDateTime, int, int, int) { DirectGsmReadMessage(text, phone); };
  DirectGsm.OnDetect = [this](TDirectGsm&, auto port, auto rate, bool& cancel) {
    DirectGsmDetect(port, rate, cancel);
  };
}

QString TFormPrincipal::PortName(direct_driver::TCommPort port) const {
  return FromAnsi(DirectGsm.CommPortToString(port));
}

void TFormPrincipal::DirectGsmConnect(direct_driver::TCommPort Port) {
  LogEvent(QStringLiteral("Connected to port ") + PortName(Port));
}

void TFormPrincipal::DirectGsmDisconnect(direct_driver::TCommPort Port) {
  LogEvent(QStringLiteral("Disconnected from ") + PortName(Port));
}

void TFormPrincipal::DirectGsmFault(direct_driver::TCommPort Port) {
  LogEvent(QStringLiteral("Faulted: ") + PortName(Port));
}

void TFormPrincipal::DirectGsmReceive(const std::string& Buffer) {
  LogEvent(FromAnsi(Buffer));
}

void TFormPrincipal::DirectGsmSend(const std::string& Buffer) {
  LogEvent(QStringLiteral("Send: ") + FromAnsi(Buffer));
}

void TFormPrincipal::DirectGsmRing(const std::string& CallerNumber) {
  LogEvent(QStringLiteral("RING EVENT: ") + FromAnsi(CallerNumber));
}

void TFormPrincipal::DirectGsmError(const std::string& Buffer) {
  LogEvent(QStringLiteral("----Error----- ") + FromAnsi(Buffer));
}

void TFormPrincipal::DirectGsmNewMessage(const std::string& Location, int Index) {
  LogEvent(QStringLiteral("SMS received: ") + FromAnsi(Location));
  // Any location other than "SM" is read back from "ME", using the index the event gave.
  DirectGsm.GetSMS(Location == "SM" ? "SM" : "ME", Index);
}

void TFormPrincipal::DirectGsmReadMessage(const std::u16string& MessageText,
                                          const std::string& PhoneNumber) {
  LogEvent(QStringLiteral("Sender: ") + FromAnsi(PhoneNumber) + QStringLiteral(" Msg.:") +
           QString::fromStdU16String(MessageText));
}

void TFormPrincipal::DirectGsmDetect(direct_driver::TCommPort Port,
                                     direct_driver::TBaudRate BaudRate, bool& Cancel) {
  LogEvent(QStringLiteral("Detecting - Port: ") + PortName(Port) + QStringLiteral(" BaudRate: ") +
           QString::number(DirectGsm.BaudRateToInt(BaudRate)));
  // The answer is read from the atomic because this runs on the detecting thread, not the
  // window's.
  Cancel = FCancelDetect.load();
}

void TFormPrincipal::SerialComm1CommError() {
  LogEvent(QStringLiteral("Error opening device port !"));
}

void TFormPrincipal::CommLogFile1LogEntry(const std::string& logEntry) {
  LogEvent(FromAnsi(logEntry));
}

}  // namespace tavorel::shell
