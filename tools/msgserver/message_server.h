#pragma once
// Reference message server of the link's wire format, for tests and for trying the console:
// listens on 127.0.0.1, answers logins from a list of user names, sends what its commands
// say (see command_runner.h), echoes on request and can misbehave on purpose.

#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "command_runner.h"
#include "server_link/frame.h"

class QTcpSocket;

namespace tavorel::server_link {

class MessageServer final : public CommandSink {
 public:
  MessageServer();
  ~MessageServer() override;

  // Listens on 127.0.0.1; port 0 takes a free one (see Port).
  bool Listen(quint16 port);
  quint16 Port() const;
  // Takes no more connections; the current ones go on.
  void StopListening() { server_.close(); }
  QString ErrorString() const;

  // Accepted user names; empty accepts everyone.
  void SetUsers(const QStringList& users) { users_ = users; }
  // Commands run for each client right after its login is accepted.
  void SetLoginScript(const QStringList& lines) { loginScript_ = lines; }
  // A command for every connected client; returns an error text for a bad line.
  QString Command(const QString& line);

  int ClientCount() const { return static_cast<int>(clients_.size()); }
  // User names of every login received, in order.
  const std::vector<QString>& Logins() const { return logins_; }

  void Write(int target, const std::string& bytes) override;
  void Close(int target) override;
  void Reset(int target) override;
  void SetEcho(bool on) override { echo_ = on; }
  void Quit() override;

  std::function<void(const QString& line)> OnLog;
  std::function<void()> OnQuit;

 private:
  struct Client {
    int id;
    QTcpSocket* socket;  // child of server_
    FrameCutter buffer;
    std::unique_ptr<CommandRunner> script;
  };

  void Accept();
  void Receive(Client& client);
  void HandlePayload(Client& client, const std::string& payload);
  void Login(Client& client, const QString& name);
  void Remove(int id);
  void Log(const QString& line);

  QTcpServer server_;
  std::map<int, std::unique_ptr<Client>> clients_;
  int nextId_ = 1;
  QStringList users_;
  QStringList loginScript_;
  bool echo_ = false;
  std::vector<QString> logins_;
  CommandRunner console_;
};

}  // namespace tavorel::server_link
