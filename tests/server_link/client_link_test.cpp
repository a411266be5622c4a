// Login and messages between the link and the reference server over loopback.

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>

#include "loopback.h"

namespace tavorel::server_link::test {
namespace {

using Lines = std::vector<QString>;

TEST_F(Loopback, ConnectShowsTheLoginSequenceAndSendsTheUserName) {
  ConnectAs(QStringLiteral("bob"));
  EXPECT_EQ(seen, (Lines{"Connecting...", "Connected", "KeepAlive enabled [15000 ms]",
                         "AutoReconnect enabled [5000 ms]", "Login request",
                         "Login response (Accepted: True / Data: \"Welcome bob\")"}));
  EXPECT_EQ(server.Logins(), std::vector<QString>{"bob"});
  // controlsEnabled gets a single false when connecting. A successful login does not turn the
  // controls back on.
  EXPECT_EQ(controlsEnabled, std::vector<bool>{false});  // enabled again only on a disconnect
  EXPECT_TRUE(link.Connected());
}

TEST_F(Loopback, EmptyUserNameStillLogsIn) {
  ConnectAs(QString());
  // The empty name is sent as it is and accepted. That is why the greeting ends right after
  // "Welcome ".
  EXPECT_EQ(server.Logins(), std::vector<QString>{QString()});
  EXPECT_TRUE(HasLine(QStringLiteral("Login response (Accepted: True / Data: \"Welcome \")")));
}

TEST_F(Loopback, RejectedLoginKeepsTheConnection) {
  // Only alice is a known user, so bob's login is refused, but the socket stays open.
  server.SetUsers({QStringLiteral("alice")});
  ConnectAs(QStringLiteral("bob"));
  EXPECT_EQ(seen.back(), "Login response (Accepted: False / Data: \"Unknown user\")");
  // "internal R busy" makes the server send another login response with the data "busy". The X
  // message after it shows that the link still reads.
  Server({QStringLiteral("internal R busy"), QStringLiteral("send X still here")});
  ASSERT_TRUE(WaitForLine(QStringLiteral("Received from Server: X/still here {Size=10}")));
  EXPECT_TRUE(HasLine(QStringLiteral("Login response (Accepted: False / Data: \"busy\")")));
  EXPECT_TRUE(link.Connected());
}

// The commands are sent to the reference server, and expected holds the lines shown in order.
// Sounds counts the sounds the case plays: one per user message shown, none for N boxes or errors.
struct ReceiveCase {
  const char* name;
  QStringList commands;
  Lines expected;
  int sounds;
};

// With this, gtest prints only the case name for a failing parameter.
void PrintTo(const ReceiveCase& c, std::ostream* out) {
  *out << c.name;
}

class Receiving : public Loopback, public testing::WithParamInterface<ReceiveCase> {};

// After the expected lines, a marker message shows nothing else came (and that the link still
// reads after an error).
TEST_P(Receiving, ShowsWhatTheServerSent) {
  const ReceiveCase& c = GetParam();
  ConnectAs(QStringLiteral("bob"));
  // Clearing drops the login lines, so only the lines from the case's own commands are compared.
  seen.clear();
  Server(c.commands);
  // The wait is for at least as many lines as expected. Any extra lines would then show up in the
  // comparison, before the marker.
  ASSERT_TRUE(WaitFor([&] { return seen.size() >= c.expected.size(); })) << Seen().toStdString();
  Server({QStringLiteral("send Z marker")});
  ASSERT_TRUE(WaitForLine(QStringLiteral("Received from Server: Z/marker {Size=6}")));
  // The marker's line is removed before comparing. Its sound is the +1 on the next check.
  seen.pop_back();
  EXPECT_EQ(seen, c.expected);
  EXPECT_EQ(sounds, c.sounds + 1);
  EXPECT_TRUE(link.Connected());
}

// The %1 is filled with the failure text from the frame cutter.
const QString kBufferError = QStringLiteral("ERROR: Error on buffer reading (%1)");

INSTANTIATE_TEST_SUITE_P(
    Messages, Receiving,
    testing::Values(
        ReceiveCase{"user_message", {"send X abc"}, {"Received from Server: X/abc {Size=3}"}, 1},
        ReceiveCase{"size_counts_characters_not_bytes",
                    {"send X \\u00e4\\u20ac"},
                    {QStringLiteral("Received from Server: X/\u00e4\u20ac {Size=2}")},
                    1},
        // Characters are UTF-16 units, as in the window: one emoji counts two.
        ReceiveCase{"size_of_a_surrogate_pair",
                    {"send X \\ud83d\\ude00"},
                    {QStringLiteral("Received from Server: X/\U0001F600 {Size=2}")},
                    1},
        ReceiveCase{"empty_data", {"send X"}, {"Received from Server: X/ {Size=0}"}, 1},
        ReceiveCase{"n_message_is_a_box_without_memo_line_or_sound",
                    {"send N line1\\nline2\\nline3"},
                    {"[message box] line1\nline2\nline3"},
                    0},
        ReceiveCase{
            "two_frames_in_one_read",
            {"merge", "send A one", "send B two", "end"},
            {"Received from Server: A/one {Size=3}", "Received from Server: B/two {Size=3}"},
            2},
        ReceiveCase{
            "split_frame", {"split 2 X pieces"}, {"Received from Server: X/pieces {Size=6}"}, 1},
        ReceiveCase{"length_zero", {"zero"}, {kBufferError.arg("Invalid message size")}, 0},
        ReceiveCase{"wrong_ident",
                    {"badident X abc"},
                    {kBufferError.arg("Content does not start with ident char")},
                    0},
        ReceiveCase{
            "unknown_kind", {"kind 7 X abc"}, {kBufferError.arg("Invalid internal command")}, 0},
        ReceiveCase{"payload_of_one_character",
                    {"raw 02 01 00 00 00 10"},
                    {kBufferError.arg("Invalid size of message part")},
                    0},
        ReceiveCase{"other_internal_commands_are_ignored", {"internal Q anything"}, {}, 0},
        // A frame announcing 2 GiB is not waited for: it is malformed at once.
        ReceiveCase{"frame_above_the_size_limit",
                    {"raw 02 ff ff ff 7f 10 41 6f 6e 65"},
                    {kBufferError.arg("Message size 2147483647 above the limit of 67108864 bytes")},
                    0},
        // The failure of the cut comes first, the frames before it follow, the ones after it in
        // the same read are lost.
        ReceiveCase{
            "bad_frame_drops_what_follows_it_in_the_read",
            {"raw 02 05 00 00 00 10 41 6f 6e 65 02 00 00 00 00 02 02 00 00 00 10 42"},
            {kBufferError.arg("Invalid message size"), "Received from Server: A/one {Size=3}"},
            1},
        // A bad payload is reported and the next one in the same read is still handled.
        ReceiveCase{
            "bad_payload_then_good_one",
            {"merge", "kind 7 X abc", "send Y def", "end"},
            {kBufferError.arg("Invalid internal command"), "Received from Server: Y/def {Size=3}"},
            1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Loopback, FrameSplitOverReadsIsHandledOnceWhenItsLastByteArrives) {
  ConnectAs(QStringLiteral("bob"));
  seen.clear();
  const std::string frame =
      EncodeFrame(EncodePayload(MessageKind::User, u'X', QStringLiteral("abc")));
  // A cut at 2 falls inside the 5-byte header, and a cut at 6 falls one byte into the payload.
  // Both must wait without showing anything.
  for (std::size_t at : {std::size_t{2}, std::size_t{6}}) {
    server.Write(0, frame.substr(0, at));
    // BufferedBytes equal to the cut position shows that the partial bytes are held inside the
    // link, not left in the socket.
    ASSERT_TRUE(WaitFor([&] { return link.BufferedBytes() == at; }));
    EXPECT_TRUE(seen.empty());
    server.Write(0, frame.substr(at));
    ASSERT_TRUE(WaitForLine(QStringLiteral("Received from Server: X/abc {Size=3}")));
    EXPECT_EQ(seen.size(), 1u);
    // Once the frame is whole, nothing of it stays buffered.
    EXPECT_EQ(link.BufferedBytes(), 0u);
    seen.clear();
  }
}

TEST_F(Loopback, SendReachesTheServerAndItsEcho) {
  ConnectAs(QStringLiteral("bob"));
  // With echo on, the server sends the message back, and its log records it under client 1. The 5
  // in Size counts characters, so é counts as one.
  server.SetEcho(true);
  link.Send(u'X', QStringLiteral("h\u00e9llo"));
  ASSERT_TRUE(WaitForLine(QStringLiteral("Received from Server: X/h\u00e9llo {Size=5}")));
  EXPECT_TRUE(std::find(serverLog.begin(), serverLog.end(),
                        QStringLiteral("client 1 message X/h\u00e9llo")) != serverLog.end());
}

TEST_F(Loopback, MessageSizeLimitIsAProperty) {
  // The default limit is 64 << 20, that is 67108864 bytes, the same limit the frame cutter
  // reports.
  EXPECT_EQ(link.MaxMessageSize(), 64 << 20);
  link.SetMaxMessageSize(5);
  userName = QStringLiteral("bob");
  // A payload carries 2 bytes besides its text (1029 − 5 header − 1022). "Welcome bob" therefore
  // gives 13 bytes and is refused, while the later "abc" gives exactly 5 and passes.
  page.ConnectClicked(QStringLiteral("127.0.0.1"), Port());  // "Welcome bob" is above the limit
  ASSERT_TRUE(WaitForLine(kBufferError.arg("Message size 13 above the limit of 5 bytes")));
  Server({QStringLiteral("send X abc")});
  ASSERT_TRUE(WaitForLine(QStringLiteral("Received from Server: X/abc {Size=3}")));
  EXPECT_TRUE(link.Connected());
}

// A burst that waits whole in the socket is taken at most 64 KiB per pass of the event loop,
// so it cannot hold the loop: while its frames are handled, the rest still waits in the socket.
TEST(ClientLink, BurstIsTakenFromTheSocketInBoundedPasses) {
  // A plain QTcpServer stands in for the server, so the test decides when the bytes are written.
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  ClientLink link;
  link.SetHost(QStringLiteral("127.0.0.1"));
  link.SetPort(listener.serverPort());
  const std::string frame =
      EncodeFrame(EncodePayload(MessageKind::User, u'X', QString(1022, u'a')));  // 1029 bytes
  // 200 × 1029 is 205800 bytes, all of which can wait in the socket at once.
  constexpr std::size_t kFrames = 200;  // fits the socket's read buffer (256 KiB)
  const std::size_t total = kFrames * frame.size();
  std::size_t handled = 0;
  std::size_t mostTakenAhead = 0;
  // OnRead runs once per message. Taken is what has left the socket so far, so taken − handled is
  // what was read ahead of handling.
  link.OnRead = [&](ClientLink& l, QTcpSocket*, QChar, const QString&) {
    handled += frame.size();
    const std::size_t taken = total - std::size_t(l.Socket()->bytesAvailable());
    mostTakenAhead = std::max(mostTakenAhead, taken - handled);
  };
  link.Connect();
  ASSERT_TRUE(WaitFor([&] { return link.Connected() && listener.hasPendingConnections(); }));
  std::unique_ptr<QTcpSocket> peer(listener.nextPendingConnection());

  std::string burst;
  for (std::size_t i = 0; i < kFrames; ++i) burst += frame;
  peer->write(burst.data(), qint64(burst.size()));
  // Without running the event loop: the peer writes, the link's socket buffers what arrives.
  QTcpSocket* socket = link.Socket();
  // This runs up to 500 rounds of 10 ms waits, until the whole burst sits in the link's socket.
  for (int i = 0; i < 500 && std::size_t(socket->bytesAvailable()) < total; ++i) {
    peer->waitForBytesWritten(10);
    socket->waitForReadyRead(10);
  }
  ASSERT_EQ(std::size_t(socket->bytesAvailable()), total);
  // Only now is the loop run, and the link handles the burst from a socket that already holds all
  // of it.
  ASSERT_TRUE(WaitFor([&] { return handled == total; }));
  EXPECT_LE(mostTakenAhead, kReadPerPass);
}

TEST(ClientLink, SendWithoutConnectionThrows) {
  ClientLink link;
  try {
    link.Send(u'X', QStringLiteral("abc"));
    FAIL() << "no exception";
  } catch (const LinkError& error) {
    EXPECT_STREQ(error.what(), "Socket is not connected to send");
  }
}

// An "N" box is modal: data arriving while it is open is handled at once, before the rest of
// the messages that came with the first box.
TEST_F(Loopback, MessageArrivingWhileABoxIsOpenIsHandledAtOnce) {
  ConnectAs(QStringLiteral("bob"));
  seen.clear();
  onMessageBox = [this](const QString& text) {
    // Only the first box sends another message. The second box also calls this handler and would
    // otherwise send again.
    if (text != u"first") return;
    Server({QStringLiteral("send N second")});
    WaitFor([&] { return HasLine(QStringLiteral("[message box] second")); });  // the box's loop
  };
  Server({QStringLiteral("merge"), QStringLiteral("send N first"), QStringLiteral("send X after"),
          QStringLiteral("end")});
  ASSERT_TRUE(WaitForLine(QStringLiteral("Received from Server: X/after {Size=5}")));
  EXPECT_EQ(seen, (Lines{"[message box] first", "[message box] second",
                         "Received from Server: X/after {Size=5}"}));
}

TEST_F(Loopback, ServerRunsItsLoginScriptForEachAcceptedClient) {
  // Lines starting with # are skipped, sleep pauses between the messages, and \t in a command
  // becomes a tab in the shown box.
  server.SetLoginScript({QStringLiteral("# greeting"), QStringLiteral("send X hello"),
                         QStringLiteral("sleep 20"), QStringLiteral("send N news\\tof the day")});
  ConnectAs(QStringLiteral("bob"));
  ASSERT_TRUE(WaitForLine(QStringLiteral("[message box] news\tof the day")));
  EXPECT_TRUE(HasLine(QStringLiteral("Received from Server: X/hello {Size=5}")));
}

TEST_F(Loopback, ServerTreatsAFrameAboveTheSizeLimitAsMalformed) {
  // A raw socket is used in place of ClientLink, so a header can be sent that the link would never
  // write.
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, server.Port());
  ASSERT_TRUE(client.waitForConnected(5000));
  const std::string login = EncodeFrame(EncodePayload(MessageKind::Internal, u'L', "bob"));
  // The explicit length of 8 sends a 5-byte header and "abc". The server's log text shows the
  // header announcing 2147483647 bytes.
  client.write(
      QByteArray("\x02\xff\xff\xff\x7f"
                 "abc",
                 8));
  const QString error = QStringLiteral(
      "client 1 error: Error on buffer reading (Message size 2147483647 above the limit of "
      "67108864 bytes)");
  ASSERT_TRUE(WaitFor([&] { return std::count(serverLog.begin(), serverLog.end(), error) == 1; }));
  // After the malformed frame, a well-formed login on the same connection is still accepted. The
  // server drops the bad frame without closing.
  client.write(login.data(), qint64(login.size()));
  ASSERT_TRUE(WaitFor([&] { return server.Logins() == std::vector<QString>{"bob"}; }));
}

TEST(MessageServer, RefusesCommandsItDoesNotKnow) {
  MessageServer server;
  // Command returns an error text for each of these lines. The second list must return an empty
  // string, and that list includes blank lines and # comments.
  for (const char* line : {"bogus", "send", "sendX", "split 0 X a", "kind zz X a", "raw 0",
                           "sleep -1", "echo maybe"}) {
    EXPECT_FALSE(server.Command(QString::fromLatin1(line)).isEmpty()) << line;
  }
  for (const char* line : {"", "   ", "# note", "send X", "kind 7 X a", "raw 02 00", "echo on"}) {
    EXPECT_EQ(server.Command(QString::fromLatin1(line)), QString()) << line;
  }
}

}  // namespace
}  // namespace tavorel::server_link::test
