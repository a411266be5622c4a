// Opening and closing the link, the modem's initialisation and capability probe, the message
// format, the storage and the PIN.
#include <gtest/gtest.h>

#include "sms_encoding/case_name.h"

#include <string>
#include <vector>

#include "driver_fixture.h"

namespace tavorel::direct_driver {
namespace {

using modemsim::Outcome;
using Entries = std::vector<std::string>;

class Lifecycle : public DriverTest {};

// A second Open on the connected port returns false, logs no second connect and leaves the link
// working.
TEST_F(Lifecycle, OpenTwiceOnTheSamePortChangesNothing) {
  StartModem();
  OpenDriver();
  EXPECT_FALSE(gsm_->Open(true));
  EXPECT_EQ(gsm_->IsConnected(), ComPort(7));
  EXPECT_EQ(events_.With("connect"), Entries{"connect COM7"});
  EXPECT_TRUE(gsm_->ExecuteATCommand("AT"));
}

// Switching ports closes the old link before opening the new one, so the log reads connect,
// disconnect, connect.
TEST_F(Lifecycle, OpenOnAnotherPortClosesTheFirst) {
  auto com8 = map_.AddVirtualPort("COM8");
  OpenDriver();
  gsm_->SetPort(ComPort(8));
  ASSERT_TRUE(gsm_->Open(true));
  EXPECT_EQ(gsm_->IsConnected(), ComPort(8));
  EXPECT_EQ(events_.Entries(), (Entries{"connect COM7", "disconnect COM7", "connect COM8"}));

  // A port missing from the list: the open link closes and nothing opens.
  gsm_->SetPort(ComPort(9));
  EXPECT_FALSE(gsm_->Open(true));
  EXPECT_EQ(gsm_->IsConnected(), spNone);
  EXPECT_EQ(events_.Entries().back(), "disconnect COM8");
}

// While another process holds the device under flock, Open throws with the holder's pid in the
// text, and nothing connects or is logged.
TEST_F(Lifecycle, APortAnotherProgramHoldsCannotBeOpened) {
  PortLocker locker(port_->DevicePath());
  ASSERT_TRUE(locker.Locked());
  gsm_->SetPort(ComPort(7));
  try {
    gsm_->Open(true);
    FAIL() << "opened";
  } catch (const EDirectGsmException& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot connect to COM7 . Device or resource busy (in use by flock (pid " +
                  std::to_string(locker.Pid()) + "))");
  }
  EXPECT_EQ(gsm_->IsConnected(), spNone);
  EXPECT_TRUE(events_.Entries().empty());
}

// By default a missing port makes Open return false; with setup failures skipped, the same call
// throws instead.
TEST_F(Lifecycle, AMissingPortOpensNothingUnlessSetupFailuresAreSkipped) {
  gsm_->SetPort(ComPort(9));
  EXPECT_FALSE(gsm_->Open(true));
  gsm_->SetSkipSetupFailed(true);
  try {
    gsm_->Open(true);
    FAIL() << "opened";
  } catch (const EDirectGsmException& error) {
    EXPECT_STREQ(error.what(), "Cannot connect to COM9 . No such file or directory");
  }
  EXPECT_TRUE(events_.Entries().empty());
}

TEST_F(Lifecycle, CloseOnAClosedComponentOnlyClearsThePort) {
  gsm_->Close();
  EXPECT_EQ(gsm_->IsConnected(), spNone);
  EXPECT_TRUE(events_.Entries().empty());
}

// The connect is logged before the line setup fails, and a disconnect follows with no fault entry,
// unlike a port that goes away.
TEST_F(Lifecycle, AFailedLineSetupClosesTheLinkAfterItsConnect) {
  // Linux has no DTR/DSR flow control: the line settings are refused.
  gsm_->SetHwFlowControl(hfDTRDSR);
  OpenDriver();
  ASSERT_TRUE(events_.WaitFor("disconnect COM7"));
  EXPECT_EQ(events_.Entries(), (Entries{"connect COM7", "disconnect COM7"}));
  EXPECT_TRUE(WaitUntilClosed());
}

TEST_F(Lifecycle, SkippedSetupFailureKeepsTheLink) {
  StartModem();
  gsm_->SetHwFlowControl(hfDTRDSR);
  gsm_->SetSkipSetupFailed(true);
  OpenDriver();
  EXPECT_TRUE(gsm_->ExecuteATCommand("AT"));
  EXPECT_EQ(events_.With("disconnect"), Entries{});
}

// The sends of the initialisation, in order, once its last reply has come.
Entries InitSends(EventLog& events) {
  // ATE0's reply ends the initialisation, so once it has been received the list of sends is
  // complete.
  EXPECT_TRUE(events.WaitFor("receive ATE0\r\r\nOK\r\n"));
  return events.With("send ");
}

// A format chosen while closed is only stored. The initialisation then sends AT+CMGF=1 and
// AT+CSDH=1, which the default sequence in the next test lacks.
TEST_F(Lifecycle, TextFormatChosenWhileClosedIsSentByTheInitialisation) {
  StartModem();
  gsm_->SetMessageFormat(mfText);
  EXPECT_EQ(gsm_->MessageFormat(), mfText);
  EXPECT_TRUE(events_.Entries().empty());
  OpenDriver(false);
  EXPECT_EQ(InitSends(events_),
            (Entries{"send AT+CLIP=1;+CRC=1\r", "send AT+CSCS=\"GSM\"\r", "send AT+CMGF=1\r",
                     "send AT+CSDH=1\r", "send AT+CNMI=2,1,0,0,0\r", "send ATE0\r"}));
  const auto settings = modem_->CurrentSettings();
  EXPECT_TRUE(settings.textMode);
  EXPECT_TRUE(settings.showHeader);
  EXPECT_TRUE(settings.clip);
  EXPECT_EQ(settings.charset, "GSM");
  EXPECT_EQ(settings.cnmi[1], 1);
  EXPECT_FALSE(settings.echo);
}

// A refused +CLIP;+CRC is sent once more and then given up, and the initialisation goes on with
// the remaining commands.
TEST_F(Lifecycle, RefusedCallerIdentificationIsAskedForOnceMore) {
  StartModem();
  modem_->FailCommand("+CLIP", Outcome::Error());
  OpenDriver(false);
  EXPECT_EQ(InitSends(events_),
            (Entries{"send AT+CLIP=1;+CRC=1\r", "send AT+CLIP=1;+CRC=1\r", "send AT+CSCS=\"GSM\"\r",
                     "send AT+CNMI=2,1,0,0,0\r", "send ATE0\r"}));
}

struct CapabilityCase {
  const char* name;
  std::vector<std::string> refused;
  // Each refused probe clears its bits from 0x00FE. +CMGR clears 0x40, giving 0x00BE; +CLIP clears
  // 0x02, giving 0x00FC; +CMGF clears two bits, 0x18, giving 0x00E6; +CNMI and +CMGS together
  // clear 0xA0, leaving 0x005E.
  std::uint16_t word;
};

class Capabilities : public DriverTest, public testing::WithParamInterface<CapabilityCase> {};

TEST_P(Capabilities, OneFlagPerAcceptedProbe) {
  StartModem();
  for (const auto& command : GetParam().refused) modem_->FailCommand(command, Outcome::Error());
  OpenDriver();
  EXPECT_EQ(gsm_->TestGSMModemCapabilities(), GetParam().word);
  // mfDefault: the modem is left in PDU mode by the last format probe, nothing more is sent.
  EXPECT_EQ(events_.With("send ").back(), "send AT+CMGS=?\r");
}

// Refusing all six probes clears every bit, and bit 0x01 is set in no case.
INSTANTIATE_TEST_SUITE_P(
    Modems, Capabilities,
    testing::Values(CapabilityCase{"all", {}, 0x00FE},
                    CapabilityCase{"no_read_test", {"+CMGR"}, 0x00BE},
                    CapabilityCase{"no_caller_id", {"+CLIP"}, 0x00FC},
                    CapabilityCase{"no_format_switch", {"+CMGF"}, 0x00E6},
                    CapabilityCase{"no_indications_no_send", {"+CNMI", "+CMGS"}, 0x005E},
                    CapabilityCase{
                        "none", {"+CLIP", "+CSCS", "+CMGF", "+CNMI", "+CMGR", "+CMGS"}, 0}),
    test::CaseName());

// After probing, the chosen text format is restored: the last three sends are the send probe,
// AT+CMGF=1 and AT+CSDH=1.
TEST_F(Lifecycle, CapabilityProbeRestoresTheChosenFormat) {
  StartModem();
  OpenDriver();
  gsm_->SetMessageFormat(mfText);
  gsm_->TestGSMModemCapabilities();
  const auto sends = events_.With("send ");
  EXPECT_EQ(Entries(sends.end() - 3, sends.end()),
            (Entries{"send AT+CMGS=?\r", "send AT+CMGF=1\r", "send AT+CSDH=1\r"}));
  EXPECT_TRUE(modem_->CurrentSettings().textMode);
}

// The probe needs an open link; with only the port set, it throws and names the port.
TEST_F(Lifecycle, CapabilityProbeOnAClosedLinkRaises) {
  gsm_->SetPort(ComPort(7));
  try {
    gsm_->TestGSMModemCapabilities();
    FAIL() << "no exception";
  } catch (const EDirectGsmException& error) {
    EXPECT_STREQ(error.what(), "COM7 is not open. GSM Modem is not connected.");
  }
}

TEST_F(Lifecycle, StorageNamesGoBetweenQuotes) {
  StartModem();
  OpenDriver();
  EXPECT_TRUE(gsm_->SetDefaultStorage("ME"));
  EXPECT_EQ(events_.With("send ").back(), "send AT+CPMS=\"ME\"\r");
  EXPECT_EQ(modem_->CurrentSettings().memories[0], "ME");
  // A storage name the modem refuses only makes the call return false, whereas the names below
  // throw before anything is sent.
  EXPECT_FALSE(gsm_->SetDefaultStorage("XX"));
}

// Operator text that would end the quoted value, the command or a message is refused before
// anything is sent.
TEST_F(Lifecycle, BadStorageNamesAndPinsAreRefusedBeforeSending) {
  StartModem();
  OpenDriver();
  using namespace std::string_literals;
  for (const std::string& bad :
       {"SM\";+CMGD=1,4"s, "SM\r"s, "S\nM"s, "SM;"s, "S\0M"s, "SM\x1A"s, "\x1BSM"s}) {
    // Each name holds a quote, line end, semicolon, NUL, Ctrl-Z or escape that could end the
    // quoted value or the command.
    EXPECT_THROW(gsm_->SetDefaultStorage(bad), EDirectGsmException);
  }
  for (const std::string& bad : {"12\"4"s, "1234\r"s, "12;4"s, "12a4"s, " 1234"s, "1234\x1A"s}) {
    // PINs must be digits only, so a quote, line end, separator, letter, leading space or Ctrl-Z
    // throws.
    EXPECT_THROW(gsm_->EnterPIN(bad), EDirectGsmException);
  }
  // A PIN of only blanks and an empty PIN property return false instead of throwing.
  EXPECT_FALSE(gsm_->EnterPIN("   "));
  EXPECT_FALSE(gsm_->EnterPIN());  // PIN property empty
  EXPECT_TRUE(events_.Entries() == Entries{"connect COM7"});
  // Only the connect is logged and the modem handled no line, so every refusal happened before
  // sending.
  EXPECT_EQ(modem_->LinesHandled(), 0u);
}

// Both PINs reach the modem, and the wrong one makes the call return false. Every send and echoed
// receive is logged with the digits masked as four stars.
TEST_F(Lifecycle, PinIsEnteredAndNeverShown) {
  modemsim::ModemOptions options;
  options.pin = "4321";
  StartModem(options);
  OpenDriver();
  EXPECT_FALSE(gsm_->EnterPIN("1111"));
  gsm_->SetPIN("4321");
  EXPECT_TRUE(gsm_->EnterPIN());
  EXPECT_EQ(events_.With("send AT+CPIN"),
            (Entries{"send AT+CPIN=\"****\"\r", "send AT+CPIN=\"****\"\r"}));
  for (const auto& entry : events_.Entries()) {
    EXPECT_EQ(entry.find("4321"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("1111"), std::string::npos) << entry;
  }
  EXPECT_NE(events_.Received().find("AT+CPIN=\"****\"\r\r\nOK\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tavorel::direct_driver
