// A thousand incoming messages, each notified and read by the reader thread, while the test's
// thread sends: every message is read once, by the right handler, and every send is confirmed.
#include <gtest/gtest.h>

#include <map>

#include "message_fixture.h"

namespace tavorel::direct_driver {
namespace {

constexpr int kMessages = 1000;
constexpr int kSendEvery = 25;

class Soak : public MessageTest {
 protected:
  // Waits while reads keep coming (20 s without one is a stall).
  bool WaitForReads(std::size_t count) {
    for (std::size_t seen = 0;;) {
      if (!WaitForCount("read ", std::min(count, seen + 1))) return false;
      seen = events_.With("read ").size();
      if (seen >= count) return true;
    }
  }
};

TEST_F(Soak, NoticesInterleavedWithSends) {
  StartModem();
  modem_->WithWorld([](modemsim::World& world) { world.UseStorages({{"SM", kMessages + 10}}); });
  OpenDriver();
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT+CNMI=2,1,0,0,0"));
  int confirmed = 0;
  for (int i = 0; i < kMessages; ++i) {
    modemsim::IncomingSms sms;
    sms.from = "+49170" + std::to_string(i % 7);
    sms.text = "message " + std::to_string(i);
    ASSERT_EQ(modem_->DeliverSms(sms).error, "") << i;
    if (i % kSendEvery == 0) {
      confirmed +=
          gsm_->SendSMSAsPDU("+4930123", "", u"out " + platform::AnsiToWide(std::to_string(i)),
                             meAuto, false)
              ? 1
              : 0;
    }
  }
  ASSERT_TRUE(WaitForReads(kMessages));
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT"));

  std::map<int, int> readsOf;  // message number -> reads
  for (const std::string& read : events_.With("read ")) {
    const std::string text = read.substr(read.find('|') + 1);
    ASSERT_TRUE(text.starts_with("message ")) << read;
    const int number = std::stoi(text.substr(8));
    ++readsOf[number];
    // Reported with its own storage index and its own sender.
    EXPECT_TRUE(read.starts_with("read " + std::to_string(number + 1) + " 0 +49170" +
                                 std::to_string(number % 7) + " "))
        << read;
  }
  EXPECT_EQ(readsOf.size(), static_cast<std::size_t>(kMessages));
  for (const auto& [number, reads] : readsOf) EXPECT_EQ(reads, 1) << number;
  EXPECT_EQ(events_.With("new ").size(), static_cast<std::size_t>(kMessages));
  EXPECT_TRUE(events_.With("ring ").empty());
  EXPECT_TRUE(events_.With("error ").empty());
  EXPECT_EQ(confirmed, kMessages / kSendEvery);
  EXPECT_EQ(modem_->Sent().size(), static_cast<std::size_t>(kMessages / kSendEvery));
}

}  // namespace
}  // namespace tavorel::direct_driver
