#pragma once
// The driver fixture with the message, call and phone-book events recorded too.

#include <string>

#include "driver_fixture.h"
#include "platform/text.h"

namespace tavorel::direct_driver {

class MessageTest : public DriverTest {
 protected:
  void SetUp() override { WatchMessages(*gsm_); }

  void WatchMessages(TDirectGsm& gsm) {
    gsm.OnRing = [this](TDirectGsm&, const std::string& n) { events_.Add("ring " + n); };
    gsm.OnNewMessage = [this](TDirectGsm&, const std::string& l, int i) {
      events_.Add("new " + l + " " + std::to_string(i));
    };
    // "read INDEX STATUS SENDER CENTRE|TEXT" with the text in UTF-8.
    gsm.OnReadMessage = [this](TDirectGsm&, const std::u16string& text, const std::string& phone,
                               const std::string& centre, platform::TDateTime, int, int status,
                               int index) {
      events_.Add("read " + std::to_string(index) + " " + std::to_string(status) + " " + phone +
                  " " + centre + "|" + platform::Utf16ToUtf8(text));
    };
    gsm.OnContactLoad = [this](TDirectGsm&, int i, const std::string& name,
                               const std::string& number, const std::string& location) {
      events_.Add("contact " + location + " " + std::to_string(i) + " " + number + " " + name);
    };
  }

  // A driver on the fast clock whose time-outs run 50 times faster too.
  void UseFastTimeouts() {
    UseClock(fastTimeouts_);
    WatchMessages(*gsm_);
  }

  // What the driver sent, in order.
  std::vector<std::string> Sent() {
    std::vector<std::string> sent;
    for (const auto& entry : events_.With("send ")) sent.push_back(entry.substr(5));
    return sent;
  }

  bool WaitForCount(const std::string& prefix, std::size_t count) {
    return events_.WaitUntil([&](const std::vector<std::string>& entries) {
      std::size_t n = 0;
      for (const auto& e : entries) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
      return n >= count;
    });
  }
};

}  // namespace tavorel::direct_driver
