// TScriptGsm traffic against the simulated modem: sends interleaved with incoming messages,
// a call announced in the middle of a phone-book read, USSD.

#include "script_gsm_fixture.h"

namespace tavorel::script_driver {
namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// Every send confirmed and paired with its own text, every incoming message reported once and
// whole, the acknowledgements sent with the line free.
TEST_F(ScriptGsmTest, SendsAndIncomingMessagesInterleavedLoseNothing) {
  // Each round delivers one incoming message, then sends one. Every tenth text gets 170 extra
  // characters and goes in two parts, so 200 rounds give 200 + 20 = 220 confirmations and modem
  // sends.
  constexpr int kRounds = 200;
  StartModem("siemens-mc35i");
  gsm_.SetNewSmsMode(nsmSkipSave);
  std::vector<std::string> confirmed, received;
  gsm_.OnSmsSent = [&](TScriptGsm&, const std::string&, int, sms::TPduSms* s) {
    confirmed.push_back(s != nullptr ? Utf16ToUtf8(s->Text()) : "-");
  };
  gsm_.OnSmsReceived = [&](TScriptGsm&, const std::string&, int, sms::TPduSms* s) {
    received.push_back(s != nullptr ? Utf16ToUtf8(s->Text()) : "-");
  };
  Connect();
  ASSERT_EQ(afterInit_, 1);
  std::vector<std::string> texts;
  for (int i = 0; i < kRounds; ++i) {
    const std::string text =
        "out " + std::to_string(i) + (i % 10 == 0 ? std::string(170, '+') : "");
    texts.push_back(text);
    modemsim::IncomingSms incoming;
    incoming.text = "in " + std::to_string(i);
    ASSERT_TRUE(modem_->DeliverSms(incoming).error.empty());
    ASSERT_FALSE(gsm_.SmsSendWaitRefID(u"+491701234567", Utf8ToUtf16(text), false).empty()) << i;
  }
  // Up to 400 pump rounds let the last incoming messages be read after the final send returns.
  loop_.PumpUntil([&] { return received.size() == kRounds && !gsm_.IsBusy(); }, 400);
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kRounds));
  // Incoming messages must be reported in delivery order, each once.
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(received[i], "in " + std::to_string(i));
  // Each confirmation carries its own part, in order.
  std::string sentText, confirmedText;
  for (const std::string& t : texts) sentText += t;
  for (const std::string& c : confirmed) confirmedText += c;
  EXPECT_EQ(confirmed.size(), static_cast<std::size_t>(kRounds + kRounds / 10));
  EXPECT_EQ(confirmedText, sentText);
  EXPECT_EQ(modem_->Sent().size(), kRounds + kRounds / 10);
  EXPECT_TRUE(errors_.empty());
  // Starting at true makes the check fail unless WithWorld actually reads the modem's flag.
  bool ackDue = true;
  modem_->WithWorld([&](modemsim::World& w) { ackDue = w.acknowledgementDue; });
  EXPECT_FALSE(ackDue);
}

TEST_F(ScriptGsmTest, ACallAnnouncedDuringAPhoneBookReadDoesNotEndIt) {
  StartModem("simcom-sim340");
  Connect();
  ASSERT_EQ(afterInit_, 1);
  gsm_.SetPhoneListType(pltMem);
  // The name contains quotes, so the write and the read both have to carry them through.
  ASSERT_TRUE(gsm_.PhoneBookWrite(u"+4912", u"Anna \"A\"", 1));
  ASSERT_TRUE(gsm_.PhoneBookWrite(u"+4934", u"Bob", 2));
  ASSERT_TRUE(gsm_.UpdatePhoneListState());
  // The SIM340 phone book is expected to report 250 slots, and the read walks all of them.
  EXPECT_EQ(gsm_.PhoneList().Total(), 250);
  std::vector<std::string> rings;
  gsm_.OnRing = [&](TScriptGsm&, const std::string& number) { rings.push_back(number); };
  int progress = 0, finished = 0;
  gsm_.OnPhoneListProgress = [&](TScriptGsm&, bool&) {
    // The call arrives after the first progress report, that is, in the middle of the read.
    if (++progress == 1) modem_->IncomingCall("+4930123");
  };
  gsm_.OnPhoneListFinish = [&](TScriptGsm&) { ++finished; };
  ASSERT_TRUE(gsm_.PhoneBookRead());
  loop_.PumpUntil([&] { return finished > 0 && !rings.empty(); }, 1000);  // all 250 slots
  // The read finishes exactly once, with both records intact, and the ring is still reported with
  // its number.
  EXPECT_EQ(finished, 1);
  ASSERT_EQ(gsm_.PhoneList().Count(), 2);
  EXPECT_EQ(gsm_.PhoneList().GetPhoneItem(0).Caption(), u"Anna \"A\"");
  EXPECT_EQ(gsm_.PhoneList().GetPhoneItem(1).Phone(), u"+4934");
  ASSERT_FALSE(rings.empty());
  EXPECT_EQ(rings[0], "+4930123");
  EXPECT_FALSE(gsm_.IsBusy());
  // After the read the line is free, so a delete succeeds at once.
  EXPECT_TRUE(gsm_.PhoneBookDel(2));
}

TEST_F(ScriptGsmTest, UssdAnswerReachesItsHandler) {
  StartModem("simcom-sim340");
  Connect();
  modem_->SetUssdReply("Balance 5.00");
  std::vector<std::u16string> answers;
  gsm_.OnUssd = [&](TScriptGsm&, const std::u16string& text) { answers.push_back(text); };
  ASSERT_TRUE(gsm_.SendUSSD("*100#"));
  loop_.PumpUntil([&] { return !answers.empty(); }, 50);
  ASSERT_EQ(answers.size(), 1u);
  // The answer reaches the handler once, as UTF-16 text equal to the modem's reply.
  EXPECT_EQ(answers[0], u"Balance 5.00");
}

}  // namespace
}  // namespace tavorel::script_driver
