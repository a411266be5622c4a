/*
 * Builds the console's main window and sends most control events through one runner, Run. The
 * constructor makes the controls, then the event list and its log, then configures the modem
 * components and wires the handlers; FormCreate lists the ports present, and FormShow restores the
 * saved choices on the first show only. A handler normally runs under RunGuarded, which turns an
 * escaping exception into an error box. While SetChecked sets a box from code, that box's handler
 * runs bare, and its exception is kept in nestedError_ and rethrown to SetChecked's caller.
 * Focus-leave handlers sit in exitHandlers_ and are reached through eventFilter.
 */
#include "shell/form_principal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

#include "platform/port_registry.h"
#include "platform/port_trouble.h"
#include "platform/usb_description.h"
#include "shell/cfg_values.h"
#include "shell/event_list.h"
#include "shell/qt_text.h"

namespace tavorel::shell {

namespace {

// FormCreate asks about port numbers 1 through this value, so a present port with a higher number
// is never listed.
constexpr int kHighestListedPort = 99;

// "COM3", with who made it when it is a USB device ("COM3 (HUAWEI Technologies HUAWEI Mobile,
// serial 1234)") and "(in use by minicom (pid 4242))" when another program is seen holding it.
std::string SurveyLine(const std::string& port) {
  const std::optional<std::string> device = platform::DeviceForPort(port);
  // A port with no device behind it is listed by its bare name, with no USB text and no busy note.
  if (!device) return port;
  const std::string usb = platform::UsbDescription(*device);
  // An empty USB description adds no parentheses, so a non-USB port reads "COM3" plus whatever
  // BusyNote returns.
  return port + (usb.empty() ? "" : " (" + usb + ")") + platform::BusyNote(*device);
}

}  // namespace

// Members are built in their header order, not this list's, so commEvents_ exists before
// commEnvironment_ takes it, and the modem components come after the event list they log into.
TFormPrincipal::TFormPrincipal(ConsoleServices services, QWidget* parent)
    : QMainWindow(parent),
      appDir_(std::move(services.appDir)),
      settings_(std::move(services.settingsFile)),
      dialogs_(services.dialogs),
      mainThread_(services.mainThread),
      clock_(services.clock),
      commEnvironment_{commEvents_, mainThread_, clock_},
      CommLogFile1(clock_),
      SerialComm1(commEnvironment_),
      ScriptGsm1(commEnvironment_),
      DirectGsm(clock_, &mainThread_) {
  setObjectName(QStringLiteral("FormPrincipal"));
  CreateControls();
  // The model can only be set once CreateControls has made OutputBox; log_ needs events_, and
  // ConfigureComponents follows because the components it sets up log through log_.
  events_ = std::make_unique<EventListModel>();
  OutputBox->setModel(events_.get());
  log_ = std::make_unique<ActivityLog>(*events_, mainThread_, clock_);
  ConfigureComponents();
  ConnectHandlers();

  // A 563 by 572 window is centred in the primary screen's free area; with no screen it is only
  // resized.
  const QSize client(563, 572);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, client, screen->availableGeometry()));
  } else {
    resize(client);
  }
  // Last, because it logs into the event list that the lines above have just made.
  FormCreate();
}

TFormPrincipal::~TFormPrincipal() {
  // Controls that lose the focus while the window goes run no Exit handler.
  for (const auto& [control, handler] : exitHandlers_) control->removeEventFilter(this);
  // The reader's last lines (its disconnect) still reach the list while it stops.
  DirectGsm.Close();
}

void TFormPrincipal::ConnectHandlers() {
  // Check boxes run their handler on every toggle, while the radio buttons use OnChecked, so
  // switching between hard and soft runs one handler, not two.
  OnToggled(gsmAtivo, &TFormPrincipal::gsmAtivoClick);
  OnChecked(rbHArd, &TFormPrincipal::rbHArdClick);
  OnChecked(rbSoft, &TFormPrincipal::rbSoftClick);
  OnToggled(chAutodetect, &TFormPrincipal::chAutodetectClick);
  OnExit(chAutodetect, &TFormPrincipal::chAutodetectExit);
  OnToggled(chConectarGsm, &TFormPrincipal::chConectarGsmClick);
  OnExit(chConectarGsm, &TFormPrincipal::chConectarGsmExit);
  // activated comes only from the operator's pick, so setCurrentIndex in FormShow and
  // ReloadDriveList never writes eDrivers back.
  connect(eDrivers, &QComboBox::activated, this, [this] { Run(&TFormPrincipal::eDriversCloseUp); });
  OnClick(btnReconect, &TFormPrincipal::btnReconectClick);
  // The casts give the braced list a single element type; all three buttons share
  // btnLoadDriverClick.
  for (QAbstractButton* button :
       {static_cast<QAbstractButton*>(btnLoadDriver), static_cast<QAbstractButton*>(SpeedButton1),
        static_cast<QAbstractButton*>(SpeedButton2)}) {
    OnClick(button, &TFormPrincipal::btnLoadDriverClick);
  }
  OnClick(btnLoadDrive, &TFormPrincipal::btnLoadDriveClick);
  OnExit(PortPicker1, &TFormPrincipal::PortPicker1Exit);

  OnClick(btnSendSms, &TFormPrincipal::btnSendSmsClick);
  OnExit(edCountry, &TFormPrincipal::edCountryExit);
  OnExit(edArea, &TFormPrincipal::edAreaExit);
  OnExit(cbTelToSend, &TFormPrincipal::cbTelToSendExit);
  OnExit(cbMessage, &TFormPrincipal::cbMessageExit);
  // This runs on every change of the edit text, typed or not.
  connect(cbMessage, &QComboBox::editTextChanged, this,
          [this] { Run(&TFormPrincipal::cbMessageChange); });

  // The page reaches the window only through these callbacks; setControlsEnabled switches the
  // connect button and its three fields together.
  socketPage_ = std::make_unique<server_link::SocketPage>(
      C_,
      server_link::SocketPageView{
          .appendMemoLine = [this](const QString& line) { C_Memo->appendPlainText(line); },
          .showMessageBox = [this](const QString& text) { dialogs_.ShowMessage(text); },
          .playSound = [] { QApplication::beep(); },
          .setControlsEnabled =
              [this](bool enabled) {
                for (QWidget* control : std::initializer_list<QWidget*>{BtnClientConnect, EdHost,
                                                                        EdClientPort, EdName}) {
                  control->setEnabled(enabled);
                }
              },
          .userName = [this] { return EdName->currentText(); }},
      clock_);
  server_link::ApplyConsoleLinkSettings(C_);
  // An exception the link does not catch is shown through dialogs_ instead of leaving its
  // callback.
  C_.OnUncaughtException = [this](server_link::ClientLink&, const std::exception& error) {
    dialogs_.ShowException(QString::fromUtf8(error.what()));
  };
  OnClick(BtnClientConnect, &TFormPrincipal::BtnClientConnectClick);
}

// --- Handler plumbing -----------------------------------------------------------------------

void TFormPrincipal::Run(Handler handler, QAbstractButton* origin) noexcept {
  // Only the box SetChecked is setting gets here. Run is noexcept, so the exception is parked for
  // SetChecked. Example: FormShow's SetChecked(rbHArd, true) emits toggled, rbHArdClick runs here,
  // and a throw from it reaches FormShow, which itself runs guarded from showEvent.
  if (origin != nullptr && origin == settingFromCode_) {
    try {
      (this->*handler)();
    } catch (...) {
      nestedError_ = std::current_exception();
    }
    return;
  }
  // Everything else, focus-leave handlers included, is guarded and ends in the error box.
  RunGuarded(dialogs_, [this, handler] { (this->*handler)(); });
}

void TFormPrincipal::OnClick(QAbstractButton* button, Handler handler) {
  // clicked is not emitted by setChecked, so SetChecked never reaches a click handler.
  connect(button, &QAbstractButton::clicked, this, [this, handler] { Run(handler); });
}

void TFormPrincipal::OnToggled(QCheckBox* box, Handler handler) {
  // The box itself is passed as origin so that Run can tell a change made by SetChecked.
  connect(box, &QAbstractButton::toggled, this, [this, box, handler] { Run(handler, box); });
}

void TFormPrincipal::OnChecked(QRadioButton* button, Handler handler) {
  connect(button, &QAbstractButton::toggled, this, [this, button, handler](bool checked) {
    // The button being unchecked in the same switch is ignored.
    if (checked) Run(handler, button);
  });
}

void TFormPrincipal::OnExit(QWidget* control, Handler handler) {
  // One handler per control: a second OnExit on the same control replaces the first.
  exitHandlers_[control] = handler;
  control->installEventFilter(this);
}

void TFormPrincipal::SetChecked(QAbstractButton* button, bool checked) {
  // The outer value is kept so that a handler which itself calls SetChecked on another box hands
  // the marker back when it returns.
  QAbstractButton* outer = std::exchange(settingFromCode_, button);
  // toggled reaches Run directly and at once, so the handler has finished before the marker is
  // restored.
  button->setChecked(checked);
  settingFromCode_ = outer;
  // The slot is cleared before rethrowing, so a later SetChecked never rethrows an old error.
  if (nestedError_) std::rethrow_exception(std::exchange(nestedError_, nullptr));
}

bool TFormPrincipal::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // Opening a drop-down or switching to another window does not leave the control.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    const auto handler = exitHandlers_.find(watched);
    if (handler != exitHandlers_.end() && reason != Qt::PopupFocusReason &&
        reason != Qt::ActiveWindowFocusReason) {
      Run(handler->second);
    }
  }
  // The focus event is never consumed; the control still gets it.
  return QMainWindow::eventFilter(watched, event);
}

void TFormPrincipal::closeEvent(QCloseEvent* event) {
  // FormClose runs before the base handler, which accepts the close.
  Run(&TFormPrincipal::FormClose);
  QMainWindow::closeEvent(event);
}

void TFormPrincipal::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // showEvent also comes on later shows, such as a restore, and shown_ keeps FormShow to the
  // first.
  if (shown_) return;
  shown_ = true;
  Run(&TFormPrincipal::FormShow);
}

// --- Logs and settings ----------------------------------------------------------------------

void TFormPrincipal::LogEvent(const QString& text) {
  log_->LogEvent(text);
}

void TFormPrincipal::ClearLog() {
  log_->ClearLog();
}

void TFormPrincipal::LogSocket(const QString& text) {
  socketPage_->LogSocket(text);
}

// An empty result is also what a failed read gives, so callers treat empty as unset, as
// StrToBoolDef's defaults and the isEmpty checks in FormShow do.
QString TFormPrincipal::ReadCfg(const QString& key) {
  try {
    return FromAnsi(settings_.Read(ToAnsi(key)));
  } catch (const SettingsError& error) {
    dialogs_.ShowMessage(QStringLiteral("error: ") + QString::fromUtf8(error.what()));
    return {};
  }
}

void TFormPrincipal::WriteCfg(const QString& key, const QString& value) {
  try {
    settings_.Write(ToAnsi(key), ToAnsi(value));
  } catch (const SettingsError& error) {
    dialogs_.ShowMessage(QStringLiteral("error: ") + QString::fromUtf8(error.what()));
  }
}

// --- Start-up -------------------------------------------------------------------------------

void TFormPrincipal::FormCreate() {
  // The present set is taken once, then tested for each number from 1 to kHighestListedPort in
  // order.
  const direct_driver::TCommPortSet present = DirectGsm.GetExistingCommPorts();
  LogEvent(QStringLiteral("Available serial ports:"));
  LogEvent(QStringLiteral("<< Only use these ports below to direct hard connection >>"));
  for (int n = 1; n <= kHighestListedPort; ++n) {
    const direct_driver::TCommPort port = direct_driver::ComPort(n);
    if (present.Contains(port)) LogEvent(FromAnsi(SurveyLine(DirectGsm.CommPortToString(port))));
  }
}

void TFormPrincipal::FormShow() {
  setWindowTitle(QStringLiteral("Tavorel 2.0.0.2"));
  PageSMS->setCurrentIndex(0);
  // The window opens with the focus in the event list: a control that saves itself when left
  // (the port picker, the number fields) would otherwise write the moment the operator clicks
  // elsewhere, before choosing anything.
  OutputBox->setFocus(Qt::OtherFocusReason);
  // Cleared before the settings are applied, so a DisconnectAll run by the radio handlers below
  // finds nothing connected.
  gsmConnected_ = false;
  edCountry->setText(ReadCfg(QStringLiteral("edCountry")));
  edArea->setText(ReadCfg(QStringLiteral("edArea")));
  SetItems(cbTelToSend, ListFromText(ReadCfg(QStringLiteral("cbTelToSend"))));
  cbTelToSend->setEditText(ReadCfg(QStringLiteral("cbTelToSendLast")));

  SetChecked(rbHArd, StrToBoolDef(ReadCfg(QStringLiteral("rbHArd")), false));
  // Whichever radio becomes checked runs rbHArdClick, which writes rbHArd back and calls
  // DisconnectAll.
  SetChecked(rbSoft, !rbHArd->isChecked());
  // Setting these boxes runs their Click handlers: chConectarGsm writes its value back, and
  // chAutodetect also enables or disables the driver choice and, when unchecked, reloads the
  // driver list.
  SetChecked(chConectarGsm, StrToBoolDef(ReadCfg(QStringLiteral("chConectarGsm")), false));
  SetChecked(chAutodetect, StrToBoolDef(ReadCfg(QStringLiteral("chAutodetect")), false));
  // An empty value means no driver was ever saved, and the current index is left as it is.
  if (const QString driver = ReadCfg(QStringLiteral("eDrivers")); !driver.isEmpty()) {
    eDrivers->setCurrentIndex(server_link::StrToInt(driver));
  }
  // RestorePort is needed only when the picker lists at least one port.
  if (PortPicker1->count() > 0) RestorePort();
  // With chConectarGsm saved as checked, the window connects on its first show.
  if (chConectarGsm->isChecked()) ConnectAll();
}

// --- Handlers of the devices box ------------------------------------------------------------

void TFormPrincipal::gsmAtivoClick() {
  if (gsmAtivo->isChecked()) {
    ConnectAll();
  } else {
    DisconnectAll();
  }
}

void TFormPrincipal::rbHArdClick() {
  // Only rbHArd's state is stored; FormShow reads soft as its opposite.
  WriteCfg(QStringLiteral("rbHArd"), BoolNumber(rbHArd->isChecked()));
  DisconnectAll();
}

void TFormPrincipal::rbSoftClick() {
  rbHArdClick();
}

void TFormPrincipal::EnableDriverChoice() {
  // Autodetect turns off both the driver list and the button beside it.
  eDrivers->setEnabled(!chAutodetect->isChecked());
  btnLoadDriver->setEnabled(eDrivers->isEnabled());
}

void TFormPrincipal::chAutodetectClick() {
  EnableDriverChoice();
  WriteCfg(QStringLiteral("chAutodetect"), BoolWord(chAutodetect->isChecked()));
  // The driver list is reloaded only when the operator has to choose a driver.
  if (!chAutodetect->isChecked()) ReloadDriveList();
}

void TFormPrincipal::chAutodetectExit() {
  WriteCfg(QStringLiteral("chAutodetect"), BoolNumber(chAutodetect->isChecked()));
}

void TFormPrincipal::chConectarGsmClick() {
  WriteCfg(QStringLiteral("chConectarGsm"), BoolWord(chConectarGsm->isChecked()));
}

void TFormPrincipal::chConectarGsmExit() {
  WriteCfg(QStringLiteral("chConectarGsm"), BoolNumber(chConectarGsm->isChecked()));
}

void TFormPrincipal::eDriversCloseUp() {
  // An empty list gives index -1, which is not saved.
  if (eDrivers->currentIndex() >= 0) {
    WriteCfg(QStringLiteral("eDrivers"), QString::number(eDrivers->currentIndex()));
  }
}

void TFormPrincipal::btnReconectClick() {
  SerialCommRecon();
}

void TFormPrincipal::btnLoadDriverClick() {
  // update only schedules a repaint of the port drop-down; the driver list reload is what changes
  // content.
  PortPicker1->update();
  ReloadDriveList();
}

void TFormPrincipal::btnLoadDriveClick() {
  // A cancelled dialog adds nothing, but the list is still reloaded.
  if (const std::optional<QString> file = dialogs_.OpenFileName(QStringLiteral("*.inf;;*.*"))) {
    AddDriverFromFile(*file);
  }
  ReloadDriveList();
}

void TFormPrincipal::PortPicker1Exit() {
  // RestorePort and SerialCommRecon read PortNr back; the picker's text is saved beside it.
  WriteCfg(QStringLiteral("PortNr"), QString::number(SerialComm1.ComPortNo()));
  WriteCfg(QStringLiteral("PortNrName"), FromAnsi(portPicker_.PortText()));
}

void TFormPrincipal::FormClose() {
  DirectGsm.Close();
}

void TFormPrincipal::BtnClientConnectClick() {
  // The host and port are passed as the operator typed them.
  socketPage_->ConnectClicked(EdHost->text(), EdClientPort->text());
}

}  // namespace tavorel::shell
