// Connection failures, keep-alive, the end of a connection and the reconnect cycle.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <limits>

#include "loopback.h"
#include "server_link/keep_alive.h"

namespace tavorel::server_link::test {
namespace {

using Lines = std::vector<QString>;

// The page's memo line for a refused connection, with the stamp already stripped by the fixture.
const QString kRefused = QStringLiteral("ERROR: Connection refused");

// A port on 127.0.0.1 where nobody listens.
quint16 ClosedPort() {
  // Binding to port 0 makes the system pick a free port; the probe is destroyed on return and
  // stops listening, which leaves the port with no listener.
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  return probe.serverPort();
}

// Reads an int socket option from the native descriptor; `value` starts at -1, so a failed
// getsockopt is reported and also shows up as -1.
int SocketOption(QTcpSocket* socket, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  EXPECT_EQ(getsockopt(static_cast<int>(socket->socketDescriptor()), level, name, &value, &size),
            0);
  return value;
}

// TCP_KEEPIDLE and TCP_KEEPINTVL are in seconds, so the console's 15000 ms idle time reads 15 and
// its 1000 ms interval reads 1.
TEST_F(Loopback, KeepAliveOptionsAreSetOnTheSocket) {
  ConnectAs(QStringLiteral("bob"));
  QTcpSocket* socket = link.Socket();
  ASSERT_NE(socket, nullptr);
  EXPECT_EQ(SocketOption(socket, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(SocketOption(socket, IPPROTO_TCP, TCP_KEEPIDLE), 15);  // 15000 ms
  EXPECT_EQ(SocketOption(socket, IPPROTO_TCP, TCP_KEEPINTVL), 1);  // 1000 ms
}

TEST_F(Loopback, WithoutKeepAliveTheOptionStaysOff) {
  link.SetKeepAlive(false);
  ConnectAs(QStringLiteral("bob"));
  EXPECT_EQ(SocketOption(link.Socket(), SOL_SOCKET, SO_KEEPALIVE), 0);
  EXPECT_FALSE(HasLineStarting(QStringLiteral("KeepAlive enabled")));
}

// Linux takes 1 to 32767 s of idle time and probe interval: intervals outside are held within
// that range (rounded up to whole seconds), never refused and never overflowed.
TEST(KeepAlive, IntervalsAreHeldWithinWhatTheSystemTakes) {
  // A real connected socket is needed because setsockopt on an unconnected descriptor would say
  // nothing about these options.
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, listener.serverPort());
  ASSERT_TRUE(socket.waitForConnected(5000));
  // Worked cases: 32'766'001 ms is 32766.001 s, rounded up to 32767; 1001 ms rounds up to 2; 0 and
  // negative values rise to 1; INT_MAX and 40'000'000 ms are capped at 32767.
  constexpr int kMaxInt = std::numeric_limits<int>::max();
  const struct {
    int ms;
    int seconds;
  } cases[] = {{kMaxInt, 32767},
               {40'000'000, 32767},
               {32'767'000, 32767},
               {32'766'001, 32767},
               {1001, 2},
               {1000, 1},
               {1, 1},
               {0, 1},
               {-1, 1},
               {std::numeric_limits<int>::min(), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    // Idle time and interval get the same value, so one expected number covers both options.
    ASSERT_TRUE(EnableKeepAlive(socket.socketDescriptor(), c.ms, c.ms));
    EXPECT_EQ(SocketOption(&socket, IPPROTO_TCP, TCP_KEEPIDLE), c.seconds);
    EXPECT_EQ(SocketOption(&socket, IPPROTO_TCP, TCP_KEEPINTVL), c.seconds);
  }
  // An invalid descriptor reports failure instead of throwing.
  EXPECT_FALSE(EnableKeepAlive(-1, 15000, 1000));
}

// The memo keeps the configured millisecond value as given, while the socket only gets the capped
// 32767 s; no error box may appear.
TEST_F(Loopback, LongestKeepAliveIntervalStillConnects) {
  link.SetKeepAliveInterval(std::numeric_limits<int>::max());
  ASSERT_NO_FATAL_FAILURE(ConnectAs(QStringLiteral("bob")));
  EXPECT_TRUE(HasLine(QStringLiteral("KeepAlive enabled [2147483647 ms]")));
  EXPECT_TRUE(errorBoxes.empty());
  ASSERT_TRUE(link.Connected());
  EXPECT_EQ(SocketOption(link.Socket(), IPPROTO_TCP, TCP_KEEPIDLE), 32767);
}

// The click disables the controls and the failed attempt enables them again, which gives exactly
// false, then true.
TEST_F(Loopback, ConnectionRefusedEnablesTheControlsAndShowsTheError) {
  page.ConnectClicked(QStringLiteral("127.0.0.1"), QString::number(ClosedPort()));
  ASSERT_TRUE(WaitForLine(kRefused));
  EXPECT_EQ(seen, (Lines{"Connecting...", kRefused}));
  EXPECT_EQ(controlsEnabled, (std::vector<bool>{false, true}));
  EXPECT_FALSE(link.Reconnecting());  // an attempt that fails is no lost connection
}

// The .invalid top-level domain is reserved and never resolves, so the failure must show within
// 2000 ms.
TEST_F(Loopback, UnresolvableHostFailsAtOnce) {
  QElapsedTimer timer;
  timer.start();
  page.ConnectClicked(QStringLiteral("tavorel-test.invalid"), QStringLiteral("9090"));
  ASSERT_TRUE(WaitForLine(QStringLiteral("ERROR: Host not found"), 2000));
  EXPECT_EQ(seen, (Lines{"Connecting...", "ERROR: Host not found"}));
  EXPECT_EQ(controlsEnabled, (std::vector<bool>{false, true}));
}

// StopListening makes every reconnect refused, and Close(0) drops the connection that is open,
// which starts the cycle.
TEST_F(Loopback, LostConnectionRetriesThreeTimesThenStays) {
  ConnectAs(QStringLiteral("bob"));
  seen.clear();
  QElapsedTimer timer;
  std::vector<qint64> attemptTimes;
  // The page's handler is captured by value and still called, so the memo lines keep coming while
  // each attempt's real time is recorded.
  link.OnReconnect = [&, handler = link.OnReconnect](ClientLink& l, QTcpSocket* s, int n, bool& c) {
    attemptTimes.push_back(timer.elapsed());
    handler(l, s, n, c);
  };
  timer.start();
  server.StopListening();
  server.Close(0);
  // Eight lines: the two for the loss plus an announcement and a refusal for each of the three
  // attempts.
  ASSERT_TRUE(WaitFor([&] { return seen.size() >= 8; })) << Seen().toStdString();
  EXPECT_EQ(seen, (Lines{"Disconnected", "Connection lost!", "Reconnecting... (Attempt 1)",
                         kRefused, "Reconnecting... (Attempt 2)", kRefused,
                         "Reconnecting... (Attempt 3)", kRefused}));
  // 5000 ms apart on the scaled clock.
  ASSERT_EQ(attemptTimes.size(), 3u);
  for (std::size_t i = 1; i < attemptTimes.size(); ++i) {
    // With kTimeScale 100, the 5000 ms pause is 50 ms of real time; 5 ms of slack gives a floor of
    // 45 ms.
    EXPECT_GE(attemptTimes[i] - attemptTimes[i - 1], 5000 / kTimeScale - 5);
  }
  EXPECT_FALSE(link.Reconnecting());
  // Waits three more pauses (150 ms) to prove that no fourth attempt follows.
  WaitFor([] { return false; }, 3 * 5000 / kTimeScale);
  EXPECT_EQ(seen.size(), 8u) << Seen().toStdString();
}

// The server keeps listening, so attempt 1 succeeds and repeats the whole connect sequence;
// Logins() grows to 2 because the login is sent again.
TEST_F(Loopback, ReconnectAfterALostConnectionLogsInAgain) {
  ConnectAs(QStringLiteral("bob"));
  seen.clear();
  server.Close(0);
  ASSERT_TRUE(WaitFor([&] { return server.Logins().size() == 2 && seen.size() >= 8; }))
      << Seen().toStdString();
  EXPECT_EQ(seen,
            (Lines{"Disconnected", "Connection lost!", "Reconnecting... (Attempt 1)", "Connected",
                   "KeepAlive enabled [15000 ms]", "AutoReconnect enabled [5000 ms]",
                   "Login request", "Login response (Accepted: True / Data: \"Welcome bob\")"}));
  EXPECT_TRUE(link.Connected());
  EXPECT_FALSE(link.Reconnecting());
}

// The rest of a frame cut off by the close must not swallow the next connection's first bytes.
TEST_F(Loopback, FrameCutOffByTheCloseIsDroppedBeforeReconnecting) {
  ConnectAs(QStringLiteral("bob"));
  seen.clear();
  // The server command cuts a frame short with a close; without an ERROR line, the leftover bytes
  // did not merge with the new login response.
  Server({QStringLiteral("cutclose X never complete")});
  ASSERT_TRUE(WaitFor([&] {
    return server.Logins().size() == 2 && HasLineStarting("Login response");
  })) << Seen().toStdString();
  EXPECT_EQ(seen.front(), "Disconnected");
  EXPECT_EQ(seen.back(), "Login response (Accepted: True / Data: \"Welcome bob\")");
  EXPECT_FALSE(HasLineStarting(QStringLiteral("ERROR")));
}

TEST_F(Loopback, ConnectDuringACycleEndsItAndStartsAFreshAttempt) {
  // 5000 ms / 5 = 1000 ms of real pause, long enough for the click that follows to land inside it.
  link.SetTimeScale(5);  // a 1000 ms pause, long enough to press Connect in
  ConnectAs(QStringLiteral("bob"));
  seen.clear();
  server.Close(0);
  ASSERT_TRUE(WaitForLine(QStringLiteral("Connection lost!")));
  ASSERT_TRUE(link.Reconnecting());
  page.ConnectClicked(QStringLiteral("127.0.0.1"), Port());
  // The click ends the cycle at once, before any event is processed.
  EXPECT_FALSE(link.Reconnecting());
  ASSERT_TRUE(WaitFor([&] { return server.Logins().size() == 2 && seen.size() >= 8; }));
  // Past the 1000 ms the cycle would have waited: the expected lines hold no "Reconnecting..."
  // line, so the cancelled pause never fired.
  WaitFor([] { return false; }, 1100);  // past the pause the cycle would have waited
  EXPECT_EQ(seen,
            (Lines{"Disconnected", "Connection lost!", "Connecting...", "Connected",
                   "KeepAlive enabled [15000 ms]", "AutoReconnect enabled [5000 ms]",
                   "Login request", "Login response (Accepted: True / Data: \"Welcome bob\")"}));
}

// Each click disables the controls, and a successful connection does not enable them again, so the
// two clicks give false, false; the socket object is kept.
TEST_F(Loopback, ConnectWhileConnectedOnlyLogsConnecting) {
  ConnectAs(QStringLiteral("bob"));
  QTcpSocket* socket = link.Socket();
  seen.clear();
  page.ConnectClicked(QStringLiteral("127.0.0.1"), Port());
  EXPECT_EQ(seen, Lines{"Connecting..."});
  EXPECT_EQ(link.Socket(), socket);
  EXPECT_EQ(controlsEnabled, (std::vector<bool>{false, false}));
}

TEST_F(Loopback, CancelledReconnectEndsTheCycle) {
  ConnectAs(QStringLiteral("bob"));
  int calls = 0;
  // Replaces the page's handler outright; setting `cancel` on attempt 1 must stop the cycle, leave
  // no socket and send no second login.
  link.OnReconnect = [&](ClientLink&, QTcpSocket*, int attempt, bool& cancel) {
    EXPECT_EQ(attempt, 1);
    ++calls;
    cancel = true;
  };
  server.Close(0);
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
  EXPECT_FALSE(link.Reconnecting());
  WaitFor([] { return false; }, 2 * 5000 / kTimeScale);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(server.Logins().size(), 1u);
  EXPECT_EQ(link.Socket(), nullptr);
}

// 0 attempts means no limit; waiting for attempt 5 goes past the default three, and only
// Disconnect ends the cycle.
TEST_F(Loopback, ZeroAttemptsRetriesWithoutLimitUntilDisconnect) {
  link.SetAutoReconnectAttempts(0);
  ConnectAs(QStringLiteral("bob"));
  server.StopListening();
  server.Close(0);
  ASSERT_TRUE(WaitFor([&] { return link.Attempt() >= 5; }));
  link.Disconnect();
  EXPECT_FALSE(link.Reconnecting());
  const int attempts = link.Attempt();
  // Two pauses later the counter is unchanged, so no timer from the cycle was left running.
  WaitFor([] { return false; }, 2 * 5000 / kTimeScale);
  EXPECT_EQ(link.Attempt(), attempts);
}

// A user's Disconnect logs only "Disconnected", with no "Connection lost!", and enables the
// controls; the server then sees its client leave.
TEST_F(Loopback, DisconnectIsNoLostConnection) {
  ConnectAs(QStringLiteral("bob"));
  seen.clear();
  link.Disconnect();
  EXPECT_EQ(seen, Lines{"Disconnected"});
  EXPECT_EQ(controlsEnabled.back(), true);
  EXPECT_FALSE(link.Connected());
  EXPECT_FALSE(link.Reconnecting());
  ASSERT_TRUE(WaitFor([&] { return server.ClientCount() == 0; }));
}

TEST_F(Loopback, ResetByThePeerIsALostConnection) {
  ConnectAs(QStringLiteral("bob"));
  seen.clear();
  Server({QStringLiteral("reset")});
  // A reset is handled as a lost connection; only the first three lines are compared because the
  // rest depend on the reconnect, and the second wait lets the new login finish.
  ASSERT_TRUE(WaitFor([&] { return server.Logins().size() == 2 && seen.size() >= 3; }));
  ASSERT_TRUE(WaitFor([&] { return HasLineStarting(QStringLiteral("Login response")); }));
  EXPECT_EQ(Lines(seen.begin(), seen.begin() + 3),
            (Lines{"Disconnected", "Connection lost!", "Reconnecting... (Attempt 1)"}))
      << Seen().toStdString();
}

}  // namespace
}  // namespace tavorel::server_link::test
