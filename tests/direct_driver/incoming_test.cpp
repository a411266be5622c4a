// Incoming calls, new-message notices and message reading against the simulated modem, and
// against a modem played by the test where the bytes of a read matter.
#include <gtest/gtest.h>

#include <thread>

#include "message_fixture.h"
#include "sms_pdu.h"

namespace tavorel::direct_driver {
namespace {

using namespace std::chrono_literals;

// Adds helpers that deliver messages through the simulated modem and pick the read events out of
// the log.
class Incoming : public MessageTest {
 protected:
  // The modem told to notify stored messages (+CMTI), in PDU mode.
  void OpenWithNotices() {
    StartModem();
    OpenDriver();
    // An ASSERT in this void helper only returns from the helper, so a refused +CNMI lets the
    // calling test go on and fail later.
    ASSERT_TRUE(gsm_->ExecuteATCommand("AT+CNMI=2,1,0,0,0"));
  }

  // Returns the simulator's error text; the tests expect it empty, meaning the message was
  // delivered.
  std::string Deliver(const std::string& from, const std::string& text) {
    modemsim::IncomingSms sms;
    sms.from = from;
    sms.text = text;
    const auto result = modem_->DeliverSms(sms);
    return result.error;
  }

  std::vector<std::string> Reads() { return events_.With("read "); }
};

// With +CLIP on, one call gives two rings: the bare RING with an empty number, then the +CLIP line
// with the caller's number.
TEST_F(Incoming, RingThenCallerNumber) {
  StartModem();
  OpenDriver();
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT+CLIP=1"));
  modem_->IncomingCall("+491701234567");
  ASSERT_TRUE(WaitForCount("ring ", 2));
  EXPECT_EQ(events_.With("ring "), (std::vector<std::string>{"ring ", "ring +491701234567"}));
}

TEST_F(Incoming, ExtendedRingReportIsARing) {
  StartModem();
  OpenDriver();
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT+CRC=1"));
  modem_->IncomingCall("");
  ASSERT_TRUE(WaitForCount("ring ", 1));
  EXPECT_EQ(events_.With("ring "), std::vector<std::string>{"ring "});
}

TEST_F(Incoming, NoticeIsReadBeforeItIsReported) {
  OpenWithNotices();
  ASSERT_EQ(Deliver("+491701234567", "Hello"), "");
  ASSERT_TRUE(WaitForCount("read ", 1));
  const auto entries = events_.Entries();
  // Gives the position of the first matching entry, or the log's size when there is none. A
  // missing entry therefore counts as last, and two missing ones compare equal and fail EXPECT_LT.
  const auto position = [&](const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) - entries.begin();
  };
  // The driver selects the storage and reads the message before it raises OnNewMessage; the read
  // shows index 1, status 0 and the sender.
  EXPECT_LT(position("send AT+CPMS=\"SM\"\r"), position("send AT+CMGR=1\r"));
  EXPECT_LT(position("send AT+CMGR=1\r"), position("new SM 1"));
  EXPECT_EQ(Reads(), std::vector<std::string>{"read 1 0 +491701234567 +447785016005|Hello"});
}

// About 910 characters arrive as several stored parts, each with its own notice, yet only one read
// event, carrying the whole text, appears.
TEST_F(Incoming, LongMessageSurfacesOnceWhole) {
  OpenWithNotices();
  std::string text;
  for (int i = 0; i < 40; ++i) text += "part of a long one " + std::to_string(i) + ". ";
  ASSERT_EQ(Deliver("+491701234567", text), "");
  ASSERT_TRUE(WaitForCount("new ", 4));
  ASSERT_TRUE(WaitForCount("read ", 1));
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT"));  // whatever was still coming is dispatched
  const auto reads = Reads();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].substr(reads[0].find('|') + 1), text);
}

// With +CNMI=2,2 the message goes to the driver without being stored, so the read reports index -1
// and no new-message notice comes.
TEST_F(Incoming, DirectDeliveryIsReadWithoutAnIndex) {
  StartModem();
  OpenDriver();
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT+CNMI=2,2,0,0,0"));
  ASSERT_EQ(Deliver("+4930123", "Straight through"), "");
  ASSERT_TRUE(WaitForCount("read ", 1));
  EXPECT_EQ(Reads(), std::vector<std::string>{"read -1 0 +4930123 +447785016005|Straight through"});
  EXPECT_TRUE(events_.With("new ").empty());
}

// Text that looks like responses inside a message is the message: no ring, no notice, no cut.
TEST_F(Incoming, BodyNeverPassesForAResponse) {
  // Auto-read is off, so the only reads are the two the test asks for. No ring and no notice show
  // that the body's RING and +CMTI were never taken for unsolicited lines.
  StartModem();
  OpenDriver();
  gsm_->SetAutoReadNewMessage(false);
  gsm_->SetMessageFormat(mfText);
  const std::string text = "Hi +CMTI: \"SM\",7 RING Bring the book";
  ASSERT_EQ(Deliver("+491701234567", text), "");
  // Through the reader, and as a transaction's reply (now read: status 1).
  gsm_->GetSMS("SM", 1);
  ASSERT_TRUE(WaitForCount("read ", 1));
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT+CMGR=1"));
  ASSERT_TRUE(WaitForCount("read ", 2));
  EXPECT_EQ(Reads(), (std::vector<std::string>{"read 1 0 +491701234567 +447785016005|" + text,
                                               "read 1 1 +491701234567 +447785016005|" + text}));
  EXPECT_TRUE(events_.With("ring ").empty());
  EXPECT_TRUE(events_.With("new ").empty());
}

// Stored parts of three messages, out of order and interleaved; one of them lacks a part. Two
// senders use the same reference.
TEST_F(Incoming, ListJoinsPartsOfEachSenderOnce) {
  // The six parts are stored at positions 1 to 6 in listing order. A message surfaces with the
  // index of the part that completes it, b at 5 and a at 6; c, with only one part stored, never
  // surfaces.
  StartModem();
  OpenDriver();
  const auto parts = [](const std::string& from, const std::string& text) {
    modemsim::IncomingSms sms;
    sms.from = from;
    sms.text = text;
    return modemsim::BuildDeliverPdus(sms, 5,
                                      modemsim::NetworkTimeAt(std::chrono::system_clock::now()));
  };
  const std::string a(400, 'a');
  const std::string b(200, 'b');
  const auto pa = parts("+111", a);
  const auto pb = parts("+222", b);
  const auto pc = parts("+333", std::string(200, 'c'));
  ASSERT_EQ(pa.size(), 3u);
  ASSERT_EQ(pb.size(), 2u);
  modem_->WithWorld([&](modemsim::World& world) {
    auto* store = world.Store("SM");
    for (const std::string& pdu : {pa[2], pb[0], pa[0], pc[0], pb[1], pa[1]}) {
      store->Add({modemsim::MessageStatus::ReceivedRead, pdu});
    }
  });
  gsm_->GetAllSMS("SM", 4);
  ASSERT_TRUE(WaitForCount("read ", 2));
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT"));
  EXPECT_EQ(Reads(), (std::vector<std::string>{"read 5 1 +222 +447785016005|" + b,
                                               "read 6 1 +111 +447785016005|" + a}));
  EXPECT_FALSE(gsm_->IsListing());
}

// A positive index deletes that slot and returns the modem's answer, so the same command is sent
// again after the message is gone. -4 becomes AT+CMGD=1,4, while -5 is refused and nothing is
// sent.
TEST_F(Incoming, DeleteForms) {
  StartModem();
  OpenDriver();
  ASSERT_EQ(Deliver("+1", "one"), "");
  EXPECT_TRUE(gsm_->DeleteSMS("SM", 1));
  EXPECT_FALSE(gsm_->DeleteSMS("SM", 1));  // gone
  EXPECT_TRUE(gsm_->DeleteSMS("SM", -4));
  EXPECT_FALSE(gsm_->DeleteSMS("SM", -5));
  std::vector<std::string> deletes;
  for (const auto& s : Sent()) {
    if (s.starts_with("AT+CMGD")) deletes.push_back(s);
  }
  EXPECT_EQ(deletes, (std::vector<std::string>{"AT+CMGD=1\r", "AT+CMGD=1\r", "AT+CMGD=1,4\r"}));
}

class PlayedModem : public MessageTest {};

// Two notices in one read both count; a read answer cut between its header and its PDU line is
// joined with the next read.
TEST_F(PlayedModem, NoticesAndAReplySplitOverReads) {
  // Answers AT+CMGR=1 with the header alone, with no PDU or OK, and every other line with OK, so
  // the read reply is split across two writes.
  ScriptedModem modem(*port_, [](const std::string& line) -> std::string {
    if (line.ends_with("AT+CMGR=1")) return "\r\n+CMGR: 0,,24\r\n";
    return "\r\nOK\r\n";
  });
  OpenDriver();
  gsm_->SetAutoReadNewMessage(false);
  port_->Write("\r\n+CMTI: \"SM\",1\r\n\r\n+CMTI: \"SM\",2\r\n");
  ASSERT_TRUE(WaitForCount("new ", 2));
  EXPECT_EQ(events_.With("new "), (std::vector<std::string>{"new SM 1", "new SM 2"}));

  modemsim::IncomingSms sms;
  sms.from = "+4930123";
  sms.text = "Split";
  const std::string pdu = modemsim::BuildDeliverPdus(
      sms, 0, modemsim::NetworkTimeAt(std::chrono::system_clock::now()))[0];
  gsm_->GetSMS("SM", 1);
  // Once the header has been received, no read event may exist yet: the driver holds the partial
  // reply until the PDU line and OK follow.
  ASSERT_TRUE(events_.WaitUntil([](const auto& entries) {
    return EventLog::ReceivedIn(entries).find("+CMGR: 0,,24\r\n") != std::string::npos;
  }));
  EXPECT_TRUE(events_.With("read ").empty());
  port_->Write(pdu + "\r\n\r\nOK\r\n");
  ASSERT_TRUE(WaitForCount("read ", 1));
  EXPECT_EQ(events_.With("read "),
            std::vector<std::string>{"read 1 0 +4930123 +447785016005|Split"});
}

// A +CMS ERROR result makes SetDefaultStorage return false, and OnError gets the text from ERROR
// on, without the +CMS prefix.
TEST_F(PlayedModem, ErrorResultsReachOnError) {
  ScriptedModem modem(*port_, [](const std::string& line) -> std::string {
    return line.ends_with("AT+CPMS=\"XX\"") ? "\r\n+CMS ERROR: 302\r\n" : "\r\nOK\r\n";
  });
  OpenDriver();
  EXPECT_FALSE(gsm_->SetDefaultStorage("XX"));
  EXPECT_EQ(events_.With("error "), std::vector<std::string>{"error ERROR: 302\r\n"});
}

}  // namespace
}  // namespace tavorel::direct_driver
