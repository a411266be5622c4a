// tavorel-start-helper console|bare [LINES]: starts the console as the program does (or a bare
// Qt Widgets window of the same size), waits until the window is shown, logs LINES lines into
// the console's event list, and quits, printing its peak resident memory ("peak_kB N"). The
// benchmark runs it as a child process to time it.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "shell/console.h"

int main(int argc, char* argv[]) {
  const bool console = argc > 1 && std::strcmp(argv[1], "console") == 0;
  QApplication app(argc, argv);
  std::unique_ptr<tavorel::shell::Console> tavorel;
  std::unique_ptr<QWidget> bare;
  QWidget* window = nullptr;
  if (console) {
    tavorel = std::make_unique<tavorel::shell::Console>(app);
    window = &tavorel->Window();
  } else {
    bare = std::make_unique<QWidget>();
    bare->resize(563, 572);
    window = bare.get();
  }
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return 1;
  const int lines = argc > 2 ? std::atoi(argv[2]) : 0;
  for (int i = 0; i < lines && tavorel; ++i) {
    tavorel->Window().LogEvent(
        QStringLiteral("Sender: +5511987654321 Msg.:Quick test message number %1").arg(i));
  }
  QCoreApplication::processEvents();
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  const int status = QApplication::exec();
  // The high-water mark of this program's own memory (the wait status's maximum would include
  // the parent's memory at the moment it started us).
  std::ifstream self("/proc/self/status");
  for (std::string line; std::getline(self, line);) {
    if (line.rfind("VmHWM:", 0) == 0) std::printf("peak_kB %s\n", line.substr(6).c_str());
  }
  return status;
}
