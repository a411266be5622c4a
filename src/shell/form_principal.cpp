#include "shell/form_principal.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tavorel::shell {

TFormPrincipal::TFormPrincipal(QWidget* parent) : QMainWindow(parent) {
  setObjectName("FormPrincipal");
  resize(760, 560);

  groupLog_ = new QGroupBox(QStringLiteral("Log de envios/eventos"), this);
  OutputBox_ = new QListWidget(groupLog_);
  OutputBox_->setObjectName("OutputBox");
  OutputBox_->setUniformItemSizes(true);
  auto* layout = new QVBoxLayout(groupLog_);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(OutputBox_);
  setCentralWidget(groupLog_);

  // Status: three panels of 200, 200 and 100 pixels, left empty.
  auto* status = statusBar();
  status->setObjectName("Status");
  for (int width : {200, 200, 100}) {
    auto* panel = new QLabel(status);
    panel->setFixedWidth(width);
    status->addWidget(panel);
  }
}

}  // namespace tavorel::shell
