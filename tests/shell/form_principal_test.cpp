// The main window: layout, start-up, settings restored and written, and the window rule.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

#include "support/fake_sysfs.h"
#include "support/port_locker.h"
#include "window_fixture.h"

namespace tavorel::shell::test {
namespace {

QRect InWindow(const QWidget* widget, const QWidget* window) {
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

TEST_F(WindowTest, GeometryFollowsTheDesign) {
  const TFormPrincipal& form = Open();
  EXPECT_EQ(form.size(), QSize(563, 572));
  const QRect screen = form.screen()->availableGeometry();
  EXPECT_LE((form.geometry().center() - screen.center()).manhattanLength(), 1);

  const QRect devices = InWindow(Find<QGroupBox>("grp1"), &form);
  const QRect log = InWindow(Find<QGroupBox>("GroupBox1"), &form);
  const QRect pages = InWindow(Find<QTabWidget>("PageSMS"), &form);
  const QRect status = InWindow(Find<QStatusBar>("Status"), &form);
  EXPECT_EQ(devices, QRect(0, 0, 563, 153));
  EXPECT_EQ(pages, QRect(0, 153, 563, log.top() - 153));
  EXPECT_EQ(log, QRect(0, status.top() - 177, 563, 177));
  EXPECT_EQ(status.bottom(), 571);
  EXPECT_EQ(status.width(), 563);

  const QList<QLabel*> panels =
      Find<QStatusBar>("Status")->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(panels.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(panels[i]->width(), (QList<int>{200, 200, 100})[i]);
    EXPECT_TRUE(panels[i]->text().isEmpty());
  }
  EXPECT_LT(panels[0]->x(), panels[1]->x());
  EXPECT_LT(panels[1]->x(), panels[2]->x());

  // The event list fills its box; its rows are 13 pixels high.
  auto* list = Find<EventListView>("OutputBox");
  EXPECT_TRUE(Find<QGroupBox>("GroupBox1")->contentsRect().contains(list->geometry()));
  EXPECT_GE(list->height(), 177 - 40);
  EXPECT_EQ(list->visualRect(list->model()->index(1, 0)).height(), EventListView::kItemHeight);
}

TEST_F(WindowTest, ControlsCarryTheirCaptionsAndHints) {
  TFormPrincipal& form = Open();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Tavorel 2.0.0.2"));
  EXPECT_EQ(Find<QGroupBox>("grp1")->title(), QStringLiteral("Available Devices/Ports"));
  EXPECT_EQ(Find<QGroupBox>("GroupBox1")->title(), QStringLiteral("Log de envios/eventos"));
  auto* pages = Find<QTabWidget>("PageSMS");
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->currentIndex(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pages->tabText(i), (QStringList{"Quick Test", "WEB", "Socket"})[i]);
  }

  struct Caption {
    const char* name;
    const char* text;
    const char* hint;
  };
  for (const Caption& c : {
           Caption{"gsmAtivo", "Open/Connected", ""},
           Caption{"rbHArd", "Direct Conn (Hardware)", ""},
           Caption{"rbSoft", "Drive Conn (Software)", ""},
           Caption{"chAutodetect", "Autoconfig GSM Drive", ""},
           Caption{"chConectarGsm", "Auto connect GSM at Start", ""},
           Caption{"btnReconect", "", "Atualizar Conexões Disponíveis"},
           Caption{"btnLoadDriver", "", "Atualizar drives disponíveis"},
           Caption{"btnLoadDrive", "", "Atualizar"},
           Caption{"btnSendSms", "&Send", "Enviar Mensagem Avulsa"},
           Caption{"cbClearReport", "Clear Report", ""},
           Caption{"BtnClientConnect", "Connect", ""},
       }) {
    auto* button = Find<QAbstractButton>(c.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.hint)) << c.name;
  }
  EXPECT_EQ(Find<QComboBox>("cbTelToSend")->toolTip(), QStringLiteral("Contact cell number"));

  QStringList labels;
  for (const QLabel* label : form.findChildren<QLabel*>()) labels.append(label->text());
  for (const char* text : {" GSM", "Type", "Options", "Drive", "CellPhone", "Country", "Area",
                           "MSG", "(#)", "SMS Sending Iterval", "Download URL", "Download Interval",
                           "Notify URL", "Server Corvane", "Port", "Your User Name"}) {
    EXPECT_TRUE(labels.contains(QString::fromLatin1(text))) << text;
  }
  EXPECT_EQ(Find<QLabel>("PanelText")->text(), QStringLiteral("(#)"));
}

TEST_F(WindowTest, ControlsStartAsDesigned) {
  Open();
  EXPECT_TRUE(Find<QRadioButton>("rbSoft")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>("rbHArd")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("gsmAtivo")->isChecked());
  EXPECT_FALSE(Find<QComboBox>("eDrivers")->isEnabled());
  EXPECT_FALSE(Find<QComboBox>("PortPicker1")->isEditable());
  EXPECT_FALSE(Find<QPushButton>("btnSendSms")->isEnabled());
  auto* message = Find<QComboBox>("cbMessage");
  EXPECT_EQ(message->currentText(),
            QStringLiteral("Quick test message to someone... Corvane RULES !"));
  EXPECT_EQ(message->lineEdit()->maxLength(), 145);
  EXPECT_EQ(Find<QLineEdit>("EdClientPort")->text(), QStringLiteral("9090"));
  auto* name = Find<QComboBox>("EdName");
  EXPECT_EQ(name->currentText(), QStringLiteral("User_New"));
  EXPECT_EQ(name->count(), 7);
  EXPECT_TRUE(Find<QLineEdit>("EdHost")->text().isEmpty());
  for (const char* spinner : {"edInterval", "DownloadINterval"}) {
    EXPECT_EQ(Find<QSpinBox>(spinner)->value(), 5);
    EXPECT_EQ(Find<QSpinBox>(spinner)->minimum(), 5);
  }
  auto* url = Find<QLineEdit>("edURLDownload");
  QTest::keyClicks(url, QStringLiteral("HTTP://Example.COM/X"));
  EXPECT_EQ(url->text(), QStringLiteral("http://example.com/x"));
  EXPECT_TRUE(dialogs_.messages.isEmpty());
  EXPECT_TRUE(dialogs_.errorBoxes.isEmpty());
  EXPECT_EQ(Settings(), "");  // showing with an empty file writes nothing
}

TEST_F(WindowTest, StartUpListsThePresentPortsComOneToNinetyNine) {
  // A plain file: no other program is seen holding it (as every daemon holds /dev/null).
  const std::filesystem::path device = dir_.Path() / "device";
  std::ofstream{device};
  for (const char* name : {"COM150", "COM12", "CNCA0", "COM3"}) ports_.AddLink(name, device);
  Create();
  EXPECT_EQ(Events(), (QStringList{"Available serial ports:",
                                   "<< Only use these ports below to direct hard connection >>",
                                   "COM3", "COM12"}));
  const QAbstractItemModel* model = Find<EventListView>("OutputBox")->model();
  EXPECT_EQ(model->index(0, 0).data().toString(),
            QStringLiteral("09:05:03  Available serial ports:"));
}

TEST_F(WindowTest, StartUpMarksAPortAnotherProgramHolds) {
  auto held = ports_.AddVirtualPort("COM3");
  auto free = ports_.AddVirtualPort("COM4");
  tavorel::test::PortLocker locker(held->DevicePath());
  ASSERT_TRUE(locker.Locked());
  Create();
  EXPECT_EQ(
      Events(),
      (QStringList{
          "Available serial ports:", "<< Only use these ports below to direct hard connection >>",
          QStringLiteral("COM3 (in use by flock (pid %1))").arg(locker.Pid()), "COM4"}));
}

// A USB device says who made it in the survey and the picker; the settings keep the port and
// its device only.
TEST_F(WindowTest, UsbDevicesShowWhoMadeThemInTheSurveyAndThePicker) {
  tavorel::test::AddFakeUsbTty(noDevices_.Root(), "ttyUSB0",
                               {{"idVendor", "12d1\n"},
                                {"manufacturer", "HUAWEI Technologies\n"},
                                {"product", "HUAWEI Mobile\n"},
                                {"serial", "1234\n"}});
  const std::filesystem::path plain = dir_.Path() / "device";  // held by no other program
  std::ofstream{plain};
  ports_.AddLink("COM3", plain);
  Store("PortNr 1\r\n");
  Open();
  EXPECT_EQ(Events(),
            (QStringList{"Available serial ports:",
                         "<< Only use these ports below to direct hard connection >>",
                         "COM1 (HUAWEI Technologies HUAWEI Mobile, serial 1234)", "COM3"}));
  const QString usb = QString::fromStdString((noDevices_.Root() / "dev" / "ttyUSB0").string());
  auto* picker = Find<QComboBox>("PortPicker1");
  ASSERT_EQ(picker->count(), 2);
  EXPECT_EQ(picker->itemText(0),
            "COM1 (" + usb + ", HUAWEI Technologies HUAWEI Mobile, serial 1234)");
  EXPECT_EQ(picker->itemText(1), QString::fromStdString("COM3 (" + plain.string() + ")"));
  EXPECT_EQ(picker->currentIndex(), 0);  // the saved port
  Leave(picker, Find<EventListView>("OutputBox"));
  EXPECT_EQ(Settings(), "PortNr 1\r\nPortNrName COM1 (" + usb.toStdString() + ")\r\n");
}

TEST_F(WindowTest, StartUpWithoutPortsShowsTheHeadingsOnly) {
  Open();
  EXPECT_EQ(Events(), (QStringList{"Available serial ports:",
                                   "<< Only use these ports below to direct hard connection >>"}));
}

TEST_F(WindowTest, ShowRestoresTheQuickSendFields) {
  Store(
      "edCountry +1\r\nedArea (20)\r\ncbTelToSend 91234\\n555 0123\\n\r\n"
      "cbTelToSendLast 555 0123 \r\ncbMessage ignored\r\n");
  const std::string before = Settings();
  Open();
  EXPECT_EQ(Find<QLineEdit>("edCountry")->text(), QStringLiteral("+1"));
  EXPECT_EQ(Find<QLineEdit>("edArea")->text(), QStringLiteral("(20)"));
  auto* numbers = Find<QComboBox>("cbTelToSend");
  ASSERT_EQ(numbers->count(), 2);
  EXPECT_EQ(numbers->itemText(0), QStringLiteral("91234"));
  EXPECT_EQ(numbers->itemText(1), QStringLiteral("555 0123"));
  EXPECT_EQ(numbers->currentText(), QStringLiteral("555 0123 "));
  EXPECT_EQ(Find<QComboBox>("cbMessage")->count(), 0);  // recent messages are not read back
  EXPECT_EQ(Settings(), before);
}

// A restored "Direct Conn" runs its click handler: the choice is written back in the number
// form and DisconnectAll empties the event list.
TEST_F(WindowTest, RestoredHardwareChoiceIsWrittenBackAndEmptiesTheList) {
  Store("rbHArd True\r\n");
  Open();
  EXPECT_TRUE(Find<QRadioButton>("rbHArd")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>("rbSoft")->isChecked());
  EXPECT_EQ(Settings(), "rbHArd -1\r\n");
  EXPECT_TRUE(Events().isEmpty());
}

TEST_F(WindowTest, RestoredAutoconfigAcceptsBothSpellings) {
  struct Case {
    const char* stored;
    bool checked;
  };
  for (const Case& c : {Case{"True", true}, Case{"true", true}, Case{"-1", true}, Case{"1", true},
                        Case{"0", false}, Case{"False", false}, Case{"yes", false}}) {
    Store(std::string("chAutodetect ") + c.stored + "\r\n");
    Open();
    EXPECT_EQ(Find<QCheckBox>("chAutodetect")->isChecked(), c.checked) << c.stored;
    // A restored check runs the click handler: the driver choice locks and "True" is written.
    EXPECT_EQ(Find<QToolButton>("btnLoadDriver")->isEnabled(), !c.checked) << c.stored;
    EXPECT_EQ(Settings(), c.checked ? "chAutodetect True\r\n"
                                    : std::string("chAutodetect ") + c.stored + "\r\n");
    EXPECT_TRUE(dialogs_.errorBoxes.isEmpty()) << c.stored;
  }
}

// A saved driver index that is not a number ends the restore at that step; later steps (the
// auto-connect) do not run and the window stays usable.
TEST_F(WindowTest, BadSavedDriverIndexEndsTheRestoreInTheErrorBox) {
  Store("eDrivers abc\r\nchConectarGsm -1\r\n");
  Open();
  EXPECT_EQ(dialogs_.errorBoxes, QStringList{"'abc' is not a valid integer value"});
  EXPECT_EQ(Events().size(), 2);  // no connect attempt
  EXPECT_EQ(Settings(), "eDrivers abc\r\nchConectarGsm True\r\n");
  QTest::mouseClick(Find<QRadioButton>("rbHArd"), Qt::LeftButton);
  EXPECT_EQ(Settings(), "eDrivers abc\r\nchConectarGsm True\r\nrbHArd -1\r\n");

  // An index the (still empty) list does not have selects nothing, without an error.
  Store("eDrivers 2\r\n");
  dialogs_.errorBoxes.clear();
  Open();
  EXPECT_EQ(Find<QComboBox>("eDrivers")->currentIndex(), -1);
  EXPECT_TRUE(dialogs_.errorBoxes.isEmpty());
}

TEST_F(WindowTest, DriverKindClicksWriteTheChoiceAndDisconnect) {
  Open();
  QTest::mouseClick(Find<QRadioButton>("rbHArd"), Qt::LeftButton);
  EXPECT_EQ(Settings(), "rbHArd -1\r\n");
  EXPECT_TRUE(Events().isEmpty());
  QTest::mouseClick(Find<QRadioButton>("rbSoft"), Qt::LeftButton);
  EXPECT_EQ(Settings(), "rbHArd 0\r\n");
  EXPECT_FALSE(Find<QCheckBox>("gsmAtivo")->isChecked());
}

// Clicking writes the word form, leaving the box the number form.
TEST_F(WindowTest, OptionBoxesWriteOnClickAndOnLeaving) {
  Open();
  auto* autoConnect = Find<QCheckBox>("chConectarGsm");
  auto* other = Find<EventListView>("OutputBox");
  QTest::mouseClick(autoConnect, Qt::LeftButton);
  EXPECT_EQ(Settings(), "chConectarGsm True\r\n");
  Leave(autoConnect, other);
  EXPECT_EQ(Settings(), "chConectarGsm -1\r\n");
  QTest::mouseClick(autoConnect, Qt::LeftButton);
  EXPECT_EQ(Settings(), "chConectarGsm False\r\n");
  Leave(autoConnect, other);
  EXPECT_EQ(Settings(), "chConectarGsm 0\r\n");

  auto* autodetect = Find<QCheckBox>("chAutodetect");
  QTest::mouseClick(autodetect, Qt::LeftButton);
  EXPECT_EQ(Settings(), "chConectarGsm 0\r\nchAutodetect True\r\n");
  EXPECT_FALSE(Find<QComboBox>("eDrivers")->isEnabled());
  Leave(autodetect, other);
  EXPECT_EQ(Settings(), "chConectarGsm 0\r\nchAutodetect -1\r\n");
  EXPECT_TRUE(dialogs_.errorBoxes.isEmpty());
}

TEST_F(WindowTest, LeavingTheCodeFieldsWritesThem) {
  Open();
  auto* country = Find<QLineEdit>("edCountry");
  auto* area = Find<QLineEdit>("edArea");
  country->setFocus();
  QTest::keyClicks(country, QStringLiteral("+55"));
  Leave(country, area);
  QTest::keyClicks(area, QStringLiteral(" 11 "));
  Leave(area, country);
  EXPECT_EQ(Settings(), "edCountry +55\r\nedArea  11 \r\n");

  // Opening another window (a box) is not leaving the field.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_EQ(Settings(), "edCountry +55\r\nedArea  11 \r\n");
}

// Without the file nothing is stored and each write says so; the window goes on.
TEST_F(WindowTest, DeletedSettingsFileShowsFileNotFoundOnEveryWrite) {
  Open();
  std::filesystem::remove(settingsFile_);
  Leave(Find<QLineEdit>("edCountry"), Find<EventListView>("OutputBox"));
  QTest::mouseClick(Find<QRadioButton>("rbHArd"), Qt::LeftButton);
  EXPECT_EQ(dialogs_.messages, (QStringList{"error: File not found", "error: File not found"}));
  EXPECT_FALSE(std::filesystem::exists(settingsFile_));
  EXPECT_TRUE(dialogs_.errorBoxes.isEmpty());
}

// Each read that fails shows its one box and reads as empty; the window starts as designed.
TEST_F(WindowTest, UnreadableSettingsFileShowsOneBoxPerReadAndDefaults) {
  std::filesystem::remove(settingsFile_);
  std::filesystem::create_directory(settingsFile_);
  Open();
  EXPECT_EQ(dialogs_.messages.size(), 8);
  EXPECT_EQ(dialogs_.messages.count(QStringLiteral("error: Is a directory")), 8);
  EXPECT_TRUE(Find<QRadioButton>("rbSoft")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("chConectarGsm")->isChecked());
  EXPECT_TRUE(dialogs_.errorBoxes.isEmpty());
}

// Checking "Open/Connected" when the connection fails unchecks it again, which disconnects
// (emptying the list) inside the connect: the failure's lines stand alone.
TEST_F(WindowTest, FailedConnectLeavesItsFailureLinesAloneAndTheBoxUnchecked) {
  struct Case {
    const char* kind;
    QStringList lines;
    QStringList boxes;
  };
  const Case cases[] = {
      {"rbSoft", {"Error: The script modem driver is not part of this build yet."}, {}},
      // No COM3 in the system: the direct driver's message in a box, and the connect goes on.
      {"rbHArd",
       {"Unable to load/connect. Restart device and software.", "Device disconnected"},
       {"COM3 is not open. GSM Modem is not connected."}},
  };
  Open();
  for (const Case& c : cases) {
    dialogs_.messages.clear();
    QTest::mouseClick(Find<QRadioButton>(c.kind), Qt::LeftButton);
    auto* connected = Find<QCheckBox>("gsmAtivo");
    QTest::mouseClick(connected, Qt::LeftButton);
    EXPECT_FALSE(connected->isChecked()) << c.kind;
    EXPECT_EQ(Events(), c.lines) << c.kind;
    EXPECT_EQ(dialogs_.messages, c.boxes) << c.kind;
    EXPECT_FALSE(Find<QPushButton>("btnSendSms")->isEnabled());
    EXPECT_FALSE(form_->GsmConnected());
  }
  EXPECT_TRUE(dialogs_.errorBoxes.isEmpty());
}

// The driver list holds the built-in model drivers; every reload selects the saved entry, and
// a script added from a file is listed after them under the file's name.
TEST_F(WindowTest, DriverListReloadsSelectTheSavedEntryAndAddScriptFiles) {
  Store("eDrivers 2\r\n");
  Open();
  auto* drivers = Find<QComboBox>("eDrivers");
  EXPECT_EQ(drivers->count(), 0);                                        // not filled at start-up
  QTest::mouseClick(Find<QToolButton>("btnLoadDrive"), Qt::LeftButton);  // cancelled
  EXPECT_EQ(dialogs_.fileFilters, QStringList{"*.inf;;*.*"});
  ASSERT_EQ(drivers->count(), 18);
  EXPECT_EQ(drivers->itemText(0), QStringLiteral("Nokia 6230i"));
  EXPECT_EQ(drivers->currentIndex(), 2);

  const std::filesystem::path script = dir_.Path() / "my_modem.inf";
  std::ofstream(script) << "[Commands]\r\n";
  dialogs_.fileToPick = QString::fromStdString(script.string());
  QTest::mouseClick(Find<QToolButton>("btnLoadDrive"), Qt::LeftButton);
  ASSERT_EQ(drivers->count(), 19);
  EXPECT_EQ(drivers->itemText(18), QStringLiteral("my_modem.inf"));

  // A file that cannot be read adds nothing and ends in the error box.
  dialogs_.fileToPick = QString::fromStdString((dir_.Path() / "missing.inf").string());
  QTest::mouseClick(Find<QToolButton>("btnLoadDrive"), Qt::LeftButton);
  EXPECT_EQ(dialogs_.errorBoxes.size(), 1);
  EXPECT_EQ(drivers->count(), 19);
}

// The picker lists the registry's ports and shows SerialComm1's; the operator's pick becomes
// the port, and leaving the picker writes its number and its text.
TEST_F(WindowTest, PortPickerFollowsTheSerialPortAndLeavingWritesIt) {
  ports_.AddLink("COM3", "/dev/null");
  ports_.AddLink("COM7", "/dev/zero");
  Store("PortNr 7\r\n");
  Open();
  auto* picker = Find<QComboBox>("PortPicker1");
  ASSERT_EQ(picker->count(), 2);
  EXPECT_EQ(picker->itemText(0), QStringLiteral("COM3 (/dev/null)"));
  EXPECT_EQ(picker->currentText(), QStringLiteral("COM7 (/dev/zero)"));  // the saved port

  picker->setFocus(Qt::TabFocusReason);
  QTest::keyClick(picker, Qt::Key_Up);  // the operator picks COM3
  EXPECT_EQ(picker->currentText(), QStringLiteral("COM3 (/dev/null)"));
  Find<EventListView>("OutputBox")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(Settings(), "PortNr 3\r\nPortNrName COM3 (/dev/null)\r\n");

  // The reconnect button goes back to the saved port and turns autodetection on by default.
  Store("PortNr 7\r\n");
  QTest::mouseClick(Find<QToolButton>("btnReconect"), Qt::LeftButton);
  EXPECT_EQ(picker->currentText(), QStringLiteral("COM7 (/dev/zero)"));
  EXPECT_TRUE(Find<QCheckBox>("chAutodetect")->isChecked());
  EXPECT_EQ(Settings(), "PortNr 7\r\nchAutodetect True\r\n");
  EXPECT_TRUE(dialogs_.errorBoxes.isEmpty());
}

// A handler that fails ends in the default error box; the window keeps working.
TEST_F(WindowTest, FailingHandlersEndInTheErrorBox) {
  Open();
  // Unchecking "Autoconfig GSM Drive" writes first, then reloads the list: a saved index that
  // is not a number fails there.
  Store("eDrivers x\r\n");
  auto* autodetect = Find<QCheckBox>("chAutodetect");
  QTest::mouseClick(autodetect, Qt::LeftButton);
  QTest::mouseClick(autodetect, Qt::LeftButton);
  EXPECT_EQ(Settings(), "eDrivers x\r\nchAutodetect False\r\n");
  EXPECT_TRUE(Find<QComboBox>("eDrivers")->isEnabled());
  EXPECT_EQ(dialogs_.errorBoxes, QStringList{"'x' is not a valid integer value"});

  // Clicking elsewhere leaves the box: the number form follows.
  QTest::mouseClick(Find<QRadioButton>("rbHArd"), Qt::LeftButton);
  EXPECT_EQ(Settings(), "eDrivers x\r\nchAutodetect 0\r\nrbHArd -1\r\n");
}

}  // namespace
}  // namespace tavorel::shell::test
