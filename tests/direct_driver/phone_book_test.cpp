// Phone books and the one-command operations against the simulated modem, and the local lists'
// bounds.
#include <gtest/gtest.h>

#include <functional>

#include "message_fixture.h"
#include "sms_encoding/case_name.h"

namespace tavorel::direct_driver {
namespace {

using modemsim::Outcome;

// With two contacts the valid positions are 0 and 1. Items, SetItem and Delete all refuse -1, 2
// and 100, and the count stays 2.
TEST(PhoneBookList, EveryIndexOutsideTheListIsRefused) {
  TPhoneBookContacts book;
  book.Add(TPhoneBookContact(1, "+1", "A"));
  book.Add(TPhoneBookContact(2, "+2", "B"));
  for (const int idx : {-1, 2, 100}) {
    EXPECT_FALSE(book.Items(idx)) << idx;
    EXPECT_FALSE(book.SetItem(idx, TPhoneBookContact(9, "+9", "Z"))) << idx;
    EXPECT_FALSE(book.Delete(idx)) << idx;
  }
  EXPECT_EQ(book.Count(), 2);
  // Replacing position 1 and then deleting position 0 leaves C alone in the list.
  EXPECT_TRUE(book.SetItem(1, TPhoneBookContact(3, "+3", "C")));
  EXPECT_TRUE(book.Delete(0));
  EXPECT_EQ(book.Contacts(), std::vector<TPhoneBookContact>{TPhoneBookContact(3, "+3", "C")});
}

class PhoneBooks : public MessageTest {
 protected:
  // The modem initialised by the driver (GSM character set, echo off), books sized as the driver
  // asks for them.
  void StartInitialised() {
    // Seeds the capacities the driver turns into its AT+CPBR ranges, 1,500 and 1,2500, and entries
    // whose names are not plain ASCII.
    StartModem();
    modem_->WithWorld([](modemsim::World& world) {
      world.phoneBooks["SM"].capacity = 500;
      world.phoneBooks["ME"].capacity = 2500;
      world.phoneBooks["SM"].entries = {{1, {"+123", 145, "ANNA/M"}},
                                        {2, {"0301", 129, "J\u00fcrgen"}}};
      world.phoneBooks["ME"].entries = {{7, {"+4930", 145, "\u00c9mile, Paris"}}};
    });
    OpenDriver(false);
    ASSERT_TRUE(events_.WaitFor("send ATE0\r"));
    // Together these make sure the initialisation's commands and replies are done before the test
    // sends its own.
    ASSERT_TRUE(gsm_->ExecuteATCommand("AT"));  // the initialisation has ended
  }

  // Matches a whole command, carriage return included.
  bool HasSent(const std::string& command) {
    const auto sent = Sent();
    return std::find(sent.begin(), sent.end(), command) != sent.end();
  }
};

TEST_F(PhoneBooks, SimAndMemoryFillTheirOwnLists) {
  StartInitialised();
  gsm_->LoadPhoneBook("SM");
  ASSERT_TRUE(WaitForCount("contact ", 2));
  EXPECT_TRUE(HasSent("AT+CPBR=1,500\r"));
  // Names come in the GSM character set and are handed on in Windows-1252.
  EXPECT_EQ(gsm_->SimPhoneBook().Contacts(),
            (std::vector<TPhoneBookContact>{{1, "+123", "ANNA"}, {2, "0301", "J\xFCrgen"}}));
  // Loading SM fills only the SIM list; the memory list stays empty until ME is loaded.
  EXPECT_EQ(gsm_->MemoryPhoneBook().Count(), 0);

  gsm_->LoadPhoneBook("ME");
  ASSERT_TRUE(WaitForCount("contact ", 3));
  EXPECT_TRUE(HasSent("AT+CPBR=1,2500\r"));
  EXPECT_EQ(gsm_->MemoryPhoneBook().Contacts(),
            (std::vector<TPhoneBookContact>{{7, "+4930", "\xC9mile, Paris"}}));
  EXPECT_EQ(gsm_->SimPhoneBook().Count(), 2);
  EXPECT_EQ(events_.With("contact ").back(), "contact ME 7 +4930 \xC9mile, Paris");
}

// Two full loads raise 1000 contact events, yet the list holds 500, so a reload replaces the list
// rather than adding to it.
TEST_F(PhoneBooks, ReloadReplacesAndAFullBookArrivesWhole) {
  StartInitialised();
  modem_->WithWorld([](modemsim::World& world) {
    auto& entries = world.phoneBooks["SM"].entries;
    for (int i = 1; i <= 500; ++i)
      entries[i] = {"+49" + std::to_string(i), 145, "N" + std::to_string(i)};
  });
  gsm_->LoadPhoneBook("SM");
  gsm_->LoadPhoneBook("SM");
  ASSERT_TRUE(WaitForCount("contact ", 1000));
  // The AT runs after both loads, so their replies are dispatched before the list is read.
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT"));
  const auto contacts = gsm_->SimPhoneBook().Contacts();
  ASSERT_EQ(contacts.size(), 500u);
  EXPECT_EQ(contacts.back(), TPhoneBookContact(500, "+49500", "N500"));
}

// The second load finds no entries and raises no contact event. The list still ends empty, so it
// is cleared rather than kept.
TEST_F(PhoneBooks, EmptyBookEmptiesTheList) {
  StartInitialised();
  gsm_->LoadPhoneBook("ME");
  ASSERT_TRUE(WaitForCount("contact ", 1));
  modem_->WithWorld([](modemsim::World& world) { world.phoneBooks["ME"].entries.clear(); });
  gsm_->LoadPhoneBook("ME");
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT"));
  EXPECT_EQ(gsm_->MemoryPhoneBook().Count(), 0);
}

// The new contact lands at slot 3, the first free slot while 1 and 2 are taken, and its
// Windows-1252 name is stored as ö in the modem's book.
TEST_F(PhoneBooks, AddAndDeleteWriteTheModemsBook) {
  StartInitialised();
  gsm_->AddContact("SM", "+4930123", "K\xF6nig");  // ö in Windows-1252
  gsm_->DeleteContact("SM", 1);
  modem_->WithWorld([](modemsim::World& world) {
    const auto& entries = world.phoneBooks["SM"].entries;
    EXPECT_EQ(entries.count(1), 0u);
    ASSERT_EQ(entries.count(3), 1u);
    EXPECT_EQ(entries.at(3).number, "+4930123");
    EXPECT_EQ(entries.at(3).text, "K\u00f6nig");
  });
  const std::size_t sent = Sent().size();
  // A quote would end the name; the euro sign needs an escape in GSM codes.
  EXPECT_THROW(gsm_->AddContact("SM", "+1", "A\"B"), EDirectGsmException);
  EXPECT_THROW(gsm_->AddContact("SM", "+1", "5 \x80"), EDirectGsmException);
  EXPECT_THROW(gsm_->AddContact("S\"M", "+1", "x"), EDirectGsmException);
  // None of the three refusals sends anything.
  EXPECT_EQ(Sent().size(), sent);
}

class Commands : public MessageTest {};

// The IMEI, 15 digits, and the signal read the same with echo on and off. Once +CGSN and +CSQ
// fail, the IMEI comes back empty and the signal is 99.
TEST_F(Commands, ImeiAndSignalWithEchoOnAndOff) {
  StartModem();
  OpenDriver();
  modem_->SetSignal(17);
  const std::string echoed = gsm_->GetIMEI();
  EXPECT_EQ(gsm_->GetSignalStrength(), 17);
  ASSERT_TRUE(gsm_->SetEcho(false));
  EXPECT_EQ(gsm_->GetIMEI(), echoed);
  EXPECT_EQ(gsm_->GetSignalStrength(), 17);
  EXPECT_EQ(echoed.size(), 15u);
  EXPECT_EQ(echoed.find_first_not_of("0123456789"), std::string::npos);
  modem_->FailCommand("+CGSN", Outcome::Cme(10));
  modem_->FailCommand("+CSQ", Outcome::Cme(10));
  EXPECT_EQ(gsm_->GetIMEI(), "");
  EXPECT_EQ(gsm_->GetSignalStrength(), 99);
}

// A +CSQ reply without the comma before its second value cannot be split and gives 99.
TEST_F(Commands, SignalWithoutACommaIsUnknown) {
  ScriptedModem modem(*port_, [](const std::string&) { return "\r\n+CSQ: 17\r\n\r\nOK\r\n"; });
  OpenDriver();
  EXPECT_EQ(gsm_->GetSignalStrength(), 99);
}

struct CommandCase {
  const char* name;
  // Runs one driver call; its result is ignored, and only the last command sent is checked.
  std::function<bool(TDirectGsm&)> run;
  std::string command;
};

class OneCommands : public MessageTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(OneCommands, SendsItsCommand) {
  StartModem();
  OpenDriver();
  GetParam().run(*gsm_);
  EXPECT_EQ(Sent().back(), GetParam().command);
}

// Hiding sends +CLIR=1 and showing sends +CLIR=2; a voice dial ends with a semicolon and a data
// dial does not.
INSTANTIATE_TEST_SUITE_P(
    Operations, OneCommands,
    testing::Values(
        CommandCase{"hide", [](TDirectGsm& g) { return g.HideMyPhoneNumber(true); }, "AT+CLIR=1\r"},
        CommandCase{"show", [](TDirectGsm& g) { return g.HideMyPhoneNumber(false); },
                    "AT+CLIR=2\r"},
        CommandCase{"auto_answer_off", [](TDirectGsm& g) { return g.SetAutoAnswer(0); },
                    "ATS0=0\r"},
        CommandCase{"echo_on", [](TDirectGsm& g) { return g.SetEcho(true); }, "ATE1\r"},
        CommandCase{"dial_voice", [](TDirectGsm& g) { return g.DialVoice("+4930123"); },
                    "ATD+4930123;\r"},
        CommandCase{"dial_data", [](TDirectGsm& g) { return g.DialData("+4930123"); },
                    "ATD+4930123\r"},
        CommandCase{"answer", [](TDirectGsm& g) { return g.AnswerCall(); }, "ATA\r"},
        CommandCase{"hang_up", [](TDirectGsm& g) { return g.TerminateCall(); }, "AT+CHUP\r"}),
    test::CaseName());

// A blank number returns false, numbers carrying a semicolon or a carriage return throw, and
// nothing is sent. Answering and hanging up an incoming call still work afterwards.
TEST_F(Commands, DialRefusesNumbersThatEndTheCommand) {
  StartModem();
  OpenDriver();
  EXPECT_FALSE(gsm_->DialVoice(" "));
  EXPECT_THROW(gsm_->DialVoice("123;+CFUN=0"), EDirectGsmException);
  EXPECT_THROW(gsm_->DialData("123\rATH"), EDirectGsmException);
  EXPECT_TRUE(Sent().empty());
  modem_->IncomingCall("+4930");
  EXPECT_TRUE(gsm_->AnswerCall());
  EXPECT_TRUE(gsm_->TerminateCall());
}

}  // namespace
}  // namespace tavorel::direct_driver
