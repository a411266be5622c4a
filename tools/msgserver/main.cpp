// tavorel-msgserver: reference message server of the console's server link.

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <cstdio>

#include "message_server.h"
#include "server_link/escaped_text.h"

namespace {

using tavorel::server_link::EscapeControls;
using tavorel::server_link::MessageServer;

// One line each: control characters in what clients sent are shown escaped.
void PrintLine(const QString& line) {
  // The newline is appended after escaping, so it stays a real line break; the flush makes each
  // line show at once even when stdout is a pipe.
  std::fputs((EscapeControls(line) + u'\n').toUtf8().constData(), stdout);
  std::fflush(stdout);
}

// Feeds the lines typed on stdin to the server's command runner.
class StdinCommands {
 public:
  explicit StdinCommands(MessageServer& server)
      : server_(server), notifier_(STDIN_FILENO, QSocketNotifier::Read) {
    // The notifier fires when stdin can be read, so each read below returns without waiting and
    // the event loop keeps serving clients.
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { ReadSome(); });
  }

 private:
  void ReadSome() {
    char chunk[4096];
    // At most 4096 bytes per read; a command line may span several reads, which is why bytes wait
    // in pending_.
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
      // 0 is end of input and a negative value an error; disabling the notifier stops it firing
      // again on a stdin that stays readable at its end.
      notifier_.setEnabled(false);  // end of input: keep serving
      return;
    }
    pending_.append(chunk, got);
    // Takes each complete line; a trailing piece without a newline waits for later reads, e.g.
    // "send A hi\nsen" runs one command and keeps "sen".
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
      const QString line = QString::fromUtf8(pending_.left(end));
      pending_.remove(0, end + 1);
      // Command queues nothing for a bad line and returns its error text, which is printed like a
      // log line.
      if (const QString error = server_.Command(line); !error.isEmpty()) PrintLine(error);
    }
  }

  MessageServer& server_;
  QSocketNotifier notifier_;
  QByteArray pending_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tavorel-msgserver"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Reference message server for the Tavorel server link. Listens on 127.0.0.1, answers\n"
      "logins and sends the commands read from stdin to every connected client:\n"
      "  send C [TEXT]       user message      internal C [TEXT]   internal message\n"
      "  kind HHHH C [TEXT]  any kind (hex)    raw HEX             bytes as given\n"
      "  split N C [TEXT]    frame in N-byte pieces, 50 ms apart\n"
      "  merge ... end       frames in between written in one piece\n"
      "  zero                frame of length 0 badident C [TEXT]   frame starting 0x03\n"
      "  cutclose C [TEXT]   half a frame, then close\n"
      "  close   reset (TCP reset)   echo on|off   sleep MS   quit\n"
      "TEXT may hold \\n, \\r, \\t, \\\\ and \\uHHHH; the log shows control characters and\n"
      "backslashes in what clients send the same way."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("port"),
                    QStringLiteral("TCP port (default 9090; 0: any free port)."),
                    QStringLiteral("PORT"), QStringLiteral("9090")});
  parser.addOption({QStringLiteral("users"),
                    QStringLiteral("Comma-separated user names to accept (default: everyone)."),
                    QStringLiteral("a,b,c")});
  parser.addOption({QStringLiteral("script"),
                    QStringLiteral("Commands run for each client after its login is accepted."),
                    QStringLiteral("FILE")});
  parser.addOption(
      {QStringLiteral("echo"), QStringLiteral("Send user messages back to their sender.")});
  parser.process(app);

  bool ok = false;
  // With no --port the default "9090" is parsed; text that is not a number fails toUInt, and
  // "70000" parses but is over 65535, both exiting with 2.
  const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
  if (!ok || port > 65535) {
    std::fprintf(stderr, "tavorel-msgserver: bad port\n");
    return 2;
  }
  MessageServer server;
  server.OnLog = PrintLine;
  server.OnQuit = [] { QCoreApplication::quit(); };
  if (parser.isSet(QStringLiteral("users"))) {
    // Empty parts are dropped, so "a,,b" gives a and b, and "--users ," gives an empty list, which
    // accepts everyone.
    server.SetUsers(parser.value(QStringLiteral("users")).split(u',', Qt::SkipEmptyParts));
  }
  server.SetEcho(parser.isSet(QStringLiteral("echo")));
  if (parser.isSet(QStringLiteral("script"))) {
    QFile file(parser.value(QStringLiteral("script")));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "tavorel-msgserver: %s\n", qPrintable(file.errorString()));
      return 2;
    }
    // The file is cut at '\n' only; a final newline leaves an empty last line, and the runner
    // skips blank lines.
    server.SetLoginScript(QString::fromUtf8(file.readAll()).split(u'\n'));
  }
  // Exit code 1 for a failed listen, 2 for bad arguments or an unreadable script.
  if (!server.Listen(static_cast<quint16>(port))) {
    std::fprintf(stderr, "tavorel-msgserver: %s\n", qPrintable(server.ErrorString()));
    return 1;
  }
  // Port() gives the port actually bound, the only way to learn it when --port 0 was given.
  PrintLine(QStringLiteral("listening on 127.0.0.1:%1").arg(server.Port()));
  // Made only after listening succeeded; it lives on main's stack until exec returns.
  StdinCommands commands(server);
  return QCoreApplication::exec();
}
