/*
 * Drives the client link's connection cycle on the Qt event loop. StartAttempt builds a fresh
 * socket whose notices reach the Handle methods through queued connections tagged with a
 * generation number, so notices from a discarded socket are dropped. HandleReadable pulls bytes
 * into the frame cutter under receiveLock_ and raises OnRead or OnLoginResponse for each decoded
 * payload. Every end of a socket (Disconnect, a close, an error, a refused keep-alive) goes
 * through DiscardSocket and then EndOfConnection, which decides whether the reconnect timer starts
 * another attempt. Exceptions thrown while handling notices are caught by Guarded.
 */
#include "server_link/client_link.h"

#include <QTcpSocket>
#include <QtDebug>
#include <algorithm>
#include <cmath>

#include "server_link/keep_alive.h"
#include "server_link/read_pass.h"

namespace tavorel::server_link {

namespace {

// RFC 6761: names under "invalid." never resolve, so the lookup is not even tried.
bool IsReservedInvalidName(const QString& host) {
  // Lower-cased and with one trailing dot dropped, so "Foo.INVALID." is compared as "foo.invalid".
  QString name = host.toLower();
  if (name.endsWith(u'.')) name.chop(1);
  return name == u"invalid" || name.endsWith(u".invalid");
}

// Wraps a cutter or decoder failure into the text OnError receives, e.g. "Invalid message size"
// becomes "Error on buffer reading (Invalid message size)".
QString BufferReadingError(std::string_view failure) {
  return QStringLiteral("Error on buffer reading (%1)")
      .arg(QString::fromLatin1(failure.data(), qsizetype(failure.size())));
}

}  // namespace

ClientLink::ClientLink() {
  // Single-shot: StartReconnectTimer starts each reconnect pause anew.
  reconnectTimer_.setSingleShot(true);
  QObject::connect(&reconnectTimer_, &QTimer::timeout, &context_,
                   [this] { Guarded([this] { HandleTimer(); }); });
}

ClientLink::~ClientLink() {
  reconnectTimer_.stop();
  if (socket_) {
    // Disconnected before the abort so that nothing abort emits reaches the handlers of a link
    // being destroyed; the socket itself is a child of context_.
    QObject::disconnect(socket_, nullptr, &context_, nullptr);
    socket_->abort();
  }
}

bool ClientLink::Connected() const {
  return socket_ != nullptr && established_;
}

void ClientLink::Connect() {
  // A pending reconnect pause is cancelled first so its timer cannot start a second attempt beside
  // this one.
  if (Connected()) return;
  StopReconnectCycle();
  StartAttempt();
}

void ClientLink::Disconnect() {
  // Cleared first so EndOfConnection treats this end as wanted: no OnConnectionLost and no new
  // reconnect cycle.
  monConnectionLost_ = false;
  StopReconnectCycle();
  if (!socket_) return;
  QTcpSocket* socket = socket_;
  // Read before DiscardSocket, which resets established_.
  const bool wasConnected = established_;
  DiscardSocket();
  EndOfConnection(socket, wasConnected);
}

void ClientLink::Send(QChar command, const QString& data) {
  if (!Connected()) throw LinkError("Socket is not connected to send");
  SendMessage(MessageKind::User, command, data);
}

int ClientLink::MaxMessageSize() const {
  std::lock_guard lock(receiveLock_);
  return static_cast<int>(receiveBuffer_.MaxPayloadSize());
}

void ClientLink::SetMaxMessageSize(int bytes) {
  std::lock_guard lock(receiveLock_);
  // Values below 1 become 1, e.g. 0 or -5 leave a limit of 1 byte; a negative int would otherwise
  // wrap to a huge size_t.
  receiveBuffer_.SetMaxPayloadSize(static_cast<std::size_t>(std::max(bytes, 1)));
}

std::size_t ClientLink::BufferedBytes() const {
  std::lock_guard lock(receiveLock_);
  return receiveBuffer_.Buffered();
}

void ClientLink::StartAttempt() {
  // These checks come before DiscardSocket, so a bad host or port leaves the current socket
  // untouched.
  if (host_.isEmpty()) throw LinkError("Host not specified");
  if (port_ == 0) throw LinkError("Port not specified");
  if (port_ < 0 || port_ > 65535) throw LinkError("Port out of range");
  DiscardSocket();
  // Only HandleConnected arms the lost-connection cycle; an attempt that fails during a reconnect
  // cycle keeps reconnection_ and counts toward the attempt limit.
  monConnectionLost_ = false;
  socket_ = new QTcpSocket(&context_);
  // The socket stops reading from the system when this much waits unread: a fast sender then
  // waits in TCP instead of in our memory.
  socket_->setReadBufferSize(static_cast<qint64>(kSocketReadBufferSize));
  WatchSocket();
  // A reserved name fails without a lookup, yet the failure still arrives from the event loop
  // rather than inside Connect, like a real lookup failure.
  if (IsReservedInvalidName(host_)) {
    const unsigned generation = socketGeneration_;
    QTimer::singleShot(0, &context_, [this, generation] {
      if (generation != socketGeneration_) return;
      Guarded([this] {
        HandleSocketError(QAbstractSocket::HostNotFoundError, QStringLiteral("Host not found"));
      });
    });
  } else {
    socket_->connectToHost(host_, static_cast<quint16>(port_));
  }
}

// Notices are queued so that a handler may run a nested event loop (a modal message box) and
// still see data arriving meanwhile; queuing keeps them in the order the socket gave them.
void ClientLink::WatchSocket() {
  // Each socket gets its own generation; the wrappers made by current compare it with
  // socketGeneration_ when the queued notice runs and drop it once the socket was discarded or
  // replaced.
  const unsigned generation = ++socketGeneration_;
  auto current = [this, generation](auto handler) {
    return [this, generation, handler](auto... args) {
      if (generation != socketGeneration_) return;
      Guarded([&] { (this->*handler)(args...); });
    };
  };
  QTcpSocket* socket = socket_;
  QObject::connect(socket, &QTcpSocket::connected, &context_, current(&ClientLink::HandleConnected),
                   Qt::QueuedConnection);
  QObject::connect(socket, &QTcpSocket::readyRead, &context_, current(&ClientLink::HandleReadable),
                   Qt::QueuedConnection);
  QObject::connect(socket, &QTcpSocket::disconnected, &context_, current(&ClientLink::HandleClosed),
                   Qt::QueuedConnection);
  QObject::connect(
      socket, &QTcpSocket::errorOccurred, &context_,
      [this, generation, socket](QAbstractSocket::SocketError error) {
        if (generation != socketGeneration_) return;
        Guarded([&] { HandleSocketError(error, socket->errorString()); });
      },
      Qt::QueuedConnection);
}

void ClientLink::DiscardSocket() {
  if (!socket_) return;
  // The bump makes every notice of this socket still waiting in the event queue return without
  // effect.
  ++socketGeneration_;
  QObject::disconnect(socket_, nullptr, &context_, nullptr);
  socket_->abort();
  // deleteLater keeps the object alive while EndOfConnection hands its pointer to OnDisconnect and
  // OnConnectionLost right after.
  socket_->deleteLater();
  socket_ = nullptr;
  established_ = false;
  // The rest of a frame cut off by the end of its connection can never arrive.
  std::lock_guard lock(receiveLock_);
  receiveBuffer_.Clear();
}

void ClientLink::StopReconnectCycle() {
  reconnectTimer_.stop();
  reconnection_ = false;
}

void ClientLink::StartReconnectTimer() {
  // The pause is divided by timeScale_, e.g. 10000 ms at a scale of 100 gives 100 ms; negative
  // results become 0.
  const double scaled = autoReconnectInterval_ / timeScale_;
  reconnectTimer_.start(static_cast<int>(std::lround(std::max(0.0, scaled))));
  if (!reconnectTimer_.isActive()) throw LinkError("Failed to create internal reconnection timer");
}

void ClientLink::HandleConnected() {
  established_ = true;
  monConnectionLost_ = true;
  reconnection_ = false;
  QTcpSocket* socket = socket_;
  // A socket the peer has closed already has no descriptor; its close notice follows.
  const qintptr descriptor = socket->socketDescriptor();
  // When keep-alive cannot be set, the connection ends as a wanted close (OnDisconnect with
  // wasConnected true, no reconnect) and the LinkError reaches OnUncaughtException or the log
  // through Guarded.
  if (keepAlive_ && descriptor >= 0 &&
      !EnableKeepAlive(descriptor, keepAliveInterval_, kKeepAliveProbeIntervalMs)) {
    // The link closes this connection itself: it was not lost.
    monConnectionLost_ = false;
    DiscardSocket();
    EndOfConnection(socket, true);
    throw LinkError("Socket: Could not set KeepAlive");
  }
  if (OnConnect) OnConnect(*this, socket);
  QString data;
  if (OnLoginRequest) OnLoginRequest(*this, socket, data);
  // OnConnect or OnLoginRequest may disconnect the link; the 'L' login message with the handler's
  // data goes out only if this same socket is still current and connected.
  if (socket_ == socket && established_) SendMessage(MessageKind::Internal, u'L', data);
}

void ClientLink::HandleReadable() {
  // Decoding has no side effects, so it happens while cutting (saving a copy of each payload);
  // the events come after the lock is released.
  std::vector<DecodedPayload> messages;
  std::optional<std::string> failure;
  bool moreWaiting = false;
  {
    std::lock_guard lock(receiveLock_);
    // A true result means bytes still wait, and ReadLater schedules another pass instead of
    // looping here.
    moreWaiting = ReadOnePass(*socket_, receiveBuffer_);
    failure = receiveBuffer_.Cut(
        [&](std::string_view payload) { messages.push_back(DecodePayload(payload)); });
  }
  if (moreWaiting) ReadLater();
  // The failure is reported before the payloads cut ahead of it are handled.
  if (failure) RaiseError(ErrorEvent::Receive, -1, BufferReadingError(*failure));
  // Each message has its own Guarded, so an exception from one OnRead does not drop the messages
  // after it.
  for (const DecodedPayload& decoded : messages) Guarded([&] { HandleMessage(decoded); });
}

void ClientLink::ReadLater() {
  const unsigned generation = socketGeneration_;
  QTimer::singleShot(0, &context_, [this, generation] {
    if (generation != socketGeneration_) return;
    Guarded([this] { HandleReadable(); });
  });
}

void ClientLink::HandleMessage(const DecodedPayload& decoded) {
  // A payload the decoder rejected is reported like a malformed frame, with code -1.
  if (!decoded.message) {
    RaiseError(ErrorEvent::Receive, -1, BufferReadingError(decoded.failure));
    return;
  }
  const Message& message = *decoded.message;
  if (message.kind == MessageKind::User) {
    if (OnRead) OnRead(*this, socket_, message.command, message.data);
  } else if (message.command == u'A' || message.command == u'R') {
    if (OnLoginResponse) OnLoginResponse(*this, socket_, message.command == u'A', message.data);
  }
}

void ClientLink::HandleClosed() {
  // An attempt that fails before connecting ends through HandleSocketError instead.
  if (!established_) return;
  QTcpSocket* socket = socket_;
  DiscardSocket();
  EndOfConnection(socket, true);
}

void ClientLink::HandleSocketError(QAbstractSocket::SocketError error, const QString& text) {
  // The peer's orderly close is no error; the disconnected notice that follows ends the link.
  if (error == QAbstractSocket::RemoteHostClosedError && established_) return;
  QTcpSocket* socket = socket_;
  const bool wasConnected = established_;
  ErrorEvent event = ErrorEvent::Disconnect;
  if (!wasConnected) {
    // Before the connect, a failed lookup is told apart from a failed connect, e.g.
    // HostNotFoundError gives ErrorEvent::Lookup; after it every error counts as Disconnect.
    event = error == QAbstractSocket::HostNotFoundError ? ErrorEvent::Lookup : ErrorEvent::Connect;
  }
  DiscardSocket();
  EndOfConnection(socket, wasConnected);
  // OnError comes last, after OnDisconnect and any reconnect timer start, with the socket already
  // null.
  RaiseError(event, static_cast<int>(error), text);
}

void ClientLink::EndOfConnection(QTcpSocket* socket, bool wasConnected) {
  if (OnDisconnect) OnDisconnect(*this, socket, wasConnected);
  // A loss of a connection HandleConnected armed raises OnConnectionLost and, with auto-reconnect,
  // starts a cycle at attempt 0.
  if (monConnectionLost_) {
    if (OnConnectionLost) OnConnectionLost(*this, socket);
    if (autoReconnect_) {
      reconnection_ = true;
      attempt_ = 0;
    }
  }
  if (!reconnection_) return;
  // 0 means unlimited; with 10 attempts, HandleTimer counts attempt_ up to 10 and the tenth failed
  // attempt ends the cycle without another timer.
  if (autoReconnectAttempts_ != 0 && attempt_ >= autoReconnectAttempts_) {
    reconnection_ = false;
  } else {
    StartReconnectTimer();
  }
}

void ClientLink::HandleTimer() {
  reconnectTimer_.stop();
  ++attempt_;
  bool cancel = false;
  // OnReconnect sees the attempt number counting from 1; setting cancel ends the cycle without an
  // attempt.
  if (OnReconnect) OnReconnect(*this, socket_, attempt_, cancel);
  if (cancel) {
    reconnection_ = false;
    return;
  }
  StartAttempt();
}

void ClientLink::RaiseError(ErrorEvent event, int code, const QString& message) {
  if (OnError) OnError(*this, socket_, event, code, message);
}

void ClientLink::SendMessage(MessageKind kind, QChar command, const QString& data) {
  // Encoding comes first, so an oversized payload throws even when the socket has closed
  // meanwhile.
  const std::string frame = EncodeFrame(EncodePayload(kind, command, data));
  if (socket_->state() != QAbstractSocket::ConnectedState) return;  // closed; notice queued
  socket_->write(frame.data(), static_cast<qint64>(frame.size()));
}

// A std::exception goes to OnUncaughtException or the log, and one thrown by that handler is
// logged as well.
void ClientLink::Guarded(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& error) {
    try {
      if (OnUncaughtException) {
        OnUncaughtException(*this, error);
      } else {
        qWarning("server link: %s", error.what());
      }
    } catch (...) {
      qWarning("server link: exception in the exception handler");
    }
  }
}

}  // namespace tavorel::server_link
