#include "shell/form_principal.h"

#include <gtest/gtest.h>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QTest>

namespace tavorel::shell {
namespace {

TEST(FormPrincipal, OpensWithAnEmptyEventList) {
  TFormPrincipal form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  QListWidget* events = form.findChild<QListWidget*>("OutputBox");
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events, form.OutputBox());
  EXPECT_EQ(events->count(), 0);
  EXPECT_TRUE(events->isVisible());
  auto* box = qobject_cast<QGroupBox*>(events->parentWidget());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title(), QStringLiteral("Log de envios/eventos"));
}

TEST(FormPrincipal, StatusBarHasThreeEmptyPanels) {
  TFormPrincipal form;
  const QList<QLabel*> panels = form.statusBar()->findChildren<QLabel*>();
  ASSERT_EQ(panels.size(), 3);
  EXPECT_EQ(panels[0]->width(), 200);
  EXPECT_EQ(panels[1]->width(), 200);
  EXPECT_EQ(panels[2]->width(), 100);
  for (const QLabel* panel : panels) EXPECT_TRUE(panel->text().isEmpty());
}

}  // namespace
}  // namespace tavorel::shell
