// The window with the direct driver against the simulated modem, on a window that is created
// and not shown: the reader thread's lines meet the window's thread here, so these run under
// ThreadSanitizer too.
#include <QPushButton>

#include "modem_window_fixture.h"

namespace tavorel::shell::test {
namespace {

const QStringList kAllCapabilities{"Display Caller Number: Yes",
                                   "GSM 7-bit alphabet support: Yes",
                                   "SMS Text mode: Yes",
                                   "SMS PDU mode: Yes",
                                   "New SMS notification: Yes",
                                   "Read SMS: Yes",
                                   "Send SMS: Yes"};

// Lines of `all` that are in `wanted`, in their order.
QStringList Only(const QStringList& all, const QStringList& wanted) {
  QStringList kept;
  for (const QString& line : all) {
    if (wanted.contains(line)) kept.append(line);
  }
  return kept;
}

TEST_F(ModemWindowTest, DirectConnectLogsThePortTheCapabilitiesAndOneSuccessLine) {
  StartModem();
  Create();
  ConnectDirect();
  const QStringList events = Events();
  ASSERT_GE(events.size(), 5);
  EXPECT_EQ(events[0], QStringLiteral("Direct hardware Connecting ... "));
  EXPECT_EQ(events[1], QStringLiteral("Connected to port COM7"));
  EXPECT_TRUE(events[2].startsWith(QStringLiteral("Connected  "))) << events[2].toStdString();
  EXPECT_EQ(events[3], QStringLiteral("Direct hardware connection: IMEI "));
  EXPECT_EQ(events[4], QStringLiteral("Using Port: COM7"));
  EXPECT_EQ(Only(events, kAllCapabilities), kAllCapabilities);
  // Each probe's command shows as it went out; its answer through the receive line.
  EXPECT_TRUE(events.contains(QStringLiteral("Send: AT+CMGF=0\r")));
  EXPECT_EQ(events.count(QStringLiteral("GSM hard Device connected")), 1);
  EXPECT_EQ(events.last(), QStringLiteral("GSM hard Device connected"));
  EXPECT_TRUE(form_->GsmConnected());
  EXPECT_TRUE(Find<QPushButton>("btnSendSms")->isEnabled());
  EXPECT_TRUE(dialogs_.messages.isEmpty());
  EXPECT_TRUE(dialogs_.errorBoxes.isEmpty());

  // A quick send goes out through the direct driver in text mode; one the modem refuses says
  // so in its line.
  form_->SendAlertSms(QStringLiteral("+1205550123"), QStringLiteral("hi"), false);
  const auto sent = modem_->Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].textMode);
  EXPECT_EQ(sent[0].destination, "+1205550123");
  EXPECT_EQ(sent[0].text, "hi");
  modem_->FailCommand("+CMGS", modemsim::Outcome::Cms(500));
  form_->SendAlertSms(QStringLiteral("+1205550123"), QStringLiteral("again"), false);
  EXPECT_EQ(Events().last(),
            QStringLiteral("Error sending SMS ! Check number or SMS provider:the modem did not "
                           "confirm the message"));

  // Disconnecting closes the port: the reader's last line comes before the window's.
  Find<QCheckBox>("gsmAtivo")->setChecked(false);
  EXPECT_EQ(Events(), (QStringList{"Disconnecting GSM. wait...", "Disconnected from COM7",
                                   "GSM disconnected."}));
  EXPECT_EQ(form_->DirectDriver().IsConnected(), direct_driver::spNone);
}

// A probe the modem refuses is a "No" line; the others stay "Yes".
TEST_F(ModemWindowTest, RefusedProbesShowAsNo) {
  StartModem();
  modem_->FailCommand("+CSCS", modemsim::Outcome::Cme(4));
  modem_->FailCommand("+CMGR", modemsim::Outcome::Error());
  Create();
  ConnectDirect();
  QStringList expected = kAllCapabilities;
  expected[1] = QStringLiteral("GSM 7-bit alphabet support: No");
  expected[5] = QStringLiteral("Read SMS: No");
  QStringList wanted = kAllCapabilities + expected;
  EXPECT_EQ(Only(Events(), wanted), expected);
  EXPECT_TRUE(form_->GsmConnected());
}

// A port that does not open: the box with the driver's message, then the two failure lines.
TEST_F(ModemWindowTest, PortThatIsGoneShowsTheDriversMessageAndTheFailureLines) {
  port_->Unregister();
  Create();
  ConnectDirect();
  EXPECT_EQ(dialogs_.messages, QStringList{"COM7 is not open. GSM Modem is not connected."});
  EXPECT_EQ(Events(), (QStringList{"Unable to load/connect. Restart device and software.",
                                   "Device disconnected"}));
  EXPECT_FALSE(Find<QCheckBox>("gsmAtivo")->isChecked());
  EXPECT_FALSE(form_->GsmConnected());
}

// The port leaves the system: the reader's fault and disconnect lines reach the list from its
// thread; the operator's next connect opens the port again once it is back.
TEST_F(ModemWindowTest, LostModemIsReportedAndTheNextConnectOpensItAgain) {
  StartModem();
  Create();
  ConnectDirect();
  ASSERT_TRUE(form_->GsmConnected());
  port_->Unregister();
  ASSERT_TRUE(WaitForLine(QStringLiteral("Disconnected from COM7")));
  const QStringList lost = Events();
  EXPECT_EQ(lost.mid(lost.indexOf(QStringLiteral("Faulted: COM7"))),
            (QStringList{"Faulted: COM7", "Disconnected from COM7"}));
  // The link lets go of its port just after its disconnect event.
  ASSERT_TRUE(
      WaitFor([&] { return form_->DirectDriver().IsConnected() == direct_driver::spNone; }, 20000));

  ports_.AddLink("COM7", port_->DevicePath());
  auto* connected = Find<QCheckBox>("gsmAtivo");
  connected->setChecked(false);  // nothing left to close
  EXPECT_EQ(Events(), (QStringList{"Disconnecting GSM. wait...", "GSM disconnected."}));
  connected->setChecked(true);
  EXPECT_TRUE(Events().contains(QStringLiteral("Using Port: COM7")));
  EXPECT_EQ(Events().last(), QStringLiteral("GSM hard Device connected"));
  EXPECT_EQ(form_->DirectDriver().IsConnected(), direct_driver::ComPort(7));
}

// The reader waits for the window's thread to take its line while that thread closes the
// window: Close serves the hand-over, so neither waits for the other and no line is lost.
TEST_F(ModemWindowTest, ClosingWhileTheReaderHandsOverLosesNothing) {
  StartModem();
  Create();
  ConnectDirect();
  ASSERT_TRUE(form_->GsmConnected());
  // The reader's own initialisation lines have all been taken.
  ASSERT_TRUE(
      WaitFor([&] { return Events().contains(QStringLiteral("ATE0\r\r\nOK\r\n")); }, 20000));
  const int before = mainThread_.Arrived();
  modem_->IncomingCall("+15550001");
  ASSERT_TRUE(mainThread_.WaitForArrivals(before + 1));  // the window's loop is not running
  form_->close();
  const QStringList events = Events();
  ASSERT_FALSE(events.isEmpty());
  EXPECT_EQ(events.last(), QStringLiteral("Disconnected from COM7"));
  EXPECT_TRUE(events.filter(QStringLiteral("RING")).size() >= 1) << events.join('|').toStdString();
  EXPECT_EQ(form_->DirectDriver().IsConnected(), direct_driver::spNone);
}

// The detection event's line; the window's answer lets the search go on.
TEST_F(ModemWindowTest, DetectionIsReportedAndNotCancelled) {
  StartModem();
  Create();
  direct_driver::TCommPort port = direct_driver::spNone;
  direct_driver::TBaudRate rate = direct_driver::br009600;
  EXPECT_TRUE(form_->DirectDriver().DetectGSM(direct_driver::ComPort(7), direct_driver::br115200,
                                              direct_driver::br115200, port, rate));
  EXPECT_EQ(port, direct_driver::ComPort(7));
  EXPECT_TRUE(Events().contains(QStringLiteral("Detecting - Port: COM7 BaudRate: 115200")));
}

}  // namespace
}  // namespace tavorel::shell::test
