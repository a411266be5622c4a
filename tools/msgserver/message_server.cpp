#include "message_server.h"

#include <sys/socket.h>

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include "server_link/payload.h"
#include "server_link/read_pass.h"

namespace tavorel::server_link {

// Target 0 makes every command typed on stdin act on all connected clients.
MessageServer::MessageServer() : console_(*this, 0) {
  QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
}

MessageServer::~MessageServer() {
  // Sockets are children of server_ and go with it; cutting their connections first keeps their
  // signals from reaching lambdas that capture this while the server is torn down.
  for (auto& [id, client] : clients_)
    QObject::disconnect(client->socket, nullptr, nullptr, nullptr);
}

bool MessageServer::Listen(quint16 port) {
  // Port 0 lets the system choose a free port, read back with Port().
  return server_.listen(QHostAddress(QHostAddress::LocalHost), port);
}

quint16 MessageServer::Port() const {
  return server_.serverPort();
}

QString MessageServer::ErrorString() const {
  return server_.errorString();
}

QString MessageServer::Command(const QString& line) {
  return console_.Add(line);
}

void MessageServer::Write(int target, const std::string& bytes) {
  for (auto& [id, client] : clients_) {
    // Target 0 matches every client; an id with no client writes nothing. The socket buffers the
    // bytes and sends them from the event loop.
    if (target == 0 || target == id) {
      client->socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
  }
}

void MessageServer::Close(int target) {
  for (auto& [id, client] : clients_) {
    // disconnectFromHost first writes what is still buffered, then closes; the disconnected signal
    // then schedules Remove.
    if (target == 0 || target == id) client->socket->disconnectFromHost();
  }
}

void MessageServer::Reset(int target) {
  // Sockets are gathered first and aborted after the walk over clients_ has ended.
  std::vector<QTcpSocket*> sockets;
  for (auto& [id, client] : clients_) {
    if (target == 0 || target == id) sockets.push_back(client->socket);
  }
  for (QTcpSocket* socket : sockets) {
    // SO_LINGER on with a zero timeout makes the close discard unsent data and send a TCP reset;
    // abort drops the socket's own write buffer too.
    const linger hard{1, 0};  // close with RST instead of FIN
    setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
               sizeof hard);
    socket->abort();
  }
}

void MessageServer::Quit() {
  Log(QStringLiteral("quit"));
  if (OnQuit) OnQuit();
}

void MessageServer::Accept() {
  // One newConnection signal may stand for several connections; the loop takes them until
  // nextPendingConnection returns null.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // Ids start at 1 and are never reused, so 0 stays free to mean every client.
    const int id = nextId_++;
    auto& client = clients_[id];
    // No script runner until a login is accepted.
    client = std::make_unique<Client>(Client{id, socket, {}, nullptr});
    // A client sending faster than the server reads waits in TCP, not in the server's memory.
    socket->setReadBufferSize(static_cast<qint64>(kSocketReadBufferSize));
    Log(QStringLiteral("client %1 connected from %2:%3")
            .arg(id)
            .arg(socket->peerAddress().toString())
            .arg(socket->peerPort()));
    QObject::connect(socket, &QTcpSocket::readyRead, [this, id] {
      // Looked up by id rather than captured, so a client already removed is skipped.
      if (auto found = clients_.find(id); found != clients_.end()) Receive(*found->second);
    });
    // Removal waits for the event loop: the close may come from inside a command of the
    // client's own script.
    QObject::connect(socket, &QTcpSocket::disconnected,
                     [this, id] { QTimer::singleShot(0, &server_, [this, id] { Remove(id); }); });
  }
}

void MessageServer::Receive(Client& client) {
  // When ReadOnePass returns true another Receive is queued on the event loop instead of reading
  // on here, again looked up by id.
  if (ReadOnePass(*client.socket, client.buffer)) {
    QTimer::singleShot(0, &server_, [this, id = client.id] {
      if (auto found = clients_.find(id); found != clients_.end()) Receive(*found->second);
    });
  }
  std::vector<std::string> payloads;
  // A failure text from Cut is only logged; the payloads it put into the vector are still handled
  // and the connection stays open.
  if (auto failure = client.buffer.Cut(payloads)) {
    Log(QStringLiteral("client %1 error: Error on buffer reading (%2)")
            .arg(client.id)
            .arg(QString::fromStdString(*failure)));
  }
  for (const std::string& payload : payloads) HandlePayload(client, payload);
}

void MessageServer::HandlePayload(Client& client, const std::string& payload) {
  const DecodedPayload decoded = DecodePayload(payload);
  // An undecodable payload is logged with the decoder's failure text; the connection stays open.
  if (!decoded.message) {
    Log(QStringLiteral("client %1 error: %2")
            .arg(client.id)
            .arg(QString::fromLatin1(decoded.failure.data(), qsizetype(decoded.failure.size()))));
    return;
  }
  const Message& message = *decoded.message;
  if (message.kind == MessageKind::Internal) {
    // Only 'L' gets an answer; any other internal command is logged and ignored.
    if (message.command == u'L')
      Login(client, message.data);
    else
      Log(QStringLiteral("client %1 internal %2 ignored").arg(client.id).arg(message.command));
    return;
  }
  Log(QStringLiteral("client %1 message %2/%3")
          .arg(client.id)
          .arg(message.command)
          .arg(message.data));
  if (echo_) {
    // The echo is rebuilt from the decoded message as a user message with the same command and
    // data, and goes to the sender only.
    const std::string frame =
        EncodeFrame(EncodePayload(MessageKind::User, message.command, message.data));
    client.socket->write(frame.data(), static_cast<qint64>(frame.size()));
  }
}

void MessageServer::Login(Client& client, const QString& name) {
  // Every login is recorded, rejected ones too, so Logins() shows each name received in order.
  logins_.push_back(name);
  // Example: with users {"ann"}, "ann" gets internal 'A' "Welcome ann" and "bob" gets 'R' "Unknown
  // user"; a rejected client stays connected.
  const bool accepted = users_.isEmpty() || users_.contains(name);
  Log(QStringLiteral("client %1 login \"%2\" %3")
          .arg(client.id)
          .arg(name, accepted ? QStringLiteral("accepted") : QStringLiteral("rejected")));
  const std::string frame =
      accepted
          ? EncodeFrame(
                EncodePayload(MessageKind::Internal, u'A', QStringLiteral("Welcome ") + name))
          : EncodeFrame(EncodePayload(MessageKind::Internal, u'R', QStringLiteral("Unknown user")));
  client.socket->write(frame.data(), static_cast<qint64>(frame.size()));
  if (!accepted || loginScript_.isEmpty()) return;
  // A new runner per accepted login; a second login on the same connection destroys the first
  // runner with its queued steps and starts the script over.
  client.script = std::make_unique<CommandRunner>(*this, client.id);
  for (const QString& line : loginScript_) {
    // A bad line is logged and skipped; the other lines are still queued.
    if (const QString error = client.script->Add(line); !error.isEmpty()) Log(error);
  }
}

// Runs from the event loop after disconnected; the lookup makes a second call for the same id do
// nothing.
void MessageServer::Remove(int id) {
  const auto found = clients_.find(id);
  if (found == clients_.end()) return;
  Log(QStringLiteral("client %1 disconnected").arg(id));
  // deleteLater because this may run while the socket is still delivering a signal; erasing the
  // entry destroys the client's buffer and script runner.
  found->second->socket->deleteLater();
  clients_.erase(found);
}

void MessageServer::Log(const QString& line) {
  if (OnLog) OnLog(line);
}

}  // namespace tavorel::server_link
