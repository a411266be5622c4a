// Lost links: a port that leaves the system, status lines that drop, a modem that goes away in
// the middle of a reply; the reconnection that follows with AutoReconnect.
#include <gtest/gtest.h>

#include "sms_encoding/case_name.h"

#include <string>
#include <vector>

#include "driver_fixture.h"

namespace tavorel::direct_driver {
namespace {

using Entries = std::vector<std::string>;

class Faults : public DriverTest {};

// Losing the port while idle must log exactly one fault between connect and disconnect, leave the
// driver faulted and closed, and make a later send throw.
TEST_F(Faults, APortThatLeavesTheSystemWhileIdleFaultsTheLink) {
  OpenDriver();
  port_->Unregister();
  // The loss is noticed on the driver's own thread, so the test waits for the last event before it
  // reads the log.
  ASSERT_TRUE(events_.WaitFor("disconnect COM7"));
  EXPECT_EQ(events_.Entries(), (Entries{"connect COM7", "fault COM7", "disconnect COM7"}));
  EXPECT_TRUE(gsm_->IsFaulted());
  EXPECT_TRUE(WaitUntilClosed());
  EXPECT_THROW(gsm_->SendString("AT\r"), EDirectGsmException);
}

// The poll delay of 40 is under the minimum disconnect-check interval of 50. Twenty more
// status-line reads therefore pass with the port unregistered, and the link stays connected and
// unfaulted.
TEST_F(Faults, AShortPollPeriodNeverChecksThePortList) {
  UseStatusLines();
  gsm_->SetDelay(40);
  gsm_->SetMinCheckDisconnectedInterval(50);
  OpenDriver();
  port_->Unregister();
  // Counting status-line reads ties the wait to rounds the poll loop really ran, not to wall time.
  const int before = statusLines_.reads.load();
  while (statusLines_.reads.load() < before + 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(gsm_->IsFaulted());
  EXPECT_EQ(gsm_->IsConnected(), ComPort(7));
  EXPECT_EQ(events_.Entries(), Entries{"connect COM7"});
}

// One row of the table: the lines present when the driver opens, the lines set right after,
// whether SetCloseWhenLineStatusIsZero is on, and whether a fault is expected.
struct LinesCase {
  const char* name;
  std::uint32_t atOpen;
  std::uint32_t later;
  bool closeWhenZero;
  bool faults;
};

class StatusLineCases : public DriverTest, public testing::WithParamInterface<LinesCase> {};

// Only all_drop faults: lines were up at open, all of them fell to zero and watching is on. With
// watching off, a line left, nothing up at open or a line added, the link stays and LineStatus
// shows the later value, e.g. CTS, DSR and RING in ring_comes_and_goes.
TEST_P(StatusLineCases, AllLinesDroppingAfterOpenIsAFault) {
  const LinesCase& c = GetParam();
  UseStatusLines();
  statusLines_.lines.store(c.atOpen);
  gsm_->SetCloseWhenLineStatusIsZero(c.closeWhenZero);
  OpenDriver();
  statusLines_.lines.store(c.later);
  const int before = statusLines_.reads.load();
  if (c.faults) {
    ASSERT_TRUE(events_.WaitFor("disconnect COM7"));
    EXPECT_EQ(events_.Entries(), (Entries{"connect COM7", "fault COM7", "disconnect COM7"}));
    EXPECT_TRUE(gsm_->IsFaulted());
  } else {
    while (statusLines_.reads.load() < before + 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(gsm_->LineStatus(), TLineStatusSet(static_cast<std::uint8_t>(c.later)));
    EXPECT_EQ(events_.Entries(), Entries{"connect COM7"});
  }
}

constexpr std::uint32_t kCtsDsr = platform::kLineCts | platform::kLineDsr;
INSTANTIATE_TEST_SUITE_P(
    Lines, StatusLineCases,
    testing::Values(LinesCase{"all_drop", kCtsDsr, 0, true, true},
                    LinesCase{"all_drop_not_watched", kCtsDsr, 0, false, false},
                    LinesCase{"some_drop", kCtsDsr, platform::kLineCts, true, false},
                    LinesCase{"none_at_open", 0, 0, true, false},
                    LinesCase{"ring_comes_and_goes", kCtsDsr, kCtsDsr | platform::kLineRing, true,
                              false}),
    test::CaseName());

TEST_F(Faults, AModemThatGoesAwayInTheMiddleOfAReplyEndsTheTransaction) {
  StartModem();
  OpenDriver();
  modem_->GoAwayDuring("+CGMI", 12);
  // Filled beforehand so the empty check proves the broken transaction cleared the list rather
  // than leaving it untouched.
  std::vector<std::string> list{"stale"};
  // Long before the 15 s time-out.
  EXPECT_EQ(gsm_->ExecuteATCommand("AT+CGMI", &list, 15), 0);
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(events_.WaitFor("disconnect COM7"));
  EXPECT_EQ(events_.With("fault"), Entries{"fault COM7"});
  // The bytes that came before it went away were still dispatched.
  EXPECT_NE(events_.Received().find("AT+CGMI\r\r\nTA"), std::string::npos);
  EXPECT_TRUE(gsm_->IsFaulted());
}

// While the port is missing the reconnect thread finds nothing. Once COM7 points at the device
// again, it connects, clears the fault and reruns the initialisation, after which a plain AT
// answers with a single OK line.
TEST_F(Faults, AutoReconnectOpensThePortAgainOnceItIsBack) {
  StartModem();
  gsm_->SetAutoReconnect(true);
  OpenDriver();
  port_->Unregister();
  ASSERT_TRUE(events_.WaitFor("disconnect COM7"));
  // Several rounds of trying find nothing (80 ms each on this clock).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(events_.With("connect"), Entries{"connect COM7"});
  map_.AddLink("COM7", port_->DevicePath());
  // Only the first four entries are compared; the reconnection may log more afterwards.
  ASSERT_TRUE(events_.WaitUntil([](const Entries& e) { return e.size() >= 4; }));
  const Entries all = events_.Entries();
  EXPECT_EQ(Entries(all.begin(), all.begin() + 4),
            (Entries{"connect COM7", "fault COM7", "disconnect COM7", "connect COM7"}));
  EXPECT_FALSE(gsm_->IsFaulted());
  EXPECT_EQ(gsm_->IsConnected(), ComPort(7));
  // The reconnection runs the whole initialisation: echo ends up off.
  ASSERT_TRUE(events_.WaitFor("receive ATE0\r\r\nOK\r\n"));
  std::vector<std::string> list;
  EXPECT_EQ(gsm_->ExecuteATCommand("AT", &list, 15), 1);
  EXPECT_EQ(list, Entries{"OK"});
}

// The port coming back is not enough by itself: 200 ms later the component is still closed and a
// single connect is logged.
TEST_F(Faults, WithoutAutoReconnectTheLinkStaysClosed) {
  OpenDriver();
  port_->Unregister();
  ASSERT_TRUE(events_.WaitFor("disconnect COM7"));
  map_.AddLink("COM7", port_->DevicePath());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(WaitUntilClosed());
  EXPECT_EQ(events_.With("connect"), Entries{"connect COM7"});
}

// After the driver is destroyed, restoring the port must bring no second connect, which shows the
// retries ended together with the driver.
TEST_F(Faults, DestroyingTheDriverStopsItsReconnectThread) {
  gsm_->SetAutoReconnect(true);
  OpenDriver();
  port_->Unregister();
  ASSERT_TRUE(events_.WaitFor("disconnect COM7"));
  gsm_.reset();  // the reconnect thread keeps trying until now; nothing may touch the driver after
  map_.AddLink("COM7", port_->DevicePath());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(events_.With("connect"), Entries{"connect COM7"});
}

}  // namespace
}  // namespace tavorel::direct_driver
