/*
 * Creates the Qt application and the console, shows the console's window, and runs the event loop
 * until the application exits.
 */
#include <QApplication>

#include "shell/console.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  tavorel::shell::Console console(app);
  console.Window().show();
  return QApplication::exec();
}
