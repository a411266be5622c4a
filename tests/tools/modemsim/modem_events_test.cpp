// What a terminal sees when the world around the modem acts: incoming messages (stored or
// delivered directly, one or several parts, any coding), status reports, calls, USSD, signal
// and battery. The PDUs below were worked out by hand from the TPDU layout.
#include <gtest/gtest.h>

#include <functional>

#include "modem_fixture.h"

namespace tavorel::modemsim {
namespace {

// "Hi" from +491701234567 via +447785016005, sent 26/12/12 10:30:00 +01:00: 21 TPDU octets.
const std::string kHiDeliver = "0791447758100650040C9194711032547600006221210103004002C834";
// Status report for reference 7 to +491701234567, delivered (TP-ST 0) five seconds later.
const std::string kReport = "079144775810065006070C91947110325476622121010300406221210103504000";

// Base message for most cases; its timestamp comes from the fixture's clock, which the expected
// strings place at 26/12/12 10:30:00.
IncomingSms Hi() {
  IncomingSms sms;
  sms.from = "+491701234567";
  sms.text = "Hi";
  return sms;
}

// The zone field counts quarter hours, so 4 is the +04 in text mode, one hour ahead as in winter
// in the fixed zone; the reference 7 reappears in the text-mode report.
StatusReportSpec Report() {
  StatusReportSpec report;
  report.reference = 7;
  report.recipient = "+491701234567";
  report.sent = NetworkTime{{2026, 12, 12, 10, 30, 0, 0}, 4};
  report.done = NetworkTime{{2026, 12, 12, 10, 30, 5, 0}, 4};
  return report;
}

// One scenario: the setup commands, the event applied to the modem, and the exact bytes it must
// make the modem print.
struct EventCase {
  const char* name;
  std::vector<std::string> setup;  // command lines sent first (echo is off)
  std::function<void(Modem&)> event;
  std::string expected;  // the unsolicited bytes, exactly
};

class ModemEvents : public ModemFixture {};

TEST_F(ModemEvents, EachEventShowsTheExactBytes) {
  const EventCase cases[] = {
      {"stored message, +CMTI",
       {"AT+CNMI=2,1,0,0,0"},
       [](Modem& m) { m.DeliverSms(Hi()); },
       "\r\n+CMTI: \"SM\",1\r\n"},
      {"stored message into the <mem3> storage",
       {"AT+CPMS=\"SM\",\"SM\",\"ME\";+CNMI=1,1"},
       [](Modem& m) { m.DeliverSms(Hi()); },
       "\r\n+CMTI: \"ME\",1\r\n"},
      {"no indications: stored silently",
       {"AT+CNMI=0,0,0,0,0"},
       [](Modem& m) { m.DeliverSms(Hi()); },
       ""},
      {"direct delivery in PDU mode, +CMT",
       {"AT+CNMI=2,2,0,0,0"},
       [](Modem& m) { m.DeliverSms(Hi()); },
       "\r\n+CMT: ,21\r\n" + kHiDeliver + "\r\n"},
      {"direct delivery in text mode",
       {"AT+CMGF=1;+CNMI=2,2"},
       [](Modem& m) { m.DeliverSms(Hi()); },
       "\r\n+CMT: \"+491701234567\",,\"26/12/12,10:30:00+04\"\r\nHi\r\n"},
      {"direct delivery in text mode with header",
       {"AT+CMGF=1;+CSDH=1;+CNMI=2,2"},
       [](Modem& m) { m.DeliverSms(Hi()); },
       "\r\n+CMT: \"+491701234567\",,\"26/12/12,10:30:00+04\",145,4,0,0,\"+447785016005\",145,2"
       "\r\nHi\r\n"},
      {"direct delivery forced while indications say store",
       {"AT+CNMI=2,1"},
       [](Modem& m) { m.DeliverSms(Hi(), Route::Direct); },
       "\r\n+CMT: ,21\r\n" + kHiDeliver + "\r\n"},
      {"three parts stored",
       {"AT+CNMI=2,1"},
       [](Modem& m) {
         // 400 characters need three 7-bit parts of at most 153, stored in slots 1 to 3, each with
         // its own +CMTI.
         IncomingSms sms = Hi();
         sms.text = std::string(400, 'x');
         EXPECT_EQ(m.DeliverSms(sms).indexes, (std::vector<int>{1, 2, 3}));
       },
       "\r\n+CMTI: \"SM\",1\r\n\r\n+CMTI: \"SM\",2\r\n\r\n+CMTI: \"SM\",3\r\n"},
      {"UCS-2 text in text mode shows hex",
       {"AT+CMGF=1;+CNMI=2,2"},
       [](Modem& m) {
         IncomingSms sms = Hi();
         // Text mode shows UCS-2 as hex, four digits per character: Ж is U+0416.
         sms.text = "Ж";
         sms.coding = sms::UserDataCoding::kUcs2;
         m.DeliverSms(sms);
       },
       "\r\n+CMT: \"+491701234567\",,\"26/12/12,10:30:00+04\"\r\n0416\r\n"},
      {"status report, +CDS in PDU mode",
       {"AT+CNMI=2,1,0,1,0"},
       [](Modem& m) { m.DeliverStatusReport(Report()); },
       "\r\n+CDS: 25\r\n" + kReport + "\r\n"},
      {"status report in text mode",
       {"AT+CMGF=1;+CNMI=2,1,0,1,0"},
       [](Modem& m) { m.DeliverStatusReport(Report()); },
       "\r\n+CDS: 6,7,\"+491701234567\",145,\"26/12/12,10:30:00+04\",\"26/12/12,10:30:05+04\",0"
       "\r\n"},
      {"status report stored, +CDSI",
       {"AT+CNMI=2,1,0,2,0"},
       [](Modem& m) { m.DeliverStatusReport(Report()); },
       "\r\n+CDSI: \"SR\",1\r\n"},
      {"status reports off",
       {"AT+CNMI=2,1,0,0,0"},
       [](Modem& m) { EXPECT_FALSE(m.DeliverStatusReport(Report()).error.empty()); },
       ""},
      {"call without caller id",
       {},
       [](Modem& m) { m.IncomingCall("+491701234567"); },
       "\r\nRING\r\n"},
      {"call with caller id",
       {"AT+CLIP=1"},
       [](Modem& m) { m.IncomingCall("+491701234567"); },
       "\r\nRING\r\n\r\n+CLIP: \"+491701234567\",145,,,,0\r\n"},
      {"call with extended ring report",
       {"AT+CLIP=1;+CRC=1"},
       [](Modem& m) { m.IncomingCall("0301234"); },
       "\r\n+CRING: VOICE\r\n\r\n+CLIP: \"0301234\",129,,,,0\r\n"},
      {"caller withheld the number",
       {"AT+CLIP=1"},
       [](Modem& m) { m.IncomingCall(""); },
       "\r\nRING\r\n\r\n+CLIP: \"\",128,,,,1\r\n"},
      {"second ring, then the caller hangs up",
       {},
       [](Modem& m) {
         // The call rings once on arrival and again on Ring; after the hang-up a Ring prints
         // nothing and NO CARRIER is reported.
         m.IncomingCall("1");
         m.Ring();
         m.RemoteHangUp();
         m.Ring();  // nothing rings any more
       },
       "\r\nRING\r\n\r\nRING\r\n\r\nNO CARRIER\r\n"},
      {"network USSD with result codes on",
       {"AT+CUSD=1"},
       [](Modem& m) { m.NetworkUssd("Hello"); },
       "\r\n+CUSD: 0,\"Hello\",15\r\n"},
      {"network USSD with result codes off", {}, [](Modem& m) { m.NetworkUssd("Hello"); }, ""},
  };
  // Each case rebuilds modem and terminal, so no setting or held indication carries into the next
  // case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh modem per case.
    modem_.reset();
    terminal_.reset();
    Start();
    // Echo is off, so the replies compared below hold no copy of the command; the setup replies
    // are not checked.
    Command("ATE0\r");
    for (const auto& line : c.setup) Command(line + "\r");
    c.event(*modem_);
    // Whatever the event printed comes before the answer to this AT.
    EXPECT_EQ(Command("AT\r"), c.expected + "\r\nOK\r\n");
  }
}

// The fixed zone is one hour ahead in winter, so 10:30:00 shows +04; 61 s later it is 10:31:01.
// Two hundred days on is 27/06/30, in summer time: +08, and the local hour moves to 11.
TEST_F(ModemEvents, TimeStampsComeFromTheClockInTheLocalZone) {
  Start();
  Command("ATE0;+CMGF=1;+CNMI=2,2,0,1\r");
  modem_->DeliverSms(Hi());
  EXPECT_EQ(Command("AT\r"),
            "\r\n+CMT: \"+491701234567\",,\"26/12/12,10:30:00+04\"\r\nHi\r\n\r\nOK\r\n");
  clock_.Advance(std::chrono::seconds(61));
  modem_->DeliverSms(Hi());
  EXPECT_EQ(Command("AT\r"),
            "\r\n+CMT: \"+491701234567\",,\"26/12/12,10:31:01+04\"\r\nHi\r\n\r\nOK\r\n");
  clock_.Advance(std::chrono::hours(24 * 200));  // summer time
  modem_->DeliverSms(Hi());
  EXPECT_EQ(Command("AT\r"),
            "\r\n+CMT: \"+491701234567\",,\"27/06/30,11:31:01+08\"\r\nHi\r\n\r\nOK\r\n");
  // A status report: sent when the message went, delivered when the report comes.
  Command("AT+CMGS=\"+491701234567\"\r", "> ");
  Command("Hello\x1a");
  clock_.Advance(std::chrono::seconds(5));
  // With no times given, the report takes its sent time from when the message went and its done
  // time from the clock, five seconds later.
  StatusReportSpec report;
  report.reference = 0;
  report.recipient = "+491701234567";
  modem_->DeliverStatusReport(report);
  EXPECT_EQ(Command("AT\r"),
            "\r\n+CDS: 6,0,\"+491701234567\",145,\"27/06/30,11:31:01+08\","
            "\"27/06/30,11:31:06+08\",0\r\n\r\nOK\r\n");
}

TEST_F(ModemEvents, RegistrationChangesAreReportedAsAsked) {
  Start();
  // +CREG=2 reports state, area and cell, while +CGREG=1 reports only the state, so a change of
  // cell alone raises only +CREG.
  Command("ATE0;+CREG=2;+CGREG=1\r");
  modem_->SetRegistration(5, "2B3C", "00112233");
  EXPECT_EQ(Command("AT\r"), "\r\n+CREG: 5,\"2B3C\",\"00112233\"\r\n\r\n+CGREG: 5\r\n\r\nOK\r\n");
  modem_->SetRegistration(5, "2B3D", "00112234");  // a new cell only +CREG=2 tells
  EXPECT_EQ(Command("AT\r"), "\r\n+CREG: 5,\"2B3D\",\"00112234\"\r\n\r\nOK\r\n");
  modem_->SetRegistration(2);
  // The change to 2 is reported by both before the query's own answer, which carries the mode 2
  // first.
  EXPECT_EQ(Command("AT+CREG?\r"), "\r\n+CREG: 2\r\n\r\n+CGREG: 2\r\n\r\n+CREG: 2,2\r\n\r\nOK\r\n");
}

TEST_F(ModemEvents, ADirectMessageUnderPhase2PlusWaitsForItsAcknowledgement) {
  Start();
  // +CSMS=1 selects phase 2+, where a directly delivered message must be acknowledged with +CNMA.
  Command("ATE0;+CSMS=1;+CNMI=2,2\r");
  modem_->DeliverSms(Hi());
  EXPECT_EQ(Command("AT+CNMA\r"), "\r\n+CMT: ,21\r\n" + kHiDeliver + "\r\n\r\nOK\r\n");
  // With nothing left to acknowledge, a second +CNMA is refused with +CMS ERROR: 340.
  EXPECT_EQ(Command("AT+CNMA\r", "\r\n+CMS ERROR: 340\r\n"), "\r\n+CMS ERROR: 340\r\n");
}

TEST_F(ModemEvents, CallAnsweredByTheTerminalOrAutomatically) {
  Start();
  Command("ATE0\r");
  modem_->IncomingCall("+491701234567");
  // The RING printed before ATA comes ahead of its OK; ATH then ends the answered call.
  EXPECT_EQ(Command("ATA\r"), "\r\nRING\r\n\r\nOK\r\n");
  EXPECT_EQ(Command("ATH\r"), "\r\nOK\r\n");
  // With S0=2 the call rings on arrival and on the first Ring and is answered there, so the second
  // Ring prints nothing.
  Command("ATS0=2\r");
  modem_->IncomingCall("+491701234567");
  modem_->Ring();
  modem_->Ring();  // answered after two rings: no third
  EXPECT_EQ(Command("AT\r"), "\r\nRING\r\n\r\nRING\r\n\r\nOK\r\n");
}

TEST_F(ModemEvents, IndicationsHeldInModeZeroComeWhenIndicationsStart) {
  struct Case {
    const char* enable;
    std::string expected;
  };
  // Mode 0 holds indications; turning them on with <bfr> 0 sends the held ones right after the OK.
  const Case cases[] = {
      {"AT+CNMI=2,1,0,0,0\r", "\r\nOK\r\n\r\n+CMTI: \"SM\",1\r\n\r\n+CMTI: \"SM\",2\r\n"},
      {"AT+CNMI=2,1,0,0,1\r", "\r\nOK\r\n"},  // <bfr> 1: the held ones are dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.enable);
    modem_.reset();
    Start();
    Command("ATE0;+CNMI=0,1\r");
    modem_->DeliverSms(Hi());
    modem_->DeliverSms(Hi());
    EXPECT_EQ(Command("AT\r"), "\r\nOK\r\n");  // held
    // Sent and read up to the expected text rather than through Command, because the held
    // indications follow the OK.
    terminal_->Send(c.enable);
    EXPECT_EQ(terminal_->ReadUntil(c.expected), c.expected);
    // Switching off and on again prints nothing, so the first switch-on emptied the held
    // indications in both cases.
    EXPECT_EQ(Command("AT+CNMI=0;+CNMI=2\r"), "\r\nOK\r\n");  // nothing held twice
  }
}

TEST_F(ModemEvents, StoredMessageIsReadBack) {
  Start();
  Command("ATE0\r");
  modem_->DeliverSms(Hi(), Route::Store);
  // The stored message reads back as the same PDU that direct delivery shows, with status 0 for
  // received unread.
  EXPECT_EQ(Command("AT+CMGR=1\r"), "\r\n+CMGR: 0,,21\r\n" + kHiDeliver + "\r\n\r\nOK\r\n");
}

TEST_F(ModemEvents, SignalAndBatteryChanges) {
  Start();
  Command("ATE0\r");
  modem_->SetSignal(9, 0);
  modem_->SetBattery(1, 35);
  EXPECT_EQ(Command("AT+CSQ;+CBC\r"), "\r\n+CSQ: 9,0\r\n\r\n+CBC: 1,35\r\n\r\nOK\r\n");
}

TEST(DeliverPdus, AMessageHasAtMost255Parts) {
  IncomingSms sms;
  // 255 parts of 153 characters is 39015 characters, the most that fits; one more character needs
  // a 256th part and must throw.
  sms.text = std::string(255 * 153, 'x');
  auto pdus = BuildDeliverPdus(sms, 7, NetworkTime{});
  ASSERT_EQ(pdus.size(), 255u);
  MessageView last = ReadMessage(pdus.back());
  ASSERT_TRUE(last.part.has_value());
  EXPECT_EQ(last.part->part, 255);
  EXPECT_EQ(last.part->total, 255);
  sms.text += "y";
  // ADD_FAILURE runs only if no exception was thrown.
  try {
    BuildDeliverPdus(sms, 7, NetworkTime{});
    ADD_FAILURE() << "256 parts were built";
  } catch (const sms::PduError& error) {
    EXPECT_STREQ(error.what(), "the text needs 256 parts; a message has at most 255");
  }
}

TEST_F(ModemEvents, FullStorageLosesNothingSilently) {
  Start();
  // A storage with room for two messages replaces the default SM store.
  modem_->WithWorld([](World& world) { world.messageStores.at("SM") = MessageStore(2); });
  EXPECT_TRUE(modem_->DeliverSms(Hi()).error.empty());
  // Two parts with room for one: all parts or none.
  IncomingSms twoParts = Hi();
  twoParts.text = std::string(200, 'x');
  // One slot is left and the text needs two 7-bit parts (153 + 47), so the whole message is
  // refused.
  DeliveryResult result = modem_->DeliverSms(twoParts);
  EXPECT_EQ(result.error, "storage SM has room for 1 of the 2 parts");
  EXPECT_TRUE(result.indexes.empty());
  EXPECT_TRUE(modem_->DeliverSms(Hi()).error.empty());
  result = modem_->DeliverSms(Hi());
  EXPECT_EQ(result.error, "storage SM full");
  EXPECT_TRUE(result.indexes.empty());
  int used = 0;
  // Two used slots show that the refused deliveries left no partial parts behind.
  modem_->WithWorld([&](World& world) { used = world.messageStores.at("SM").Used(); });
  EXPECT_EQ(used, 2);
}

}  // namespace
}  // namespace tavorel::modemsim
