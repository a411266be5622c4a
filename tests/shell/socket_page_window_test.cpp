// The "Socket" page against the reference message server on 127.0.0.1.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "message_server.h"
#include "window_fixture.h"

namespace tavorel::shell::test {
namespace {

// Starts the reference server before opening the window, then switches to the third tab and
// fetches the socket page's controls.
class SocketPageWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port; ConnectAs reads it back through server_.Port().
    ASSERT_TRUE(server_.Listen(0)) << server_.ErrorString().toStdString();
    Open();
    form_->C().SetTimeScale(100);  // reconnect pauses of 5 s take 50 ms
    Find<QTabWidget>("PageSMS")->setCurrentIndex(2);
    host_ = Find<QLineEdit>("EdHost");
    port_ = Find<QLineEdit>("EdClientPort");
    name_ = Find<QComboBox>("EdName");
    connect_ = Find<QPushButton>("BtnClientConnect");
    memo_ = Find<QPlainTextEdit>("C_Memo");
  }

  // Memo lines without their "hh:nn:ss " stamps.
  QStringList Memo() const {
    QStringList lines = memo_->toPlainText().split(u'\n');
    // Splitting an empty memo yields one empty string, which is mapped to no lines.
    if (lines == QStringList{QString()}) return {};
    // Nine characters: "hh:nn:ss" and its blank.
    for (QString& line : lines) line.remove(0, 9);
    return lines;
  }
  bool WaitForMemo(const QString& line) {
    return WaitFor([&] { return Memo().contains(line); });
  }
  // Records a failure if the host, port or name field differs from the Connect button's state, and
  // returns the button's state.
  bool ControlsEnabled() const {
    const bool enabled = connect_->isEnabled();
    EXPECT_EQ(host_->isEnabled(), enabled);
    EXPECT_EQ(port_->isEnabled(), enabled);
    EXPECT_EQ(name_->isEnabled(), enabled);
    return enabled;
  }
  void ConnectAs(const QString& name) {
    host_->setText(QStringLiteral("127.0.0.1"));
    port_->setText(QString::number(server_.Port()));
    name_->setEditText(name);
    QTest::mouseClick(connect_, Qt::LeftButton);
  }

  server_link::MessageServer server_;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QComboBox* name_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
};

TEST_F(SocketPageWindowTest, LogsInWithTheUserNameAndShowsWhatTheServerSends) {
  name_->setCurrentIndex(0);
  ConnectAs(name_->itemText(0));
  EXPECT_FALSE(ControlsEnabled());
  const QString welcome = QStringLiteral("Login response (Accepted: True / Data: \"Welcome %1\")")
                              .arg(name_->itemText(0));
  ASSERT_TRUE(WaitForMemo(welcome)) << Memo().join(u'\n').toStdString();
  EXPECT_EQ(Memo(), (QStringList{"Connecting...", "Connected", "KeepAlive enabled [15000 ms]",
                                 "AutoReconnect enabled [5000 ms]", "Login request", welcome}));
  // The stamp is the fixture's fixed clock time.
  EXPECT_TRUE(memo_->toPlainText().startsWith(QStringLiteral("09:05:03 Connecting...\n")));
  EXPECT_EQ(server_.Logins(), std::vector<QString>{name_->itemText(0)});

  // Command returns empty on success. An N message is shown in a message box, with each escaped
  // "\n" as a line break.
  ASSERT_EQ(server_.Command(QStringLiteral("send N line1\\nline2\\nline3")), QString());
  ASSERT_EQ(server_.Command(QStringLiteral("send X ol\\u00e1")), QString());
  ASSERT_TRUE(WaitForMemo(QStringLiteral("Received from Server: X/olá {Size=3}")));
  EXPECT_EQ(dialogs_.messages, QStringList{"line1\nline2\nline3"});
  // Six login lines plus the X line: the N message went to the box, not the memo.
  EXPECT_EQ(Memo().size(), 7);
  EXPECT_FALSE(ControlsEnabled());
  EXPECT_TRUE(Events().size() == 2);  // the event list is the modem's, not the server's
}

TEST_F(SocketPageWindowTest, LogSocketAppendsAStampedLineEvenForNoText) {
  form_->LogSocket(QStringLiteral("Connected"));
  form_->LogSocket(QString());
  form_->LogSocket(QStringLiteral(" "));
  // Every line is stamped, even an empty one. Lines are joined by newlines with no trailing one.
  EXPECT_EQ(memo_->toPlainText(), QStringLiteral("09:05:03 Connected\n09:05:03 \n09:05:03  "));
}

TEST_F(SocketPageWindowTest, ServerThatDropsTheConnectionIsReconnected) {
  ConnectAs(QStringLiteral("User_New"));
  ASSERT_TRUE(WaitForMemo(QStringLiteral("Login request")));
  ASSERT_TRUE(WaitFor([&] { return server_.Logins().size() == 1; }));
  ASSERT_EQ(server_.Command(QStringLiteral("close")), QString());
  ASSERT_TRUE(WaitForMemo(QStringLiteral("Connection lost!")));
  EXPECT_TRUE(ControlsEnabled());
  ASSERT_TRUE(WaitForMemo(QStringLiteral("Reconnecting... (Attempt 1)")));
  ASSERT_TRUE(WaitFor([&] { return server_.Logins().size() == 2; }));
  EXPECT_EQ(Memo().mid(6, 3),
            (QStringList{"Disconnected", "Connection lost!", "Reconnecting... (Attempt 1)"}));
  // The second login confirms that the automatic reconnect ran without any click.
  EXPECT_TRUE(form_->C().Connected());
}

TEST_F(SocketPageWindowTest, MissingHostOrPortEndsInTheErrorBoxWithTheControlsDisabled) {
  struct Case {
    const char* host;
    const char* port;
    const char* error;
  };
  // An empty port fails integer conversion before any range check. A port of 0 converts but counts
  // as unspecified.
  for (const Case& c : {Case{"", "9090", "Host not specified"},
                        Case{"127.0.0.1", "", "'' is not a valid integer value"},
                        Case{"127.0.0.1", "0", "Port not specified"}}) {
    dialogs_.errorBoxes.clear();
    memo_->clear();
    // The previous case leaves Connect disabled, and a disabled button ignores the click.
    connect_->setEnabled(true);
    host_->setText(QString::fromLatin1(c.host));
    port_->setText(QString::fromLatin1(c.port));
    QTest::mouseClick(connect_, Qt::LeftButton);
    EXPECT_EQ(dialogs_.errorBoxes, QStringList{c.error});
    // "Connecting..." is logged before the host and port are checked.
    EXPECT_EQ(Memo(), QStringList{"Connecting..."});
    EXPECT_FALSE(ControlsEnabled());
    // No socket is created for any of the three failures.
    EXPECT_EQ(form_->C().Socket(), nullptr);
  }
}

}  // namespace
}  // namespace tavorel::shell::test
