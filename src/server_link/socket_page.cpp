/*
 * Turns a ClientLink's events into the Socket page's memo lines, message box, sound and control
 * enabling. The constructor installs lambdas that capture this, so each link event runs one
 * private handler. Each handler logs a time-stamped line through LogSocket and calls only the view
 * functions that are set. ConnectClicked disables the controls before it connects, and CDisconnect
 * enables them again.
 */
#include "server_link/socket_page.h"

#include <QDateTime>
#include <chrono>
#include <stdexcept>

namespace tavorel::server_link {

// Keep-alive runs every 15000 ms, and up to 3 reconnect attempts run 5000 ms apart; CConnect reads
// the two intervals back for its log lines.
void ApplyConsoleLinkSettings(ClientLink& link) {
  link.SetKeepAlive(true);
  link.SetKeepAliveInterval(15000);
  link.SetAutoReconnect(true);
  link.SetAutoReconnectInterval(5000);
  link.SetAutoReconnectAttempts(3);
}

int StrToInt(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  // toInt tolerates blanks around the digits, so this check is what rejects " 12" or "12 "; the
  // empty text fails both checks.
  const bool plainDigits = !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace();
  if (!ok || !plainDigits) {
    throw std::invalid_argument(
        QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
  }
  return value;
}

SocketPage::SocketPage(ClientLink& link, SocketPageView view, platform::Clock& clock)
    : link_(link), view_(std::move(view)), clock_(clock) {
  // Every lambda captures this, so the page must stay alive at the same address while the link can
  // still raise events.
  link.OnConnect = [this](ClientLink&, QTcpSocket*) { CConnect(); };
  link.OnLoginRequest = [this](ClientLink&, QTcpSocket*, QString& data) { CLoginRequest(data); };
  link.OnLoginResponse = [this](ClientLink&, QTcpSocket*, bool accepted, const QString& data) {
    CLoginResponse(accepted, data);
  };
  link.OnRead = [this](ClientLink&, QTcpSocket*, QChar command, const QString& data) {
    CRead(command, data);
  };
  link.OnDisconnect = [this](ClientLink&, QTcpSocket*, bool wasConnected) {
    CDisconnect(wasConnected);
  };
  link.OnConnectionLost = [this](ClientLink&, QTcpSocket*) { CConnectionLost(); };
  // CReconnect never sets cancel, so the page never stops a reconnect attempt.
  link.OnReconnect = [this](ClientLink&, QTcpSocket*, int attempt, bool& cancel) {
    CReconnect(attempt, cancel);
  };
  link.OnError = [this](ClientLink&, QTcpSocket*, ErrorEvent, int, const QString& message) {
    CError(message);
  };
}

void SocketPage::LogSocket(const QString& text) {
  // The stamp comes from the injected clock, converted to epoch milliseconds and then to local
  // time; for example, 3723000 ms shows as 01:02:03 on a machine running on UTC.
  const auto sinceEpoch = clock_.Now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  const QString stamp = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
  if (view_.appendMemoLine) view_.appendMemoLine(stamp + u' ' + text);
}

void SocketPage::ConnectClicked(const QString& host, const QString& portText) {
  // The controls are disabled first, and the host is set before the port is converted, so a bad
  // port text throws with the host already set and Connect not called.
  SetControlsEnabled(false);
  LogSocket(QStringLiteral("Connecting..."));
  link_.SetHost(host);
  link_.SetPort(StrToInt(portText));
  link_.Connect();
}

void SocketPage::CConnect() {
  LogSocket(QStringLiteral("Connected"));
  if (link_.KeepAlive()) {
    LogSocket(QStringLiteral("KeepAlive enabled [%1 ms]").arg(link_.KeepAliveInterval()));
  }
  if (link_.AutoReconnect()) {
    LogSocket(QStringLiteral("AutoReconnect enabled [%1 ms]").arg(link_.AutoReconnectInterval()));
  }
}

void SocketPage::CLoginRequest(QString& data) {
  LogSocket(QStringLiteral("Login request"));
  // The out parameter gets the user name, or the empty text when the view offers none.
  data = view_.userName ? view_.userName() : QString();
}

void SocketPage::CLoginResponse(bool accepted, const QString& data) {
  LogSocket(QStringLiteral("Login response (Accepted: %1 / Data: \"%2\")")
                .arg(accepted ? QStringLiteral("True") : QStringLiteral("False"), data));
}

void SocketPage::CRead(QChar command, const QString& data) {
  // An "N" message only opens the box, with no memo line and no sound; the box may run a nested
  // loop, so more link events can arrive before it returns.
  if (command == u'N') {
    if (view_.showMessageBox) view_.showMessageBox(data);
    return;
  }
  // Size counts UTF-16 characters, as the window's text does.
  LogSocket(QStringLiteral("Received from Server: %1/%2 {Size=%3}")
                .arg(QString(command), data, QString::number(data.size())));
  if (view_.playSound) view_.playSound();
}

void SocketPage::CDisconnect(bool wasConnected) {
  // wasConnected false logs nothing, but the controls are still enabled again.
  if (wasConnected) LogSocket(QStringLiteral("Disconnected"));
  SetControlsEnabled(true);
}

void SocketPage::CConnectionLost() {
  LogSocket(QStringLiteral("Connection lost!"));
}

void SocketPage::CReconnect(int attempt, bool& /*cancel*/) {
  LogSocket(QStringLiteral("Reconnecting... (Attempt %1)").arg(attempt));
}

void SocketPage::CError(const QString& message) {
  LogSocket(QStringLiteral("ERROR: ") + message);
}

void SocketPage::SetControlsEnabled(bool enabled) {
  if (view_.setControlsEnabled) view_.setControlsEnabled(enabled);
}

}  // namespace tavorel::server_link
