#pragma once
// The console's main window FormPrincipal: port and driver choice, the quick send, the server
// link's page and the event list. Control and handler names are the window's own.
//
// Window rule: a check box or radio button set from code behaves as if clicked. Check boxes
// run their handler on every change (toggled), radio buttons when they become checked; a
// handler's exception then reaches the code that set the box (SetChecked). "...Exit" handlers
// run when the focus leaves their control for another control of the window. Every handler runs
// guarded: an exception it lets escape becomes the default error box, never a crash.
//
// Threads: everything runs on the window's thread except the direct driver's event handlers,
// which run on the thread that raised the event (its reader, for received text, faults and the
// disconnect); they only log (LogEvent hands the line over and waits) and read FCancelDetect.

#include <QColor>
#include <QMainWindow>
#include <atomic>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "direct_driver/direct_gsm.h"
#include "platform/clock.h"
#include "platform/main_thread.h"
#include "serial_comm/comm_log_file.h"
#include "serial_comm/port_picker.h"
#include "serial_comm/qt/qt_event_source.h"
#include "serial_comm/serial_comm.h"
#include "server_link/client_link.h"
#include "server_link/socket_page.h"
#include "shell/activity_log.h"
#include "shell/dialogs.h"
#include "shell/script_gsm_slot.h"
#include "shell/settings_file.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace tavorel::shell {

class EventListModel;
class EventListView;

struct ConsoleServices {
  std::filesystem::path appDir;        // AppDir: the program's folder
  std::filesystem::path settingsFile;  // what ReadCfg and WriteCfg read and write
  Dialogs& dialogs;
  platform::MainThread& mainThread;  // names the window's thread
  platform::Clock& clock;
};

// The number without anything but "+0123456789".
QString CleanNumber(const QString& text);

class TFormPrincipal final : public QMainWindow {
 public:
  // Creates the controls and lists the serial ports present in the event list (FormCreate).
  explicit TFormPrincipal(ConsoleServices services, QWidget* parent = nullptr);
  ~TFormPrincipal() override;

  // Event list (LogEvent from any thread) and server memo.
  void LogEvent(const QString& text);
  void ClearLog();
  void LogSocket(const QString& text);

  // Settings file; a failure shows "error: " and the system's text, and reads as empty.
  QString ReadCfg(const QString& key);
  void WriteCfg(const QString& key, const QString& value);

  void ConnectAll();
  void DisconnectAll();
  void OpenDirectGsm();
  void DirectDetail();
  void SerialCommRecon();
  void ReloadDriveList();
  void ButtonStatus(bool mState);
  void SendAlertSms(const QString& mCel, const QString& mText, bool mConfirm);

  const std::filesystem::path& AppDir() const { return appDir_; }
  bool GsmConnected() const { return gsmConnected_; }
  const QString& LastImei() const { return lastImei_; }
  server_link::ClientLink& C() { return C_; }
  direct_driver::TDirectGsm& DirectDriver() { return DirectGsm; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using Handler = void (TFormPrincipal::*)();

  // form_principal_layout.cpp
  void CreateControls();
  QWidget* CreateDevicesBox();
  QWidget* CreateQuickTestPage();
  QWidget* CreateWebPage();
  QWidget* CreateSocketPage();
  QWidget* CreateLogBox();
  void CreateStatusBar();
  void ConnectHandlers();

  // Handler plumbing (form_principal.cpp).
  void Run(Handler handler, QAbstractButton* origin = nullptr) noexcept;
  void OnClick(QAbstractButton* button, Handler handler);
  void OnToggled(QCheckBox* box, Handler handler);
  void OnChecked(QRadioButton* button, Handler handler);
  void OnExit(QWidget* control, Handler handler);
  void SetChecked(QAbstractButton* button, bool checked);

  void FormCreate();
  void FormShow();
  void gsmAtivoClick();
  void rbHArdClick();
  void rbSoftClick();
  void chAutodetectClick();
  void chAutodetectExit();
  void chConectarGsmClick();
  void chConectarGsmExit();
  void eDriversCloseUp();
  void btnReconectClick();
  void btnLoadDriverClick();
  void btnLoadDriveClick();
  void PortPicker1Exit();
  void FormClose();
  void BtnClientConnectClick();
  void EnableDriverChoice();

  // Quick send (quick_send.cpp).
  static QStringList Items(const QComboBox* list);
  // Replaces a drop-down list's items; its text stays and no handler runs.
  static void SetItems(QComboBox* list, const QStringList& items);
  void ShowMessageColours();
  void btnSendSmsClick();
  void cbTelToSendExit();
  void cbMessageExit();
  void cbMessageChange();
  void edCountryExit();
  void edAreaExit();

  // Driver operations (form_principal_drivers.cpp).
  void SelectScriptDriver();
  void ActivateScriptDriver();
  bool DriverConnected();
  void CloseDrivers();
  void RestorePort();
  void AddDriverFromFile(const QString& path);

  // The components' settings and events (form_principal_events.cpp).
  void ConfigureComponents();
  void BindPortPicker();
  void BindDirectGsmEvents();
  QString PortName(direct_driver::TCommPort port) const;
  void DirectGsmConnect(direct_driver::TCommPort Port);
  void DirectGsmDisconnect(direct_driver::TCommPort Port);
  void DirectGsmFault(direct_driver::TCommPort Port);
  void DirectGsmReceive(const std::string& Buffer);
  void DirectGsmSend(const std::string& Buffer);
  void DirectGsmRing(const std::string& CallerNumber);
  void DirectGsmError(const std::string& Buffer);
  void DirectGsmNewMessage(const std::string& Location, int Index);
  void DirectGsmReadMessage(const std::u16string& MessageText, const std::string& PhoneNumber);
  void DirectGsmDetect(direct_driver::TCommPort Port, direct_driver::TBaudRate BaudRate,
                       bool& Cancel);
  void SerialComm1CommError();
  void CommLogFile1LogEntry(const std::string& logEntry);

  std::filesystem::path appDir_;
  SettingsFile settings_;
  Dialogs& dialogs_;
  platform::MainThread& mainThread_;
  platform::Clock& clock_;

  bool gsmConnected_ = false;  // GsmConnected
  QString lastImei_;           // LastImei: what the script driver last reported
  // The answer to the direct driver's detection event, read on the detecting thread.
  std::atomic<bool> FCancelDetect{false};
  bool shown_ = false;
  QAbstractButton* settingFromCode_ = nullptr;  // the box SetChecked is setting
  std::exception_ptr nestedError_;              // its handler's exception, for SetChecked
  std::map<QObject*, Handler> exitHandlers_;

  // Message field colours as cbMessageChange left them; unset: as designed.
  QColor messageBackground_;
  std::optional<QColor> messageFont_;
  std::optional<QColor> counterBackground_;

  // Controls; the window owns them as Qt children.
  QGroupBox* grp1 = nullptr;
  QComboBox* PortPicker1 = nullptr;
  QToolButton* btnReconect = nullptr;
  QCheckBox* gsmAtivo = nullptr;
  QRadioButton* rbHArd = nullptr;
  QRadioButton* rbSoft = nullptr;
  QCheckBox* chAutodetect = nullptr;
  QCheckBox* chConectarGsm = nullptr;
  QComboBox* eDrivers = nullptr;
  QToolButton* btnLoadDriver = nullptr;
  QToolButton* btnLoadDrive = nullptr;
  QTabWidget* PageSMS = nullptr;
  QLineEdit* edCountry = nullptr;
  QLineEdit* edArea = nullptr;
  QComboBox* cbTelToSend = nullptr;
  QComboBox* cbMessage = nullptr;
  QLabel* PanelText = nullptr;
  QPushButton* btnSendSms = nullptr;
  QSpinBox* edInterval = nullptr;
  QLineEdit* edURLDownload = nullptr;
  QSpinBox* DownloadINterval = nullptr;
  QLineEdit* edURLUpload = nullptr;
  QCheckBox* cbClearReport = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QLineEdit* EdHost = nullptr;
  QLineEdit* EdClientPort = nullptr;
  QComboBox* EdName = nullptr;
  QPushButton* BtnClientConnect = nullptr;
  QPlainTextEdit* C_Memo = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  EventListView* OutputBox = nullptr;
  QStatusBar* Status = nullptr;

  // After the controls: these feed them.
  std::unique_ptr<EventListModel> events_;
  std::unique_ptr<ActivityLog> log_;
  server_link::ClientLink C_;
  std::unique_ptr<server_link::SocketPage> socketPage_;

  // The modem components log into the event list, so they come after it (and go before it).
  serial_comm::QtEventSource commEvents_{this};
  serial_comm::CommEnvironment commEnvironment_;
  serial_comm::TCommLogFile CommLogFile1;
  serial_comm::TSerialComm SerialComm1;
  serial_comm::TPortPicker portPicker_;  // what PortPicker1 shows
  ScriptGsmSlot ScriptGsm1;
  // Last: it goes first, so its reader has stopped before anything it reports to goes.
  direct_driver::TDirectGsm DirectGsm;
};

}  // namespace tavorel::shell
