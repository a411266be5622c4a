/*
 * Tests SocketPage without a server: memo stamping through an injected ManualClock, the strict
 * parsing in StrToInt and the checks the Connect button makes before any attempt. Each SocketPage
 * gets only the handlers its test needs. LocalTime turns a wall-clock time into a time point, so
 * the expected stamps hold in any time zone the tests run in.
 */
#include "server_link/socket_page.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace tavorel::server_link {
namespace {

// The fixed date keeps the local-time conversion on one day; the stamp is formatted from this
// instant back in the same zone.
std::chrono::system_clock::time_point LocalTime(int h, int m, int s) {
  const QDateTime local(QDate(2026, 3, 4), QTime(h, m, s));
  return std::chrono::system_clock::time_point(
      std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

// The stamp is "hh:nn:ss " (9 characters, hence mid(9) elsewhere); empty text still gets it, and
// 09:05:03 plus 14 h gives 23:05:03.
TEST(SocketPage, LogSocketStampsLocalTimeAndKeepsEmptyText) {
  platform::ManualClock clock(LocalTime(9, 5, 3));
  ClientLink link;
  std::vector<QString> lines;
  SocketPage page(link, {.appendMemoLine = [&](const QString& line) { lines.push_back(line); }},
                  clock);
  page.LogSocket(QStringLiteral("Connected"));
  page.LogSocket({});
  clock.Advance(std::chrono::hours(14));
  page.LogSocket(QStringLiteral("  x"));
  EXPECT_EQ(lines, (std::vector<QString>{"09:05:03 Connected", "09:05:03 ", "23:05:03   x"}));
}

// Surrounding spaces, hex prefixes and values beyond int (99999999999) are all refused with
// std::invalid_argument and the text quoted.
TEST(StrToInt, AcceptsDecimalIntegersOnly) {
  EXPECT_EQ(StrToInt(QStringLiteral("9090")), 9090);
  EXPECT_EQ(StrToInt(QStringLiteral("-7")), -7);
  for (const char* text : {"", "abc", " 12", "12 ", "0x10", "99999999999"}) {
    try {
      StrToInt(QString::fromLatin1(text));
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()),
                "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

// The button's checks happen before any attempt: the exception reaches the caller and the
// controls stay disabled.
TEST(SocketPage, ConnectClickWithoutHostOrPortThrowsAndStartsNothing) {
  // "0" counts as no port, 99999 is above the TCP port range, and an empty port fails inside
  // StrToInt, so its message passes through unchanged.
  struct Case {
    const char* host;
    const char* port;
    const char* error;
  };
  for (const Case& c :
       {Case{"", "9090", "Host not specified"}, Case{"127.0.0.1", "0", "Port not specified"},
        Case{"127.0.0.1", "99999", "Port out of range"},
        Case{"127.0.0.1", "", "'' is not a valid integer value"}}) {
    ClientLink link;
    std::vector<QString> lines;
    std::vector<bool> enabled;
    SocketPage page(link,
                    {.appendMemoLine = [&](const QString& line) { lines.push_back(line.mid(9)); },
                     .setControlsEnabled = [&](bool on) { enabled.push_back(on); }});
    try {
      page.ConnectClicked(QString::fromLatin1(c.host), QString::fromLatin1(c.port));
      ADD_FAILURE() << "no exception for " << c.error;
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
    // "Connecting..." is logged and the controls disabled before the checks throw, and nothing
    // enables them again or creates a socket.
    EXPECT_EQ(lines, std::vector<QString>{"Connecting..."});
    EXPECT_EQ(enabled, std::vector<bool>{false});
    EXPECT_EQ(link.Socket(), nullptr);
  }
}

}  // namespace
}  // namespace tavorel::server_link
