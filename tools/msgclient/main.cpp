// tavorel-msgclient: headless console client on the server link. Prints, one line each, what the
// console's "Socket" page shows; an "N" message (a message box there) is printed as
// "[message box] TEXT". Reconnects as the console does; ends on SIGINT or SIGTERM.

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cmath>
#include <cstdio>
#include <exception>

#include "server_link/client_link.h"
#include "server_link/escaped_text.h"
#include "server_link/socket_page.h"

namespace {

using namespace tavorel::server_link;

// Both ends of a Unix socket pair: the signal handler writes to [1] and the event loop watches
// [0].
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 0;
  // The result is discarded because the handler has no way to act on a failed write.
  [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// One line each: control characters in what the server sent are shown escaped.
void Print(FILE* stream, const QString& line) {
  // Escapes the line, adds the newline and encodes it as UTF-8. The flush makes each line appear
  // at once, even when output goes to a pipe.
  std::fputs((EscapeControls(line) + u'\n').toUtf8().constData(), stream);
  std::fflush(stream);
}

// Quits the event loop on SIGINT or SIGTERM (the handler only writes to a pipe).
bool QuitOnSignals(QCoreApplication& app) {
  // SOCK_CLOEXEC keeps these descriptors out of programs started through exec.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // With SA_RESTART, system calls interrupted by the signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0) {
    return false;
  }
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);  // app owns it
  // The handler's byte makes [0] readable, so the notifier fires inside the event loop and quit
  // ends exec in main.
  QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tavorel-msgclient"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Headless client of the Tavorel server link: connects, logs in and prints the lines the\n"
      "console's Socket page shows (\"hh:nn:ss text\"; an N message as \"[message box] text\");\n"
      "control characters show as \\n, \\r, \\t or \\uHHHH, a backslash as \\\\.\n"
      "Reconnects after a lost connection (3 attempts, 5 s apart). Ends on SIGINT or SIGTERM.\n"
      "Errors the console shows in its error box go to stderr as \"[error box] text\"."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("host"), QStringLiteral("Server host name or address."),
                    QStringLiteral("HOST")});
  parser.addOption({QStringLiteral("port"), QStringLiteral("Server TCP port (default 9090)."),
                    QStringLiteral("PORT"), QStringLiteral("9090")});
  parser.addOption({QStringLiteral("user"),
                    QStringLiteral("User name sent at login (default User_New)."),
                    QStringLiteral("NAME"), QStringLiteral("User_New")});
  parser.addOption({QStringLiteral("time-scale"),
                    QStringLiteral("Run the reconnect pause this many times faster (tests)."),
                    QStringLiteral("FACTOR"), QStringLiteral("1")});
  parser.process(app);

  bool ok = false;
  const double timeScale = parser.value(QStringLiteral("time-scale")).toDouble(&ok);
  // Rejects text that does not parse, "inf", "nan", zero and negatives. Exit status 2 marks bad
  // arguments here and 1 marks a failed setup.
  if (!ok || !std::isfinite(timeScale) || timeScale <= 0) {
    Print(stderr, QStringLiteral("tavorel-msgclient: bad time scale"));
    return 2;
  }
  if (!QuitOnSignals(app)) {
    Print(stderr, QStringLiteral("tavorel-msgclient: cannot watch signals"));
    return 1;
  }

  ClientLink link;
  ApplyConsoleLinkSettings(link);
  link.SetTimeScale(timeScale);
  // Errors the link hands here go to stderr with the prefix that the help text gives for the
  // console's error box.
  link.OnUncaughtException = [](ClientLink&, const std::exception& error) {
    Print(stderr, QStringLiteral("[error box] ") + QString::fromUtf8(error.what()));
  };
  const QString user = parser.value(QStringLiteral("user"));
  // Gives SocketPage the console's hooks: memo lines and message boxes go to stdout, sound and
  // control enabling get no action, and the user name from --user is captured by value.
  SocketPage page(link, {
                            .appendMemoLine = [](const QString& line) { Print(stdout, line); },
                            .showMessageBox =
                                [](const QString& text) {
                                  Print(stdout, QStringLiteral("[message box] ") + text);
                                },
                            .playSound = {},
                            .setControlsEnabled = {},
                            .userName = [user] { return user; },
                        });
  try {
    // Host and port are passed as the option text, with port defaulting to "9090", and
    // ConnectClicked parses them.
    page.ConnectClicked(parser.value(QStringLiteral("host")), parser.value(QStringLiteral("port")));
  } catch (const std::exception& error) {
    Print(stderr, QStringLiteral("[error box] ") + QString::fromUtf8(error.what()));
    // A failure while starting the connection exits with status 2 before the event loop runs.
    return 2;
  }
  // Runs until the signal notifier calls quit, and the loop's exit code becomes the program's.
  return QCoreApplication::exec();
}
