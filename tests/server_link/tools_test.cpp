// The real tavorel-msgserver and tavorel-msgclient executables, talking over loopback.

#include <signal.h>

#include <QProcess>
#include <QRegularExpression>

#include "loopback.h"

namespace tavorel::server_link::test {
namespace {

using Lines = std::vector<QString>;

// Everything a process printed, line by line, with "hh:nn:ss " stamps checked and removed.
class Output {
 public:
  // Holds the process by reference, so it must not outlive the QProcess it reads.
  explicit Output(QProcess& process) : process_(process) {}

  // Appends the new output to the buffer and takes only complete lines, leaving a partial tail for
  // the next call; it decodes after splitting on bytes, so a multibyte character is never cut. It
  // returns every line so far.
  const Lines& Read() {
    buffer_ += process_.readAllStandardOutput();
    for (qsizetype end; (end = buffer_.indexOf('\n')) >= 0;) {
      QString line = QString::fromUtf8(buffer_.left(end));
      buffer_.remove(0, end + 1);
      static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
      // Lines without a stamp, such as the server's "listening on" line, are kept whole.
      if (stamp.match(line).hasMatch()) line = line.mid(9);
      lines_.push_back(line);
    }
    return lines_;
  }
  bool WaitForLine(const QString& line, int timeoutMs = 5000) {
    // Each poll reads any new output before searching.
    return WaitFor([&] { return std::find(Read().begin(), Read().end(), line) != Read().end(); },
                   timeoutMs);
  }

 private:
  QProcess& process_;
  QByteArray buffer_;
  Lines lines_;
};

class Executables : public testing::Test {
 protected:
  // Kills and reaps both processes, so no executable outlives a test even after a failed
  // assertion.
  ~Executables() override {
    for (QProcess* process : {&client, &server}) {
      process->kill();
      process->waitForFinished();
    }
  }

  void StartServer() {
    // Port 0 lets the server choose; its first line reports the address, and the text after the
    // colon becomes `port`.
    server.start(QStringLiteral(TAVOREL_MSGSERVER), {"--port", "0", "--users", "bob"});
    ASSERT_TRUE(WaitFor([&] { return !serverOut.Read().empty(); })) << "server did not start";
    const QString first = serverOut.Read().front();
    ASSERT_TRUE(first.startsWith(u"listening on 127.0.0.1:")) << first.toStdString();
    port = first.section(u':', 1);
  }
  // The server takes one command per line on standard input.
  void ToServer(const char* line) { server.write(QByteArray(line) + '\n'); }

  QProcess server;
  QProcess client;
  Output serverOut{server};
  Output clientOut{client};
  QString port;
};

TEST_F(Executables, ClientPrintsThePageLinesAndReconnectsAsTheConsoleDoes) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  // --time-scale 100 turns the 5000 ms reconnect pause into 50 ms, so the three refused attempts
  // arrive quickly.
  client.start(QStringLiteral(TAVOREL_MSGCLIENT),
               {"--host", "127.0.0.1", "--port", port, "--user", "bob", "--time-scale", "100"});
  ASSERT_TRUE(clientOut.WaitForLine(
      QStringLiteral("Login response (Accepted: True / Data: \"Welcome bob\")")));
  ToServer("send X abc");
  ToServer("send N two\\nlines");
  // An N message appears as a message box, and its line break prints escaped, so it stays on one
  // output line.
  ASSERT_TRUE(clientOut.WaitForLine(QStringLiteral("[message box] two\\nlines")));
  ToServer("quit");
  ASSERT_TRUE(server.waitForFinished(5000));
  // 16 is the length of the expected list: quitting the server causes the loss and three refused
  // attempts.
  ASSERT_TRUE(WaitFor([&] { return clientOut.Read().size() >= 16; })) << clientOut.Read().size();
  const QString refused = QStringLiteral("ERROR: Connection refused");
  EXPECT_EQ(
      clientOut.Read(),
      (Lines{"Connecting...", "Connected", "KeepAlive enabled [15000 ms]",
             "AutoReconnect enabled [5000 ms]", "Login request",
             "Login response (Accepted: True / Data: \"Welcome bob\")",
             "Received from Server: X/abc {Size=3}", "[message box] two\\nlines", "Disconnected",
             "Connection lost!", "Reconnecting... (Attempt 1)", refused,
             "Reconnecting... (Attempt 2)", refused, "Reconnecting... (Attempt 3)", refused}));
  EXPECT_TRUE(serverOut.WaitForLine(QStringLiteral("client 1 login \"bob\" accepted")));

  ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
  // SIGTERM must end the client normally with exit code 0.
  ASSERT_TRUE(client.waitForFinished(5000));
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(client.exitCode(), 0);
}

// "eve" is not in --users, so the login is rejected, yet the connection stays open and still
// receives messages.
TEST_F(Executables, RejectedUserStaysConnectedAndSigintEndsTheClient) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  client.start(QStringLiteral(TAVOREL_MSGCLIENT),
               {"--host", "127.0.0.1", "--port", port, "--user", "eve"});
  ASSERT_TRUE(clientOut.WaitForLine(
      QStringLiteral("Login response (Accepted: False / Data: \"Unknown user\")")));
  ToServer("send X still");
  ASSERT_TRUE(clientOut.WaitForLine(QStringLiteral("Received from Server: X/still {Size=5}")));
  ::kill(static_cast<pid_t>(client.processId()), SIGINT);
  ASSERT_TRUE(client.waitForFinished(5000));
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(client.exitCode(), 0);
}

// What the other side sent cannot cut a line short or forge one: control characters show
// escaped, in the client's output and in the server's log.
TEST_F(Executables, ControlCharactersFromThePeerShowEscaped) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  client.start(QStringLiteral(TAVOREL_MSGCLIENT),
               {"--host", "127.0.0.1", "--port", port, "--user", "eve\n12:00:00 Disconnected"});
  ASSERT_TRUE(serverOut.WaitForLine(
      QStringLiteral("client 1 login \"eve\\n12:00:00 Disconnected\" rejected")));
  // Size=26 counts the decoded characters (a, NUL, b, line break, the 21 characters of "12:00:00
  // Disconnected" and a backslash), so the server decodes the escapes and the client escapes them
  // again.
  ToServer("send X a\\u0000b\\n12:00:00 Disconnected\\\\");
  ASSERT_TRUE(clientOut.WaitForLine(
      QStringLiteral("Received from Server: X/a\\u0000b\\n12:00:00 Disconnected\\\\ {Size=26}")));
  // No line reads just "Disconnected", so the forged text never became a line of its own.
  EXPECT_EQ(std::count(clientOut.Read().begin(), clientOut.Read().end(), "Disconnected"), 0);
}

// Port 9 does not matter: each bad scale must end the client with exit code 2 and one message
// before it tries to connect.
TEST_F(Executables, ClientRefusesATimeScaleThatIsNoNumber) {
  for (const char* scale : {"nan", "inf", "-inf", "0", "-1", "x"}) {
    QProcess process;
    process.start(QStringLiteral(TAVOREL_MSGCLIENT),
                  {"--host", "127.0.0.1", "--port", "9", "--time-scale", scale});
    ASSERT_TRUE(process.waitForFinished(5000)) << scale;
    EXPECT_EQ(process.exitCode(), 2) << scale;
    EXPECT_EQ(process.readAllStandardError().trimmed(), "tavorel-msgclient: bad time scale")
        << scale;
  }
}

// --help must exit with 0 and mention --port for both programs.
TEST_F(Executables, BothExplainTheirOptions) {
  for (const char* program : {TAVOREL_MSGSERVER, TAVOREL_MSGCLIENT}) {
    QProcess process;
    process.start(QString::fromUtf8(program), {"--help"});
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().contains("--port")) << program;
  }
}

// The page's "Host not specified" exception reaches standard error as an error box, and the client
// exits with code 2.
TEST_F(Executables, ClientWithoutHostShowsTheErrorAndEnds) {
  client.start(QStringLiteral(TAVOREL_MSGCLIENT), {"--port", "9090"});
  ASSERT_TRUE(client.waitForFinished(5000));
  EXPECT_EQ(client.exitCode(), 2);
  EXPECT_EQ(client.readAllStandardError().trimmed(), "[error box] Host not specified");
}

}  // namespace
}  // namespace tavorel::server_link::test
