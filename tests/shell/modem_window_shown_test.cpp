// The shown window's start-up with the direct driver against the simulated modem.
#include "modem_window_fixture.h"

namespace tavorel::shell::test {
namespace {

// Auto-connect at start checks "Open/Connected", whose click connects a second time inside the
// first: the capability probes run twice and the success line ends the list twice.
TEST_F(ModemWindowTest, AutoConnectAtStartLogsTheSuccessLineTwice) {
  std::ofstream(settingsFile_, std::ios::binary)
      << "rbHArd True\r\nchConectarGsm True\r\nPortNr 7\r\n";
  StartModem();
  Create(/*show=*/true);
  const QStringList events = Events();
  ASSERT_GE(events.size(), 2);
  EXPECT_EQ(events.mid(events.size() - 2),
            (QStringList{"GSM hard Device connected", "GSM hard Device connected"}));
  EXPECT_EQ(events.count(QStringLiteral("GSM modem capabilities:")), 1);  // the inner run's
  EXPECT_EQ(events.count(QStringLiteral("Using Port: COM7")), 1);
  EXPECT_TRUE(Find<QCheckBox>("gsmAtivo")->isChecked());
  EXPECT_TRUE(form_->GsmConnected());
  EXPECT_EQ(form_->DirectDriver().IsConnected(), direct_driver::ComPort(7));
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

}  // namespace
}  // namespace tavorel::shell::test
