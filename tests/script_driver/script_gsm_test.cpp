// TScriptGsm against the simulated modem: detection and initialisation for every model
// identity, the PIN and PUK rules, sending (long messages, an error in the middle), receiving
// stored and directly delivered messages, and the phone-book file.

#include <fstream>

#include "script_gsm_fixture.h"

namespace tavorel::script_driver {
namespace {

using platform::Utf8ToUtf16;

TEST_F(ScriptGsmTest, EachModelIsDetectedAndInitialised) {
  for (const modemsim::ModelProfile& profile : modemsim::ModelProfiles()) {
    SCOPED_TRACE(profile.key);
    // Deactivating the port and resetting the counters and log before each model keeps one model's
    // results out of the next model's checks.
    comm_.SetActive(false);
    afterInit_ = 0;
    logged_.clear();
    StartModem(profile.key);
    Connect();
    // The generic identity matches no driver, so the component falls back to driver 0 and logs
    // that it did.
    if (profile.key == "generic") {
      EXPECT_TRUE(
          Logged("=== Autodetect failed. Use default driver: " + gsm_.GetDriver(0).Caption()));
      continue;
    }
    EXPECT_EQ(gsm_.Driver().Caption(), profile.caption);
    EXPECT_EQ(afterInit_, 1);
    EXPECT_EQ(gsm_.DeviceIMEI(), profile.imei);
    EXPECT_EQ(gsm_.PINStatus(), pinReady);
    EXPECT_EQ(gsm_.SignalQualityMax(), 31);
    EXPECT_FALSE(gsm_.IsBusy());
  }
}

TEST_F(ScriptGsmTest, ADriverWithoutInitialisationFailsInsteadOfReportingReady) {
  // With no drivers loaded there is no initialisation section, so the ready callback must not
  // fire.
  gsm_.DriversClearAll();
  StartModem("simcom-sim340");
  Connect();
  EXPECT_EQ(afterInit_, 0);
  EXPECT_TRUE(Logged("has no initialisation section"));
}

TEST_F(ScriptGsmTest, TheRightPinIsEnteredWhenAsked) {
  StartModem("simcom-sim340", "1234");
  gsm_.SetPIN("1234");
  Connect();
  EXPECT_EQ(afterInit_, 1);
  // PINStatus keeps the state seen before the PIN was entered (pinPIN), not pinReady.
  EXPECT_EQ(gsm_.PINStatus(), pinPIN);
}

// After the first refusal the SIM has 2 tries left. Three more connects leave that count at 2, so
// the refused PIN is not sent again. Only a new SetPIN sends a PIN once more and lets
// initialisation finish.
TEST_F(ScriptGsmTest, ARefusedPinIsNeverSentAgainOnItsOwn) {
  StartModem("simcom-sim340", "1234");
  gsm_.SetPIN("0000");
  Connect();
  EXPECT_EQ(afterInit_, 0);
  EXPECT_TRUE(Logged("Enter PIN/PUK is failed!"));
  int triesLeft = 0;
  for (int i = 0; i < 3; ++i) {  // three more connects
    comm_.SetActive(false);
    Connect();
    modem_->WithWorld([&](modemsim::World& w) { triesLeft = w.sim.pinTriesLeft; });
    EXPECT_EQ(triesLeft, 2);
  }
  EXPECT_FALSE(errors_.empty());
  gsm_.SetPIN("1234");  // a new PIN is entered
  comm_.SetActive(false);
  Connect();
  EXPECT_EQ(afterInit_, 1);
}

TEST_F(ScriptGsmTest, ASimAskingForThePukGetsNothingMore) {
  StartModem("simcom-sim340", "1234");
  modem_->WithWorld([](modemsim::World& w) { w.sim.state = modemsim::SimState::PukRequired; });
  gsm_.SetPIN("1234");
  Connect();
  EXPECT_EQ(afterInit_, 0);
  EXPECT_EQ(gsm_.PINStatus(), pinPUK);
  EXPECT_TRUE(Logged("SIM PUK required"));
  ASSERT_EQ(errors_.size(), 1u);
  int pukTries = 0;
  modem_->WithWorld([&](modemsim::World& w) { pukTries = w.sim.pukTriesLeft; });
  // The PUK tries stay at 10, so nothing was sent to the SIM, and exactly one GSM error is
  // reported.
  EXPECT_EQ(pukTries, 10);
  EXPECT_FALSE(gsm_.IsBusy());
}

class ScriptGsmTrafficTest : public ScriptGsmTest {
 protected:
  void SetUp() override {
    StartModem("simcom-sim340");
    // Each confirmation is paired with the text of its own part. With failAfterFirst_ set, the
    // first confirmation arms a CMS 500 failure on +CMGS, so the second part fails.
    gsm_.OnSmsSent = [this](TScriptGsm&, const std::string& ref, int, sms::TPduSms* s) {
      sent_.push_back({ref, s != nullptr ? platform::Utf16ToUtf8(s->Text()) : "-"});
      if (failAfterFirst_ && sent_.size() == 1)
        modem_->FailCommand("+CMGS", modemsim::Outcome::Cms(500));
    };
    gsm_.OnSmsReceived = [this](TScriptGsm&, const std::string&, int, sms::TPduSms* s) {
      received_.push_back(s != nullptr ? platform::Utf16ToUtf8(s->Text()) : "-");
    };
  }

  std::vector<std::pair<std::string, std::string>> sent_;
  std::vector<std::string> received_;
  bool failAfterFirst_ = false;
};

TEST_F(ScriptGsmTrafficTest, OneAndSeveralPartsGoOutWithTheirOwnLengths) {
  Connect();
  ASSERT_EQ(afterInit_, 1);
  const std::string longText(200, 'x');
  for (const std::string& text : {std::string("Hello"), longText}) {
    SCOPED_TRACE(text.size());
    sent_.clear();
    const std::string ref = gsm_.SmsSendWaitRefID(u"+491701234567", Utf8ToUtf16(text), false);
    EXPECT_FALSE(ref.empty());
    EXPECT_EQ(gsm_.LastSendPartsConfirmed(), gsm_.LastSendPartCount());
    EXPECT_EQ(static_cast<int>(sent_.size()), gsm_.LastSendPartCount());
  }
  std::string joined;
  const std::vector<modemsim::SentSms> out = modem_->Sent();
  // "Hello" goes in one part and the 200-character text in two, making three modem sends. The two
  // later parts join back into the long text.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].text, "Hello");
  for (std::size_t i = 1; i < out.size(); ++i) {
    EXPECT_TRUE(out[i].error.empty()) << out[i].error;
    joined += out[i].text;
  }
  EXPECT_EQ(joined, longText);
}

TEST_F(ScriptGsmTrafficTest, AnErrorInTheMiddleStopsTheRestAndLaterSendsPairRight) {
  Connect();
  failAfterFirst_ = true;
  EXPECT_EQ(gsm_.SmsSendWaitRefID(u"+491701234567", Utf8ToUtf16(std::string(200, 'y')), false), "");
  // One of two parts was confirmed, the modem kept one, and the single error carries the CMS code
  // text " 500".
  EXPECT_EQ(gsm_.LastSendPartsConfirmed(), 1);
  EXPECT_EQ(gsm_.LastSendPartCount(), 2);
  EXPECT_EQ(modem_->Sent().size(), 1u);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], " 500");
  EXPECT_FALSE(gsm_.IsBusy());
  modem_->ClearFailures();
  failAfterFirst_ = false;
  sent_.clear();
  // The next send must be confirmed with its own text "after", not with the unsent second part.
  EXPECT_FALSE(gsm_.SmsSendWaitRefID(u"+491709999999", u"after", false).empty());
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].second, "after");
}

TEST_F(ScriptGsmTrafficTest, ALongMessageReachesTheHandlerOnceWhole) {
  const std::string text = "Grüße " + std::string(300, 'z');
  // Both new-message modes are tried, reconnecting each time so that the mode takes effect at
  // initialisation.
  for (const TgsmNewSmsMode mode : {nsmSkipSave, nsmRead}) {
    SCOPED_TRACE(mode);
    comm_.SetActive(false);
    received_.clear();
    gsm_.SetNewSmsMode(mode);
    Connect();
    ASSERT_EQ(afterInit_ > 0, true);
    modemsim::IncomingSms incoming;
    incoming.text = text;
    const modemsim::DeliveryResult delivered = modem_->DeliverSms(incoming);
    ASSERT_TRUE(delivered.error.empty()) << delivered.error;
    ASSERT_GT(delivered.parts, 1);
    loop_.PumpUntil([&] { return !received_.empty() && !gsm_.IsBusy(); }, 200);
    // Five more pumps with a predicate that never holds give a duplicate report time to arrive
    // before the count is checked.
    loop_.PumpUntil([] { return false; }, 5, std::chrono::milliseconds(0),
                    std::chrono::milliseconds(20));
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0], text);
  }
}

TEST(PhoneBookFile, NamesWithQuotesAndLineBreaksSurviveSaveAndLoad) {
  test::TempPortMap dir;
  const std::filesystem::path file = dir.Dir() / "book.txt";
  TPhoneBook book;
  book.AddRecord(1, u"+4912", u"Anna \"A\"");
  book.AddRecord(2, u"+4934", u"two\r\nlines");
  book.AddRecord(5, u"", u"Bob/M");
  ASSERT_TRUE(book.SaveToFile(file));
  TPhoneBook loaded;
  ASSERT_TRUE(loaded.LoadFromFile(file));
  ASSERT_EQ(loaded.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded.GetPhoneItem(i).Index(), book.GetPhoneItem(i).Index());
    EXPECT_EQ(loaded.GetPhoneItem(i).Phone(), book.GetPhoneItem(i).Phone());
    EXPECT_EQ(loaded.GetPhoneItem(i).Caption(), book.GetPhoneItem(i).Caption());
  }
  // The "/M" suffix is read back on load, so the caption becomes "Bob". Indexes 1, 2 and 5 give
  // the same first free index (4, at position 2) as the in-memory book.
  EXPECT_EQ(loaded.GetPhoneItem(2).Caption(), u"Bob");
  EXPECT_TRUE(loaded.GetPhoneItem(2).IsMatchPattern(u"b*", false, true, true));
  int position = 0;
  EXPECT_EQ(loaded.GetFirstAvailableIndex(position), 4);
  EXPECT_EQ(position, 2);
  // Eleven bytes including a NUL. Loading must fail with an error that mentions binary, and must
  // keep the three records already loaded.
  std::ofstream(file, std::ios::binary) << std::string("1,0,\"a\"\0\"b\"", 11);
  std::string error;
  EXPECT_FALSE(loaded.LoadFromFile(file, &error));
  EXPECT_NE(error.find("binary"), std::string::npos);
  EXPECT_EQ(loaded.Count(), 3);
}

}  // namespace
}  // namespace tavorel::script_driver
