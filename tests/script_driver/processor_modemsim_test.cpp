// The AT processor and the built-in drivers against the simulated modem wearing each of its
// model identities: synchronous and queued runs, an error that stops a queue, time-outs,
// detection through the reply cache, and every model script spoken to its own model.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model_profile.h"
#include "modem.h"
#include "processor_fixture.h"
#include "script_driver/builtin_scripts.h"

namespace tavorel::script_driver {
namespace {

using namespace std::chrono_literals;

class ModemsimProcessorTest : public test::ProcessorFixture {
 protected:
  // Drivers are added in the order BuiltinDrivers lists them, so driver indexes follow that list.
  // The port opens only after every script is loaded.
  void SetUp() override {
    for (const BuiltinDriver& d : BuiltinDrivers()) {
      processor_.AddDriverFromString(std::string(d.caption), FindBuiltinScript(d.resource).value());
    }
    Open();
  }

  // The previous simulator is destroyed before the new one attaches to port_, so only one modem
  // answers at a time. Its pauses run on modemClock_, not on loop_.clock.
  void StartModem(const std::string& model) {
    modem_.reset();
    modemsim::ModemOptions options;
    options.profile = modemsim::FindModelProfile(model).value();
    options.clock = &modemClock_;
    modem_ = std::make_unique<modemsim::Modem>(*port_, std::move(options));
  }

  // The first driver whose caption matches is selected. FAIL() returns from this helper only, so
  // the test goes on with whichever driver was selected before.
  void SelectDriver(const std::string& caption) {
    for (int i = 0; i < processor_.DriverCount(); ++i) {
      if (processor_.GetDriver(i).Caption() == caption) return processor_.SetDriverIndex(i);
    }
    FAIL() << caption;
  }

  // Clearing first keeps sections from an earlier queue out of this run. The seven sections then
  // run in the listed order.
  void QueueInitialisation() {
    processor_.ClearQueue();
    for (const int section : {gsmInit, gsmGetManufacturer, gsmGetModel, gsmGetVersion, gsmGetIMEI,
                              gsmGetSignalStatus, gsmSetPDUMode}) {
      processor_.QueueSection(section);
    }
  }

  platform::ManualClock modemClock_;  // the modem's own pauses
  std::unique_ptr<modemsim::Modem> modem_;
};

TEST_F(ModemsimProcessorTest, SynchronousRunsGiveTheModemsAnswers) {
  StartModem("simcom-sim340");
  SelectDriver("Simcom SIM340");
  EXPECT_TRUE(processor_.RunSection(gsmInit));  // ATE0 among them: no echo from here on
  EXPECT_TRUE(processor_.RunSection(gsmGetModel));
  // The "simcom-sim340" profile is expected to report "SIMCOM_SIM900" as its model.
  EXPECT_EQ(processor_.ReplyLast().sDataUseful, "SIMCOM_SIM900");
  EXPECT_TRUE(processor_.RunSection(gsmGetSignalStatus));
  EXPECT_EQ(processor_.ReplyLast().sDataUseful.rfind("+CSQ: ", 0), 0u);
  // Unlike sDataUseful, the raw reply keeps its CR LF framing and the final OK.
  EXPECT_EQ(processor_.CmdSendAndWaitResult("AT+CGSN<cr>"), "\r\n351000000000136\r\n\r\nOK\r\n");
}

TEST_F(ModemsimProcessorTest, AQueuedInitialisationRunsToItsEnd) {
  StartModem("siemens-mc35i");
  SelectDriver("Siemens M35i[t]");
  QueueInitialisation();
  processor_.StartQueue();
  ASSERT_TRUE(loop_.PumpUntil([&] { return processor_.queueFinished == 1; }));
  // AT, ATZ, ATE0 (still echoed), then the device data.
  const std::vector<std::string> expected = {
      "AT", "ATZ", "ATE0", "SIEMENS", "MC35i", "REVISION 02.00", "351000000000094", "", ""};
  // Nine answers: three lines from the initialisation section (AT, ATZ, ATE0), then one each for
  // manufacturer, model, version, IMEI, signal and PDU mode. The signal entry is checked by prefix
  // only, because its numbers vary.
  ASSERT_EQ(processor_.answered.size(), expected.size());
  EXPECT_EQ(processor_.answered[3], expected[3]);
  EXPECT_EQ(processor_.answered[4], expected[4]);
  EXPECT_EQ(processor_.answered[5], expected[5]);
  EXPECT_EQ(processor_.answered[6], expected[6]);
  EXPECT_EQ(processor_.answered[7].rfind("+CSQ: ", 0), 0u);
  // One modem line per answer shows that no command was repeated.
  EXPECT_EQ(modem_->LinesHandled(), 9u);
}

TEST_F(ModemsimProcessorTest, AnErrorStopsTheQueueThere) {
  StartModem("siemens-mc35i");
  SelectDriver("Siemens M35i[t]");
  modem_->FailCommand("+CGMM", modemsim::Outcome::Error());
  QueueInitialisation();
  processor_.StartQueue();
  ASSERT_TRUE(loop_.PumpUntil([&] { return processor_.ATState() == atIdle; }));
  EXPECT_EQ(processor_.queueFinished, 0);
  EXPECT_TRUE(processor_.ReplyLast().IsError());
  // Only five lines reach the modem, so nothing after the failed +CGMM is sent, and queueFinished
  // stays 0.
  EXPECT_EQ(modem_->LinesHandled(), 5u);  // AT, ATZ, ATE0, +CGMI, +CGMM
  EXPECT_TRUE(Logged("AT: ERROR Returned !!! \r\nERROR\r\n"));
}

TEST_F(ModemsimProcessorTest, ASilentModemTimesOut) {
  StartModem("zte");
  SelectDriver("ZTE");
  modem_->SetSilent(true);
  loop_.ExpectSilence();
  const std::uint64_t before = loop_.clock.TickCount();
  EXPECT_FALSE(processor_.RunSection(gsmGetModel));
  // RunSection blocks until the 7000 ms time-out has passed on the loop clock.
  EXPECT_GE(loop_.clock.TickCount() - before, 7000u);
  EXPECT_TRUE(processor_.ReplyLast().sData.empty());
  EXPECT_TRUE(Logged("AT: Timeout!!! 7000 ms \"\""));
  QueueInitialisation();
  processor_.StartQueue();
  // The queued run must also end idle without finishing, just as the synchronous run failed.
  loop_.PumpUntil([&] { return processor_.ATState() == atIdle; }, 200, 50ms, 0ms);
  EXPECT_EQ(processor_.ATState(), atIdle);
  EXPECT_EQ(processor_.queueFinished, 0);
}

TEST_F(ModemsimProcessorTest, DetectionAsksEachDistinctCommandOnce) {
  StartModem("huawei-e220");
  // Drivers that ask the same detection command share one cached reply, so the modem sees each
  // command once.
  EXPECT_EQ(processor_.DetectAll(), (std::vector<std::string>{"Huawei E220"}));
  EXPECT_EQ(modem_->LinesHandled(), 2u);  // AT+CGMI and AT+CGMM, for all 18 drivers
}

// Each model's detection replies pass its own driver and no other; the simulator's own
// identity passes none.
TEST_F(ModemsimProcessorTest, EachModelIsDetectedByItsOwnDriverOnly) {
  for (const modemsim::ModelProfile& profile : modemsim::ModelProfiles()) {
    SCOPED_TRACE(profile.key);
    StartModem(profile.key);
    const std::vector<std::string> passed = processor_.DetectAll();
    if (profile.key == "generic") {
      EXPECT_TRUE(passed.empty());
      EXPECT_EQ(modem_->LinesHandled(), 1u);  // no driver passed line 1: AT+CGMM is never asked
    } else {
      EXPECT_EQ(passed, (std::vector<std::string>{profile.caption}));
      EXPECT_EQ(modem_->LinesHandled(), 2u);
    }
  }
}

// Every section of each model script that the simulator can answer, spoken to the simulator
// wearing that model: each line is answered by the reply the script expects.
TEST_F(ModemsimProcessorTest, EachModelScriptIsSpokenByItsModel) {
  // These values fill the placeholders of the sections. RequestUSSD7bit is PackSeptetsHex("*100#")
  // and PhBkNameU is TextToUcs2Hex(u"Anna"), matching RequestUSSD and PhBkName.
  processor_.values = {{"SMSrmem", "SM"},
                       {"SMSwmem", "SM"},
                       {"SMSsmem", "SM"},
                       {"SmsStatus", "4"},
                       {"PhBkMem", "SM"},
                       {"PhBkRecNo", "1"},
                       {"PhBkPhone", "+4912"},
                       {"PhBkName", "Anna"},
                       {"PhBkNameU", "0041006E006E0061"},
                       {"RequestUSSD", "*100#"},
                       {"RequestUSSD7bit", "AA180C3602"}};
  const int sections[] = {gsmInit,
                          gsmGetManufacturer,
                          gsmGetModel,
                          gsmGetVersion,
                          gsmGetIMEI,
                          gsmGetIMSI,
                          gsmGetPINStatus,
                          gsmGetSMSMem,
                          gsmSetSMSMem,
                          gsmGetBatteryStatus,
                          gsmGetSignalStatus,
                          gsmSetPDUMode,
                          gsmSMSNotifyEnable,
                          gsmSMSNotifyDirect,
                          gsmRingNotifyEnable,
                          gsmSMSList,
                          gsmSetPhoneBookMem,
                          gsmGetPhoneBookMem,
                          gsmGetPhoneBookMemRange,
                          gsmPhoneBookWrite,
                          gsmPhoneBookRead,
                          gsmPhoneBookDel,
                          gsmRequestUSSD,
                          gsmSetTextMode,
                          gsmCallHungup};
  for (const modemsim::ModelProfile& profile : modemsim::ModelProfiles()) {
    if (profile.key == "generic") continue;
    SCOPED_TRACE(profile.key);
    StartModem(profile.key);
    SelectDriver(profile.caption);
    for (const int section : sections) {
      // Sections that this driver does not define are skipped rather than counted as failures.
      if (processor_.Driver().FindCommand(section, 1) < 0) continue;
      EXPECT_TRUE(processor_.RunSection(section))
          << ScriptSectionName(section) << ": " << processor_.ReplyLast().sData;
    }
    // At least 30 lines per model show that most sections were actually spoken.
    EXPECT_GE(modem_->LinesHandled(), 30u);
  }
}

}  // namespace
}  // namespace tavorel::script_driver
