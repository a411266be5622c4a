// tavorel-window-shot FILE.png: starts the console the way the program does, with a virtual
// port standing in for a modem, and saves what the screen shows of the window once it is up.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "shell/console.h"
#include "support/temp_port_map.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: tavorel-window-shot FILE.png\n", stderr);
    return 2;
  }
  tavorel::test::TempPortMap ports;
  const auto modem = ports.AddVirtualPort("COM3");
  QApplication app(argc, argv);
  tavorel::shell::Console console(app);
  QWidget& window = console.Window();
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fputs("tavorel-window-shot: the window was not shown\n", stderr);
    return 1;
  }
  QTest::qWait(200);  // let the first paint settle
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "tavorel-window-shot: cannot save %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %dx%d\n", argv[1], shot.width(), shot.height());
  return 0;
}
