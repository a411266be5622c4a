// Messages through the dialogue: storage counts, reading and listing in PDU and text mode,
// deleting by index and flag, sending and writing with the prompt, Ctrl-Z and ESC.
#include <gtest/gtest.h>

#include "conversation.h"
#include "sms_pdu.h"

namespace tavorel::modemsim {
namespace {

// Captured from a Huawei E1752 (AT+CMGL=4, gammu hex dump): "Test" from +33660334189.
const std::string kDeliverPdu = "07913366003051F5040B913366304381F900005180719120348004D4F29C0E";
// Captured from a Huawei E3131: a stored-sent SMS-SUBMIT without service centre, 18 octets.
const std::string kSubmitPdu = "0011000B817044763185F60000AD044D76F80C";
// SMS-SUBMIT of "hello" to +491701234567, no service centre, relative validity: 19 TPDU octets.
const std::string kHelloSubmit = "0011000C919471103254760000AA05E8329BFD06";

// Builds a stored message with status ReceivedUnread, the state a freshly received message has
// before any read or listing marks it read.
StoredMessage Unread(const std::string& pdu) {
  return {MessageStatus::ReceivedUnread, pdu};
}

// One unread message starts in "SM", so every memory first reports 1 of 30 used. Selecting "ME" to
// read and "SM" to write answers 0,100,1,30,1,30: the third memory is not named and stays "SM".
// Reads then come from the empty "ME", so AT+CMGR=1 gets 321, an invalid index. An unknown name
// ("XX") gets 302, and so does "SR" as the second memory. "SR" alone as the first memory is taken
// and shows 0 of 20.
TEST(SmsDialogue, StorageCountsAndSelection) {
  Play({"storage",
        {{"AT+CPMS?\r", "AT+CPMS?\r\r\n+CPMS: \"SM\",1,30,\"SM\",1,30,\"SM\",1,30\r\n\r\nOK\r\n"},
         {"AT+CPMS=\"ME\",\"SM\"\r",
          "AT+CPMS=\"ME\",\"SM\"\r\r\n+CPMS: 0,100,1,30,1,30\r\n\r\nOK\r\n"},
         {"AT+CPMS?\r", "AT+CPMS?\r\r\n+CPMS: \"ME\",0,100,\"SM\",1,30,\"SM\",1,30\r\n\r\nOK\r\n"},
         {"AT+CMGR=1\r", "AT+CMGR=1\r\r\n+CMS ERROR: 321\r\n"},
         {"AT+CPMS=\"XX\"\r", "AT+CPMS=\"XX\"\r\r\n+CMS ERROR: 302\r\n"},
         {"AT+CPMS=\"SM\",\"SR\"\r", "AT+CPMS=\"SM\",\"SR\"\r\r\n+CMS ERROR: 302\r\n"},
         {"AT+CPMS=\"SR\"\r", "AT+CPMS=\"SR\"\r\r\n+CPMS: 0,20,1,30,1,30\r\n\r\nOK\r\n"}},
        "generic",
        {Unread(kDeliverPdu)}});
}

// Each case plays against its own model profile. The first line of each case switches echo off,
// yet it is still echoed because the echo came before the line ran; later answers start at "\r\n".
// On the MC35i, "MT" joins "ME" (0 of 25) and "SM" (1 of 20) into 1 of 45. A compound line stops
// at its first error: the +CMGR fails with 321, and the trailing +CPMS gets no answer. The Wavecom
// case answers plain ERROR for a third memory, not a +CMS code.
TEST(SmsDialogue, EachModelOffersItsOwnStorages) {
  const Conversation cases[] = {
      {"MC35i: MT is SM and ME as one",
       {{"ATE0;+CPMS=?\r",
         "ATE0;+CPMS=?\r\r\n+CPMS: (\"MT\",\"SM\",\"ME\"),(\"MT\",\"SM\",\"ME\"),"
         "(\"MT\",\"SM\")\r\n\r\nOK\r\n"},
        {"AT+CPMS?\r", "\r\n+CPMS: \"ME\",0,25,\"ME\",0,25,\"SM\",1,20\r\n\r\nOK\r\n"},
        {"AT+CPMS=\"MT\",\"MT\",\"MT\"\r", "\r\n+CPMS: 1,45,1,45,1,45\r\n\r\nOK\r\n"},
        {"AT+CMGR=1\r", "\r\n+CMGR: 0,,23\r\n" + kDeliverPdu + "\r\n\r\nOK\r\n"},
        {"AT+CPMS=\"ME\";+CMGR=1;+CPMS=\"MT\"\r",
         "\r\n+CPMS: 0,25,1,45,1,45\r\n\r\n+CMS ERROR: 321\r\n"},
        {"AT+CPMS=\"SR\"\r", "\r\n+CMS ERROR: 302\r\n"},  // no SR on an MC35i
        {"AT+CPMS=\"MT\",\"MT\",\"ME\"\r", "\r\n+CMS ERROR: 302\r\n"}},
       "siemens-mc35i",
       {Unread(kDeliverPdu)}},
      {"Wavecom: two memories, nested lists",
       {{"ATE0;+CPMS=?\r",
         "ATE0;+CPMS=?\r\r\n+CPMS: ((\"SM\",\"BM\",\"SR\"),(\"SM\"))\r\n\r\nOK\r\n"},
        {"AT+CPMS?\r", "\r\n+CPMS: \"SM\",1,50,\"SM\",1,50\r\n\r\nOK\r\n"},
        {"AT+CPMS=\"SM\",\"SM\"\r", "\r\n+CPMS: 1,50,1,50\r\n\r\nOK\r\n"},
        {"AT+CPMS=\"SM\",\"SM\",\"SR\"\r", "\r\nERROR\r\n"}},
       "wavecom-multiband",
       {Unread(kDeliverPdu)}},
      // Byte-exact as a real E220 answered (gammu issue #393).
      {"Huawei E220",
       {{"AT+CPMS=\"ME\",\"ME\"\r",
         "AT+CPMS=\"ME\",\"ME\"\r\r\n+CPMS: 0,255,0,255,0,20\r\n\r\nOK\r\n"}},
       "huawei-e220"},
  };
  for (const auto& c : cases) Play(c);
}

// In PDU mode, CMGL/CMGR report numeric status codes; the last header field is the PDU's octet
// count, 23 for the deliver and 18 for the submit. Listing with stat 4 (all) marks the unread
// message read, so stat 0 then finds nothing and stat 1 finds it. Stat 5 and a non-numeric index
// are both refused with 302.
TEST(SmsDialogue, ReadingAndListingInPduMode) {
  Play({"pdu mode",
        {{"AT+CMGL=4\r", "AT+CMGL=4\r\r\n+CMGL: 1,0,,23\r\n" + kDeliverPdu +
                             "\r\n+CMGL: 2,3,,18\r\n" + kSubmitPdu + "\r\n\r\nOK\r\n"},
         {"AT+CMGL=0\r", "AT+CMGL=0\r\r\nOK\r\n"},  // listing marked it read
         {"AT+CMGL=1\r", "AT+CMGL=1\r\r\n+CMGL: 1,1,,23\r\n" + kDeliverPdu + "\r\n\r\nOK\r\n"},
         {"AT+CMGR=2\r", "AT+CMGR=2\r\r\n+CMGR: 3,,18\r\n" + kSubmitPdu + "\r\n\r\nOK\r\n"},
         {"AT+CMGL=3\r", "AT+CMGL=3\r\r\n+CMGL: 2,3,,18\r\n" + kSubmitPdu + "\r\n\r\nOK\r\n"},
         {"AT+CMGL=5\r", "AT+CMGL=5\r\r\n+CMS ERROR: 302\r\n"},
         {"AT+CMGR=x\r", "AT+CMGR=x\r\r\n+CMS ERROR: 302\r\n"}},
        "generic",
        {Unread(kDeliverPdu), {MessageStatus::StoredSent, kSubmitPdu}}});
  // Reading alone also marks a message read: the first AT+CMGR shows status 0 and the second shows
  // 1.
  Play({"reading marks the message read",
        {{"AT+CMGR=1\r", "AT+CMGR=1\r\r\n+CMGR: 0,,23\r\n" + kDeliverPdu + "\r\n\r\nOK\r\n"},
         {"AT+CMGR=1\r", "AT+CMGR=1\r\r\n+CMGR: 1,,23\r\n" + kDeliverPdu + "\r\n\r\nOK\r\n"}},
        "generic",
        {Unread(kDeliverPdu)}});
}

TEST(SmsDialogue, ReadingAndListingInTextMode) {
  // These are the sender, the empty name field and the timestamp that each text-mode read of
  // message 1 shows; the tail differs with AT+CSDH.
  const std::string header = "\"+33660334189\",,\"15/08/17,19:02:43+08\"";
  // Text mode shows statuses as words. The first CMGL still says "REC UNREAD" and the CMGR after
  // it says "REC READ". After AT+CSDH=1, reads and listings carry extra fields after the header.
  // Under UCS2, every character becomes four hex digits: "Test" comes out as 16 digits, and both
  // numbers are encoded the same way.
  Play({"text mode",
        {{"AT+CMGF=1\r", "AT+CMGF=1\r\r\nOK\r\n"},
         {"AT+CMGL=\"ALL\"\r",
          "AT+CMGL=\"ALL\"\r\r\n+CMGL: 1,\"REC UNREAD\"," + header +
              "\r\nTest\r\n+CMGL: 2,\"STO SENT\",\"07446713586\",,\r\nMlag\r\n\r\nOK\r\n"},
         {"AT+CMGR=1\r", "AT+CMGR=1\r\r\n+CMGR: \"REC READ\"," + header + "\r\nTest\r\n\r\nOK\r\n"},
         {"AT+CSDH=1\r", "AT+CSDH=1\r\r\nOK\r\n"},
         {"AT+CMGR=1\r", "AT+CMGR=1\r\r\n+CMGR: \"REC READ\"," + header +
                             ",145,4,0,0,\"+33660003155\",145,4\r\nTest\r\n\r\nOK\r\n"},
         {"AT+CMGR=2\r",
          "AT+CMGR=2\r\r\n+CMGR: \"STO SENT\",\"07446713586\",,129,17,0,0,173,\"\",0,4"
          "\r\nMlag\r\n\r\nOK\r\n"},
         {"AT+CMGL=\"REC READ\"\r", "AT+CMGL=\"REC READ\"\r\r\n+CMGL: 1,\"REC READ\"," + header +
                                        ",145,4\r\nTest\r\n\r\nOK\r\n"},
         {"AT+CMGL=\"BOGUS\"\r", "AT+CMGL=\"BOGUS\"\r\r\n+CMS ERROR: 302\r\n"},
         // Numbers come in the character set too: "+33660334189" and the centre in UCS2.
         {"AT+CSCS=\"UCS2\";+CMGR=1\r",
          "AT+CSCS=\"UCS2\";+CMGR=1\r\r\n+CMGR: \"REC READ\","
          "\"002B00330033003600360030003300330034003100380039\",,\"15/08/17,19:02:43+08\","
          "145,4,0,0,\"002B00330033003600360030003000300033003100350035\",145,4\r\n"
          "0054006500730074\r\n\r\nOK\r\n"}},
        "generic",
        {Unread(kDeliverPdu), {MessageStatus::StoredSent, kSubmitPdu}}});
}

// The four messages sit at indexes 1 to 4, one for each status. Each case plays from these same
// four, and AT+CMGD=? lists the indexes still in use, then the flag range.
TEST(SmsDialogue, DeleteByIndexAndByFlag) {
  const std::vector<StoredMessage> four = {{MessageStatus::ReceivedUnread, kDeliverPdu},
                                           {MessageStatus::ReceivedRead, kDeliverPdu},
                                           {MessageStatus::StoredUnsent, kSubmitPdu},
                                           {MessageStatus::StoredSent, kSubmitPdu}};
  // Holds the delete line sent after ATE0, its answer without echo, and the index list expected
  // afterwards.
  struct Case {
    const char* command;
    const char* expectedAnswer;
    const char* left;
  };
  // Flags widen step by step. 1 removes read messages. 2 also removes stored-sent ones: for
  // example, indexes 2 and 4 go and (1,3) stays. 3 adds stored-unsent, 4 removes all. Flag 0
  // removes only the given index. An unused index gives 321, flag 5 gives 302, and a bare AT+CMGD
  // gives ERROR, each leaving all four in place.
  const Case cases[] = {
      {"AT+CMGD=2\r", "\r\nOK\r\n", "(1,3,4)"},
      {"AT+CMGD=9\r", "\r\n+CMS ERROR: 321\r\n", "(1,2,3,4)"},
      {"AT+CMGD=1,0\r", "\r\nOK\r\n", "(2,3,4)"},
      {"AT+CMGD=1,1\r", "\r\nOK\r\n", "(1,3,4)"},  // read ones
      {"AT+CMGD=1,2\r", "\r\nOK\r\n", "(1,3)"},    // read and sent
      {"AT+CMGD=1,3\r", "\r\nOK\r\n", "(1)"},      // read, sent and unsent
      {"AT+CMGD=1,4\r", "\r\nOK\r\n", "()"},       // all
      {"AT+CMGD=0,4\r", "\r\nOK\r\n", "()"},       // the index does not matter with a flag
      {"AT+CMGD=1,5\r", "\r\n+CMS ERROR: 302\r\n", "(1,2,3,4)"},
      {"AT+CMGD\r", "\r\nERROR\r\n", "(1,2,3,4)"},
  };
  for (const auto& c : cases) {
    // The line is kept as a std::string so it can serve as both the conversation name and the line
    // sent.
    std::string command = c.command;
    // ATE0 runs first, so the delete and the listing answer without echo.
    Play({command,
          {{"ATE0\r", "ATE0\r\r\nOK\r\n"},
           {command, c.expectedAnswer},
           {"AT+CMGD=?\r", "\r\n+CMGD: " + std::string(c.left) + ",(0-4)\r\n\r\nOK\r\n"}},
          "generic",
          four});
  }
}

TEST(SmsDialogue, AnOverlongLineIsRefusedWholeNotCutAndRun) {
  // A line of over 5000 characters is refused as a whole. The following AT+CPMS? still counts 1
  // used, so the valid-looking prefix AT+CMGD=1,4, which would have emptied the storage, never
  // ran.
  Play({"overlong",
        {{"ATE0\r", "ATE0\r\r\nOK\r\n"},
         {"AT+CMGD=1,4" + std::string(5000, ' ') + "X\r", "\r\nERROR\r\n"},
         {"AT+CPMS?\r", "\r\n+CPMS: \"SM\",1,30,\"SM\",1,30,\"SM\",1,30\r\n\r\nOK\r\n"}},
        "generic",
        {Unread(kDeliverPdu)}});
}

// TP-UDL of "hello" (5 septets, 5 octets) raised to 10 septets, which need 9 octets.
const std::string kShortSubmit = "0011000C919471103254760000AA0AE8329BFD06";

// kShortSubmit declares more user data than it carries, so both AT+CMGS and AT+CMGW refuse it with
// 304 after the prompt. Only the first answer has echo, because that line switches echo off.
TEST(SmsDialogue, APduWhoseUserDataIsShorterThanItsLengthIsRefused) {
  World world;
  Dialogue dialogue(world, GenericProfile());
  EXPECT_EQ(Answer(dialogue, "ATE0;+CMGS=19\r"), "ATE0;+CMGS=19\r\r\n> ");
  EXPECT_EQ(Answer(dialogue, kShortSubmit + "\x1a"), "\r\n+CMS ERROR: 304\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMGW=19\r"), "\r\n> ");
  EXPECT_EQ(Answer(dialogue, kShortSubmit + "\x1a"), "\r\n+CMS ERROR: 304\r\n");
  // The refused AT+CMGW stored nothing.
  EXPECT_EQ(world.messageStores.at("SM").Used(), 0);
  // A refused send takes no message reference: the first one sent gets 0.
  EXPECT_EQ(Answer(dialogue, "AT+CMGS=19\r"), "\r\n> ");
  EXPECT_EQ(Answer(dialogue, kHelloSubmit + "\x1a"), "\r\n+CMGS: 0\r\n\r\nOK\r\n");
  // In text mode an empty destination is accepted at the prompt but refused with 305 once the body
  // ends. The next valid send then gets reference 1.
  EXPECT_EQ(Answer(dialogue, "AT+CMGF=1;+CMGS=\"\"\r"), "\r\n> ");
  EXPECT_EQ(Answer(dialogue, "x\x1a"), "\r\n+CMS ERROR: 305\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMGS=\"123\"\r"), "\r\n> ");
  EXPECT_EQ(Answer(dialogue, "x\x1a"), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
}

// With echo on, the PDU typed after the prompt is echoed, followed by "\r\n" and the result.
// Message references count up from 0 with each accepted send.
TEST(SmsDialogue, SendingInPduModeRecordsWhatWentOnTheAir) {
  World world;
  Dialogue dialogue(world, GenericProfile());
  EXPECT_EQ(Answer(dialogue, "AT+CMGS=19\r"), "AT+CMGS=19\r\r\n> ");
  EXPECT_EQ(Answer(dialogue, kHelloSubmit + "\x1a"),
            kHelloSubmit + "\r\n\r\n+CMGS: 0\r\n\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMGS=19\r"), "AT+CMGS=19\r\r\n> ");
  EXPECT_EQ(Answer(dialogue, kHelloSubmit + "\x1a"),
            kHelloSubmit + "\r\n\r\n+CMGS: 1\r\n\r\nOK\r\n");
  // world.sent keeps each accepted send in order, with its reference, its destination and text as
  // decoded from the PDU, the PDU as typed, and the mode.
  ASSERT_EQ(world.sent.size(), 2u);
  EXPECT_EQ(world.sent[0].reference, 0);
  EXPECT_EQ(world.sent[1].reference, 1);
  EXPECT_EQ(world.sent[0].destination, "+491701234567");
  EXPECT_EQ(world.sent[0].text, "hello");
  EXPECT_EQ(world.sent[0].pdu, kHelloSubmit);
  EXPECT_FALSE(world.sent[0].textMode);
}

TEST(SmsDialogue, SendFailuresAndCancel) {
  // Each case is a conversation with only a name and exchanges. A length of 18 against the
  // 19-octet submit, non-hex input, and a deliver PDU of matching length are all refused with 304
  // after the echoed body. ESC echoes what was typed, answers OK without +CMGS, and leaves the
  // line ready for the next command. An empty length gives 302. A prompt command followed by
  // another command on the same line gives ERROR.
  const Conversation cases[] = {
      {"length does not match the PDU",
       {{"AT+CMGS=18\r", "AT+CMGS=18\r\r\n> "},
        {kHelloSubmit + "\x1a", kHelloSubmit + "\r\n\r\n+CMS ERROR: 304\r\n"}}},
      {"not hex",
       {{"AT+CMGS=19\r", "AT+CMGS=19\r\r\n> "}, {"zz\x1a", "zz\r\n\r\n+CMS ERROR: 304\r\n"}}},
      {"a DELIVER is not something to send",
       {{"AT+CMGS=23\r", "AT+CMGS=23\r\r\n> "},
        {kDeliverPdu + "\x1a", kDeliverPdu + "\r\n\r\n+CMS ERROR: 304\r\n"}}},
      {"ESC cancels the send",
       {{"AT+CMGS=19\r", "AT+CMGS=19\r\r\n> "},
        {"0011\x1b", "0011\r\nOK\r\n"},
        {"AT\r", "AT\r\r\nOK\r\n"}}},
      {"no length", {{"AT+CMGS=\r", "AT+CMGS=\r\r\n+CMS ERROR: 302\r\n"}}},
      {"prompt must end the line", {{"AT+CMGS=19;+CSQ\r", "AT+CMGS=19;+CSQ\r\r\nERROR\r\n"}}},
  };
  for (const auto& c : cases) Play(c);
}

// In text mode the destination is quoted and the body is plain text. The send is recorded with
// textMode true.
TEST(SmsDialogue, SendingAndWritingInTextMode) {
  World world;
  Dialogue dialogue(world, GenericProfile());
  EXPECT_EQ(Answer(dialogue, "ATE0;+CMGF=1\r"), "ATE0;+CMGF=1\r\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMGS=\"+491701234567\"\r"), "\r\n> ");
  EXPECT_EQ(Answer(dialogue, "hello\x1a"), "\r\n+CMGS: 0\r\n\r\nOK\r\n");
  ASSERT_EQ(world.sent.size(), 1u);
  EXPECT_TRUE(world.sent[0].textMode);
  EXPECT_EQ(world.sent[0].destination, "+491701234567");
  EXPECT_EQ(world.sent[0].text, "hello");

  // AT+CMGW stores the body at index 1 as "STO UNSENT" and takes no message reference. The UCS2
  // send afterwards still gets reference 1.
  EXPECT_EQ(Answer(dialogue, "AT+CMGW=\"0301234\"\r"), "\r\n> ");
  EXPECT_EQ(Answer(dialogue, "draft\x1a"), "\r\n+CMGW: 1\r\n\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMGL=\"STO UNSENT\"\r"),
            "\r\n+CMGL: 1,\"STO UNSENT\",\"0301234\",,\r\ndraft\r\n\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CSCS=\"UCS2\";+CMGS=\"0030003300300031003200330034\"\r"),
            "\r\n> ");
  // The body's 12 hex digits are 3 UCS2 characters. They are recorded as that text with data
  // coding 0x08.
  EXPECT_EQ(Answer(dialogue, "041F04400438\x1a"), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
  ASSERT_EQ(world.sent.size(), 2u);
  EXPECT_EQ(world.sent[1].text, "При");
  EXPECT_EQ(world.sent[1].dcs, 0x08);
}

// In text mode, each CR inside the body is echoed as a line end and answered with a fresh "> ".
// The CR stays in the message text between the two lines.
TEST(SmsDialogue, EachLineOfATextModeMessageGetsAPrompt) {
  World world;
  Dialogue dialogue(world, GenericProfile());
  EXPECT_EQ(Answer(dialogue, "AT+CMGF=1\r"), "AT+CMGF=1\r\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMGS=\"0301234\"\r"), "AT+CMGS=\"0301234\"\r\r\n> ");
  EXPECT_EQ(Answer(dialogue, "line one\r"), "line one\r\n> ");
  EXPECT_EQ(Answer(dialogue, "line two\x1a"), "line two\r\n\r\n+CMGS: 0\r\n\r\nOK\r\n");
  ASSERT_EQ(world.sent.size(), 1u);
  EXPECT_EQ(world.sent[0].text, "line one\rline two");
  // In PDU mode a CR is no line of a message and gets no prompt.
  EXPECT_EQ(Answer(dialogue, "ATE0;+CMGF=0;+CMGS=19\r"), "ATE0;+CMGF=0;+CMGS=19\r\r\n> ");
  // With echo off, the leading CR shows nothing and the PDU is still taken whole.
  EXPECT_EQ(Answer(dialogue, "\r" + kHelloSubmit + "\x1a"), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
}

// With room for a single message, AT+CMGW=19,3 stores the submit at index 1 with stat 3, so
// listing stat 3 finds it with length 19. The second write finds no free slot and gets 322.
// Writing never sends anything.
TEST(SmsDialogue, WritingInPduModeAndAFullStorage) {
  World world;
  Dialogue dialogue(world, GenericProfile());
  world.messageStores.at("SM").SetCapacity(1);
  EXPECT_EQ(Answer(dialogue, "ATE0;+CMGW=19,3\r"), "ATE0;+CMGW=19,3\r\r\n> ");
  EXPECT_EQ(Answer(dialogue, kHelloSubmit + "\x1a"), "\r\n+CMGW: 1\r\n\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMGL=3\r"),
            "\r\n+CMGL: 1,3,,19\r\n" + kHelloSubmit + "\r\n\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMGW=19\r"), "\r\n> ");
  EXPECT_EQ(Answer(dialogue, kHelloSubmit + "\x1a"), "\r\n+CMS ERROR: 322\r\n");
  EXPECT_TRUE(world.sent.empty());
}

// AT+CMSS sends a stored message. The draft at index 1 goes out with reference 0 and afterwards
// lists under stat 3. A destination given with AT+CMSS replaces the one in the PDU for that send.
// An empty index gives 321. A received message placed directly at index 2 cannot be sent and gets
// 302.
TEST(SmsDialogue, SendingFromStorage) {
  World world;
  Dialogue dialogue(world, GenericProfile());
  EXPECT_EQ(Answer(dialogue, "ATE0;+CMGW=19\r"), "ATE0;+CMGW=19\r\r\n> ");
  EXPECT_EQ(Answer(dialogue, kHelloSubmit + "\x1a"), "\r\n+CMGW: 1\r\n\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMSS=1\r"), "\r\n+CMSS: 0\r\n\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMGL=3\r"),
            "\r\n+CMGL: 1,3,,19\r\n" + kHelloSubmit + "\r\n\r\nOK\r\n");  // now sent
  EXPECT_EQ(Answer(dialogue, "AT+CMSS=1,\"0301234\",129\r"), "\r\n+CMSS: 1\r\n\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMSS=9\r"), "\r\n+CMS ERROR: 321\r\n");
  world.messageStores.at("SM").Put(2, {MessageStatus::ReceivedRead, kDeliverPdu});
  EXPECT_EQ(Answer(dialogue, "AT+CMSS=2\r"), "\r\n+CMS ERROR: 302\r\n");
  ASSERT_EQ(world.sent.size(), 2u);
  EXPECT_EQ(world.sent[0].destination, "+491701234567");
  EXPECT_EQ(world.sent[0].text, "hello");
  EXPECT_EQ(world.sent[1].destination, "0301234");
  EXPECT_EQ(world.sent[1].reference, 1);
}

// AT+CNMA succeeds only while an acknowledgement is due, and one success clears it, so the second
// gets 340 again. AT+CSMP sets the first octet and validity of text-mode sends: 49 is 0x31, and
// the validity 170 shows up in the PDU read back from world.sent.
TEST(SmsDialogue, AcknowledgementAndTextModeParameters) {
  World world;
  Dialogue dialogue(world, GenericProfile());
  EXPECT_EQ(Answer(dialogue, "ATE0;+CNMA\r"), "ATE0;+CNMA\r\r\n+CMS ERROR: 340\r\n");
  world.acknowledgementDue = true;  // a +CMT was shown under AT+CSMS=1
  EXPECT_EQ(Answer(dialogue, "AT+CNMA\r"), "\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CNMA\r"), "\r\n+CMS ERROR: 340\r\n");

  EXPECT_EQ(Answer(dialogue, "AT+CSMP?\r"), "\r\n+CSMP: 17,167,0,0\r\n\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CSMP=49,170,0,0;+CSMP?\r"), "\r\n+CSMP: 49,170,0,0\r\n\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMGF=1;+CMGS=\"0301234\"\r"), "\r\n> ");
  EXPECT_EQ(Answer(dialogue, "report me\x1a"), "\r\n+CMGS: 0\r\n\r\nOK\r\n");
  ASSERT_EQ(world.sent.size(), 1u);
  MessageView sent = ReadMessage(world.sent[0].pdu);
  EXPECT_EQ(sent.firstOctet, 0x31);  // a status report asked for
  EXPECT_EQ(sent.validity, 170);
}

// "£é€ x" from +4930123, 7-bit: £ and é are GSM codes, € an escape pair.
const std::string kPoundDeliver =
    "0791447758100650040791940321F300006221210103004006"
    "81C2A60CC203";

// Each character set shapes both what the terminal reads (sender and text) and how it types the
// destination and body. Characters the set cannot show come out as "?". Under UCS2, four hex
// digits stand for each character: the 5 characters of the text give 20 digits.
TEST(SmsDialogue, TheCharacterSetAppliesToNumbersAndTextsBothWays) {
  // The typed text leaves out €, so every case can send it back. The exception is IRA, which has
  // none of the three characters and types literal question marks.
  struct Case {
    const char* charset;
    std::string sender;  // "+4930123" as the terminal reads it
    std::string text;    // the message as the terminal reads it
    std::string typed;   // "£é x" as the terminal types it
  };
  const Case cases[] = {
      {"GSM", "+4930123", "\x01\x05\x1b\x65 x", "\x01\x05 x"},
      {"IRA", "+4930123", "??? x", "?? x"},  // 7-bit: none of the three
      {"8859-1", "+4930123", "\xa3\xe9? x", "\xa3\xe9 x"},
      {"PCCP437", "+4930123", "\x9c\x82? x", "\x9c\x82 x"},
      {"UCS2", "002B0034003900330030003100320033", "00A300E920AC00200078", "00A300E900200078"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    World world;
    world.messageStores.at("SM").Add({MessageStatus::ReceivedRead, kPoundDeliver});
    Dialogue dialogue(world, GenericProfile());
    // This line switches echo off and is still echoed itself, so its answer is the line followed
    // by OK.
    std::string select = "ATE0;+CMGF=1;+CSCS=\"" + std::string(c.charset) + "\"\r";
    EXPECT_EQ(Answer(dialogue, select), select + "\r\nOK\r\n");
    EXPECT_EQ(Answer(dialogue, "AT+CMGR=1\r"), "\r\n+CMGR: \"REC READ\",\"" + c.sender +
                                                   "\",,\"26/12/12,10:30:00+04\"\r\n" + c.text +
                                                   "\r\n\r\nOK\r\n");
    EXPECT_EQ(Answer(dialogue, "AT+CMGS=\"" + c.sender + "\"\r"), "\r\n> ");
    EXPECT_EQ(Answer(dialogue, c.typed + "\x1a"), "\r\n+CMGS: 0\r\n\r\nOK\r\n");
    ASSERT_EQ(world.sent.size(), 1u);
    EXPECT_EQ(world.sent[0].destination, "+4930123");
    // The IRA case sends the question marks it typed; every other set sends the same text back.
    EXPECT_EQ(world.sent[0].text, std::string(c.charset) == "IRA" ? "?? x" : "£é x");
  }
}

// A quoted destination that is not UCS2 hex, or a body whose digit count is not a multiple of
// four, is refused with 305 only after the body ends. A USSD string that is not in the character
// set gets +CME ERROR: 25, because AT+CMEE=1 is in force. Nothing is sent.
TEST(SmsDialogue, TextThatIsNoTextOfTheCharacterSetIsRefused) {
  World world;
  Dialogue dialogue(world, GenericProfile());
  Answer(dialogue, "ATE0;+CMGF=1;+CMEE=1;+CSCS=\"UCS2\"\r");
  EXPECT_EQ(Answer(dialogue, "AT+CMGS=\"+4930123\"\r"), "\r\n> ");  // not UCS2 hex
  EXPECT_EQ(Answer(dialogue, "0041\x1a"), "\r\n+CMS ERROR: 305\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CMGS=\"002B0034\"\r"), "\r\n> ");
  EXPECT_EQ(Answer(dialogue, "004\x1a"), "\r\n+CMS ERROR: 305\r\n");
  EXPECT_EQ(Answer(dialogue, "AT+CUSD=1,\"*100#\",15\r"), "\r\n+CME ERROR: 25\r\n");
  EXPECT_TRUE(world.sent.empty());
}

// With the quirk on, the echoed body keeps its Ctrl-Z before the line end; the generic profile
// drops it, as the send test above shows.
TEST(SmsDialogue, CtrlZEchoedQuirk) {
  World world;
  ModelProfile profile = GenericProfile();
  SetQuirk(profile.quirks, "ctrl-z-echoed", true);
  Dialogue dialogue(world, profile);
  Answer(dialogue, "AT+CMGS=19\r");
  EXPECT_EQ(Answer(dialogue, kHelloSubmit + "\x1a"),
            kHelloSubmit + "\x1a\r\n\r\n+CMGS: 0\r\n\r\nOK\r\n");
}

}  // namespace
}  // namespace tavorel::modemsim
