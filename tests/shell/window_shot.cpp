// tavorel-window-shot FILE.png: starts the console the way the program does, with the simulated
// modem on a virtual port, connects the direct driver to it as the operator would, and saves
// what the screen shows of the window then.
#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <fstream>

#include "modem.h"
#include "shell/console.h"
#include "support/temp_port_map.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: tavorel-window-shot FILE.png\n", stderr);
    return 2;
  }
  tavorel::test::TempPortMap ports;
  const auto port = ports.AddVirtualPort("COM3");
  tavorel::modemsim::Modem modem(*port, {});
  QApplication app(argc, argv);
  // The settings file beside this tool: the direct driver on COM3, written afresh each run.
  std::ofstream(QCoreApplication::applicationFilePath().toStdString() + ".cfg",
                std::ios::binary | std::ios::trunc)
      << "rbHArd -1\r\nPortNr 3\r\n";
  tavorel::shell::Console console(app);
  QWidget& window = console.Window();
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fputs("tavorel-window-shot: the window was not shown\n", stderr);
    return 1;
  }
  auto* connect = window.findChild<QCheckBox*>(QStringLiteral("gsmAtivo"));
  if (connect == nullptr) return 1;
  connect->click();   // the capability probes take several seconds
  QTest::qWait(200);  // let the paint settle
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "tavorel-window-shot: cannot save %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %dx%d\n", argv[1], shot.width(), shot.height());
  return 0;
}
