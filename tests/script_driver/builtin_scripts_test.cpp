// The built-in scripts: all 22 load, the shared ones hold what every model relies on, and
// every model script follows the plan (detection, sections the component knows).

#include "script_driver/builtin_scripts.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "support/comm_loop.h"
#include "test_processor.h"

namespace tavorel::script_driver {
namespace {

// Loads the named built-in script into a fresh driver. A missing name records a failure and loads
// an empty string instead of throwing, so the caller's own checks still run and report.
std::unique_ptr<TCustomATDriver> LoadedResource(std::string_view name) {
  auto driver = std::make_unique<TCustomATDriver>();
  const auto text = FindBuiltinScript(name);
  EXPECT_TRUE(text.has_value()) << name;
  EXPECT_TRUE(driver->LoadFromString(text.value_or("")));
  return driver;
}

// Both the upper-case and the differently cased names are found, so lookup ignores case. Every
// file is either one of the four shared scripts or the resource named by some driver in
// BuiltinDrivers, and each begins with a "; " comment line.
TEST(BuiltinScripts, TwentyTwoScriptsFoundWithoutRegardToCase) {
  EXPECT_EQ(BuiltinScripts().size(), 22u);
  EXPECT_TRUE(FindBuiltinScript("GSMDRV_SIMCOM_SIM340"));
  EXPECT_TRUE(FindBuiltinScript("gsmdrv_gsm_pin"));
  EXPECT_FALSE(FindBuiltinScript("gsmdrv_nothing"));
  std::set<std::string> resources;
  for (const BuiltinDriver& d : BuiltinDrivers()) resources.insert(std::string(d.resource));
  for (const BuiltinScriptFile& file : BuiltinScripts()) {
    const bool shared = file.name == "gsmdrv_AT_responses" || file.name == "gsmdrv_GSM_Common" ||
                        file.name == "gsmdrv_GSM_PIN" || file.name == "gsmdrv_GSM_diagnostic";
    EXPECT_TRUE(shared || resources.count(std::string(file.name)) == 1) << file.name;
    // Each file says first where its replies come from.
    EXPECT_TRUE(file.text.starts_with("; ")) << file.name;
  }
}

// The shared results come in file order. ERROR and COMMAND NOT SUPPORT share tag 3, and every line
// has order 1.
TEST(BuiltinScripts, SharedScriptsHoldTheirLinesInOrder) {
  const auto resultsPtr = LoadedResource("gsmdrv_AT_responses");
  const TCustomATDriver& results = *resultsPtr;
  const std::pair<const char*, int> expected[] = {{"OK", 0},
                                                  {"RINGING", 1},
                                                  {"CONNECT", 2},
                                                  {"ERROR", 3},
                                                  {"COMMAND NOT SUPPORT", 3},
                                                  {"NO CARRIER", 4},
                                                  {"NO DIALTONE", 5},
                                                  {"BUSY", 6},
                                                  {"NO ANSWER", 7},
                                                  {"RING", 8}};
  ASSERT_EQ(results.ResponseCount(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(results.GetResponse(i).Str(), std::string("\r\n") + expected[i].first + "\r\n");
    EXPECT_EQ(results.GetResponse(i).Tag, expected[i].second);
    EXPECT_EQ(results.GetResponse(i).iOrder, 1);
  }

  // All seven PIN responses carry tag 0. Command index 1 is the line that sends the PIN
  // placeholder.
  const auto pinPtr = LoadedResource("gsmdrv_GSM_PIN");
  const TCustomATDriver& pin = *pinPtr;
  ASSERT_EQ(pin.ResponseCount(), 7);
  EXPECT_EQ(pin.GetResponse(2).Str(), "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(pin.GetResponse(i).Tag, 0);
  EXPECT_EQ(pin.GetCommands(1).fCommand, "AT+CPIN=<PIN><cr>");

  // The 42 diagnostic commands are numbered from 1, so the last one has order 42.
  const auto diagnosticPtr = LoadedResource("gsmdrv_GSM_diagnostic");
  const TCustomATDriver& diagnostic = *diagnosticPtr;
  ASSERT_EQ(diagnostic.CommandCount(), 42);
  EXPECT_EQ(diagnostic.GetCommands(0).fCommand, "ATI<cr>");
  EXPECT_EQ(diagnostic.GetCommands(8).fCommand, "ATI7<cr>");
  EXPECT_EQ(diagnostic.GetCommands(41).fCommand, "AT+CLAC<cr>");
  EXPECT_EQ(diagnostic.GetCommands(41).idOrder, 42);

  const auto commonPtr = LoadedResource("gsmdrv_GSM_Common");
  const TCustomATDriver& common = *commonPtr;
  ASSERT_EQ(common.CommandCount(), 24);
  const TATCommand& length = common.GetCommands(13);
  EXPECT_EQ(length.fName, "gsmSendSMSPdu");
  EXPECT_EQ(length.fCommand, "AT+CMGS=<SMSLen><cr>");
  EXPECT_EQ(length.idOrder, 2);
  EXPECT_EQ(length.idExpectedReply, 101);
}

// Loads every built-in driver under its caption. value() throws if a listed resource is missing,
// which fails SetUp.
class BuiltinDriversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const BuiltinDriver& d : BuiltinDrivers()) {
      processor_.AddDriverFromString(std::string(d.caption), FindBuiltinScript(d.resource).value());
    }
  }
  test::CommLoop loop_;
  test::TestProcessor processor_{loop_.env};
};

TEST_F(BuiltinDriversTest, EveryModelFollowsThePlan) {
  int withBattery = 0;
  int packedUssd = 0;
  for (int i = 0; i < processor_.DriverCount(); ++i) {
    const TCustomATDriver& d = processor_.GetDriver(i);
    SCOPED_TRACE(d.Caption());
    for (const int line : {1, 2}) {
      const int at = d.FindCommand(gsmDetect, line);
      ASSERT_GE(at, 0);
      EXPECT_EQ(d.GetCommands(at).idExpectedReply, 109);
    }
    EXPECT_LT(d.FindCommand(gsmDetect, 3), 0);
    std::set<int> detectionOrders;
    for (int r = 0; r < d.ResponseCount(); ++r) {
      if (d.GetResponse(r).Tag == 109) detectionOrders.insert(d.GetResponse(r).iOrder);
    }
    EXPECT_EQ(detectionOrders, (std::set<int>{1, 2}));
    for (int c = 0; c < d.CommandCount(); ++c)
      EXPECT_NE(d.GetCommands(c).idCmd, 0) << d.GetCommands(c).fName;
    for (int s = 0; s < d.SettingCount(); ++s) EXPECT_NE(d.GetSettings(s).idCmd, 0);
    // The shared scripts are in: diagnostics, common commands, the final results.
    EXPECT_GE(d.FindCommand(gsmDiagnostics, 42), 0);
    EXPECT_GE(d.FindCommand(gsmSendSMSPdu, 3), 0);
    EXPECT_GE(d.FindCommand(gsmGetPINStatus, 1), 0);
    EXPECT_GE(d.FindCommand(gsmInit, 1), 0);
    EXPECT_GE(d.IndexOfSetting(gsmPhoneBookMem, 0), 0);
    // After loading, RINGING leads and the OK-class replies follow.
    EXPECT_EQ(d.GetResponse(0).Tag, 1);
    if (d.FindCommand(gsmGetBatteryStatus, 1) >= 0) ++withBattery;
    const int ussd = d.FindCommand(gsmRequestUSSD, 1);
    ASSERT_GE(ussd, 0);
    if (d.GetCommands(ussd).fCommand.find("<RequestUSSD7bit>") != std::string::npos) ++packedUssd;
  }
  EXPECT_EQ(withBattery, 11);
  EXPECT_EQ(packedUssd, 1);
}

// The telling example laid out for the SIM340, line by line.
TEST(BuiltinScripts, Sim340ScriptAsLaidOut) {
  // The nine settings must appear in this order, each with its name, its order and its value.
  const auto simPtr = LoadedResource("gsmdrv_Simcom_SIM340");
  const TCustomATDriver& sim = *simPtr;
  const char* settings[][3] = {{"gsmSMSMemWrite", "1", "SM"},  {"gsmSMSMemRead", "1", "SM"},
                               {"gsmSMSMemSpec", "1", "SM"},   {"gsmPhoneBookMem", "0", "SM"},
                               {"gsmPhoneBookMem", "1", "DC"}, {"gsmPhoneBookMem", "2", "LD"},
                               {"gsmPhoneBookMem", "3", "FD"}, {"gsmPhoneBookMem", "4", "MC"},
                               {"gsmPhoneBookMem", "5", "ON"}};
  ASSERT_EQ(sim.SettingCount(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(sim.GetSettings(i).fName, settings[i][0]);
    EXPECT_EQ(sim.GetSettings(i).idOrder, std::stoi(settings[i][1]));
    EXPECT_EQ(sim.GetSettings(i).fCommand, settings[i][2]);
  }
  // The bytes of setting 5, the gsmPhoneBookMem entry with order 1 and value "DC".
  EXPECT_EQ(sim.GetSettings(5).Data, (std::array<std::uint8_t, 8>{1, 103, 105, 106, 0, 0, 0, 0}));
  // Shared responses first (10 + 7 PIN), then the model's own in script order.
  const std::pair<const char*, int> own[] = {
      {"\r\n>", 101},           {"\r\n+CMGS:", 102},
      {"\r\n+CMS ERROR:", 103}, {"\r\n+CMTI:", 104},
      {"\r\n+CMT:", 107},       {"\r\n+CLIP:", 105},
      {"\r\n+CRING:", 106},     {"\r\n+CMGL:", 106},
      {"\r\n+CUSD:", 112},      {"\r\nSIMCOM_Ltd\r\n\r\nOK\r\n", 109}};
  // The model's own responses start at index 17, after the 10 shared results and the 7 PIN
  // responses.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(sim.GetResponse(17 + i).Str(), own[i].first);
    EXPECT_EQ(sim.GetResponse(17 + i).Tag, own[i].second);
  }
  // Index 21 is 17 + 4, the fifth own entry, "+CMT:". Index 25 is 17 + 8, "+CUSD:".
  EXPECT_EQ(sim.GetResponse(21).Data, 1);  // +CMT:
  EXPECT_EQ(sim.GetResponse(25).Data, 1);  // +CUSD:
  const TATCommand& ussd = sim.GetCommands(sim.CommandCount() - 1);
  EXPECT_EQ(ussd.fName, "gsmRequestUSSD");
  EXPECT_EQ(ussd.fCommand, "AT+CUSD=1,<q><RequestUSSD><q>,0<cr>");
  EXPECT_EQ(ussd.idOrder, 1);
}

}  // namespace
}  // namespace tavorel::script_driver
