#pragma once
// The handlers of the console's "Socket" page: they turn the link's events into the server
// memo's lines ("hh:nn:ss Connected", "ERROR: Connection refused", ...), a message box for an
// "N" message, and the enabling of the page's controls. Shared by the main window and the
// headless client so both show the same lines.

#include <QChar>
#include <QString>
#include <functional>

#include "platform/clock.h"
#include "server_link/client_link.h"

namespace tavorel::server_link {

// What the page offers the handlers. Unset members are skipped.
struct SocketPageView {
  std::function<void(const QString& line)> appendMemoLine = {};  // C_Memo
  std::function<void(const QString& text)> showMessageBox = {};  // may run a nested event loop
  std::function<void()> playSound = {};
  std::function<void(bool enabled)> setControlsEnabled = {};  // button, host, port, user name
  std::function<QString()> userName = {};                     // EdName
};

// The window's fixed settings of the link (the component's defaults differ).
void ApplyConsoleLinkSettings(ClientLink& link);

// Delphi StrToInt without hex prefixes: optional sign and decimal digits, else
// std::invalid_argument "'abc' is not a valid integer value".
int StrToInt(const QString& text);

class SocketPage {
 public:
  // Sets the link's events; the page must outlive the link's use.
  SocketPage(ClientLink& link, SocketPageView view,
             platform::Clock& clock = platform::SystemClock());

  // The memo line: local time "hh:nn:ss", one blank, the text (logged even when empty).
  void LogSocket(const QString& text);
  // BtnClientConnectClick: throws what Connect or the port conversion throws.
  void ConnectClicked(const QString& host, const QString& portText);

 private:
  void CConnect();
  void CLoginRequest(QString& data);
  void CLoginResponse(bool accepted, const QString& data);
  void CRead(QChar command, const QString& data);
  void CDisconnect(bool wasConnected);
  void CConnectionLost();
  void CReconnect(int attempt, bool& cancel);
  void CError(const QString& message);
  void SetControlsEnabled(bool enabled);

  ClientLink& link_;
  SocketPageView view_;
  platform::Clock& clock_;
};

}  // namespace tavorel::server_link
