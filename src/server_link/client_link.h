#pragma once
// TCP client link to the message server: connects, logs in with a user name, cuts the frames
// the server sends into messages and reconnects after a lost connection. Lives on the thread
// of a Qt event loop (the main thread); every event is raised there. The link must not be
// destroyed from inside one of its own events.

#include <QAbstractSocket>
#include <QChar>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>

#include "server_link/frame.h"
#include "server_link/link_error.h"
#include "server_link/payload.h"

class QTcpSocket;

namespace tavorel::server_link {

// What the socket layer was doing when an error happened.
enum class ErrorEvent { General, Send, Receive, Connect, Disconnect, Accept, Lookup };

class ClientLink {
 public:
  ClientLink();
  ~ClientLink();
  ClientLink(const ClientLink&) = delete;
  ClientLink& operator=(const ClientLink&) = delete;

  const QString& Host() const { return host_; }
  void SetHost(const QString& host) { host_ = host; }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  bool KeepAlive() const { return keepAlive_; }
  void SetKeepAlive(bool on) { keepAlive_ = on; }
  int KeepAliveInterval() const { return keepAliveInterval_; }
  void SetKeepAliveInterval(int ms) { keepAliveInterval_ = ms; }
  bool AutoReconnect() const { return autoReconnect_; }
  void SetAutoReconnect(bool on) { autoReconnect_ = on; }
  int AutoReconnectInterval() const { return autoReconnectInterval_; }
  void SetAutoReconnectInterval(int ms) { autoReconnectInterval_ = ms; }
  int AutoReconnectAttempts() const { return autoReconnectAttempts_; }
  void SetAutoReconnectAttempts(int attempts) { autoReconnectAttempts_ = attempts; }
  // Largest message payload taken, in bytes (default 64 MiB); a frame announcing more is a
  // malformed frame: OnError "Error on buffer reading (Message size N above the limit of M
  // bytes)" and the receive buffer dropped.
  int MaxMessageSize() const;
  void SetMaxMessageSize(int bytes);
  // Runs the reconnect pause `factor` times faster; for tests only.
  void SetTimeScale(double factor) { timeScale_ = factor; }

  // Throws LinkError "Host not specified" / "Port not specified" / "Port out of range".
  void Connect();
  bool Connected() const;
  void Disconnect();
  // A user message; throws LinkError "Socket is not connected to send" or
  // "The message size is too large".
  void Send(QChar command, const QString& data);

  QTcpSocket* Socket() const { return socket_; }
  bool Reconnecting() const { return reconnection_; }
  int Attempt() const { return attempt_; }
  // Bytes received that do not yet form a whole frame.
  std::size_t BufferedBytes() const;

  // Events, raised only when set. The socket is the current one (null once it is gone).
  std::function<void(ClientLink&, QTcpSocket*)> OnConnect;
  std::function<void(ClientLink&, QTcpSocket*, QString& data)> OnLoginRequest;
  std::function<void(ClientLink&, QTcpSocket*, bool accepted, const QString& data)> OnLoginResponse;
  std::function<void(ClientLink&, QTcpSocket*, QChar command, const QString& data)> OnRead;
  std::function<void(ClientLink&, QTcpSocket*, bool wasConnected)> OnDisconnect;
  std::function<void(ClientLink&, QTcpSocket*)> OnConnectionLost;
  std::function<void(ClientLink&, QTcpSocket*, int attempt, bool& cancel)> OnReconnect;
  // errorCode: -1 for a malformed frame or message, else the QAbstractSocket::SocketError.
  std::function<void(ClientLink&, QTcpSocket*, ErrorEvent, int errorCode, const QString& message)>
      OnError;
  // An exception thrown while the link handles a socket notice or its timer (nobody up the
  // stack could catch it): the application's default error box. Unset: written to the log.
  std::function<void(ClientLink&, const std::exception&)> OnUncaughtException;

 private:
  void StartAttempt();
  void DiscardSocket();
  void StopReconnectCycle();
  void WatchSocket();
  void StartReconnectTimer();
  void ReadLater();

  void HandleConnected();
  void HandleReadable();
  void HandleClosed();
  void HandleSocketError(QAbstractSocket::SocketError error, const QString& text);
  void HandleTimer();
  void EndOfConnection(QTcpSocket* socket, bool wasConnected);
  void HandleMessage(const DecodedPayload& decoded);
  void RaiseError(ErrorEvent event, int code, const QString& message);
  void SendMessage(MessageKind kind, QChar command, const QString& data);
  void Guarded(const std::function<void()>& work);

  QString host_;
  int port_ = 0;
  bool keepAlive_ = false;
  int keepAliveInterval_ = 15000;
  bool autoReconnect_ = false;
  int autoReconnectInterval_ = 10000;
  int autoReconnectAttempts_ = 10;
  double timeScale_ = 1.0;

  QObject context_;                // receives the socket's and the timer's notices
  QTcpSocket* socket_ = nullptr;   // child of context_
  unsigned socketGeneration_ = 0;  // tells notices of a discarded socket from current ones
  bool established_ = false;       // the current socket reported its connect
  bool monConnectionLost_ = false;
  bool reconnection_ = false;
  int attempt_ = 0;
  QTimer reconnectTimer_;

  mutable std::mutex receiveLock_;
  FrameCutter receiveBuffer_;
};

}  // namespace tavorel::server_link
