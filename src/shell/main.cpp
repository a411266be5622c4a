#include <QApplication>

#include "shell/form_principal.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Corvane Tavorel"));
  tavorel::shell::TFormPrincipal window;
  window.show();
  return QApplication::exec();
}
