#pragma once
// A link with the console's settings and the socket page's handlers, talking to an in-process
// reference server on 127.0.0.1; the page's output is recorded without its time stamps.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <functional>

#include "message_server.h"
#include "platform/clock.h"
#include "server_link/client_link.h"
#include "server_link/socket_page.h"

namespace tavorel::server_link::test {

// Reconnect pauses of 5000 ms take 50 ms.
inline constexpr double kTimeScale = 100;

// Runs the event loop until `done` holds; false after `timeoutMs` of real time.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

class Loopback : public testing::Test {
 protected:
  Loopback() {
    server.OnLog = [this](const QString& line) { serverLog.push_back(line); };
    EXPECT_TRUE(server.Listen(0)) << server.ErrorString().toStdString();
    ApplyConsoleLinkSettings(link);
    link.SetTimeScale(kTimeScale);
    link.OnUncaughtException = [this](ClientLink&, const std::exception& error) {
      errorBoxes.push_back(QString::fromUtf8(error.what()));
    };
  }

  QString Port() const { return QString::number(server.Port()); }

  // Presses Connect and waits for the login answer.
  void ConnectAs(const QString& name) {
    userName = name;
    page.ConnectClicked(QStringLiteral("127.0.0.1"), Port());
    ASSERT_TRUE(WaitFor([&] { return HasLineStarting(QStringLiteral("Login response")); }))
        << Seen().toStdString();
  }

  // Runs server commands for every client; each must be understood.
  void Server(const QStringList& commands) {
    for (const QString& command : commands)
      ASSERT_EQ(server.Command(command), QString()) << command.toStdString();
  }

  bool HasLine(const QString& line) const {
    return std::find(seen.begin(), seen.end(), line) != seen.end();
  }
  bool HasLineStarting(const QString& prefix) const {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const QString& l) { return l.startsWith(prefix); });
  }
  bool WaitForLine(const QString& line, int timeoutMs = 5000) {
    return WaitFor([&] { return HasLine(line); }, timeoutMs);
  }
  QString Seen() const { return QStringList(seen.begin(), seen.end()).join(u'\n'); }

  platform::ManualClock clock;
  MessageServer server;
  std::vector<QString> serverLog;
  ClientLink link;
  QString userName;
  std::vector<QString> seen;  // memo lines without "hh:nn:ss ", and "[message box] TEXT"
  int sounds = 0;
  std::vector<bool> controlsEnabled;
  std::vector<QString> errorBoxes;
  std::function<void(const QString&)> onMessageBox;
  SocketPage page{link,
                  {.appendMemoLine = [this](const QString& line) { seen.push_back(line.mid(9)); },
                   .showMessageBox =
                       [this](const QString& text) {
                         seen.push_back(QStringLiteral("[message box] ") + text);
                         if (onMessageBox) onMessageBox(text);
                       },
                   .playSound = [this] { ++sounds; },
                   .setControlsEnabled = [this](bool on) { controlsEnabled.push_back(on); },
                   .userName = [this] { return userName; }},
                  clock};
};

}  // namespace tavorel::server_link::test
