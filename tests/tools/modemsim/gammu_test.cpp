// Debian's gammu, an independent client, uses the simulator as it uses a real modem: it
// identifies it, sends through it (the simulator records what went on the air) and reads and
// deletes the messages stored in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "modem_fixture.h"

namespace tavorel::modemsim {
namespace {

class Gammu : public ModemFixture {
 protected:
  void SetUp() override {
    if (std::system("command -v gammu >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "gammu is not installed (scripts/deps.sh installs it)";
    }
  }

  // Must run before Run or RunBatch: it starts the simulator with the chosen profile and PIN and
  // writes the configuration that points gammu's AT connection at the simulated port.
  void StartFor(const std::string& model = "generic", const std::string& pin = "") {
    ModemOptions options;
    options.profile = *FindModelProfile(model);
    options.pin = pin;
    Start(options, false);
    rc_ = map_.Dir() / "gammurc";
    std::ofstream(rc_) << "[gammu]\ndevice = " << port_->DevicePath() << "\nconnection = at\n";
  }

  // Runs several gammu commands over one connection (gammu's batch mode).
  std::string RunBatch(const std::vector<std::string>& commands, int* status = nullptr) {
    // The file is closed before gammu starts, so all commands are flushed to disk.
    auto batch = map_.Dir() / "batch.txt";
    std::ofstream out(batch);
    for (const auto& command : commands) out << command << "\n";
    out.close();
    return Run("batch '" + batch.string() + "'", status);
  }

  // Runs gammu with `arguments`; returns its output, stdout and stderr together.
  std::string Run(const std::string& arguments, int* status = nullptr) {
    // C.UTF-8 keeps gammu's labels in the form the tests search for and lets Cyrillic text pass;
    // timeout stops a hung run after 120 s; 2>&1 merges stderr into the returned output. Arguments
    // reach the shell as they are, so callers quote their own.
    std::string command =
        "LC_ALL=C.UTF-8 timeout 120 gammu -c '" + rc_.string() + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    // Reads until fread returns 0, at the end of the output.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // pclose gives the wait status, so 0 means gammu exited with 0; a run stopped by timeout
    // yields a nonzero status.
    int rc = pclose(pipe);
    if (status != nullptr) *status = rc;
    return output;
  }

  std::filesystem::path rc_;
};

TEST_F(Gammu, IdentifiesTheSimulator) {
  StartFor();
  int status = -1;
  std::string out = Run("identify", &status);
  EXPECT_EQ(status, 0) << out;
  // The padded labels follow gammu's output layout; the values are those the generic profile
  // reports.
  EXPECT_NE(out.find("Manufacturer         : TAVOREL"), std::string::npos) << out;
  EXPECT_NE(out.find("Firmware             : 1.0.0"), std::string::npos) << out;
  EXPECT_NE(out.find("IMEI                 : 350000000000001"), std::string::npos) << out;
  EXPECT_NE(out.find("SIM IMSI             : 001010123456789"), std::string::npos) << out;
}

TEST_F(Gammu, RecognisesAModelProfile) {
  StartFor("siemens-mc35i");
  std::string out = Run("identify");
  EXPECT_NE(out.find("Manufacturer         : Siemens"), std::string::npos) << out;
  EXPECT_NE(out.find("Model                : MC35i"), std::string::npos) << out;
  EXPECT_NE(out.find("Firmware             : REVISION 02.00"), std::string::npos) << out;
}

TEST_F(Gammu, SecurityStatusAndThePinOfAWavecomModem) {
  // The Wavecom leaves out the OK after every +CPIN: answer; gammu knows the model by that.
  StartFor("wavecom-multiband", "1234");
  int status = -1;
  // A batch keeps all three commands on one connection, so the PIN entered in the second still
  // holds for the third.
  std::string out =
      RunBatch({"getsecuritystatus", "entersecuritycode PIN 1234", "getsecuritystatus"}, &status);
  EXPECT_EQ(status, 0) << out;
  auto waiting = out.find("Waiting for PIN.");
  ASSERT_NE(waiting, std::string::npos) << out;
  // Searching from the first answer's position checks the order: waiting for the PIN before it is
  // entered, nothing to enter after.
  EXPECT_NE(out.find("Nothing to enter.", waiting), std::string::npos) << out;
}

TEST_F(Gammu, ReadsTheNetworkInfo) {
  StartFor();
  // gammu reports registration state 5 here as roaming, for both the circuit and the packet
  // network.
  modem_->SetRegistration(5, "2B3C", "00112233");
  int status = -1;
  std::string out = Run("networkinfo", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Network state        : roaming network"), std::string::npos) << out;
  EXPECT_NE(out.find("LAC 2B3C, CID 00112233"), std::string::npos) << out;
  EXPECT_NE(out.find("Packet network state : roaming network"), std::string::npos) << out;
  EXPECT_NE(out.find("Name in phone        : \"Tavorel Net\""), std::string::npos) << out;
  EXPECT_NE(out.find("GPRS                 : attached"), std::string::npos) << out;
}

TEST_F(Gammu, SendsThroughTheSimulator) {
  StartFor();
  int status = -1;
  // Cyrillic needs UCS-2: 157 characters go in three linked parts; 400 GSM characters too.
  const std::string longText = "Привет " + std::string(150, 'x');
  std::string fourHundred;
  // Each piece is 10 characters, for example "part 3 ok ", so 40 pieces make the 400 checked
  // below.
  for (int i = 0; i < 40; ++i) fourHundred += "part " + std::to_string(i % 10) + " ok ";
  std::string out = RunBatch({"sendsms TEXT +491701234567 -text 'Hello from gammu'",
                              "sendsms TEXT 0301234 -autolen 200 -text '" + longText + "'",
                              "sendsms TEXT +4930123 -autolen 400 -text '" + fourHundred + "'"},
                             &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(fourHundred.size(), 400u);

  auto sent = modem_->Sent();
  // One single message plus three parts for each long text makes 7 records, in sending order.
  ASSERT_EQ(sent.size(), 7u) << out;
  EXPECT_EQ(sent[0].destination, "+491701234567");
  EXPECT_EQ(sent[0].text, "Hello from gammu");
  EXPECT_EQ(sent[0].dcs, 0x00);
  EXPECT_FALSE(sent[0].part.has_value());
  EXPECT_EQ(sent[0].reference, 0);
  EXPECT_NE(out.find("message reference=1"), std::string::npos) << out;
  // The long UCS-2 text went in three linked parts, the 400 characters in three 7-bit parts.
  std::string joined;
  // Each UCS-2 part holds at most 67 characters behind the concatenation header, so the 157
  // characters split 67, 67 and 23; the references 1 to 3 follow the first message's 0, and
  // joining the texts must give back the original.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(sent[i].destination, "0301234");
    EXPECT_EQ(sent[i].reference, static_cast<int>(i));
    EXPECT_EQ(sent[i].dcs, 0x08);
    ASSERT_TRUE(sent[i].part.has_value());
    EXPECT_EQ(sent[i].part->part, i);
    EXPECT_EQ(sent[i].part->total, 3);
    joined += sent[i].text;
  }
  EXPECT_EQ(joined, longText);
  joined.clear();
  // A 7-bit part holds at most 153 characters, so 400 split 153, 153 and 94; part numbers run 1 to
  // 3 as i goes from 4 to 6.
  for (std::size_t i = 4; i < 7; ++i) {
    EXPECT_EQ(sent[i].destination, "+4930123");
    EXPECT_EQ(sent[i].dcs, 0x00);
    ASSERT_TRUE(sent[i].part.has_value());
    EXPECT_EQ(sent[i].part->part, i - 3);
    EXPECT_EQ(sent[i].part->total, 3);
    joined += sent[i].text;
  }
  EXPECT_EQ(joined, fourHundred);
}

TEST_F(Gammu, ReadsAndDeletesStoredMessages) {
  StartFor();
  IncomingSms plain;
  plain.from = "+491701234567";
  plain.text = "Stored hello";
  IncomingSms unicode;
  unicode.from = "+491701234567";
  unicode.text = "Привет";
  unicode.coding = sms::UserDataCoding::kUcs2;
  IncomingSms longOne;
  longOne.from = "Tavorel";
  longOne.text = std::string(150, 'a') + std::string(50, 'b');
  modem_->DeliverSms(plain, Route::Store);
  modem_->DeliverSms(unicode, Route::Store);
  // The plain and Cyrillic texts take slots 1 and 2; 200 GSM characters need two parts of at most
  // 153, stored in 3 and 4.
  EXPECT_EQ(modem_->DeliverSms(longOne, Route::Store).indexes, (std::vector<int>{3, 4}));

  int status = -1;
  std::string out = Run("getallsms", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Stored hello"), std::string::npos) << out;
  EXPECT_NE(out.find("Привет"), std::string::npos) << out;
  EXPECT_NE(out.find("Remote number        : \"+491701234567\""), std::string::npos) << out;
  EXPECT_NE(out.find("Remote number        : \"Tavorel\""), std::string::npos) << out;
  EXPECT_NE(out.find("part 2 of 2"), std::string::npos) << out;
  EXPECT_NE(out.find("4 SMS parts in 4 SMS sequences"), std::string::npos) << out;

  // Only slot 2 is removed, as the remaining indexes show.
  out = Run("deletesms 1 2", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<int> left;
  modem_->WithWorld([&](World& world) {
    for (const auto& [index, message] : world.messageStores.at("SM").Slots()) left.push_back(index);
  });
  EXPECT_EQ(left, (std::vector<int>{1, 3, 4}));

  // Empties the storage; the following listing must count no parts.
  out = Run("deleteallsms 1", &status);
  EXPECT_EQ(status, 0) << out;
  out = Run("getallsms");
  EXPECT_NE(out.find("0 SMS parts in 0 SMS sequences"), std::string::npos) << out;
}

}  // namespace
}  // namespace tavorel::modemsim
