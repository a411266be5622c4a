// The serial component on virtual ports: numbering, opening, delivery in order on the loop,
// writing, refusals, a port that goes away, and the processor chain.

#include "serial_comm/serial_comm.h"

#include <gtest/gtest.h>

#include <thread>

#include "serial_fixture.h"

namespace tavorel::serial_comm {
namespace {

using test::RecordingProcessor;
using test::SerialFixture;

class SerialCommTest : public SerialFixture {};

// COM names are matched without regard to case, so "com3" takes 3. Devices come out sorted by
// number, and CNCA0, which has no COM number, takes kFirstOtherNumber. Setting 1000 afterwards
// names that port again.
TEST_F(SerialCommTest, PortsNamedComNCarryTheirNumberOthersFollowFrom1000) {
  auto com7 = map_.AddVirtualPort("COM7");
  auto other = map_.AddVirtualPort("CNCA0");
  auto com3 = map_.AddVirtualPort("com3");
  // The devices list is filled only by Update, so every port has to be added to the map before
  // this call.
  comm_.Update();
  ASSERT_EQ(comm_.Devices().size(), 3u);
  EXPECT_EQ(comm_.Devices()[0].number, 3);
  EXPECT_EQ(comm_.Devices()[0].name, "com3");
  EXPECT_EQ(comm_.Devices()[1].number, 7);
  EXPECT_EQ(comm_.Devices()[2].number, TSerialComm::kFirstOtherNumber);
  EXPECT_EQ(comm_.Devices()[2].device, other->DevicePath());
  // ComName looks the number up among the enumerated devices. A number that is not listed, such as
  // 12, falls back to the name COM plus that number.
  comm_.SetComPortNo(1000);
  EXPECT_EQ(comm_.ComName(), "CNCA0");
  comm_.SetComPortNo(12);
  EXPECT_EQ(comm_.ComName(), "COM12");  // not enumerated: the plain name
}

TEST_F(SerialCommTest, DeliversReceivedBlocksInOrderAndWrites) {
  auto port = map_.AddVirtualPort("COM7");
  OpenOn(*port);
  EXPECT_EQ(processor_.opened, 1);
  EXPECT_TRUE(processor_.DeviceReady());
  port->Write("AT\r\r\nOK");
  port->Write("\r\n");
  // The two writes may arrive as one block or several. The wait is therefore on the total length,
  // 9 bytes for "AT\r\r\nOK\r\n", and not on a count of blocks.
  ASSERT_TRUE(loop_.PumpUntil([&] { return processor_.received.size() == 9; }));
  EXPECT_EQ(processor_.received, "AT\r\r\nOK\r\n");

  processor_.SendBytes("ATI\r");
  EXPECT_EQ(port->ReadUntil("\r", std::chrono::seconds(2)), "ATI\r");
  // Sending an empty block writes nothing. The direct SendBytes call on the next line shows that
  // the component still reports success afterwards.
  processor_.SendBytes("");  // nothing for an empty block
  EXPECT_TRUE(comm_.SendBytes("x"));

  // Closing is synchronous. The closed counter and DeviceReady change without the loop being
  // pumped.
  comm_.SetActive(false);
  EXPECT_EQ(processor_.closed, 1);
  EXPECT_FALSE(processor_.DeviceReady());
}

TEST_F(SerialCommTest, ALargeBurstArrivesWholeAndInOrder) {
  auto port = map_.AddVirtualPort("COM7");
  OpenOn(*port);
  std::string burst;
  // The bytes cycle through A to Z, so a lost or reordered piece shows up as a mismatch and not
  // only as a short length.
  for (int i = 0; i < 20000; ++i) burst += static_cast<char>('A' + i % 26);
  // More than the line buffers hold: the writer waits for the reader, so it has a thread.
  std::thread writer([&] { port->Write(burst); });
  const bool whole =
      loop_.PumpUntil([&] { return processor_.received.size() == burst.size(); }, 1000);
  // The join comes before the ASSERT. A failed assertion returns from the test, and a std::thread
  // destroyed while still joinable calls std::terminate.
  writer.join();
  ASSERT_TRUE(whole);
  EXPECT_EQ(processor_.received, burst);
}

TEST_F(SerialCommTest, APortThatCannotOpenStaysInactiveWithANotice) {
  // There is no COM42 in the map, so opening fails at once. The component stays inactive and
  // reports exactly one ceNoPort.
  comm_.SetComPortNo(42);
  comm_.SetActive(true);
  EXPECT_FALSE(comm_.Active());
  ASSERT_EQ(errors_, (std::vector<TCommError>{ceNoPort}));
  EXPECT_EQ(messages_.back(), "COM42: no such port");

  auto port = map_.AddVirtualPort("COM7");
  OpenOn(*port);
  // A second component runs on the same loop. COM7 is already held open by comm_, so this open
  // reports ceOpen and not ceNoPort.
  TSerialComm second(loop_.env);
  std::vector<TCommError> secondErrors;
  second.OnCommError = [&](TSerialComm&, TCommError code, int, const std::string&) {
    secondErrors.push_back(code);
  };
  second.SetComPortNo(7);
  second.SetActive(true);  // the port is not shared
  EXPECT_FALSE(second.Active());
  EXPECT_EQ(secondErrors, (std::vector<TCommError>{ceOpen}));
}

TEST_F(SerialCommTest, APortThatGoesAwayIsClosedWithANotice) {
  auto port = map_.AddVirtualPort("COM7");
  OpenOn(*port);
  std::string fatal;
  processor_.OnFatalError = [&](TCustomDataProcessor&, const std::string& message) {
    fatal = message;
  };
  port->Write("last words");
  // Data written before the port goes away is still delivered before the loss is noticed.
  ASSERT_TRUE(loop_.PumpUntil([&] { return processor_.received == "last words"; }));
  port->CloseMaster();
  // The loss is noticed on the loop and not at once, so the loop is pumped until the component
  // turns inactive.
  ASSERT_TRUE(loop_.PumpUntil([&] { return !comm_.Active(); }));
  EXPECT_EQ(processor_.closed, 1);
  EXPECT_EQ(errors_, (std::vector<TCommError>{ceDeviceLost}));
  // rfind with position 0 is a prefix check. The message starts with this text and may carry more
  // after it.
  EXPECT_EQ(messages_.back().rfind("COM7: the port went away", 0), 0u) << messages_.back();
  EXPECT_EQ(fatal, messages_.back());
  EXPECT_FALSE(comm_.SendBytes("AT\r"));
  // One pass with no wait runs whatever is pending. The error count stays at one, so the lost port
  // is never reported twice.
  loop_.loop.ProcessEvents(std::chrono::milliseconds(0));  // nothing left watching the port
  EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(SerialCommTest, AHandlerMayCloseThePortWhileABlockIsDelivered) {
  auto port = map_.AddVirtualPort("COM7");
  OpenOn(*port);
  // The handler closes the component from inside DoProcessing. Delivery has to cope with the
  // component going inactive in the middle of a block.
  processor_.onBlock = [&] { comm_.SetActive(false); };
  port->Write("AT");
  ASSERT_TRUE(loop_.PumpUntil([&] { return processor_.blocks == 1; }));
  EXPECT_FALSE(comm_.Active());
  port->Write("more");
  // After the close, "more" must not reach the processor even though the loop runs.
  loop_.loop.ProcessEvents(std::chrono::milliseconds(50));
  EXPECT_EQ(processor_.received, "AT");
}

TEST_F(SerialCommTest, ChangingThePortNumberReopensOnTheNewPort) {
  auto first = map_.AddVirtualPort("COM7");
  auto second = map_.AddVirtualPort("COM8");
  OpenOn(*first);
  // Changing the number while the component is active closes the old port and opens the new one.
  // That gives one close and a second open on the same processor.
  comm_.SetComPortNo(8);
  EXPECT_TRUE(comm_.Active());
  EXPECT_EQ(processor_.closed, 1);
  EXPECT_EQ(processor_.opened, 2);
  second->Write("on eight");
  ASSERT_TRUE(loop_.PumpUntil([&] { return processor_.received == "on eight"; }));
}

TEST_F(SerialCommTest, TheChainSeesEveryBlockAndNoticeAndUnlinksWhenDestroyed) {
  auto port = map_.AddVirtualPort("COM7");
  RecordingProcessor next(loop_.env);
  processor_.SetDataProcessor(&next);
  OpenOn(*port);
  EXPECT_EQ(next.opened, 1);
  EXPECT_TRUE(next.DeviceReady());  // it sits on the same component
  port->Write("shared");
  ASSERT_TRUE(loop_.PumpUntil([&] { return next.received == "shared"; }));
  {
    RecordingProcessor last(loop_.env);
    // Destroying last at the end of this block unlinks it from next. Next must not keep a dangling
    // pointer.
    next.SetDataProcessor(&last);
  }
  EXPECT_EQ(next.DataProcessor(), nullptr);
  auto head = std::make_unique<RecordingProcessor>(loop_.env);
  comm_.SetDataProcessor(head.get());
  // The same holds for the head of the chain: destroying it clears the component's pointer.
  head.reset();
  EXPECT_EQ(comm_.DataProcessor(), nullptr);
}

TEST_F(SerialCommTest, ReplyTimerFiresOnceAndCanBeDisarmed) {
  auto port = map_.AddVirtualPort("COM7");
  OpenOn(*port);
  using std::chrono::milliseconds;
  processor_.ArmTimeout(7000);
  // At 50 ms a pass, 139 passes come to 6950 ms, just short of the 7000 armed. Five more passes
  // cross it, and the timer fires exactly once.
  loop_.PumpUntil([] { return false; }, 139, milliseconds(50), milliseconds(0));
  EXPECT_EQ(processor_.timeouts, 0);
  loop_.PumpUntil([&] { return processor_.timeouts > 0; }, 5, milliseconds(50), milliseconds(0));
  EXPECT_EQ(processor_.timeouts, 1);
  processor_.ArmTimeout(100);
  // Arming with 0 disarms the 100 ms timer. The ten passes that follow, about 500 ms, bring no
  // second timeout.
  processor_.ArmTimeout(0);
  loop_.PumpUntil([] { return false; }, 10, milliseconds(50), milliseconds(0));
  EXPECT_EQ(processor_.timeouts, 1);
}

}  // namespace
}  // namespace tavorel::serial_comm
