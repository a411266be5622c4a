// The running tool's control commands reach the modem and the terminal sees their effect.
#include "control_commands.h"

#include <gtest/gtest.h>

#include "modem_fixture.h"

namespace tavorel::modemsim {
namespace {

// This fixture only names the tests; Start, Command, modem_ and terminal_ all come from
// ModemFixture.
class ControlCommands : public ModemFixture {};

TEST_F(ControlCommands, EventsAndFaultsInWords) {
  struct Case {
    const char* line;
    const char* output;
    const char* terminalSees;  // before the OK of a following AT
  };
  // Because each case starts on a fresh modem, a stored sms always lands at index 1 and is
  // announced with +CMTI. With --direct the PDU is delivered in +CMT instead. A refused address or
  // a usage error prints its reason but sends nothing to the terminal.
  const Case cases[] = {
      {"sms +491701234567 Hello there", "delivered in 1 part(s), stored at 1\n",
       "\r\n+CMTI: \"SM\",1\r\n"},
      {"sms --direct --ucs2 +491701234567 Hi", "delivered in 1 part(s)\n",
       "\r\n+CMT: ,23\r\n0791447758100650040C919471103254760008622121010300400400480069\r\n"},
      {"sms --bogus 1 x", "unknown option --bogus\n", ""},
      {"sms *100# x", "delivered in 1 part(s), stored at 1\n", "\r\n+CMTI: \"SM\",1\r\n"},
      {"sms TavorelNetwork x",
       "not delivered: alphanumeric address longer than 11 characters: TavorelNetwork\n", ""},
      {"sms +123456789012345678901 x",
       "not delivered: address longer than 20 digits: +123456789012345678901\n", ""},
      {"report 7 TavorelNetwork",
       "not delivered: alphanumeric address longer than 11 characters: TavorelNetwork\n", ""},
      {"sms", "usage: sms [options] FROM TEXT...\n", ""},
      {"report 7 +491701234567", "delivered in 1 part(s)\n",
       "\r\n+CDS: 25\r\n079144775810065006070C91947110325476622121010300406221210103504000\r\n"},
      {"call +491701234567", "ringing\n", "\r\nRING\r\n"},
      {"call", "ringing\n", "\r\nRING\r\n"},
      {"signal 5", "", ""},
      {"fail +CSQ cms 42", "+CSQ fails from now on\n", ""},
      {"fail +CSQ", "usage: fail COMMAND error|silent|cme N|cms N\n", ""},
      {"timing bytes 5", "timing bytes\n", ""},
      {"timing fast", "usage: timing normal | timing slow MS | timing bytes MS\n", ""},
      {"quirk no-such on", "unknown quirk no-such\n", ""},
      {"speed 38400", "answers at 38400 bit/s only\n", ""},  // a new pty runs at 38400
      {"speed fast", "usage: speed BPS|any\n", ""},
      {"frobnicate", "unknown or incomplete command: frobnicate (try help)\n", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Resetting and restarting for every case clears stored messages, faults, timing and speed
    // settings left by an earlier case.
    modem_.reset();
    Start();
    // ATE0 keeps the echo out of the later comparison. The +CNMI setting is the one under which
    // sms and report show up on the terminal as +CMTI, +CMT and +CDS in these cases.
    Command("ATE0;+CNMI=2,1,0,1,0\r");
    ControlResult result = RunControlCommand(*modem_, c.line);
    EXPECT_EQ(result.output, c.output);
    EXPECT_FALSE(result.quit);
    // Any indication is expected to arrive ahead of this AT's OK. A case with an empty
    // terminalSees therefore proves that nothing reached the terminal.
    EXPECT_EQ(Command("AT\r"), std::string(c.terminalSees) + "\r\nOK\r\n");
  }
}

// A single modem serves every step here, so each control command must stay in effect for the AT
// lines that follow it.
TEST_F(ControlCommands, StateChangesShowInLaterAnswers) {
  Start();
  // +CMEE=1 makes the injected failure show as a numeric +CME ERROR rather than a plain ERROR.
  Command("ATE0;+CMEE=1\r");
  RunControlCommand(*modem_, "signal 5 3");
  RunControlCommand(*modem_, "battery 2 40");
  EXPECT_EQ(Command("AT+CSQ;+CBC\r"), "\r\n+CSQ: 5,3\r\n\r\n+CBC: 2,40\r\n\r\nOK\r\n");
  RunControlCommand(*modem_, "fail +CBC cme 100");
  // This reply ends in "100\r\n" instead of OK, and that ending is passed as the second argument,
  // just as "> " is passed for the prompt further down.
  EXPECT_EQ(Command("AT+CBC\r", "100\r\n"), "\r\n+CME ERROR: 100\r\n");
  RunControlCommand(*modem_, "unfail");
  // After unfail clears the +CBC fault, "pin 1111" puts the SIM back into asking for that PIN.
  RunControlCommand(*modem_, "pin 1111");
  EXPECT_EQ(Command("AT+CPIN?\r"), "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
  RunControlCommand(*modem_, "ussd-reply Balance 3 EUR");
  // The PIN and the USSD request go on one line. The OK closes the line, and the text set by
  // ussd-reply then arrives as +CUSD.
  EXPECT_EQ(Command("AT+CPIN=\"1111\";+CUSD=1,\"*100#\"\r", "15\r\n"),
            "\r\nOK\r\n\r\n+CUSD: 0,\"Balance 3 EUR\",15\r\n");
  RunControlCommand(*modem_, "quirk identity-prefix on");
  EXPECT_EQ(Command("AT+CGMI\r"), "\r\n+CGMI: TAVOREL\r\n\r\nOK\r\n");
  // Of the calls in this test, only quit returns a result with quit set.
  EXPECT_TRUE(RunControlCommand(*modem_, "quit").quit);
}

TEST_F(ControlCommands, SentListsWhatWentOnTheAir) {
  Start();
  EXPECT_EQ(RunControlCommand(*modem_, "sent").output, "nothing sent\n");
  Command("ATE0;+CMGF=1\r");
  // The "> " prompt has to come back before the body is sent, because it is the point at which the
  // framer expects a body.
  Command("AT+CMGS=\"+491701234567\"\r", "> ");
  Command("hello\x1a");
  // Each line of sent shows the message reference, the destination, the text and the submitted PDU
  // in brackets.
  EXPECT_EQ(RunControlCommand(*modem_, "sent").output,
            "mr 0 to +491701234567: hello [0791447758100650110"
            "00C919471103254760000AA05E8329BFD06]\n");
}

TEST_F(ControlCommands, GoAwayAndHelp) {
  Start();
  EXPECT_NE(RunControlCommand(*modem_, "help").output.find("goaway"), std::string::npos);
  EXPECT_EQ(RunControlCommand(*modem_, "goaway").output, "the modem went away\n");
  // goaway does more than print a message: the fixture's terminal also sees the line hang up.
  EXPECT_TRUE(terminal_->HungUp());
}

}  // namespace
}  // namespace tavorel::modemsim
